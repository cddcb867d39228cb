#include "game/levels/instances/LevelPlacedMeshes.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/instances/LevelSideFile.h"
#include "game/levels/level/LevelContent.h"

namespace
{
constexpr float kCellLookupLift = 10.0f; // its cell and floor are looked up this far above its place
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr const char* kPlacedMeshAnimationKey = "anim";
// An animated mesh's player: its rows and channels (as a level object's model takes them), and the loop of its
// first animation at its own speed on the first row.
constexpr int32_t kAnimatedRows = 2, kAnimatedChannels = 3;
constexpr int32_t kLoopedAnimation = 0, kLoopRow = 0, kNoMaskNode = -1;
constexpr float kLoopSpeed = 1.0f, kLoopWeight = 1.0f;

// The level's meshes own their instances: the world's end only takes them out.
class CPlacedMeshInstance final : public CMorvaInstance
{
public:
    bool IsOwnedByWorld() const override { return false; }
};

std::unique_ptr<CLevelPlacedMeshes> s_pPlacedMeshes; // main thread

// Spring chains of an animated placed mesh: the nodes whose names begin with the prefix form one chain in node
// order, the first pinned to its animated bone, each later one hanging from the one before at most at its rest
// distance from its parent, under gravity alone (no pull back to the pose), following the instance's moves.
constexpr const char* kSpringBonePrefix = "SK_Spring";
constexpr float kSpringNodeRadius = 4.0f;
constexpr float kSpringGravity = 980.0f;  // units per second squared
constexpr float kSpringStiffness = 0.0f;  // at or below 0.1 the nodes are not pulled to their bones
constexpr float kSpringFollow = 1.0f;     // horizontal and vertical

struct SPlacedSpringTuning
{
    float fGravity = kSpringGravity;
    float fStiffness = kSpringStiffness;
    float fFollowXZ = kSpringFollow;
    float fFollowY = kSpringFollow;
};

bool ReadLine(const std::string& sLine, SPlacedMesh* pOut)
{
    std::istringstream in(sLine);
    int32_t nNodes = -1;
    if (!(in >> pOut->sMesh >> pOut->aPosition[0] >> pOut->aPosition[1] >> pOut->aPosition[2] >> pOut->fTurnDegrees >>
          nNodes))
        return false;
    if (nNodes < 0 || nNodes > kPlacedMeshNodesMax)
        return false;
    for (float f : pOut->aPosition)
        if (!std::isfinite(f))
            return false;
    if (!std::isfinite(pOut->fTurnDegrees))
        return false;
    pOut->aNodeScripts.assign(size_t(nNodes), -1);
    for (int32_t& nId : pOut->aNodeScripts)
        if (!(in >> nId) || nId < -1)
            return false;
    std::string sRest;
    if (!(in >> sRest))
        return true;
    // "anim <path>", then nothing more.
    if (sRest != kPlacedMeshAnimationKey || !(in >> pOut->sAnimation))
        return false;
    return !(in >> sRest);
}
} // namespace

bool ReadPlacedMeshes(const char* pPath, std::vector<SPlacedMesh>* pOut)
{
    if (!pOut)
        return false;
    pOut->clear();
    return ReadLevelSideFile(pPath, "Placed meshes", "meshes", kPlacedMeshesMax, [pOut](const std::string& sLine) {
        SPlacedMesh mesh;
        if (!ReadLine(sLine, &mesh))
            return false;
        pOut->push_back(std::move(mesh));
        return true;
    });
}

bool WritePlacedMeshes(const char* pPath, const std::vector<SPlacedMesh>& meshes)
{
    std::ofstream file(pPath ? pPath : "", std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file << "# mesh x y z turn nodes script-ids... [anim animation]\n";
    for (const SPlacedMesh& mesh : meshes)
    {
        file << mesh.sMesh << ' ' << mesh.aPosition[0] << ' ' << mesh.aPosition[1] << ' ' << mesh.aPosition[2] << ' '
             << mesh.fTurnDegrees << ' ' << mesh.aNodeScripts.size();
        for (int32_t nId : mesh.aNodeScripts)
            file << ' ' << nId;
        if (!mesh.sAnimation.empty())
            file << ' ' << kPlacedMeshAnimationKey << ' ' << mesh.sAnimation;
        file << '\n';
    }
    return bool(file);
}

struct CLevelPlacedMeshes::SEntry
{
    CPlacedMeshInstance instance;
    std::vector<int32_t> aNodeScripts; // the instance's per-node script volume ids point here
    CKelvarWorld* pWorld = nullptr;    // the world it joined
    // Its spring chain's view of the instance and the tuning its nodes point at (none without spring bones).
    std::unique_ptr<CMorvaSpringOwner> pSpringOwner;
    SPlacedSpringTuning springTuning;
};

namespace
{
// The chain of the instance's spring bones, when it has two or more; the number of its nodes (0: none built).
int32_t BuildSpringChain(CMorvaInstance& instance, std::unique_ptr<CMorvaSpringOwner>* ppOwner,
                         const SPlacedSpringTuning& tuning)
{
    const int32_t nHierarchy = MeshGetHierarchy(instance.m_nMesh);
    const int32_t nNodes = nHierarchy >= 0 ? HierarchyGetNodeCount(nHierarchy) : 0;
    const MeshBoneRestPose* pRest = MeshGetRestPose(instance.m_nMesh);
    std::vector<int32_t> aBones;
    const size_t nPrefix = std::strlen(kSpringBonePrefix);
    for (int32_t n = 0; n < nNodes && n < MeshGetBoneCount(instance.m_nMesh); ++n)
        if (const char* pName = NameFromId(HierarchyGetNodeNameId(nHierarchy, n));
            pName && std::strncmp(pName, kSpringBonePrefix, nPrefix) == 0)
            aBones.push_back(n);
    if (aBones.size() < 2 || !pRest)
        return 0;
    CSpringChainSet* pSet = instance.GetSpringChains();
    *ppOwner = std::make_unique<CMorvaSpringOwner>(&instance);
    SSpringChain* pChain = pSet ? pSet->AddChain(ppOwner->get(), int32_t(aBones.size())) : nullptr;
    if (!pChain)
        return 0;
    for (size_t i = 0; i < aBones.size(); ++i)
    {
        SSpringNode& node = pChain->m_aNodes[i];
        node.m_nBone = aBones[i];
        node.m_fRadius = i == 0 ? 0.0f : kSpringNodeRadius;
        const float* t = pRest[aBones[i]].m_vTranslation;
        node.m_fLength = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        node.m_pGravity = &tuning.fGravity;
        node.m_pStiffness = &tuning.fStiffness;
        node.m_pFollowXZ = &tuning.fFollowXZ;
        node.m_pFollowY = &tuning.fFollowY;
    }
    return int32_t(aBones.size());
}
} // namespace

CLevelPlacedMeshes::CLevelPlacedMeshes() = default;

CLevelPlacedMeshes::~CLevelPlacedMeshes()
{
    Release();
}

int32_t CLevelPlacedMeshes::Load(const char* pLevelPath)
{
    Release();
    char path[1024];
    if (!pLevelPath || !MakeLevelSidePath(path, sizeof(path), pLevelPath, kPlacedMeshesExtension))
        return 0;
    if (!std::ifstream(path).good())
        return 0; // a level without placed meshes
    std::vector<SPlacedMesh> meshes;
    if (!ReadPlacedMeshes(path, &meshes))
        return 0;
    for (const SPlacedMesh& mesh : meshes)
    {
        auto pEntry = std::make_unique<SEntry>();
        CMorvaInstance& instance = pEntry->instance;
        const bool bAnimated = !mesh.sAnimation.empty();
        if (!CMorvaInstanceTable::LoadOwnedInstance(&instance, mesh.sMesh.c_str(), bAnimated ? kAnimatedRows : 0,
                                                    bAnimated ? kAnimatedChannels : 0) ||
            instance.m_nMesh < 0)
        {
            LogPrintf("Placed meshes: %s does not load, not placed\n", mesh.sMesh.c_str());
            continue;
        }
        const int32_t hCpu = MeshGetCpuMesh(instance.m_nMesh);
        const size_t nNodes = hCpu >= 0 ? size_t(CpuMeshGetNodeCount(hCpu)) : 0;
        if (!mesh.aNodeScripts.empty() && mesh.aNodeScripts.size() != nNodes)
        {
            LogPrintf("Placed meshes: %s gives %zu script ids for the %zu nodes of %s, not placed\n", path,
                      mesh.aNodeScripts.size(), nNodes, mesh.sMesh.c_str());
            continue;
        }
        instance.UseMeshSkeleton();
        if (bAnimated)
        {
            CMorvaInstanceTable::AddAnimationFile(&instance, mesh.sAnimation.c_str(), 0);
            CAnimPlayer* pPlayer = instance.GetAnimPlayer();
            int32_t nBase = 0;
            if (!pPlayer || !pPlayer->FindAnimSet(kLoopedAnimation, &nBase))
                LogPrintf("Placed meshes: %s has no animation from %s, it stands still\n", mesh.sMesh.c_str(),
                          mesh.sAnimation.c_str());
            else
                pPlayer->PlayLoop(kLoopedAnimation, kLoopSpeed, kLoopRow, kNoMaskNode, kLoopWeight);
        }
        pEntry->aNodeScripts = mesh.aNodeScripts;
        instance.m_pScriptVolumeIds = pEntry->aNodeScripts.empty() ? nullptr : pEntry->aNodeScripts.data();
        const float a = mesh.fTurnDegrees * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
        const float aRows[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
        std::copy(aRows, aRows + 9, instance.m_aOrientation);
        std::copy(mesh.aPosition, mesh.aPosition + 3, instance.m_aPosition);
        std::fill(instance.m_aScale, instance.m_aScale + 3, 1.0f);
        if (CKelvarWorld* pWorld = g_pKelvarWorld)
        {
            pWorld->AddInstance(&instance);
            pEntry->pWorld = pWorld;
            // Its cell and floor a little above its place (on the floor itself no floor lies under it).
            const SVec3 vLookup(mesh.aPosition[0], mesh.aPosition[1] + kCellLookupLift, mesh.aPosition[2]);
            instance.m_vPosition = vLookup;
            pWorld->LinkPlacedInstance(&instance, &vLookup);
        }
        instance.m_vPosition = SVec3(mesh.aPosition[0], mesh.aPosition[1], mesh.aPosition[2]);
        // An animated mesh's spring bones hang as a chain from where it stands.
        if (bAnimated)
            if (const int32_t nSpring = BuildSpringChain(instance, &pEntry->pSpringOwner, pEntry->springTuning))
                LogPrintf("Placed meshes: %s hangs a spring chain of %d bones\n", mesh.sMesh.c_str(), nSpring);
        instance.m_nBuildFrame = -1;
        instance.m_nBoundsFrame = -2;
        if (CLevelRenderList* pList = CLevelRenderList::Get())
            pList->Add(&instance);
        m_aEntries.push_back(std::move(pEntry));
    }
    LogPrintf("Placed meshes: %s places %d of %zu meshes\n", path, GetCount(), meshes.size());
    return GetCount();
}

void CLevelPlacedMeshes::Release()
{
    for (std::unique_ptr<SEntry>& pEntry : m_aEntries)
    {
        CMorvaInstance& instance = pEntry->instance;
        if (CLevelRenderList* pList = CLevelRenderList::Get())
            pList->Remove(&instance);
        if (pEntry->pWorld && pEntry->pWorld == g_pKelvarWorld)
        {
            pEntry->pWorld->UnlinkPlacedInstance(&instance);
            pEntry->pWorld->ReleaseInstance(&instance);
        }
        instance.m_pScriptVolumeIds = nullptr;
    }
    m_aEntries.clear();
}

CMorvaInstance* CLevelPlacedMeshes::GetAt(int32_t n) const
{
    return n >= 0 && n < GetCount() ? &m_aEntries[size_t(n)]->instance : nullptr;
}

CLevelPlacedMeshes& CLevelPlacedMeshes::Create()
{
    s_pPlacedMeshes = std::make_unique<CLevelPlacedMeshes>();
    return *s_pPlacedMeshes;
}

void CLevelPlacedMeshes::Destroy()
{
    s_pPlacedMeshes.reset();
}

CLevelPlacedMeshes* CLevelPlacedMeshes::Get()
{
    return s_pPlacedMeshes.get();
}
