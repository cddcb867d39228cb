#pragma once
// Semantics: named, typed shader parameters with process-wide ids, and the short value lists hung on render
// records, render instances, meshes, materials and one global list. A lookup takes the most specific list
// that holds the semantic, else the registered default.
//
// Registration may run from several threads (a busy flag serialises whole registrations); the value lists
// take no lock: each list has one writer (the frame builder, or the material loader under its loader mutex).
#include <cstdint>

#include "engine/scene/instance/RenderRecord.h"

namespace MorvaEngine
{
class CMixedAllocator;
}

// A list node; a node with a null value counts as absent.
struct SemanticValue
{
    SemanticValue* m_pNext;
    int32_t m_nId;
    void* m_pValue;
};

// Value types: the size each stores.
enum ESemanticType : int32_t
{
    e_SemanticFloat = 2,    // 4 bytes (some engine semantics keep an integer)
    e_SemanticVoid3 = 3,    // nothing stored
    e_SemanticVoid4 = 4,
    e_SemanticFloat4 = 5,   // 16 bytes
    e_SemanticMatrix34 = 6, // 48 bytes
    e_SemanticMatrix44 = 7, // 64 bytes
    e_SemanticInt = 8,      // 4 bytes
    e_SemanticTexture = 9,  // texture handle, 4 bytes
    e_SemanticInt10 = 10,   // 4 bytes
};

inline constexpr int kSemanticRows = 1024;
inline constexpr int kSemanticAnyType = -1; // ForEachSemanticNamed: match whatever the registered type

// Offsets of the engine list's semantics from its base id.
enum EEngineSemanticOffset : int32_t
{
    e_EngineTransparencyType = 0,
    e_EngineAlphaMask = 1,
    e_EngineDebugVolumes = 2,     // 0-1: collision and script volume debug drawing
    e_EngineDefaultTexture = 3,   // integer texture handle, -1 none
    e_EngineMatIdFromMatFile = 8,
    e_EngineRenderFlags = 9,      // integer: the drawn item's render flags
    e_EngineTranslationLimit = 10,
    e_EngineHairGravity = 17,
};
// Transparency types of a draw that the scene pass gives an effect of its own (its forced layers): the
// silhouette of an object hidden behind the scene, and the highlight of an item lying in the world.
inline constexpr int32_t kTransparencyHiddenObject = 300;
inline constexpr int32_t kTransparencyWorldItem = 301;
inline constexpr int kEngineSemanticCount = 21;

// A list of semantics calls this for a name it knows: (id, context, unused).
using SemanticRule = void (*)(int32_t nId, void* pContext, void* pUnused);

struct SSemanticLoadChain
{
    virtual ~SSemanticLoadChain() = default;
    // Offers a name: a list that knows it (with the type, or any type for kSemanticAnyType) calls the rule.
    virtual void ForEachSemanticNamed(const char* szName, int32_t nType, SemanticRule pfnRule, void* pContext);
    virtual const char* NameOfSemanticId(int32_t nId);
    virtual const char* NextSemanticNameAfter(int32_t nId, const char* szName);
    SSemanticLoadChain* m_pNextList = nullptr;
};

struct SSemanticListEngineSemantics : SSemanticLoadChain
{
    void ForEachSemanticNamed(const char* szName, int32_t nType, SemanticRule pfnRule, void* pContext) override;
    const char* NameOfSemanticId(int32_t nId) override;
    const char* NextSemanticNameAfter(int32_t nId, const char* szName) override;
    virtual void RegisterEngineSemantics();
};

// ---- Registration ------------------------------------------------------------------------------------------
// The first call of the process registers the engine list first. Returns the list's first id.
int32_t RegisterSemanticList(SSemanticLoadChain* pList);
// Fills a row (ids 0-1023; others refused with a log line); next free id = max(id, next free) + 1.
void DefineSemantic(int32_t nId, int32_t nType, const void* pDefault, const void* pMinimum, const void* pMaximum);
void SetSemanticFlag(int32_t nId, uint8_t nValue);
void EndSemanticRegistration();
// Registers the engine list when it is not yet (the engine base is then known).
void RegisterEngineSemanticsOnce();
int32_t GetEngineSemanticBase(); // -1 before registration
int32_t EngineSemantic(int32_t nOffset); // base + offset (registers the engine list on first use)
int32_t GetSemanticType(int32_t nId);    // 0 for an unregistered or bad id
const void* GetSemanticDefault(int32_t nId);
void ForEachRegisteredList(const char* szName, int32_t nType, SemanticRule pfnRule, void* pContext);
SSemanticListEngineSemantics* GetEngineSemanticList();

// ---- Lookups (value pointer or null) -----------------------------------------------------------------------
// Record, its instance, its mesh, the sub-mesh's material, the global list, the default.
const void* GetSemanticValue(int32_t nKey, const RenderRecord* pRecord, int32_t nSubMesh);
const void* GetSemanticFloat(int32_t nKey, const RenderRecord* pRecord);
const void* GetInstanceSemanticValue(int32_t nKey, int32_t nInstanceHandle);
const void* GetMeshSemanticValue(int32_t nKey, int32_t nMesh);
const void* GetMaterialListSemanticValue(int32_t nKey, int32_t nMaterial);
const void* GetGlobalSemanticValue(int32_t nKey);
// The first node of the list with that id whose value is set, else null.
const void* FindSemanticInList(const SemanticValue* pHead, int32_t nKey);

// ---- Stores (add or update; the value in the registered type's size) ----------------------------------------
// Each returns false (with a log line) for an unregistered id or when the arena refuses.
bool SetSemanticValue(int32_t nId, RenderRecord* pRecord, const void* pValue);
bool AddSemanticValueToInstance(int32_t nId, int32_t nInstanceHandle, const void* pValue);
bool AddGlobalSemanticValue(int32_t nId, const void* pValue);
bool AddSemanticValue(int32_t nId, const void* pValue, SemanticValue** ppHead, MorvaEngine::CMixedAllocator* pArena);
bool AddMaterialSemanticValue(int32_t nId, int32_t nMaterial, const void* pValue);
bool AddMeshSemanticValue(int32_t nId, int32_t nMesh, const void* pValue);
void ClearGlobalSemantics();

// Render instances live above the scene's tables: the instance table gives the list head of a handle (null
// for no instance). Without a resolver no instance has a list.
using InstanceSemanticListResolver = SemanticValue** (*)(int32_t nInstanceHandle);
void SetInstanceSemanticListResolver(InstanceSemanticListResolver pfn);

// ---- Material files -----------------------------------------------------------------------------------------
struct SMaterialSemanticContext
{
    int32_t m_nMaterial;
    const void* m_pValue;
    int32_t m_nValueType; // 2 float, 5 float4, 9 texture
    const char* m_szName;
};
// The rule material files give values through (warnings on the engine log).
void CombineMaterialSemantic(int32_t nId, void* pContext, void* pUnused);
