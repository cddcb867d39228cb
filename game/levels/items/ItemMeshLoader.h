#pragma once
// The engine instances of the item and building definitions. The start-up loads them once, before any
// level, and they stay for the whole run: they belong to this loader, not to a level's instance table,
// which the level close empties. Each mesh path is loaded once; a mesh that cannot be loaded still gives
// its instance, without a mesh (the run's first such failure is shown). The loader frees its meshes when it
// goes. Main thread.
#include "game/data/items/MeshPass.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CMorvaInstanceCustom;

class CItemMeshLoader final : public IItemMeshLoader
{
public:
    CItemMeshLoader();
    ~CItemMeshLoader() override;
    CItemMeshLoader(const CItemMeshLoader&) = delete;
    CItemMeshLoader& operator=(const CItemMeshLoader&) = delete;

    CMorvaInstance* LoadInstance(const char* pPath) override;
    void PlayAnimationFile(CMorvaInstance* pInstance, const char* pAnimFile) override;
    CMorvaInstance* CopyInstance(CMorvaInstance* pSource) override;
    int32_t FindNode(CMorvaInstance* pInstance, const char* pName) override;
    int32_t GetBitmapCount() const override;
    int32_t GetTextureCount() const override;

    int32_t GetInstanceCount() const { return static_cast<int32_t>(m_Instances.size()); }

private:
    CMorvaInstance* MakeInstance(int32_t nMesh);

    std::vector<std::unique_ptr<CMorvaInstanceCustom>> m_Instances;
    std::unordered_map<std::string, int32_t> m_MeshByPath;
};
