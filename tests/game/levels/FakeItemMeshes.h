#pragma once
// Item meshes for the level items' tests: each data path a new mesh (paths holding "missing" do not load),
// engine instances as plain records of what was asked of them.
#include "game/levels/instances/MeshInstanceManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace levelstest
{
// Meshes by path: each path a new mesh (paths holding "missing" do not load); instances are plain records.
class CFakeMeshes : public IItemMeshSource
{
public:
    struct SInstance
    {
        int32_t nMesh;
        std::vector<std::string> animations;
        int32_t nAnim = -1;
        float fProgress = -1.0f;
        SVec3 vPlaced;
        bool bHoleTest = true;
    };
    int32_t FindLoadedMesh(const char* pDataPath) override
    {
        const auto it = meshes.find(pDataPath);
        return it == meshes.end() ? -1 : it->second;
    }
    void* FindInstanceOfMesh(int32_t nMesh) override
    {
        for (auto& p : instances)
            if (p->nMesh == nMesh)
                return p.get();
        return nullptr;
    }
    void* LoadInstance(const char* pPath, int32_t, int32_t, void*, int32_t* pMesh) override
    {
        const std::string sPath = sPrefix + pPath;
        int32_t nMesh = -1;
        if (sPath.find("missing") == std::string::npos)
        {
            const auto it = meshes.emplace(sPath, int32_t(meshes.size())).first;
            nMesh = it->second;
        }
        instances.push_back(std::make_unique<SInstance>(SInstance{nMesh, {}, -1, -1.0f, SVec3()}));
        *pMesh = nMesh;
        return instances.back().get();
    }
    void DropInstance(void* pInstance) override
    {
        std::erase_if(instances, [pInstance](const auto& p) { return p.get() == pInstance; });
    }
    void AddAnimationFile(void* pInstance, const char* pPath) override
    {
        static_cast<SInstance*>(pInstance)->animations.push_back(pPath);
    }
    int32_t GetCpuMesh(void*) override { return nCpuMesh; }
    void PlayAnimation(void* pInstance, int32_t nAnim, float fProgress) override
    {
        auto* p = static_cast<SInstance*>(pInstance);
        p->nAnim = nAnim;
        p->fProgress = fProgress;
    }
    int32_t GetAnimationCount(void*) override { return 5; }
    void PlaceInstance(void* pInstance, const SVec3& vPosition, const float*, const SVec3&, bool bHoleTest) override
    {
        static_cast<SInstance*>(pInstance)->vPlaced = vPosition;
        static_cast<SInstance*>(pInstance)->bHoleTest = bHoleTest;
    }
    bool GetMeshBounds(const void* pInstance, SVec3* pCentre, SVec3* pHalf) override
    {
        const auto* p = static_cast<const SInstance*>(pInstance);
        if (!p || p->nMesh < 0)
            return false;
        *pCentre = vMeshCentre;
        *pHalf = vMeshHalf;
        return true;
    }

    int32_t nCpuMesh = -1;                // every mesh's CPU mesh
    SVec3 vMeshCentre;                    // every mesh's box: centre and half extents
    SVec3 vMeshHalf{10.0f, 10.0f, 10.0f};
    std::string sPrefix = "data/"; // the data folder the cache makes its paths with
    std::map<std::string, int32_t> meshes;
    std::vector<std::unique_ptr<SInstance>> instances;
};
} // namespace levelstest
