#include "game/levels/instances/MorvaInstanceTable.h"

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MeshInstanceManager.h"
#include "game/levels/instances/MorvaInstanceGame.h"
#include "platform/process/CallTrace.h"
#include "platform/process/KelvarThread.h"

#include <algorithm>
#include <cstddef>

namespace
{
CMorvaInstanceTable* s_pTable = nullptr; // main thread
CKelvarMutex* s_pLoadingMutex = nullptr; // created once on the main thread, kept for the process
bool s_bMeshFailureShown = false;        // main thread; once per run
constexpr uint32_t kHandleSlotMask = 0xFFFFFF;
constexpr size_t kPathBytes = 512;

// Flag bits the loader clears and sets on a prepared instance.
constexpr uint32_t kLoaderClearedFlags = 0x1b;
constexpr uint32_t kLoaderSetFlags = 0x24;

CMorvaInstance* ResolveSlot(uint32_t nSlot)
{
    return s_pTable ? s_pTable->Get(nSlot) : nullptr;
}

SemanticValue** ResolveSemanticList(int32_t nHandle)
{
    return s_pTable && nHandle >= 0 ? s_pTable->GetSemanticList(uint32_t(nHandle)) : nullptr;
}

// The loader's start orientation ((-1,0,0),(0,0,1),(0,1,0)) turned by -90 degrees about the vertical axis.
constexpr float kStartOrientation[9] = {0, 0, -1, -1, 0, 0, 0, 1, 0};

void ApplyDefaults(CMorvaInstance* p)
{
    p->m_nFlags = 0;
    p->m_nDrawFrame = -2;
    p->m_nBoundsFrame = -2;
    p->m_vPosition = SVec3{};
    std::fill(p->m_aPosition, p->m_aPosition + 3, 0.0f);
    std::fill(p->m_aScale, p->m_aScale + 3, 1.0f);
    p->m_fScaleFactor = 1.0f;
    p->m_nId = static_cast<int32_t>(kInvalidInstanceHandle);
    std::copy(kStartOrientation, kStartOrientation + 9, p->m_aOrientation);
}

// Initialised, and counted as placed without being linked into a sector (its sector stays -1, so that no
// unlink of a list it is not in ever runs).
void InitPlaced(CMorvaInstance* p)
{
    p->Init();
    p->m_nFloorZone = 0;
    p->m_nFlags = (p->m_nFlags & ~kLoaderClearedFlags) | kLoaderSetFlags;
}
} // namespace

CMorvaInstanceTable::CMorvaInstanceTable()
{
    s_pTable = this;
    SetMorvaInstanceResolver(&ResolveSlot);
    SetInstanceSemanticListResolver(&ResolveSemanticList);
    if (!s_pLoadingMutex && IsThreadedLoading())
        s_pLoadingMutex = CKelvarMutex::Create();
}

CMorvaInstanceTable::~CMorvaInstanceTable()
{
    if (s_pTable == this)
    {
        s_pTable = nullptr;
        SetMorvaInstanceResolver(nullptr);
        SetInstanceSemanticListResolver(nullptr);
        // The shared mesh cache hands out instances of this table: none may outlive it.
        MeshInstanceManager::Clear();
    }
    std::vector<CMorvaInstance*> created;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        created.swap(m_apCreated);
    }
    for (CMorvaInstance* p : created)
    {
        // The world owns its own instances; an engine instance placed in the world at its index stays.
        const uint32_t nSlot = static_cast<uint32_t>(p->m_nId) & kHandleSlotMask;
        if (g_pKelvarWorld && g_pKelvarWorld->GetInstance(static_cast<int32_t>(nSlot)) == p)
            continue;
        delete p;
    }
}

CMorvaInstanceTable& CMorvaInstanceTable::Create()
{
    TraceCall("CMorvaInstanceTable::Create");
    delete s_pTable;           // a load without a close replaces the earlier table
    new CMorvaInstanceTable(); // publishes itself; Destroy deletes it
    return *s_pTable;
}

void CMorvaInstanceTable::Destroy()
{
    TraceCall("CMorvaInstanceTable::Destroy");
    delete s_pTable; // the destructor clears the pointer
}

void CMorvaInstanceTable::Reserve(int32_t nCount)
{
    if (nCount < 0 || uint32_t(nCount) > kHandleSlotMask + 1)
    {
        LogPrintf("CMorvaInstanceTable::Reserve: %d slots refused\n", nCount);
        return;
    }
    m_apSlots.assign(static_cast<size_t>(nCount), nullptr);
    m_apSemantics.assign(static_cast<size_t>(nCount), nullptr);
}

SemanticValue** CMorvaInstanceTable::GetSemanticList(uint32_t nHandle)
{
    const size_t nSlot = nHandle & kHandleSlotMask;
    return nHandle != kInvalidInstanceHandle && nSlot < m_apSemantics.size() ? &m_apSemantics[nSlot] : nullptr;
}

bool CMorvaInstanceTable::IsInside(uint32_t nHandle) const
{
    return (nHandle & kHandleSlotMask) < m_apSlots.size();
}

bool CMorvaInstanceTable::Set(uint32_t nHandle, CMorvaInstance* pInstance)
{
    if (!IsInside(nHandle))
    {
        LogPrintf("CMorvaInstanceTable::Set: handle 0x%x outside the table (%zu slots)\n", nHandle,
                  m_apSlots.size());
        return false;
    }
    m_apSlots[nHandle & kHandleSlotMask] = pInstance;
    return true;
}

CMorvaInstance* CMorvaInstanceTable::Get(uint32_t nHandle) const
{
    const uint32_t nSlot = nHandle & kHandleSlotMask;
    return nSlot < m_apSlots.size() ? m_apSlots[nSlot] : nullptr;
}

int32_t CMorvaInstanceTable::FindMesh(const char* pDataPath)
{
    const auto it = m_MeshByPath.find(pDataPath);
    if (it != m_MeshByPath.end())
        return it->second;
    const int32_t nMesh = LoadMeshReported(pDataPath);
    m_MeshByPath.emplace(pDataPath, nMesh);
    return nMesh;
}

int32_t CMorvaInstanceTable::LoadMeshReported(const char* pDataPath)
{
    const int32_t nMesh = LoadMesh(pDataPath);
    if (nMesh < 0 && !s_bMeshFailureShown)
    {
        s_bMeshFailureShown = true;
        MessageBoxPrintf("Impossible de charger %s", pDataPath);
    }
    if (nMesh < 0)
        LogPrintf("Impossible de charger %s\n", pDataPath);
    return nMesh;
}

void CMorvaInstanceTable::PrepareInstance(CMorvaInstance* p, int32_t nMesh)
{
    p->m_nMesh = nMesh;
    ApplyDefaults(p);
    InitPlaced(p);
}

void CMorvaInstanceTable::Finish(CMorvaInstance* p, bool bSkipIfRegistered)
{
    InitPlaced(p);
    Register(p, bSkipIfRegistered);
}

void CMorvaInstanceTable::Register(CMorvaInstance* pInstance, bool bSkipIfRegistered)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (bSkipIfRegistered && std::find(m_apCreated.begin(), m_apCreated.end(), pInstance) != m_apCreated.end())
        return;
    m_apCreated.push_back(pInstance);
}

CMorvaInstance* CMorvaInstanceTable::Prepare(const char* pPath, int32_t nRows, int32_t nChannels,
                                             CMorvaInstance* pExisting, bool bSkipIfRegistered, bool* pCreated)
{
    *pCreated = pExisting == nullptr;
    CMorvaInstance* p = pExisting ? pExisting : new CMorvaInstanceGame();
    char dataPath[kPathBytes];
    MakeDataPath(dataPath, sizeof(dataPath), pPath);
    p->m_nMesh = FindMesh(dataPath);
    ApplyDefaults(p);
    if (nRows > 0 && nChannels > 0)
        if (CAnimPlayer* pPlayer = p->GetAnimPlayer(); pPlayer && pPlayer->GetRowCount() == 0)
            pPlayer->Create(nRows, nChannels);
    Finish(p, bSkipIfRegistered);
    return p;
}

CMorvaInstance* CMorvaInstanceTable::LoadInstance(const char* pPath, int32_t nRows, int32_t nChannels,
                                                  CMorvaInstance* pExisting, CInstance_Game* pBlendProvider)
{
    if (!pPath)
        return pExisting;
    bool bCreated = false;
    CMorvaInstance* p = Prepare(pPath, nRows, nChannels, pExisting, false, &bCreated);
    if (bCreated && pBlendProvider)
        static_cast<CMorvaInstanceGame*>(p)->SetBlendProvider(pBlendProvider);
    return p;
}

CMorvaInstance* CMorvaInstanceTable::LoadInstanceAt(uint32_t nHandle, const char* pPath, int32_t nRows,
                                                    int32_t nChannels, CMorvaInstance* pExisting,
                                                    bool bSkipIfRegistered)
{
    if (!pPath)
        return nullptr;
    if (!IsInside(nHandle))
    {
        LogPrintf("CMorvaInstanceTable::LoadInstanceAt: handle 0x%x outside the table, %s not loaded\n", nHandle,
                  pPath);
        return nullptr;
    }
    bool bCreated = false;
    CMorvaInstance* p = Prepare(pPath, nRows, nChannels, pExisting, bSkipIfRegistered, &bCreated);
    m_apSlots[nHandle & kHandleSlotMask] = p;
    if (bCreated)
    {
        const int32_t nIndex = static_cast<int32_t>(nHandle & kHandleSlotMask);
        // Any slot of the table: a script's fixed ids (a typed light's) lie beyond the slots given out in turn.
        CKelvarInstance* pWorld = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(nIndex) : nullptr;
        static_cast<CMorvaInstanceGame*>(p)->SetGameInstance(GetGamePartOf(pWorld));
        CopyTransformFromWorld(nHandle);
    }
    p->m_nId = static_cast<int32_t>(nHandle);
    return p;
}

bool CMorvaInstanceTable::LoadOwnedInstance(CMorvaInstance* pInstance, const char* pPath, int32_t nRows,
                                            int32_t nChannels)
{
    if (!pInstance || !pPath)
        return false;
    if (!s_pTable)
    {
        // Meshes belong to a level: outside one the instance stays without a mesh.
        PrepareInstance(pInstance, -1);
        return false;
    }
    s_pTable->LoadInstance(pPath, nRows, nChannels, pInstance, nullptr);
    s_pTable->Forget(pInstance);
    return pInstance->m_nMesh >= 0;
}

void CMorvaInstanceTable::AddAnimationFile(CMorvaInstance* pInstance, const char* pPath, int32_t nBase)
{
    if (!pInstance || !pPath)
        return;
    char dataPath[kPathBytes];
    MakeDataPath(dataPath, sizeof(dataPath), pPath);
    if (CAnimPlayer* pPlayer = pInstance->GetAnimPlayer())
        pPlayer->AddAnimationFile(dataPath, nBase);
    // Its animations pose the mesh's nodes.
    pInstance->UseMeshSkeleton();
}

void CMorvaInstanceTable::AddAnimationFileAt(uint32_t nHandle, const char* pPath, int32_t nBase)
{
    CMorvaInstance* p = Get(nHandle);
    if (!p)
    {
        LogPrintf("pas d'instance Collada pour %x\n", nHandle);
        return;
    }
    AddAnimationFile(p, pPath, nBase);
}

void CMorvaInstanceTable::CopyTransformFromWorld(uint32_t nHandle)
{
    CMorvaInstance* p = Get(nHandle);
    const int32_t nIndex = static_cast<int32_t>(nHandle & kHandleSlotMask);
    if (!p || !g_pKelvarWorld)
        return;
    CKelvarInstance* pWorld = g_pKelvarWorld->GetInstance(nIndex);
    if (!pWorld || pWorld == p)
        return;
    p->m_vPosition = pWorld->m_vPosition;
    p->m_aPosition[0] = pWorld->m_vPosition.x;
    p->m_aPosition[1] = pWorld->m_vPosition.y;
    p->m_aPosition[2] = pWorld->m_vPosition.z;
    if (const auto* pPolygonal = dynamic_cast<const CInstance_Polygonal*>(pWorld))
    {
        std::copy(pPolygonal->m_mOrientation, pPolygonal->m_mOrientation + 9, p->m_aOrientation);
        std::copy(pPolygonal->m_vScale, pPolygonal->m_vScale + 3, p->m_aScale);
    }
    p->m_nFloorZone = pWorld->m_nFloorZone;
}

void CMorvaInstanceTable::SetLinkedGameInstance(uint32_t nHandle, CInstance_Game* pGame)
{
    if (!IsInside(nHandle))
    {
        LogPrintf("CMorvaInstanceTable::SetLinkedGameInstance: handle 0x%x outside the table\n", nHandle);
        return;
    }
    auto* p = dynamic_cast<CMorvaInstanceGame*>(Get(nHandle));
    if (!p)
        return;
    p->SetGameInstance(pGame);
    if (pGame && pGame->GetTypeWord())
        p->SetBlendProvider(pGame);
}

CMorvaInstance* CMorvaInstanceTable::CloneEngineInstance(const CMorvaInstance* pTemplate, CMorvaInstance* pTarget)
{
    if (!pTemplate || !pTarget)
        return pTarget;
    pTarget->m_nMesh = pTemplate->m_nMesh;
    ApplyDefaults(pTarget);
    const CAnimPlayer* pSource = const_cast<CMorvaInstance*>(pTemplate)->GetAnimPlayer();
    const int32_t nRows = pSource ? pSource->GetRowCount() : 0;
    const int32_t nChannels = pSource ? pSource->GetSlotCount() : 0;
    if (nRows > 0 && nChannels > 0)
        if (CAnimPlayer* pPlayer = pTarget->GetAnimPlayer())
        {
            *pPlayer = CAnimPlayer();
            pPlayer->SetOwner(pTarget);
            pPlayer->Create(nRows, nChannels);
        }
    Finish(pTarget, true);
    return pTarget;
}

void CMorvaInstanceTable::Forget(const CMorvaInstance* pInstance)
{
    if (!pInstance)
        return;
    std::replace(m_apSlots.begin(), m_apSlots.end(), const_cast<CMorvaInstance*>(pInstance),
                 static_cast<CMorvaInstance*>(nullptr));
    std::lock_guard<std::mutex> lock(m_Lock);
    m_apCreated.erase(std::remove(m_apCreated.begin(), m_apCreated.end(), pInstance), m_apCreated.end());
}

int32_t CMorvaInstanceTable::FindLoadedMesh(const char* pDataPath) const
{
    const auto it = pDataPath ? m_MeshByPath.find(pDataPath) : m_MeshByPath.end();
    return it != m_MeshByPath.end() ? it->second : -1;
}

CMorvaInstance* CMorvaInstanceTable::FindCreatedWithMesh(int32_t nMesh) const
{
    if (nMesh < 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_Lock);
    for (CMorvaInstance* p : m_apCreated)
        if (p && p->m_nMesh == nMesh)
            return p;
    return nullptr;
}

bool CMorvaInstanceTable::IsCreated(const CMorvaInstance* pInstance) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return std::find(m_apCreated.begin(), m_apCreated.end(), pInstance) != m_apCreated.end();
}

int32_t CMorvaInstanceTable::GetCreatedCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<int32_t>(m_apCreated.size());
}

void CMorvaInstanceTable::FrameStep()
{
    TraceCall("CMorvaInstanceTable::FrameStep");
    ++m_nFrameSteps;
}

CMorvaInstanceTable* CMorvaInstanceTable::GetTable()
{
    return s_pTable;
}

CKelvarMutex* CMorvaInstanceTable::GetLoadingMutex()
{
    return s_pLoadingMutex;
}

void CMorvaInstanceTable::ResetMeshFailureReport()
{
    s_bMeshFailureShown = false;
}
