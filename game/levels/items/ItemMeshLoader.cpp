/*
 * Turns mesh paths into engine instances that the loader owns. A load resolves the path against
 * the data folder, takes the mesh number from a path cache or loads it on a miss, and wraps it in
 * a new instance. A copy needs no path: it wraps the source's mesh number again. Several instances
 * can therefore share one mesh, which is released once per cached path when the loader is
 * destroyed.
 */
#include "game/levels/items/ItemMeshLoader.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceCustom.h"
#include "game/levels/instances/MorvaInstanceTable.h"

namespace
{
constexpr size_t kPathBytes = 512;
} // namespace

CItemMeshLoader::CItemMeshLoader() = default;
// Its meshes were loaded outside every level, so no level close frees them: they go with the loader.
CItemMeshLoader::~CItemMeshLoader()
{
    for (const auto& [sPath, nMesh] : m_MeshByPath)
        if (nMesh >= 0)
            MeshRelease(nMesh);
}

CMorvaInstance* CItemMeshLoader::MakeInstance(int32_t nMesh)
{
    auto pInstance = std::make_unique<CMorvaInstanceCustom>();
    CMorvaInstanceTable::PrepareInstance(pInstance.get(), nMesh);
    // The vector holds pointers, so the address handed out stays valid when later pushes
    // reallocate the vector.
    m_Instances.push_back(std::move(pInstance));
    return m_Instances.back().get();
}

CMorvaInstance* CItemMeshLoader::LoadInstance(const char* pPath)
{
    if (!pPath)
        return nullptr;
    char dataPath[kPathBytes];
    MakeDataPath(dataPath, sizeof(dataPath), pPath);
    auto it = m_MeshByPath.find(dataPath);
    // Whatever number the load gives is cached, a negative one included, so a path that failed is
    // not tried again.
    if (it == m_MeshByPath.end())
        it = m_MeshByPath.emplace(dataPath, CMorvaInstanceTable::LoadMeshReported(dataPath)).first;
    return MakeInstance(it->second);
}

void CItemMeshLoader::PlayAnimationFile(CMorvaInstance* pInstance, const char* pAnimFile)
{
    if (!pInstance || !pAnimFile)
        return;
    CAnimPlayer* pPlayer = pInstance->GetAnimPlayer();
    if (!pPlayer)
        return;
    // A player that already has rows keeps them; creation is for the first animation of an
    // instance.
    if (pPlayer->GetRowCount() == 0)
        pPlayer->Create(1, 2); // one row: the animation playing and the one queued after it (bows, weapons)
    char dataPath[kPathBytes];
    MakeDataPath(dataPath, sizeof(dataPath), pAnimFile);
    pPlayer->AddAnimationFile(dataPath, 0);
    pInstance->UseMeshSkeleton();
    pPlayer->PlayLoop(0, 1.0f, 0, -1, 1.0f);
}

CMorvaInstance* CItemMeshLoader::CopyInstance(CMorvaInstance* pSource)
{
    return pSource ? MakeInstance(pSource->m_nMesh) : nullptr;
}

int32_t CItemMeshLoader::FindNode(CMorvaInstance* pInstance, const char* pName)
{
    return pInstance && pName ? pInstance->FindBone(pName) : -1;
}

int32_t CItemMeshLoader::GetBitmapCount() const
{
    return BitmapGetUsedCount();
}

int32_t CItemMeshLoader::GetTextureCount() const
{
    return GetTextureHandleUsedCount();
}
