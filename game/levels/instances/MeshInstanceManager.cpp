/*
 * Lets many level items with the same static mesh share one engine instance.
 * MeshInstanceManager::Load finds the mesh in a fixed table, adopts an instance that exists
 * elsewhere, or loads one, and on success copies the entry's transform and pointer into the item.
 * Engine access goes through the current IItemMeshSource, by default a thin layer over
 * CMorvaInstanceTable that copes with a table that is not there. As instances are shared,
 * PlaceInstance writes one item's transform into the instance and submits its draw in the same
 * call. Clear forgets the entries but deletes no instance.
 */
#include "game/levels/instances/MeshInstanceManager.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <cstring>
#include <memory>

namespace
{
// The draw record of this placement says the instance is drawn without the camera-hole test. The record
// is built anew for each placement, so an instance shared with items that keep the test gets it back with
// theirs. Nothing while the game semantics are not registered.
void SetNoHoleTest(CMorvaInstance& instance)
{
    RenderRecord* pItem = instance.GetRenderItem();
    if (!pItem || GetGameSemanticBase() < 0)
        return;
    const float fNoHoleTest = 0.0f;
    SetSemanticValue(GameSemantic(e_GameCameraHoleTest), pItem, &fNoHoleTest);
}

// The two thumbnail switches on a draw record. A preview stands 120 units in front of the eye, just where
// the camera hole cuts the level away, so it draws without the hole test ("CAMERA_HOLE_TEST" 0); and it
// draws as the level meshes do, with their render-flag value (engine semantic 9) whatever the instance
// carried before. Nothing while the game semantics are not registered.
void ApplyThumbnailRenderValues(CMorvaInstance& instance)
{
    RenderRecord* pItem = instance.GetRenderItem();
    if (!pItem || GetGameSemanticBase() < 0)
        return;
    SetNoHoleTest(instance);
    const int32_t nFlags = kThumbnailRenderFlags;
    SetSemanticValue(EngineSemantic(e_EngineRenderFlags), pItem, &nFlags);
}

// The level's engine-instance table.
class CTableMeshSource : public IItemMeshSource
{
public:
    int32_t FindLoadedMesh(const char* pDataPath) override
    {
        const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
        return pTable ? pTable->FindLoadedMesh(pDataPath) : -1;
    }
    void* FindInstanceOfMesh(int32_t nMesh) override
    {
        const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
        return pTable ? pTable->FindCreatedWithMesh(nMesh) : nullptr;
    }
    void* LoadInstance(const char* pPath, int32_t nRows, int32_t nCount, void* pExisting, int32_t* pMesh) override
    {
        *pMesh = -1;
        CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
        if (!pTable)
            return nullptr;
        CMorvaInstance* p =
            pTable->LoadInstance(pPath, nRows, nCount, static_cast<CMorvaInstance*>(pExisting), nullptr);
        *pMesh = p ? p->m_nMesh : -1;
        return p;
    }
    void DropInstance(void* pInstance) override
    {
        auto* p = static_cast<CMorvaInstance*>(pInstance);
        // Taken out of the table before the delete, so the table is not left with a dangling
        // pointer. With no table the instance is still freed.
        if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
            pTable->Forget(p);
        delete p;
    }
    void AddAnimationFile(void* pInstance, const char* pPath) override
    {
        if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
            pTable->AddAnimationFile(static_cast<CMorvaInstance*>(pInstance), pPath, 0);
    }
    int32_t GetCpuMesh(void* pInstance) override
    {
        const auto* p = static_cast<const CMorvaInstance*>(pInstance);
        return p && p->m_nMesh >= 0 ? MeshGetCpuMesh(p->m_nMesh) : -1;
    }
    void PlayAnimation(void* pInstance, int32_t nAnim, float fProgress) override
    {
        CAnimPlayer* pPlayer = pInstance ? static_cast<CMorvaInstance*>(pInstance)->GetAnimPlayer() : nullptr;
        if (!pPlayer || pPlayer->GetRowCount() == 0)
            return;
        // PlayLoop comes first, as the progress belongs to the animation being played. A negative
        // fProgress leaves it as PlayLoop set it; 0.5 asks for half way through.
        pPlayer->PlayLoop(nAnim, 1.0f, 0, -1, 1.0f);
        if (fProgress >= 0.0f)
            pPlayer->SetProgress(fProgress, 0);
    }
    void PlaceInstance(void* pInstance, const SVec3& vPosition, const float* pRotation9, const SVec3& vScale,
                       bool bCameraHoleTest) override
    {
        auto* p = static_cast<CMorvaInstance*>(pInstance);
        if (!p)
            return;
        // The position is stored twice in the instance, as a vector and as an array, and both must
        // agree. pRotation9 has to point to at least as many bytes as m_aOrientation holds.
        p->m_vPosition = vPosition;
        p->m_aPosition[0] = vPosition.x;
        p->m_aPosition[1] = vPosition.y;
        p->m_aPosition[2] = vPosition.z;
        std::memcpy(p->m_aOrientation, pRotation9, sizeof(p->m_aOrientation));
        p->m_aScale[0] = vScale.x;
        p->m_aScale[1] = vScale.y;
        p->m_aScale[2] = vScale.z;
        // Placed anew: built and submitted for this frame's draw.
        p->m_nBuildFrame = -1;
        p->m_nDrawFrame = -2;
        p->m_nBoundsFrame = -2;
        // Builds the draw record that the switches below write to; set before this call, they
        // would go to the old record and be lost. SubmitDraw comes last so that it follows the
        // finished values.
        p->Update(CMorvaInstance::e_UpdateBuildItem);
        if (IsDrawingItemThumbnails())
            ApplyThumbnailRenderValues(*p);
        else if (!bCameraHoleTest)
            SetNoHoleTest(*p);
        p->SubmitDraw();
    }
    bool GetMeshBounds(const void* pInstance, SVec3* pCentre, SVec3* pHalfExtents) override
    {
        const auto* p = static_cast<const CMorvaInstance*>(pInstance);
        if (!p || p->m_nMesh < 0 || !MeshGetRecord(p->m_nMesh))
            return false;
        float c[3], e[3];
        MeshGetBoundsCentre(p->m_nMesh, c);
        MeshGetBoundsExtents(p->m_nMesh, e);
        *pCentre = SVec3(c[0], c[1], c[2]);
        *pHalfExtents = SVec3(e[0], e[1], e[2]);
        return true;
    }
    int32_t GetAnimationCount(void* pInstance) override
    {
        const CAnimPlayer* pPlayer = pInstance ? static_cast<CMorvaInstance*>(pInstance)->GetAnimPlayer() : nullptr;
        return pPlayer ? pPlayer->GetAnimSetCount() : 0;
    }
};

// The default source, which SetItemMeshSource also restores when given null, so s_pSource is never
// null.
CTableMeshSource s_TableSource;
IItemMeshSource* s_pSource = &s_TableSource; // main thread

struct SEntry
{
    CEditorItem instance; // the transform and engine instance handed to the items
    int32_t nMesh = -1;
};

// Built on first use and kept for the process.
SEntry* Entries()
{
    static std::unique_ptr<SEntry[]> s_pEntries = std::make_unique<SEntry[]>(MeshInstanceManager::kCapacity);
    return s_pEntries.get();
}
int32_t s_nCount = 0;

void GiveEntry(CEditorItem& item, const SEntry& entry)
{
    // The whole placement is overwritten, the hole test included, so an item's own values have to
    // be set after the load. The instance pointer is shared, not handed over.
    item.m_vLocalPosition = entry.instance.m_vLocalPosition;
    std::memcpy(item.m_aRotation, entry.instance.m_aRotation, sizeof(item.m_aRotation));
    item.m_vScale = entry.instance.m_vScale;
    item.m_bCameraHoleTest = entry.instance.m_bCameraHoleTest;
    item.m_pMeshInstance = entry.instance.m_pMeshInstance;
    item.m_nMesh = entry.nMesh;
}
} // namespace

void SetItemMeshSource(IItemMeshSource* pSource)
{
    s_pSource = pSource ? pSource : &s_TableSource;
}

IItemMeshSource& GetItemMeshSource()
{
    return *s_pSource;
}

void MakeAnimationBankPath(char* pDest, size_t nSize, const char* pMeshPath)
{
    if (!pDest || nSize == 0)
        return;
    char path[512];
    // Keeps the folder and swaps the file name: "Npc/Guard/Guard.cmh" becomes
    // "Npc/Guard/Mocap.big". A slash is looked for only when there is no backslash, and a path
    // with neither gives "/Mocap.big".
    StringCopyBounded(path, sizeof(path), pMeshPath ? pMeshPath : "");
    char* pCut = std::strrchr(path, '\\');
    if (!pCut)
        pCut = std::strrchr(path, '/');
    if (!pCut)
        pCut = path;
    *pCut = '\0';
    StringCopyBounded(pDest, nSize, path);
    StringAppendBounded(pDest, nSize, "/Mocap.big");
}

bool MeshInstanceManager::Load(CEditorItem& item, const char* pPath, int32_t nRows, int32_t nCount)
{
    if (!pPath)
        return false;
    SEntry* pEntries = Entries();
    char dataPath[512];
    MakeDataPath(dataPath, sizeof(dataPath), pPath);
    // Reuse goes by the loaded mesh's index, not by comparing path text with the entries. nRows
    // and nCount matter only for a new load; a hit ignores them.
    const int32_t nMesh = s_pSource->FindLoadedMesh(dataPath);
    if (nMesh >= 0)
    {
        for (int32_t i = 0; i < s_nCount; ++i)
            if (pEntries[i].nMesh == nMesh)
            {
                GiveEntry(item, pEntries[i]);
                return true;
            }
        // An instance of this mesh made outside this table is adopted instead of loading a second
        // one. The limit is one lower than for a load, so adopting never takes the last slot.
        if (s_nCount < kCapacity - 1)
            if (void* pInstance = s_pSource->FindInstanceOfMesh(nMesh))
            {
                SEntry& entry = pEntries[s_nCount++];
                entry.instance.m_pMeshInstance = pInstance;
                entry.nMesh = nMesh;
                GiveEntry(item, entry);
                return true;
            }
    }
    // Tested only after the lookup, so a full table still serves the meshes it already holds.
    if (s_nCount >= kCapacity)
    {
        MessageBoxPrintf("MeshInstanceManager : ms_Data -> not enough space");
        return false;
    }
    // The slot counts only once the load has succeeded; after a failure the next new entry uses
    // the same slot again.
    SEntry& entry = pEntries[s_nCount];
    if (!entry.instance.LoadMesh(pPath, nRows, nCount, true))
        return false;
    entry.nMesh = entry.instance.m_nMesh;
    ++s_nCount;
    GiveEntry(item, entry);
    return true;
}

void MeshInstanceManager::Clear()
{
    SEntry* pEntries = Entries();
    // Goes over the full capacity, as a failed load may have touched the slot past s_nCount. Items
    // that received a pointer keep it and must not use it once the instance is gone.
    for (int32_t i = 0; i < kCapacity; ++i)
    {
        pEntries[i].instance.m_pMeshInstance = nullptr;
        pEntries[i].nMesh = -1;
    }
    s_nCount = 0;
}

int32_t MeshInstanceManager::GetCount()
{
    return s_nCount;
}
