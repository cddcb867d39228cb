/*
 * Finds the draw callback for a material type name in a linked list of tables. Registering takes
 * the next node of a fixed pool and puts it at the head, so a later library overrides an earlier
 * one that has the same name. InstallMaterialLibrary gives the material table a lookup that
 * searches the whole list.
 */
#include "engine/render/effects/MaterialLibrary.h"

#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/assets/AssetLog.h"

namespace
{
// Holds only a pointer to the table, which must stay alive while it is registered.
struct SLibraryNode
{
    SLibraryNode* m_pNext;
    const MaterialLibraryEntry* m_pTable;
};
// Several names may share one callback, as the three that lead to DrawChainDiffuse do.
const MaterialLibraryEntry s_aEngineTable[] = {
    {"default", &DrawChainDefault},
    {"PositionColor", &DrawChainPositionColor},
    {"DebugDraw", &DrawChainDebugDraw},
    {"PositionColorTex", &DrawChainPositionColorTex},
    {"2DShader", &DrawChain2DShader},
    {"Shadow", &DrawChainShadow},
    {"VertexColorLight", &DrawChainMultiDiffuse},
    {"MultiDiffuseNormalSpec", &DrawChainMultiDiffuse},
    {"Diffuse", &DrawChainDiffuse},
    {"DiffuseNormalSpec", &DrawChainDiffuse},
    {"DiffuseNormalSpecBloomSkin", &DrawChainDiffuse},
    {"DiffuseDecal", &DrawChainDiffuseDecals},
    {"DoubleDiffuseExp", &DrawChainDoubleDiffuse},
    {"Deferred", &DrawChainDeferred},
    {"WaterSwamp", &DrawChainWaterSwamp},
    {"Leaf", &DrawChainLeaves},
    {"LeafWithNormal", &DrawChainLeavesWithNormals},
    {"WaterMask", &DrawChainWaterMask},
    {"OstrelLightShader", &DrawChainOstrelLight},
    {"ScrollShader", &DrawChainScroll},
    {"RainMultiDiffuse", &DrawChainRainMultiDiffuse},
    {"VolumeFog", &DrawChainVolumeFog},
    {"ExplodeRadius", &DrawChainExplodeRadius},
    {nullptr, nullptr},
};
static_assert(sizeof(s_aEngineTable) / sizeof(s_aEngineTable[0]) == kEngineMaterialTypes + 1);

// The registry holds the engine's own table from the start: constant data, made before any code runs.
SLibraryNode s_aNodes[kMaterialLibraryNodes] = {{nullptr, s_aEngineTable}};
int s_nUsed = 1;
SLibraryNode* s_pHead = &s_aNodes[0];

// Stops only at a null name, so a table without its closing row would be read past its end.
DrawCallback SearchTable(const char* szName, const MaterialLibraryEntry* pTable)
{
    for (const MaterialLibraryEntry* p = pTable; p->m_szTypeName; ++p)
        if (std::strcmp(p->m_szTypeName, szName) == 0)
            return p->m_pfnDraw;
    return nullptr;
}

// Adapts the search to the one-argument form the material table calls; the null table means all
// libraries.
MorvaEngine::MaterialDrawFunction LookupForMaterials(const char* szTypeName)
{
    return FindMaterialLibraryEntry(szTypeName, nullptr);
}
} // namespace

bool RegisterMaterialLibrary(const MaterialLibraryEntry* pTable)
{
    if (!pTable)
        return false;
    // Tested before s_nUsed is raised, so a refusal leaves the registry unchanged.
    if (s_nUsed >= kMaterialLibraryNodes)
    {
        LogPrintf("Material library refused: the %d library nodes are taken", kMaterialLibraryNodes);
        return false;
    }
    SLibraryNode& node = s_aNodes[s_nUsed++];
    node.m_pTable = pTable;
    node.m_pNext = s_pHead;
    s_pHead = &node;
    return true;
}

DrawCallback FindMaterialLibraryEntry(const char* szName, const MaterialLibraryEntry* pTable)
{
    if (!szName)
        return nullptr;
    if (pTable)
        return SearchTable(szName, pTable);
    if (!s_pHead)
    {
        AssetLog(e_AssetLogEngine, "!!! No material library registered !!!\n");
        return nullptr;
    }
    // A row with a null callback counts as not found, and the search goes on to older libraries.
    for (const SLibraryNode* p = s_pHead; p; p = p->m_pNext)
        if (DrawCallback pfn = SearchTable(szName, p->m_pTable))
            return pfn;
    return nullptr;
}

const MaterialLibraryEntry* GetEngineMaterialLibrary()
{
    return s_aEngineTable;
}

int GetMaterialLibraryCount()
{
    return s_nUsed;
}

void InstallMaterialLibrary()
{
    SetMaterialLibraryLookup(&LookupForMaterials);
}

void ResetMaterialLibrariesForTests(bool bEmpty)
{
    s_nUsed = 0;
    // Must be cleared before registering again: node 0 is reused, and an old head pointing at it
    // would link the node to itself.
    s_pHead = nullptr;
    if (!bEmpty)
        RegisterMaterialLibrary(s_aEngineTable);
}
