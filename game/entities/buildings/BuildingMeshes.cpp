/*
 * Keeps the engine instances of a building's mesh slots and moves them in and out of the world.
 * Load fills the slots and leaves each instance disabled; Show then enables one, places it and
 * links it for the world queries, Draw submits it, and Hide takes it out again. m_pShown is a
 * plain pointer into a slot, so Load, Show and Release hide the shown instance before they touch
 * anything else. Show depends on an earlier successful Load of the slot.
 */
#include "game/entities/buildings/BuildingMeshes.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/entities/buildings/BuildingPresentation.h"

namespace
{
// A building's instance comes and goes after the level's start: the world links it where it is shown, for
// its queries to meet it (a walker looking for what stands in its way, a line of sight), and takes it out.
void LeaveWorldQueries(CMorvaInstance* pInstance)
{
    if (pInstance && g_pKelvarWorld)
        g_pKelvarWorld->UnlinkPlacedInstance(pInstance);
}

struct SInstanceHolder
{
    std::unique_ptr<CMorvaInstance> pInstance; // made with its first mesh
    CKelvarWorld* pWorld = nullptr;            // the world it was added to, null when in none
    bool bLoaded = false;

    // Takes the instance out of the queries and then out of the world's table, but keeps the
    // object, so the next Load can reuse it.
    void LeaveWorld()
    {
        if (!pInstance)
            return;
        LeaveWorldQueries(pInstance.get());
        // If another world has replaced the one it was added to, the old pointer is just dropped
        // and nothing is called through it.
        if (pWorld && pWorld == g_pKelvarWorld)
            pWorld->ReleaseInstance(pInstance.get());
        pWorld = nullptr;
    }

    void Hide()
    {
        if (!pInstance)
            return;
        LeaveWorldQueries(pInstance.get());
        pInstance->m_nFlags |= CMorvaInstance::kDisabledFlag;
    }

    void Unload()
    {
        LeaveWorld();
        Hide();
        bLoaded = false;
    }

    // Starting from Unload means that an empty path, a missing instance or a failed load leaves
    // bLoaded false, and Show then refuses the slot.
    void Load(const SMeshEntry& mesh, int32_t nNetworkId)
    {
        Unload();
        if (mesh.sPath.empty())
            return;
        IBuildingPresentationServices& services = GetBuildingPresentationServices();
        if (!pInstance)
            pInstance.reset(services.CreateMeshInstance());
        if (!pInstance)
            return;
        if (!services.LoadMeshInstance(*pInstance, mesh.sPath.c_str(), mesh.sAnimFile.c_str()) || pInstance->m_nMesh < 0)
        {
            LogPrintf("Building: the mesh %s is not loaded, not shown\n", mesh.sPath.c_str());
            Hide();
            return;
        }
        if (g_pKelvarWorld)
        {
            g_pKelvarWorld->AddInstance(pInstance.get());
            pWorld = g_pKelvarWorld;
        }
        std::fill(pInstance->m_aScale, pInstance->m_aScale + 3, 1.0f);
        services.LinkMeshInstance(*pInstance, nNetworkId);
        // The instance is in the world's table from here on, but stays disabled until Show clears
        // the flag.
        Hide();
        bLoaded = true;
    }
};
} // namespace

// The header declares this type without its body, so the constructor and destructor that make and
// delete the array must stay below this definition.
struct CBuildingMeshes::SSlot
{
    SInstanceHolder normal;
    SInstanceHolder broken;
};

CBuildingMeshes::CBuildingMeshes() : m_aSlots(new SSlot[kSlots]) {}

CBuildingMeshes::~CBuildingMeshes()
{
    // The world must let go of the instances before the slots that own them are deleted.
    Release();
}

void CBuildingMeshes::Load(const SBuildingRecord& definition, int32_t nNetworkId)
{
    Hide();
    // With 3 mesh records, slots 3 to 9 are unloaded; with 12, the last two records are ignored.
    const int32_t n = std::min(int32_t(definition.meshes.size()), kSlots);
    for (int32_t i = 0; i < kSlots; ++i)
    {
        SSlot& slot = m_aSlots[size_t(i)];
        if (i >= n)
        {
            slot.normal.Unload();
            slot.broken.Unload();
            continue;
        }
        const SMeshPair& pair = definition.meshes[size_t(i)];
        slot.normal.Load(pair.display, nNetworkId);
        if (pair.bHasBroken)
            slot.broken.Load(pair.broken, nNetworkId);
        else
            slot.broken.Unload();
    }
}

bool CBuildingMeshes::Show(int32_t nSlot, bool bBroken, const float* pPosition3, float fAngle, int32_t nNetworkId)
{
    Hide();
    if (nSlot < 0 || nSlot >= kSlots)
        return false;
    SSlot& slot = m_aSlots[size_t(nSlot)];
    // A broken mesh that is not loaded falls back to the normal one.
    SInstanceHolder& holder = bBroken && slot.broken.bLoaded ? slot.broken : slot.normal;
    if (!holder.bLoaded)
        return false;
    CMorvaInstance& instance = *holder.pInstance;
    instance.m_nFlags &= ~CMorvaInstance::kDisabledFlag;
    GetBuildingPresentationServices().LinkMeshInstance(instance, nNetworkId);
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    // A turn about the vertical axis, angle in radians: 0 gives the identity matrix, a quarter
    // turn the rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
    const float aRows[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    std::copy(aRows, aRows + 9, instance.m_aOrientation);
    const SVec3 vAt(pPosition3[0], pPosition3[1], pPosition3[2]);
    std::copy(pPosition3, pPosition3 + 3, instance.m_aPosition);
    // The cell is looked up a little above the spot, then the instance stands on the spot itself.
    const SVec3 vLookup(vAt.x, vAt.y + kCellLookupLift, vAt.z);
    // The lifted point stays in m_vPosition just for the link call: a spot at height 3 is looked
    // up at 23, then drawn at 3.
    instance.m_vPosition = vLookup;
    if (g_pKelvarWorld)
        g_pKelvarWorld->LinkPlacedInstance(&instance, &vLookup);
    instance.m_vPosition = vAt;
    instance.m_nBuildFrame = -1;
    instance.m_nBoundsFrame = -2;
    m_pShown = &instance;
    return true;
}

void CBuildingMeshes::Hide()
{
    if (!m_pShown)
        return;
    LeaveWorldQueries(m_pShown);
    m_pShown->m_nFlags |= CMorvaInstance::kDisabledFlag;
    m_pShown = nullptr;
}

// The tint is written to the shown instance alone, so it must be set again after Show brings up
// another one.
void CBuildingMeshes::SetTint(const float* pRgb)
{
    if (m_pShown)
        std::copy(pRgb, pRgb + 3, m_pShown->m_vTint);
}

void CBuildingMeshes::Draw()
{
    if (!m_pShown)
        return;
    // Its cached frame data is dropped so the bone matrices follow this frame, then it is drawn.
    m_pShown->m_nBuildFrame = -1;
    m_pShown->m_nBoundsFrame = -2;
    m_pShown->Update(CMorvaInstance::e_UpdateBuildItem | CMorvaInstance::e_UpdateSubmit);
}

void CBuildingMeshes::Release()
{
    Hide();
    for (int32_t i = 0; i < kSlots; ++i)
    {
        m_aSlots[size_t(i)].normal.LeaveWorld();
        m_aSlots[size_t(i)].normal.Hide();
        m_aSlots[size_t(i)].broken.LeaveWorld();
        m_aSlots[size_t(i)].broken.Hide();
    }
}

CMorvaInstance* CBuildingMeshes::GetShown() const
{
    return m_pShown;
}

// Also null before the slot's first mesh is asked for. An instance outlives Unload, so a non-null
// result does not mean a mesh is loaded; IsLoaded tells that.
CMorvaInstance* CBuildingMeshes::GetNormal(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kSlots ? m_aSlots[size_t(nSlot)].normal.pInstance.get() : nullptr;
}

bool CBuildingMeshes::IsLoaded(int32_t nSlot, bool bBroken) const
{
    if (nSlot < 0 || nSlot >= kSlots)
        return false;
    const SSlot& slot = m_aSlots[size_t(nSlot)];
    return bBroken ? slot.broken.bLoaded : slot.normal.bLoaded;
}
