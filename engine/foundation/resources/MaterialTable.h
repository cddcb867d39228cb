#pragma once
// The engine's material table: slots of CMaterial records filled by the material loader, the draw
// function of each material (bound by type name through the renderer's material library) and the draw
// hook that the shadow passes put in place of every material's function.
//
// One owner: the main thread, or the loading thread while a level loads on it.
#include <cstdint>

struct SemanticValue;

namespace MorvaEngine
{
struct SDrawItem;
// One pass of a material: returns > 0 while more passes follow.
using MaterialDrawFunction = int (*)(SDrawItem* pItem);

// The argument of MaterialRunPass, filled by the renderer.
struct SDrawItem
{
    void* m_pData = nullptr;
    int32_t m_nPass = 0; // grows by one after each call
    int32_t m_nIndex = 0;
    MaterialDrawFunction m_pfnDraw = nullptr;
};

class CMaterial
{
public:
    int32_t m_nKind = 0;
    const char* m_szName = nullptr; // copy in the arena the material came from
    void* m_pData = nullptr;
    int32_t m_nPasses = 1;
    uint8_t m_bEnabled = 1;
    MaterialDrawFunction m_pfnDraw = nullptr; // set by MaterialBindType
    SemanticValue* m_pFirstSemantic = nullptr; // head of the material's semantic value list
};
} // namespace MorvaEngine

// Builds the table (capacity slots, its arrays from the main arena, zeroed). The same capacity again, in the
// same main arena, only zeroes the integer array and restarts the index at 0 (existing materials are then
// reused, as long as the arena each came from has not been reset or made again since). False when an array
// cannot be had (the capacity becomes 0).
bool InitMaterialTable(int nCapacity);
// Forgets the table and clears the light-instance list.
void DestroyMaterialTable();
int GetMaterialCapacity();
int GetMaterialCount(); // the next index

// The next index, with a material made in its slot when empty or when the arena of the slot's material has
// been reset or made again since (from the level arena in level-resource mode, else the main arena) named
// after a copy of szName. -1, with a log line, when the table is full or
// the arena cannot hold the material.
int MaterialCreate(const char* szName);
MorvaEngine::CMaterial* GetMaterial(int nIndex); // null for an empty slot or a bad index
const char* GetMaterialName(int nIndex);
MorvaEngine::MaterialDrawFunction GetMaterialDrawFunction(int nIndex);
// The draw function field as a 32-bit integer: 0 exactly when there is no function.
uint32_t GetMaterialDrawFunctionBits(int nIndex);
SemanticValue** MaterialGetSemanticList(int nIndex); // null for a bad index
int* GetMaterialIntegers();                           // the table's integer array (capacity entries)

// Looks the type name up in the material library: 1, or -1000 (the function is then null).
int MaterialBindType(int nIndex, const char* szTypeName);
// The renderer's material library: type name -> draw function (null when unknown).
using MaterialLibraryLookup = MorvaEngine::MaterialDrawFunction (*)(const char* szTypeName);
void SetMaterialLibraryLookup(MaterialLibraryLookup pfnLookup);

// Replaces every material's draw function while set (null removes it).
void SetDrawListCallback(MorvaEngine::MaterialDrawFunction pfnHook);
// Calls the hook or the item's function and counts the pass; -2 when there is none.
int MaterialRunPass(MorvaEngine::SDrawItem* pItem);

// Checkpoint of the next index (level start) and rollback to it (level close): slots from the checkpoint
// on are emptied.
void MaterialTableSaveCount();
void MaterialTableRestoreCount();
