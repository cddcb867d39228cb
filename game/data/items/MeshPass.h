#pragma once
// The mesh pass of item, building and destructible definitions. The game database holds mesh paths; the
// engine instances come from the level layer, which installs the loader at start-up (before the warm-up
// pass that runs CGameDataXML::LoadItemMeshes). Without a loader the pass leaves every instance null.
// Main thread.
#include <cstdint>

class CMorvaInstance;
struct SMeshEntry;
struct SObjectRecord;
struct SBuildingRecord;

class IItemMeshLoader
{
public:
    virtual ~IItemMeshLoader() = default;
    // A new custom engine instance of the mesh at that data path; a mesh that cannot be loaded still gives
    // its instance, left without a mesh. Null only when no instance can be made.
    virtual CMorvaInstance* LoadInstance(const char* pPath) = 0;
    // Adds the animation file to the instance and plays its animation 0 looped at speed 1.
    virtual void PlayAnimationFile(CMorvaInstance* pInstance, const char* pAnimFile) = 0;
    // A new custom engine instance sharing the mesh of the source.
    virtual CMorvaInstance* CopyInstance(CMorvaInstance* pSource) = 0;
    // The node of that name in the instance's skeleton; -1 when the skeleton has no nodes or not that one.
    virtual int32_t FindNode(CMorvaInstance* pInstance, const char* pName) = 0;
    // The asset layer's counts, logged after the items.
    virtual int32_t GetBitmapCount() const = 0;
    virtual int32_t GetTextureCount() const = 0;
};

void SetItemMeshLoader(IItemMeshLoader* pLoader);
IItemMeshLoader* GetItemMeshLoader();

// The item's meshes: each entry's instance (the cube for an empty path), sixteen holder copies for weapons
// and modules, and the fire bone of ammunition.
void LoadObjectMeshes(SObjectRecord& record);
// The building's display and broken meshes, without animation and never the cube.
void LoadBuildingMeshes(SBuildingRecord& record);
// The record forgets its instances (their loader is going).
void ClearObjectMeshes(SObjectRecord& record);
void ClearBuildingMeshes(SBuildingRecord& record);
