/*
 * Keeps, per item type, a fixed pool of physics-driven instances that are built once, then lent
 * out and handed back. AddItemTypes walks the database records and AddType builds each pool; Take
 * lends a free instance, UpdateBonesFromBodies copies its bodies into its bones while it is
 * driven, and Release frees the slot and parks the instance. Slot and instance point at each
 * other, and whichever is destroyed first clears the other's pointer. The session hooks replace
 * and delete the one registry behind Get.
 */
#include "game/levels/objects/props/DynamicPhysicInstances.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <algorithm>
#include <cstring>

using MorvaEngine::CPhysicsMeshData;

namespace
{
CDynamicPhysicInstances* s_pRegistry = nullptr; // main thread

// Maps a draw r to r * 20000 - 10000 for each coordinate separately, so 0.25 gives -5000.
void DrawParkingPoint(float* pOut3)
{
    for (int k = 0; k < 3; ++k)
        pOut3[k] = RandomFloat() * 2.0f * CDynamicPhysicInstances::kParkingRange - CDynamicPhysicInstances::kParkingRange;
}

// The new object is not stored here because the constructor sets s_pRegistry itself. The old
// registry goes first, so that its destructor clears the pointer before the new one claims it.
void CreateRegistry()
{
    delete s_pRegistry;
    new CDynamicPhysicInstances();
}

void DestroyRegistry()
{
    delete s_pRegistry;
}
} // namespace

// ---- pool instances ----

CMorvaInstancePhysicDynamic::~CMorvaInstancePhysicDynamic()
{
    if (m_pSlot)
        m_pSlot->pInstance = nullptr;
}

// Gravity, simulation and collision are switched off before the bodies are moved, so that a parked
// body neither falls nor touches anything. Without a body set only the parking point changes.
void CMorvaInstancePhysicDynamic::Park()
{
    DrawParkingPoint(m_vParking);
    if (!m_pBodySet)
        return;
    m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, false);
    m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
    m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, false);
    for (int b = 0; b < m_pBodySet->GetBodyCount(); ++b)
        m_pBodySet->SetPosition(b, m_vParking);
}

// An instance that outlived the registry has no slot any more and is just parked.
void CMorvaInstancePhysicDynamic::Release(CMorvaInstancePhysicDynamic* pInstance)
{
    if (!pInstance)
        return;
    if (pInstance->m_pSlot)
        pInstance->m_pSlot->bFree = true;
    pInstance->Park();
}

void CMorvaInstancePhysicDynamic::UpdateBonesFromBodies(CMorvaInstancePhysicDynamic* pInstance)
{
    if (!pInstance || !pInstance->m_pBodySet || !pInstance->m_pDesc)
        return;
    CPhysicsMeshData* pSet = pInstance->m_pBodySet;
    const SPhysicsMeshDesc* pDesc = pInstance->m_pDesc;
    const int nBodies = std::min(pSet->GetBodyCount(), pDesc->GetBodyCount());
    // A mass centre index outside the usable bodies falls back to body 0.
    const int nRoot = pDesc->m_nMassCentreBody >= 0 && pDesc->m_nMassCentreBody < nBodies ? pDesc->m_nMassCentreBody : 0;
    for (int b = 0; b < nBodies; ++b)
    {
        float rot[9], pos[3];
        pSet->GetRotation(b, rot);
        pSet->GetPosition(b, pos);
        if (b == nRoot)
        {
            // The instance sits where the root bone's rest frame puts it under the body.
            const SPhysicsBodyDesc& root = pDesc->m_aBodies[static_cast<size_t>(b)];
            // The transpose of a rotation is its inverse. World is then inverse rest times body
            // rotation, and the origin is the body position less the rest origin turned by world:
            // with no rotation, a rest origin of (0, 50, 0) and a body at (100, 80, 0), the
            // instance stands at (100, 30, 0).
            float inv[9];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    inv[i * 3 + j] = root.m_mRestRotation[j * 3 + i];
            float world[9];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    world[i * 3 + j] = inv[i * 3] * rot[j] + inv[i * 3 + 1] * rot[3 + j] + inv[i * 3 + 2] * rot[6 + j];
            float o[3];
            for (int j = 0; j < 3; ++j)
                o[j] = pos[j] - (root.m_vRestOrigin[0] * world[j] + root.m_vRestOrigin[1] * world[3 + j] +
                                 root.m_vRestOrigin[2] * world[6 + j]);
            pInstance->m_vPosition = SVec3{o[0], o[1], o[2]};
            std::memcpy(pInstance->m_aOrientation, world, sizeof(world));
        }
        // Three rows: axis components, translation in the fourth column.
        float m[12];
        // The body's rotation has its axes in rows and the bone matrix has them in columns, hence
        // the transposed indices.
        for (int i = 0; i < 3; ++i)
        {
            m[i * 4 + 0] = rot[0 * 3 + i];
            m[i * 4 + 1] = rot[1 * 3 + i];
            m[i * 4 + 2] = rot[2 * 3 + i];
            m[i * 4 + 3] = pos[i];
        }
        pInstance->SetBoneMatrix(pDesc->m_aBodies[static_cast<size_t>(b)].m_nNode, m);
    }
}

// ---- registry ----

CDynamicPhysicInstances::CDynamicPhysicInstances()
{
    s_pRegistry = this;
}

CDynamicPhysicInstances::~CDynamicPhysicInstances()
{
    // Another registry may have taken the pointer since, so it is cleared only when it still
    // points here.
    if (s_pRegistry == this)
        s_pRegistry = nullptr;
    for (SType& type : m_aTypes)
        for (int32_t i = 0; i < type.nCount; ++i)
            if (CMorvaInstancePhysicDynamic* p = type.aSlots[static_cast<size_t>(i)].pInstance)
                p->m_pSlot = nullptr;
}

CDynamicPhysicInstances* CDynamicPhysicInstances::Get()
{
    return s_pRegistry;
}

void CDynamicPhysicInstances::InstallSessionHooks()
{
    CGameSession::AddServiceHooks(CreateRegistry, DestroyRegistry);
}

bool CDynamicPhysicInstances::AddType(int32_t nTypeId, const char* pMeshPath, int32_t nCount)
{
    if (m_nTypeCount >= kMaxTypes)
    {
        MessageBoxPrintf("Not enough CDynamicPhysicInstance types");
        return false;
    }
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    if (!pTable || !pMeshPath)
    {
        LogPrintf("CDynamicPhysicInstances: type %d without %s, no pool\n", nTypeId, pTable ? "mesh" : "instance table");
        return false;
    }
    nCount = nCount < 0 ? 0 : nCount;
    SType& type = m_aTypes[m_nTypeCount++];
    type.nTypeId = nTypeId;
    type.nCount = nCount;
    // The array is not resized after this, so the slot addresses kept in m_pSlot hold as long as
    // the registry lives.
    type.aSlots = std::make_unique<SDynamicPhysicSlot[]>(static_cast<size_t>(nCount));
    MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance();
    for (int32_t i = 0; i < nCount; ++i)
    {
        SDynamicPhysicSlot& slot = type.aSlots[static_cast<size_t>(i)];
        auto* p = new CMorvaInstancePhysicDynamic();
        slot.pInstance = p;
        p->m_pSlot = &slot;
        pTable->LoadInstance(pMeshPath, 1, 1, p, nullptr);
        SPhysicsMeshDesc* pDesc =
            pEngine && pEngine->GetRegistry() ? SetPhysicsJointLimits(pEngine->GetRegistry(), p, kJointLimit) : nullptr;
        if (pDesc)
        {
            pDesc->m_fLinearDamping = 0.5f;
            pDesc->m_fAngularDamping = 0.5f;
        }
        DrawParkingPoint(p->m_vParking);
        // Such an instance keeps its slot and can be taken, but it has neither description nor
        // body set, so UpdateBonesFromBodies returns at once for it.
        if (!pDesc || pDesc->m_aBodies.empty())
        {
            MessageBoxPrintf("Missing physic bodies in %s", pMeshPath);
            continue;
        }
        p->m_pDesc = pDesc;
        p->m_pBodySet = pEngine->CreateMeshData(pDesc, p->m_vParking, p->m_aOrientation, nullptr, nullptr);
        if (p->m_pBodySet)
        {
            p->m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, false);
            p->m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
            p->m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, false);
        }
    }
    return true;
}

void CDynamicPhysicInstances::AddItemTypes(const CGameDataXML& data)
{
    for (int32_t i = 0; i < data.GetObjectCount(); ++i)
    {
        const SObjectRecord* pItem = data.GetObjectRecord(i);
        if (!pItem || pItem->GetPhysicObjectCount() <= 0)
            continue;
        const bool bNoPath = pItem->meshes.empty() || pItem->meshes.front().sPath.empty();
        const char* pPath = bNoPath ? kDefaultItemMesh : pItem->meshes.front().sPath.c_str();
        AddType(i, pPath, pItem->GetPhysicObjectCount());
    }
}

const CDynamicPhysicInstances::SType* CDynamicPhysicInstances::FindType(int32_t nTypeId) const
{
    for (int32_t t = 0; t < m_nTypeCount; ++t)
        if (m_aTypes[t].nTypeId == nTypeId)
            return &m_aTypes[t];
    return nullptr;
}

// Linear search for the first free slot. The instance comes as AddType or Release left it, parked
// and with its body switches off, so the caller has to place it and switch them on. A slot whose
// instance was destroyed holds null and is passed over.
CMorvaInstancePhysicDynamic* CDynamicPhysicInstances::Take(int32_t nTypeId)
{
    const SType* pType = FindType(nTypeId);
    if (!pType)
        return nullptr;
    for (int32_t i = 0; i < pType->nCount; ++i)
    {
        SDynamicPhysicSlot& slot = pType->aSlots[static_cast<size_t>(i)];
        if (slot.bFree && slot.pInstance)
        {
            slot.bFree = false;
            return slot.pInstance;
        }
    }
    return nullptr;
}

int32_t CDynamicPhysicInstances::GetInstanceCount(int32_t nTypeId) const
{
    const SType* pType = FindType(nTypeId);
    return pType ? pType->nCount : -1;
}
