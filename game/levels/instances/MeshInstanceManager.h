#pragma once
// The shared cache of static meshes that lets several level items use one engine instance: 3,072 entries,
// each an engine instance with the mesh it shows and the transform it was made with. Items that need an
// instance of their own (an animated mesh, a block) load one with CEditorItem::LoadMesh. The cache is
// emptied when a level closes; clearing deletes no engine instance (the level's instance table owns them).
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CEditorItem;

// Where item meshes come from: the level's engine-instance table, replaceable for tests.
class IItemMeshSource
{
public:
    virtual ~IItemMeshSource() = default;
    // The mesh already loaded for a data path, -1 when none was.
    virtual int32_t FindLoadedMesh(const char* pDataPath) = 0;
    // An engine instance already made that shows the mesh; null when none.
    virtual void* FindInstanceOfMesh(int32_t nMesh) = 0;
    // Loads the data-relative path into the instance (a new one when null) with an animation player when
    // both rows and count are positive; the mesh handle (-1 when the mesh does not load) goes to *pMesh.
    virtual void* LoadInstance(const char* pPath, int32_t nRows, int32_t nCount, void* pExisting, int32_t* pMesh) = 0;
    // Deletes an instance LoadInstance made whose mesh did not load.
    virtual void DropInstance(void* pInstance) = 0;
    // Adds the data-relative animation file to the instance's animations.
    virtual void AddAnimationFile(void* pInstance, const char* pPath) = 0;
    // The CPU mesh of the instance's mesh (its nodes give the house zones); -1 when none.
    virtual int32_t GetCpuMesh(void* pInstance) = 0;
    // Plays animation n of the instance in a loop, from the progress (0..1) when it is not negative.
    virtual void PlayAnimation(void* pInstance, int32_t nAnim, float fProgress) = 0;
    // The animations the instance's animation player holds.
    virtual int32_t GetAnimationCount(void* pInstance) = 0;
    // The instance takes the item's world transform (position, three rotation rows, scale) and is submitted
    // for this frame's draw; without the camera-hole test its draw record says so ("CAMERA_HOLE_TEST" 0).
    virtual void PlaceInstance(void* pInstance, const SVec3& vPosition, const float* pRotation9,
                               const SVec3& vScale, bool bCameraHoleTest) = 0;
    // The bounding box of the instance's mesh in the mesh's own space: its centre and half extents. False
    // without an instance or a mesh.
    virtual bool GetMeshBounds(const void* pInstance, SVec3* pCentre, SVec3* pHalfExtents) = 0;
};
// Null puts the level's engine-instance table back.
void SetItemMeshSource(IItemMeshSource* pSource);
IItemMeshSource& GetItemMeshSource();

// The animation bank beside a mesh: everything from the path's last '\' (or, without one, its last '/';
// with neither, the whole path) replaced by "/Mocap.big"; the path taken to at most 511 characters.
void MakeAnimationBankPath(char* pDest, size_t nSize, const char* pMeshPath);

class MeshInstanceManager
{
public:
    static constexpr int32_t kCapacity = 3072;

    // Gives the item the cache's engine instance of that mesh (with the entry's transform and camera-hole
    // flag): the entry of a mesh already cached, else an entry made from an engine instance of that mesh
    // already made, else a new entry that loads the mesh. False for a null path, a mesh that does not load,
    // or a full cache ("MeshInstanceManager : ms_Data -> not enough space"); the item then keeps no mesh.
    static bool Load(CEditorItem& item, const char* pPath, int32_t nRows, int32_t nCount);
    // Forgets every entry (the level close).
    static void Clear();
    static int32_t GetCount();
};
