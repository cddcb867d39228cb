#pragma once
// InstanceTextureOverrides: the level's table of per-instance, per-sub-mesh diffuse textures that replace
// what a sub-mesh's material supplies (characters share meshes but wear different textures).
//
// Entries are addressed by an instance's slot (the low 24 bits of its id), below the count the table was
// built with. Each sub-mesh row holds 8 stored variants and the override in use (-1 = none).
//
// Threads: written by game code on the main thread; read by the surface effects on the drawing thread
// without a lock (an override set during a frame shows in that frame or the next).
#include <cstdint>
#include <vector>

class CMorvaInstance;

class InstanceTextureOverrides
{
public:
    static constexpr int32_t kVariants = 8;
    static constexpr int32_t kRowValues = kVariants + 1; // variants, then the override in use
    using Row = int32_t[kRowValues];

    struct Entry
    {
        CMorvaInstance* m_pInstance = nullptr;
        std::vector<int32_t> m_aRows; // kRowValues per sub-mesh; empty: no rows
        int32_t RowCount() const { return int32_t(m_aRows.size()) / kRowValues; }
    };

    // The level's table (null outside a level); made by the level load, freed at close.
    static InstanceTextureOverrides* Get();
    static InstanceTextureOverrides* Create();
    static void Destroy();

    // Once per table: the count and, for each instance with a mesh, its entry with one row per sub-mesh.
    // Instances whose slot is not below the count are skipped with a log line.
    void Init(CMorvaInstance* const* ppInstances, int32_t nCount);
    // Row value 8 + k (k = 0: the override in use); -1 for a slot not below the count, an entry without
    // instance, a sub-mesh outside the row block or k outside -8..0.
    int32_t Get(int32_t nInstanceId, int32_t nSubMesh, int32_t k = 0) const;
    // The override of one sub-mesh; nothing without rows or for a sub-mesh outside them.
    void Set(int32_t nSubMesh, int32_t nTexture, int32_t nInstanceId);
    // Every sub-mesh whose material's "DIFFUSE" is the texture named szOld gets the texture of szNew
    // (found by name, else loaded once under that name). nInstanceId -1: every entry.
    void ReplaceTexture(const char* szOld, const char* szNew, int32_t nInstanceId);
    // Sub-meshes using the named texture get their stored variant as override.
    void SelectVariant(const char* szName, int32_t nVariant, int32_t nInstanceId);
    void ClearTexture(const char* szName, int32_t nInstanceId);
    // New rows (the mesh's sub-mesh count when nCount is -1), all -1; nothing for an instance without mesh.
    void AllocateInstance(CMorvaInstance* pInstance, int32_t nCount);
    void ResetInstance(CMorvaInstance* pInstance, int32_t nCount);
    // Existing rows back to -1.
    void ClearInstance(CMorvaInstance* pInstance, int32_t nCount);

    bool IsInitialised() const { return m_bInitialised; }
    int32_t GetCount() const { return m_nCount; }
    const Entry* GetEntry(int32_t nSlot) const;

private:
    Entry* EntryForId(int32_t nInstanceId);
    template <class F>
    void ForEachUse(const char* szName, int32_t nInstanceId, F&& f);

    bool m_bInitialised = false;
    int32_t m_nCount = 0;
    std::vector<Entry> m_aEntries;
};

// The override of an item's sub-mesh when there is one, else nMaterialTexture (the surface effects' rule).
int32_t GetOverriddenDiffuse(int32_t nInstanceId, int32_t nSubMesh, int32_t nMaterialTexture);

// The renderer's texture-override services for game code, on the level's table (nothing without one):
// count per-sub-mesh override records for the instance, every override -1 (none); nothing for an instance
// without mesh or whose slot lies beyond the table (logged).
void AllocTextureOverrides(CMorvaInstance* pInstance, int32_t nCount);
// Sets a sub-mesh's diffuse-texture override when the instance of that id has records for it.
void SetDiffuseOverride(int32_t nSubMesh, int32_t nTexture, int32_t nInstanceId);
// Whether the instance of that id has override records.
bool HasTextureOverrides(int32_t nInstanceId);
