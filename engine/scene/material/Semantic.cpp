// Semantics and semantic-value lists.
//
// [SECTION] registry and lists
// [SECTION] engine list
// [SECTION] lookups
// [SECTION] stores
// [SECTION] material combine rule
#include "engine/scene/material/Semantic.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/mesh/MeshTable.h"

using MorvaEngine::CMixedAllocator;

// ---------------------------------------------------------------------------------------------------
// [SECTION] registry and lists
// ---------------------------------------------------------------------------------------------------
namespace
{
// One row per semantic, indexed by its id. Type 0 marks a row that was not defined, which AddCore
// refuses. The three pointers are kept as given and not copied, so whoever registers must keep the
// constants alive.
struct SSemanticRow
{
    int32_t m_nType;
    const void* m_pDefault;
    const void* m_pMinimum;
    const void* m_pMaximum;
    // DefineSemantic rewrites the whole row with 0 here, so SetSemanticFlag has to run after it.
    uint8_t m_nFlag;
};

SSemanticRow s_aRows[kSemanticRows] = {};   // written during registration (busy flag)
// First id that RegisterSemanticList hands to the next list; DefineSemantic moves it up.
int32_t s_nNextFreeId = 0;
SSemanticLoadChain* s_pChain = nullptr;     // most recently registered first
// Held from RegisterSemanticList until EndSemanticRegistration, across the DefineSemantic calls
// between them. It is not recursive: a thread that registers again while holding it waits forever.
std::atomic<bool> s_bBusy{false};
bool s_bEngineListRegistered = false;
// Stays -1 until the engine list has its ids, so a negative value also serves as the "not
// registered" test.
int32_t s_nEngineBase = -1;
SemanticValue* s_pGlobal = nullptr;         // level arena; emptied at level close

// A list's head is stored by the thread that adds to it (the game's, as it updates) and loaded by the
// rendering thread as it draws: a node is whole before its head is stored, so a reader that loads the head
// walks whole nodes only.
SemanticValue* LoadHead(SemanticValue* const& pHead)
{
    // atomic_ref needs a non-const object, hence the cast; the head is only read here. The acquire
    // pairs with the release in PublishHead.
    return std::atomic_ref<SemanticValue*>(const_cast<SemanticValue*&>(pHead)).load(std::memory_order_acquire);
}
void PublishHead(SemanticValue*& pHead, SemanticValue* pNode)
{
    std::atomic_ref<SemanticValue*>(pHead).store(pNode, std::memory_order_release);
}

// Turns an instance handle into the address of its list head. While it is null, instance lookups
// answer null and instance stores answer false.
InstanceSemanticListResolver s_pfnInstanceList = nullptr;

SSemanticListEngineSemantics s_engineList;

// Constant pool of the engine semantics' defaults and limits.
const float s_fZero = 0.0f, s_fOne = 1.0f, s_fMinusOne = -1.0f, s_f18 = 18.0f, s_f256 = 256.0f;
const int32_t s_nZero = 0, s_nMinusOne = -1, s_n999 = 999;
// Twelve floats in three rows of four, the 48 bytes that ValueBytes gives for e_SemanticMatrix34.
const float s_mIdentity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

bool ValidId(int32_t nId)
{
    return nId >= 0 && nId < kSemanticRows;
}

// Size of the stored value. 0 for a type not listed here, which makes AddCore build a node without
// storage.
uint32_t ValueBytes(int32_t nType)
{
    switch (nType)
    {
    case e_SemanticFloat:
    case e_SemanticInt:
    case e_SemanticTexture:
    case e_SemanticInt10: return 4;
    case e_SemanticFloat4: return 16;
    case e_SemanticMatrix34: return 48;
    case e_SemanticMatrix44: return 64;
    default: return 0;
    }
}

SemanticValue* FindNode(SemanticValue* pHead, int32_t nKey)
{
    for (SemanticValue* p = pHead; p; p = p->m_pNext)
        if (p->m_nId == nKey)
            return p;
    return nullptr;
}

// Finds or adds the node and copies the value. bStoreMatrix34 false: type 6 gets no storage (record values).
bool AddCore(int32_t nId, const void* pValue, SemanticValue** ppHead, CMixedAllocator* pArena, bool bStoreMatrix34)
{
    if (!ppHead)
        return false;
    // The range test has to come before the row is read. A row of type 0 has no known size, so its
    // value cannot be copied.
    if (!ValidId(nId) || s_aRows[nId].m_nType == 0)
    {
        AssetLog(e_AssetLogProgram, "Semantic : id %d is not registered, value refused\n", nId);
        return false;
    }
    const int32_t nType = s_aRows[nId].m_nType;
    uint32_t nBytes = ValueBytes(nType);
    // The node is still added, with a null value pointer, so a lookup that reaches it answers null
    // and GetSemanticValue goes on to the next list.
    if (nType == e_SemanticMatrix34 && !bStoreMatrix34)
        nBytes = 0;
    // An id already in the list is overwritten in place. Repeated sets therefore take no more
    // arena memory, and pointers returned by earlier lookups show the new value.
    SemanticValue* pNode = FindNode(*ppHead, nId);
    if (!pNode)
    {
        if (!pArena)
            pArena = MorvaEngine::GetFrameArena();
        if (!pArena)
        {
            AssetLog(e_AssetLogProgram, "Semantic : no arena for a value of semantic %d\n", nId);
            return false;
        }
        // The node and its value in one piece: the value follows the node at its own alignment.
        const uint64_t nAlign = nBytes >= 16 ? 16 : alignof(SemanticValue);
        // Rounds the node size up to the alignment so that the value after it is aligned too. With
        // an alignment of 16, a node of 24 bytes gives (24 + 15) & ~15 = 32, and the value starts
        // at byte 32.
        const uint64_t nNodeBytes = (sizeof(SemanticValue) + nAlign - 1) & ~(nAlign - 1);
        auto* pPiece = static_cast<uint8_t*>(pArena->AllocRaw(nNodeBytes + nBytes, nAlign, 0, nullptr));
        pNode = reinterpret_cast<SemanticValue*>(pPiece);
        void* pStorage = pPiece && nBytes ? pPiece + nNodeBytes : nullptr;
        if (!pNode)
        {
            AssetLog(e_AssetLogProgram, "Semantic : the arena cannot hold a value of semantic %d\n", nId);
            return false;
        }
        pNode->m_nId = nId;
        pNode->m_pValue = pStorage;
        pNode->m_pNext = *ppHead;
        PublishHead(*ppHead, pNode);
    }
    // A null pValue on an existing node leaves its old value as it was and still counts as
    // success.
    if (nBytes && pNode->m_pValue && pValue)
        std::memcpy(pNode->m_pValue, pValue, nBytes);
    return true;
}
} // namespace

// The base versions find nothing, so a list that does not override them can stay in the chain and
// is passed over in name searches.
void SSemanticLoadChain::ForEachSemanticNamed(const char*, int32_t, SemanticRule, void*) {}
const char* SSemanticLoadChain::NameOfSemanticId(int32_t)
{
    return nullptr;
}
const char* SSemanticLoadChain::NextSemanticNameAfter(int32_t, const char*)
{
    return nullptr;
}

// Links the list and returns the base for its ids, with the busy flag still held. The caller then
// defines base + offset for each semantic and must finish with EndSemanticRegistration. A null
// list takes the flag without linking anything.
int32_t RegisterSemanticList(SSemanticLoadChain* pList)
{
    // The engine list has to get its ids before another list does, which is what keeps its base at
    // 0. This runs before the flag is taken because the nested registration takes and releases the
    // same flag.
    if (!s_bEngineListRegistered && pList != &s_engineList)
    {
        s_bEngineListRegistered = true;
        s_engineList.RegisterEngineSemantics();
    }
    bool bExpected = false;
    while (!s_bBusy.compare_exchange_weak(bExpected, true))
    {
        // A failed exchange writes the value it saw into bExpected. Without the reset, the next
        // try would expect true and succeed while another thread still holds the flag.
        bExpected = false;
        SleepZero();
    }
    if (pList == &s_engineList)
        s_bEngineListRegistered = true;
    if (pList)
    {
        pList->m_pNextList = s_pChain;
        s_pChain = pList;
    }
    // Read while the flag is held, so two lists cannot get the same base. Once the engine has
    // defined ids 0 to 20, the next list gets 21.
    return s_nNextFreeId;
}

// Meant to run between RegisterSemanticList and EndSemanticRegistration, since it writes the rows
// and the next free id without taking the flag itself.
void DefineSemantic(int32_t nId, int32_t nType, const void* pDefault, const void* pMinimum, const void* pMaximum)
{
    if (!ValidId(nId))
    {
        AssetLog(e_AssetLogProgram, "DefineSemantic : id %d outside the %d rows\n", nId, kSemanticRows);
        return;
    }
    s_aRows[nId] = {nType, pDefault, pMinimum, pMaximum, 0};
    // Ids defined in rising order leave this one past the last: defining 0 gives 1, and defining
    // 20 when it stands at 20 gives 21.
    s_nNextFreeId = (nId > s_nNextFreeId ? nId : s_nNextFreeId) + 1;
}

void SetSemanticFlag(int32_t nId, uint8_t nValue)
{
    if (ValidId(nId))
        s_aRows[nId].m_nFlag = nValue;
}

// Each RegisterSemanticList call needs this one after it; otherwise the next registration loops on
// SleepZero without end.
void EndSemanticRegistration()
{
    s_bBusy.store(false);
}

// Can be called before every use: after the first run the base is no longer negative and the call
// does nothing.
void RegisterEngineSemanticsOnce()
{
    if (s_nEngineBase < 0)
    {
        s_bEngineListRegistered = true;
        s_engineList.RegisterEngineSemantics();
    }
}

// Does not trigger registration, so it may answer -1; EngineSemantic registers first.
int32_t GetEngineSemanticBase()
{
    return s_nEngineBase;
}

// Turns an engine offset into an id. With a base of 0, offset 8 gives id 8.
int32_t EngineSemantic(int32_t nOffset)
{
    RegisterEngineSemanticsOnce();
    return s_nEngineBase + nOffset;
}

// Answers 0 both for an id out of range and for a row that was not defined, so callers need only
// one test.
int32_t GetSemanticType(int32_t nId)
{
    return ValidId(nId) ? s_aRows[nId].m_nType : 0;
}

const void* GetSemanticDefault(int32_t nId)
{
    return ValidId(nId) ? s_aRows[nId].m_pDefault : nullptr;
}

// Visits the whole chain, newest list first, and does not stop at a match. A name known to several
// lists can therefore run the rule once for each of them.
void ForEachRegisteredList(const char* szName, int32_t nType, SemanticRule pfnRule, void* pContext)
{
    for (SSemanticLoadChain* p = s_pChain; p; p = p->m_pNextList)
        p->ForEachSemanticNamed(szName, nType, pfnRule, pContext);
}

SSemanticListEngineSemantics* GetEngineSemanticList()
{
    return &s_engineList;
}

void SetInstanceSemanticListResolver(InstanceSemanticListResolver pfn)
{
    s_pfnInstanceList = pfn;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] engine list
// ---------------------------------------------------------------------------------------------------
namespace
{
// Offsets count from the engine base, not from id 0, so code must add s_nEngineBase before using
// one as an id.
struct SEngineName
{
    const char* m_szName;
    int32_t m_nOffset;
};
// Two spellings share offset 11, so both reach the same semantic. Offsets 2 to 7 and 9 have no
// name here and cannot be reached through a name search.
const SEngineName s_aEngineNames[] = {
    {"TRANSPARENCY_TYPE", 0},   {"ALPHA_MASK", 1},          {"ENGINE_MAT_ID_FROM_MAT_FILE", 8},
    {"TRANSLATIONLIMIT", 10},   {"ROTATIONXLIMITMIN", 11},  {"ROTATIONXLIMITMAX", 12},
    {"ROTATIONYLIMITMIN", 13},  {"ROTATIONYLIMITMAX", 14},  {"ROTATIONZLIMITMIN", 15},
    {"ROTATIONZLIMITMAX", 16},  {"RotationXLimitMin", 11},  {"HAIR_GRAVITY", 17},
    {"HAIR_SPRING", 18},        {"HAIR_FOLLOW_MOVE_XZ", 19}, {"HAIR_FOLLOW_MOVE_Y", 20},
    {"", 0},
};
} // namespace

void SSemanticListEngineSemantics::ForEachSemanticNamed(const char* szName, int32_t nType, SemanticRule pfnRule,
                                                        void* pContext)
{
    if (!szName || !pfnRule || s_nEngineBase < 0)
        return;
    for (const SEngineName& row : s_aEngineNames)
    {
        if (!row.m_szName[0])
            break;
        const int32_t nId = s_nEngineBase + row.m_nOffset;
        // The comparison is case-sensitive, which is why the second spelling of offset 11 has its
        // own row. A type other than kSemanticAnyType must equal the registered one, or the row is
        // passed over.
        if (std::strcmp(row.m_szName, szName) == 0 && (nType == kSemanticAnyType || GetSemanticType(nId) == nType))
        {
            pfnRule(nId, pContext, nullptr);
            return;
        }
    }
}

// Gives the first row with the offset, so offset 11 answers "ROTATIONXLIMITMIN" and not its other
// spelling. An offset without a name, such as 2, answers null.
const char* SSemanticListEngineSemantics::NameOfSemanticId(int32_t nId)
{
    const int32_t nOffset = nId - s_nEngineBase;
    if (s_nEngineBase < 0 || nOffset < 0 || nOffset >= kEngineSemanticCount)
        return nullptr;
    for (const SEngineName& row : s_aEngineNames)
        if (row.m_szName[0] && row.m_nOffset == nOffset)
            return row.m_szName;
    return nullptr;
}

const char* SSemanticListEngineSemantics::NextSemanticNameAfter(int32_t nId, const char* szName)
{
    const int32_t nOffset = nId - s_nEngineBase;
    if (!szName || s_nEngineBase < 0 || nOffset < 0 || nOffset >= kEngineSemanticCount)
        return nullptr;
    bool bPassed = false;
    for (const SEngineName& row : s_aEngineNames)
    {
        if (!row.m_szName[0])
            break;
        if (bPassed && std::strcmp(row.m_szName, szName) == 0)
            return row.m_szName;
        if (row.m_szName == szName)
            bPassed = true;
    }
    return nullptr;
}

// The first run links the list and fixes the base; a later run writes the same rows again from
// that base, without linking the list twice, which would close the chain into a loop.
void SSemanticListEngineSemantics::RegisterEngineSemantics()
{
    if (s_nEngineBase < 0)
        s_nEngineBase = RegisterSemanticList(this);
    else
        RegisterSemanticList(nullptr); // takes the busy flag only
    const int32_t b = s_nEngineBase;
    DefineSemantic(b + 0, e_SemanticFloat, &s_fZero, &s_fZero, &s_f18);
    DefineSemantic(b + 1, e_SemanticFloat, &s_fZero, &s_fZero, &s_f256);
    DefineSemantic(b + 2, e_SemanticFloat, &s_fZero, &s_fZero, &s_fOne);
    DefineSemantic(b + 3, e_SemanticFloat, &s_nMinusOne, &s_nZero, &s_n999);
    DefineSemantic(b + 4, e_SemanticFloat, &s_fMinusOne, &s_fZero, &s_fZero);
    // The matrix semantic defaults to the identity (its limits are unused).
    DefineSemantic(b + 5, e_SemanticMatrix34, s_mIdentity34, &s_fZero, &s_fZero);
    for (int i = 6; i <= 8; ++i)
        DefineSemantic(b + i, e_SemanticFloat, &s_fZero, &s_fZero, &s_fZero);
    DefineSemantic(b + 9, e_SemanticInt, &s_nZero, &s_nZero, &s_nZero);
    for (int i = 10; i <= 16; ++i)
        DefineSemantic(b + i, e_SemanticFloat, &s_fZero, &s_fZero, &s_fOne);
    // The default of -1 lies outside the limits 0 to 1, so a reader can tell an unset value from
    // one within the limits.
    for (int i = 17; i <= 20; ++i)
        DefineSemantic(b + i, e_SemanticFloat, &s_fMinusOne, &s_fZero, &s_fOne);
    // Releases the flag that either branch above took.
    EndSemanticRegistration();
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] lookups
// ---------------------------------------------------------------------------------------------------
const void* FindSemanticInList(const SemanticValue* pHead, int32_t nKey)
{
    // Null means either that the id is absent or that its node has no storage; callers cannot tell
    // the two apart.
    for (const SemanticValue* p = pHead; p; p = p->m_pNext)
        if (p->m_nId == nKey)
            return p->m_pValue;
    return nullptr;
}

// Goes from the most specific source to the most general and returns the first value found:
// record, instance, mesh, sub-mesh material, global, registered default. A record with handle -1
// goes from its own list straight to the global one, and a null record gets the default at once.
// The result points into the list or at the constant, so it must not be freed.
const void* GetSemanticValue(int32_t nKey, const RenderRecord* pRecord, int32_t nSubMesh)
{
    if (pRecord)
    {
        if (const void* p = FindSemanticInList(pRecord->m_pSemantics, nKey))
            return p;
        if (pRecord->m_nInstanceHandle != -1)
        {
            if (const void* p = GetInstanceSemanticValue(nKey, pRecord->m_nInstanceHandle))
                return p;
            if (const void* p = GetMeshSemanticValue(nKey, pRecord->m_nMesh))
                return p;
            // The material is known only through a sub-mesh, so -1 for nSubMesh leaves this step
            // out, as does a negative mesh index.
            if (nSubMesh != -1 && pRecord->m_nMesh >= 0)
                if (const void* p = GetMaterialListSemanticValue(nKey, MeshGetSubMeshMaterial(pRecord->m_nMesh, nSubMesh)))
                    return p;
        }
        if (const void* p = FindSemanticInList(LoadHead(s_pGlobal), nKey))
            return p;
    }
    // Still null when the id is out of range or its row was not defined, so callers must test the
    // result.
    return GetSemanticDefault(nKey);
}

// Looks in the record's own list alone, with no fall back to the instance, mesh, global or default
// value, and does not check that the semantic is a float.
const void* GetSemanticFloat(int32_t nKey, const RenderRecord* pRecord)
{
    return pRecord ? FindSemanticInList(pRecord->m_pSemantics, nKey) : nullptr;
}

const void* GetInstanceSemanticValue(int32_t nKey, int32_t nInstanceHandle)
{
    SemanticValue** ppHead = s_pfnInstanceList ? s_pfnInstanceList(nInstanceHandle) : nullptr;
    return ppHead ? FindSemanticInList(LoadHead(*ppHead), nKey) : nullptr;
}

const void* GetMeshSemanticValue(int32_t nKey, int32_t nMesh)
{
    SemanticValue** ppHead = MeshGetSemanticList(nMesh);
    return ppHead ? FindSemanticInList(LoadHead(*ppHead), nKey) : nullptr;
}

const void* GetMaterialListSemanticValue(int32_t nKey, int32_t nMaterial)
{
    SemanticValue** ppHead = MaterialGetSemanticList(nMaterial);
    return ppHead ? FindSemanticInList(LoadHead(*ppHead), nKey) : nullptr;
}

// Reaches the global list without a record, which GetSemanticValue does not do; it gives no
// default when the value is missing.
const void* GetGlobalSemanticValue(int32_t nKey)
{
    return FindSemanticInList(LoadHead(s_pGlobal), nKey);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] stores
// ---------------------------------------------------------------------------------------------------
bool SetSemanticValue(int32_t nId, RenderRecord* pRecord, const void* pValue)
{
    // Nodes come from the record's own arena, or from the frame arena when the record has none.
    // The false argument leaves a 3x4 matrix without storage.
    return pRecord && AddCore(nId, pValue, &pRecord->m_pSemantics, pRecord->m_pArena, false);
}

bool AddSemanticValueToInstance(int32_t nId, int32_t nInstanceHandle, const void* pValue)
{
    SemanticValue** ppHead = s_pfnInstanceList ? s_pfnInstanceList(nInstanceHandle) : nullptr;
    return ppHead && AddCore(nId, pValue, ppHead, MorvaEngine::GetLevelArena(), true);
}

bool AddGlobalSemanticValue(int32_t nId, const void* pValue)
{
    return AddCore(nId, pValue, &s_pGlobal, MorvaEngine::GetLevelArena(), true);
}

bool AddSemanticValue(int32_t nId, const void* pValue, SemanticValue** ppHead, CMixedAllocator* pArena)
{
    return AddCore(nId, pValue, ppHead, pArena, true);
}

bool AddMaterialSemanticValue(int32_t nId, int32_t nMaterial, const void* pValue)
{
    SemanticValue** ppHead = MaterialGetSemanticList(nMaterial);
    if (!ppHead)
        return false;
    return AddCore(nId, pValue, ppHead, MorvaEngine::GetResourceArena(), true);
}

bool AddMeshSemanticValue(int32_t nId, int32_t nMesh, const void* pValue)
{
    SemanticValue** ppHead = MeshGetSemanticList(nMesh);
    if (!ppHead)
        return false;
    // The nodes must live as long as the mesh that heads their list, so they come from the level
    // arena for a level mesh and from the main arena otherwise.
    CMixedAllocator* pArena = MeshIsInLevelArena(nMesh) ? MorvaEngine::GetLevelArena() : MorvaEngine::GetMainArena();
    return AddCore(nId, pValue, ppHead, pArena, true);
}

// Only drops the head; the nodes belong to the level arena. It has to go along with the emptying
// of that arena, or lookups would walk memory that is no longer theirs.
void ClearGlobalSemantics()
{
    s_pGlobal = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] material combine rule
// ---------------------------------------------------------------------------------------------------
void CombineMaterialSemantic(int32_t nId, void* pContext, void*)
{
    // Has the signature of a SemanticRule, so ForEachRegisteredList can call it for each id that
    // matches a name. The context must be an SMaterialSemanticContext, because the cast cannot
    // check it.
    const auto* pCtx = static_cast<const SMaterialSemanticContext*>(pContext);
    if (!pCtx || !pCtx->m_pValue)
        return;
    SemanticValue** ppHead = MaterialGetSemanticList(pCtx->m_nMaterial);
    if (!ppHead)
        return;
    const char* szName = pCtx->m_szName ? pCtx->m_szName : "";
    const int32_t nType = GetSemanticType(nId);
    SemanticValue* pNode = FindNode(*ppHead, nId);
    float afFour[4];
    // A single float can fill a float4 semantic by being repeated: 0.5 becomes {0.5, 0.5, 0.5,
    // 0.5}. The array is set for float input only, and the branches below read it only in that
    // case.
    if (pCtx->m_nValueType == e_SemanticFloat)
    {
        const float f = *static_cast<const float*>(pCtx->m_pValue);
        afFour[0] = afFour[1] = afFour[2] = afFour[3] = f;
    }
    // The material already has a value. A float or float4 is replaced in place by the newer one,
    // while a texture keeps the first and logs a warning.
    if (pNode && pNode->m_pValue)
    {
        if (nType == e_SemanticFloat)
        {
            if (pCtx->m_nValueType == e_SemanticFloat)
                std::memcpy(pNode->m_pValue, pCtx->m_pValue, 4);
            else
                AssetLog(e_AssetLogSection1, "WARNING : Cannot combine semantic \"%s\" with float semantic\n", szName);
        }
        else if (nType == e_SemanticFloat4)
        {
            if (pCtx->m_nValueType == e_SemanticFloat4)
                std::memcpy(pNode->m_pValue, pCtx->m_pValue, 16);
            else if (pCtx->m_nValueType == e_SemanticFloat)
                std::memcpy(pNode->m_pValue, afFour, 16);
            else
                AssetLog(e_AssetLogSection1, "WARNING : Cannot combine semantic \"%s\"\n", szName);
        }
        else if (nType == e_SemanticTexture)
            AssetLog(e_AssetLogSection1, "WARNING : Cannot combine semantic \"%s\" with texture\n", szName);
        return;
    }
    // No value yet, so one is added, and the semantic's registered type decides what is accepted.
    // A float4 given to a float semantic is refused with a warning, not cut down to one component.
    if (nType == e_SemanticFloat)
    {
        if (pCtx->m_nValueType == e_SemanticFloat)
            AddMaterialSemanticValue(nId, pCtx->m_nMaterial, pCtx->m_pValue);
        else
            AssetLog(e_AssetLogSection1, "WARNING : Cannot affect semantic \"%s\" in float one\n", szName);
    }
    else if (nType == e_SemanticFloat4)
    {
        if (pCtx->m_nValueType == e_SemanticFloat4)
            AddMaterialSemanticValue(nId, pCtx->m_nMaterial, pCtx->m_pValue);
        else if (pCtx->m_nValueType == e_SemanticFloat)
            AddMaterialSemanticValue(nId, pCtx->m_nMaterial, afFour);
        else
            AssetLog(e_AssetLogSection1, "WARNING : Cannot affect semantic \"%s\" in float4 one\n", szName);
    }
    else if (nType == e_SemanticTexture)
    {
        // Textures take no conversion: the value must itself be a texture, and its 4 bytes are
        // copied as they are.
        if (pCtx->m_nValueType == e_SemanticTexture)
            AddMaterialSemanticValue(nId, pCtx->m_nMaterial, pCtx->m_pValue);
        else
            AssetLog(e_AssetLogSection1, "WARNING : Cannot affect semantic \"%s\" in texture one\n", szName);
    }
}
