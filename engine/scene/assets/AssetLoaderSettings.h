#pragma once
// Process-wide settings shared by the asset loaders (meshes, materials, shaders, textures): the folders to
// search per kind of file, the mesh file format, the texture search mode, the two loading modes, the next
// mesh id, the accumulated mesh load time, the shared XML parser of the material files and the loaded-file
// tracker.
//
// Written by the main thread during start-up; the threaded-loading switch is flipped by the thread that
// starts the job workers and waits for them. The loader mutexes serialise the shared state of concurrent
// mesh loads and are taken only while threaded loading is on.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/LoaderModes.h" // IsLevelResourceMode, IsThreadedLoading

class CKelvarMutex;

// ---- Folders ---------------------------------------------------------------------------------------------

enum EAssetFolderKind : int
{
    e_AssetFolderMesh = 0,
    e_AssetFolderMaterial = 1,
    e_AssetFolderShader = 2,
    e_AssetFolderTexture = 3,
};
inline constexpr int kAssetFolderSlots = 4;

// Slot 0-3; a null text empties the slot. Other slots are refused with a log line.
void SetMeshFolder(int nSlot, const char* szFolder);
void SetMaterialFolder(int nSlot, const char* szFolder);
void SetShaderFolder(int nSlot, const char* szFolder);
void SetTextureFolder(int nSlot, const char* szFolder);
const char* GetAssetFolder(EAssetFolderKind eKind, int nSlot); // null for an empty or bad slot
const char* GetTextureFolder(int nSlot);

// Full path of an asset: in a single-folder table (slot 1 empty) the first non-empty slot + name, without
// testing that the file exists; otherwise the first folder where the file exists. False when none holds it
// (pOut then holds the first folder's candidate) or the path does not fit. A name already under a folder
// (a data path made from it) is not prefixed again.
bool FindAssetFile(EAssetFolderKind eKind, const char* szName, char* pOut, size_t nCapacity);

// ---- Modes -----------------------------------------------------------------------------------------------

// 1 = swapped format (extension "p3m"); any other value = native format ("cmh").
void SetMeshFormatMode(int nMode);
int GetMeshFormatMode();
const char* GetMeshFileExtension();
// 0 search, 1 first folder as given, 2 first folder with the extension dds, 3 dds first then as given.
void SetTextureSearchMode(int nMode);
int GetTextureSearchMode();

// Stores the flag and makes the asset tables follow it; switching on also makes them record their level
// starts (materials, hierarchies, the next mesh id and every registered table).
void SetLevelResourceMode(bool bOn);
// The tables of other modules register here: called with the new mode after each switch.
// Up to 16 listeners; false with a log line when full.
bool RegisterLevelResourceModeListener(void (*pfnListener)(bool bOn));
int GetLevelResourceModeSwitchCount(); // diagnostics

// Stores the flag; the first switch-on creates the seven loader mutexes and the name dictionary's locks.
void SetThreadedLoading(bool bOn);
bool RegisterThreadedLoadingListener(void (*pfnListener)(bool bOn));
// Loader mutexes: 0 stream set-up and GPU uploads, 1 mesh id, 2 material creation, 3 unused, 4 bone bind
// block, 5 loaded-file tracker, 6 texture lookup for materials. Null before the first switch-on.
inline constexpr int kLoaderMutexCount = 7;
CKelvarMutex* GetLoaderMutex(int nIndex);
// The mutex while threaded loading is on, else null (for CKelvarMutexLock).
CKelvarMutex* LoaderLock(int nIndex);

// ---- Mesh ids and load time ------------------------------------------------------------------------------

int GetNextMeshId();
int TakeNextMeshId();     // the next id, then one more (under loader mutex 1 when threaded)
void SaveNextMeshId();    // remembers the next id as the level start
void ResetNextMeshId();   // back to the level start (level close)

void ResetMeshLoadTime();
void AddMeshLoadTime(float fSeconds);
float GetMeshLoadTime();
// "Total load mesh time : %f" with the accumulated seconds to the log file.
void ReportMeshLoadTime();

// ---- XML -------------------------------------------------------------------------------------------------

// Initialises the XML library and makes the shared DOM parser once; every call that does not fail sets the
// next mesh id to 0. False (with a log line) when the library cannot be initialised.
bool InitXmlParser();
bool IsXmlParserReady();
int GetXmlParserCreateCount(); // diagnostics: how many shared parsers were made
// The shared DOM parser (a XercesDOMParser*), null before InitXmlParser. One user at a time.
void* GetSharedXmlParser();

// ---- Text ------------------------------------------------------------------------------------------------

// Formats into the buffer, always terminated; the formatted length, or the length needed when cut.
int FormatStringToBuffer(char* pBuffer, size_t nSize, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));
