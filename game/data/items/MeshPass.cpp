/*
 * Gives the mesh entries of item and building records their engine instances, and takes them away
 * again, through the one loader set by SetItemMeshLoader. Both load functions reset an entry
 * before filling it, so no pointer from an earlier load survives, even when no loader is set.
 * Clearing drops pointers without releasing anything, since the engine instance table owns the
 * instances.
 */
#include "game/data/items/MeshPass.h"

#include "game/data/camp/BuildingRecords.h"
#include "game/data/items/ItemRecords.h"

namespace
{
IItemMeshLoader* s_pLoader = nullptr; // main thread

void ClearInstances(SMeshEntry& entry)
{
    entry.pInstance = nullptr;
    for (CMorvaInstance*& pCopy : entry.apHolderCopies)
        pCopy = nullptr;
    entry.nRuntimeIndex = -1;
}
} // namespace

void SetItemMeshLoader(IItemMeshLoader* pLoader)
{
    s_pLoader = pLoader;
}

IItemMeshLoader* GetItemMeshLoader()
{
    return s_pLoader;
}

void LoadObjectMeshes(SObjectRecord& record)
{
    // Only these two kinds get holder copies; for others the array stays null.
    const bool bHeld = record.nKind == e_ItemWeapon || record.nKind == e_ItemWeaponModule;
    for (SMeshEntry& entry : record.meshes)
    {
        ClearInstances(entry);
        if (!s_pLoader)
            continue;
        // The cube stands in for an empty path only. When LoadInstance returns null for a real
        // path, the entry stays null.
        if (!entry.sPath.empty())
        {
            entry.pInstance = s_pLoader->LoadInstance(entry.sPath.c_str());
            if (entry.pInstance && !entry.sAnimFile.empty())
                s_pLoader->PlayAnimationFile(entry.pInstance, entry.sAnimFile.c_str());
            if (bHeld && entry.pInstance)
                for (CMorvaInstance*& pCopy : entry.apHolderCopies)
                {
                    pCopy = s_pLoader->CopyInstance(entry.pInstance);
                    // The animation is started on each copy separately, as it was on the source
                    // instance.
                    if (pCopy && !entry.sAnimFile.empty())
                        s_pLoader->PlayAnimationFile(pCopy, entry.sAnimFile.c_str());
                }
        }
        else
            entry.pInstance = s_pLoader->LoadInstance(kDefaultItemMesh);
    }
    // Runs after the loop because it needs the first mesh's instance. When "SK_Fire" is not found,
    // nFireBone keeps the value it had.
    if (s_pLoader && record.nKind == e_ItemAmmunition && !record.meshes.empty() && record.meshes[0].pInstance)
    {
        const int32_t nNode = s_pLoader->FindNode(record.meshes[0].pInstance, "SK_Fire");
        if (nNode >= 0)
            record.ammunition.nFireBone = nNode;
    }
}

void LoadBuildingMeshes(SBuildingRecord& record)
{
    for (SMeshPair& pair : record.meshes)
        for (SMeshEntry* pEntry : {&pair.display, &pair.broken})
        {
            ClearInstances(*pEntry);
            if (s_pLoader && !pEntry->sPath.empty())
                pEntry->pInstance = s_pLoader->LoadInstance(pEntry->sPath.c_str());
        }
}

void ClearObjectMeshes(SObjectRecord& record)
{
    for (SMeshEntry& entry : record.meshes)
        ClearInstances(entry);
}

void ClearBuildingMeshes(SBuildingRecord& record)
{
    for (SMeshPair& pair : record.meshes)
    {
        ClearInstances(pair.display);
        ClearInstances(pair.broken);
    }
}
