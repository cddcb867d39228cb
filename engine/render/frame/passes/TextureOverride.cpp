/*
 * Stores replacement diffuse textures per instance and sub-mesh, and answers which texture a
 * surface should use. Game code reaches a row either directly, by instance id and sub-mesh (Set),
 * or by texture name through ForEachUse, which finds the sub-meshes whose material supplies that
 * texture. Both ways write the last value of the row, which GetOverriddenDiffuse reads through Get
 * and prefers to the material's texture unless it is -1. Rows must exist first, from Init or
 * AllocateInstance; without them writes do nothing and reads give -1. The free functions at the
 * end also work when no level table exists.
 */
#include "engine/render/frame/passes/TextureOverride.h"

#include <cstring>
#include <memory>

#include "engine/foundation/debug/Log.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/material/MaterialFile.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// Main thread: made at level load, freed at level close.
std::unique_ptr<InstanceTextureOverrides> s_pTable;

// Masking leaves 0 to 0xFFFFFF, never a negative slot, so callers that mask an id need to check
// only the upper bound.
constexpr int32_t kSlotMask = 0xFFFFFF;

// The texture handle the material itself supplies, -1 when it has no such value. Overrides play no
// part in it.
int32_t MaterialDiffuse(int32_t nMaterial)
{
    int32_t n = -1;
    if (const void* p = GetMaterialSemanticValue(GameSemantic(e_GameDiffuseMap), nMaterial))
        std::memcpy(&n, p, sizeof(n));
    return n;
}

int32_t TextureOfBitmapName(const char* szName)
{
    const BitmapHandle h = szName ? BitmapFindByName(szName) : -1;
    return h >= 0 ? FindTextureHandleByBitmap(h) : -1;
}

// Replaces the whole block, so earlier variants and overrides are lost. A zero or negative count
// leaves no rows; 3 rows give 27 values, all -1.
void FillRows(InstanceTextureOverrides::Entry& e, int32_t nRows)
{
    e.m_aRows.assign(size_t(nRows > 0 ? nRows : 0) * InstanceTextureOverrides::kRowValues, -1);
}
} // namespace

InstanceTextureOverrides* InstanceTextureOverrides::Get()
{
    return s_pTable.get();
}

InstanceTextureOverrides* InstanceTextureOverrides::Create()
{
    if (!s_pTable)
        s_pTable = std::make_unique<InstanceTextureOverrides>();
    return s_pTable.get();
}

void InstanceTextureOverrides::Destroy()
{
    s_pTable.reset();
}

void InstanceTextureOverrides::Init(CMorvaInstance* const* ppInstances, int32_t nCount)
{
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_nCount = nCount > 0 ? nCount : 0;
    // With a null instance array the table still gets its entries, but they hold no instance and
    // no rows until AllocateInstance fills them.
    m_aEntries.assign(size_t(m_nCount), Entry());
    for (int32_t i = 0; i < m_nCount && ppInstances; ++i)
    {
        m_aEntries[size_t(i)].m_pInstance = ppInstances[i];
        CMorvaInstance* p = ppInstances[i];
        if (!p || p->m_nMesh == -1)
            continue;
        const int32_t nSlot = p->m_nId & kSlotMask;
        if (nSlot >= m_nCount)
        {
            LogPrintf("Texture overrides: instance slot %d beyond the table (%d)", nSlot, m_nCount);
            continue;
        }
        // The rows go to the entry at the id's slot, not at the array position, because later
        // lookups use only the id.
        Entry& e = m_aEntries[size_t(nSlot)];
        e.m_pInstance = p;
        FillRows(e, int32_t(MeshGetSubMeshCount(p->m_nMesh)));
    }
}

const InstanceTextureOverrides::Entry* InstanceTextureOverrides::GetEntry(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < m_nCount ? &m_aEntries[size_t(nSlot)] : nullptr;
}

InstanceTextureOverrides::Entry* InstanceTextureOverrides::EntryForId(int32_t nInstanceId)
{
    const int32_t nSlot = nInstanceId & kSlotMask;
    return nSlot < m_nCount ? &m_aEntries[size_t(nSlot)] : nullptr;
}

int32_t InstanceTextureOverrides::Get(int32_t nInstanceId, int32_t nSubMesh, int32_t k) const
{
    const Entry* e = GetEntry(nInstanceId & kSlotMask);
    if (!e || !e->m_pInstance || nSubMesh < 0 || nSubMesh >= e->RowCount() || k < -kVariants || k > 0)
        return -1;
    // The override is the ninth value and k counts back from it: sub-mesh 2 with k = -3 reads 2 *
    // 9 + 8 - 3 = 23, the stored variant 5 of that row.
    return e->m_aRows[size_t(nSubMesh * kRowValues + kVariants + k)];
}

void InstanceTextureOverrides::Set(int32_t nSubMesh, int32_t nTexture, int32_t nInstanceId)
{
    Entry* e = EntryForId(nInstanceId);
    if (!e || nSubMesh < 0 || nSubMesh >= e->RowCount())
        return;
    // Only the override changes, the stored variants stay. A texture of -1 removes the override.
    e->m_aRows[size_t(nSubMesh * kRowValues + kVariants)] = nTexture;
}

// Calls f with the start of each row whose sub-mesh's material supplies the named texture. The
// match is against the material and not the current override, so a sub-mesh already replaced is
// still found under its original texture name.
template <class F>
void InstanceTextureOverrides::ForEachUse(const char* szName, int32_t nInstanceId, F&& f)
{
    const int32_t nTexture = TextureOfBitmapName(szName);
    // This return also keeps materials without a diffuse texture out: MaterialDiffuse gives -1 for
    // them, which would match.
    if (nTexture == -1)
        return; // no texture of that name: no sub-mesh can use it
    int32_t nFirst = 0, nEnd = m_nCount;
    if (nInstanceId != -1)
    {
        nFirst = nInstanceId & kSlotMask;
        nEnd = nFirst + 1;
        if (nFirst >= m_nCount)
            return;
    }
    for (int32_t j = nFirst; j < nEnd; ++j)
    {
        Entry& e = m_aEntries[size_t(j)];
        if (!e.m_pInstance)
            continue;
        const int32_t nMesh = e.m_pInstance->m_nMesh;
        const int32_t nSubs = int32_t(MeshGetSubMeshCount(nMesh));
        // Rows can be fewer than the mesh's sub-meshes when AllocateInstance was given its own
        // count, so both limits apply.
        for (int32_t l = 0; l < nSubs && l < e.RowCount(); ++l)
            if (MaterialDiffuse(MeshGetSubMeshMaterial(nMesh, l)) == nTexture)
                f(&e.m_aRows[size_t(l * kRowValues)]);
    }
}

void InstanceTextureOverrides::ReplaceTexture(const char* szOld, const char* szNew, int32_t nInstanceId)
{
    if (!szNew)
        return;
    ForEachUse(szOld, nInstanceId, [szNew](int32_t* pRow) {
        // The lookup sits inside the callback, so nothing is loaded unless some sub-mesh uses the
        // old texture.
        int32_t nNew = TextureOfBitmapName(szNew);
        if (nNew == -1)
        {
            // The loader answers with a status for a new file, so the bitmap is found by its name.
            const int32_t nLoaded = BitmapFindOrLoad(szNew, szNew);
            const BitmapHandle h = nLoaded >= 0 ? BitmapFindByName(szNew) : -1;
            if (h >= 0)
            {
                nNew = FindTextureHandleByBitmap(h);
                if (nNew == -1)
                    nNew = AllocTextureHandle(h);
            }
        }
        // When the new texture cannot be had, the row keeps the override it had before.
        if (nNew == -1)
            return;
        SetTextureHandleAddressModes(nNew, 2, 3, 3);
        SetTextureHandleAnisotropy(nNew, 8.0f);
        SetTextureHandleFilter(nNew, 0, 0, 0);
        pRow[kVariants] = nNew;
    });
}

void InstanceTextureOverrides::SelectVariant(const char* szName, int32_t nVariant, int32_t nInstanceId)
{
    if (nVariant < 0 || nVariant >= kVariants)
    {
        LogPrintf("Texture overrides: variant %d refused", nVariant);
        return;
    }
    // A stored -1 is copied as well, which returns the sub-mesh to its material's texture.
    ForEachUse(szName, nInstanceId, [nVariant](int32_t* pRow) { pRow[kVariants] = pRow[nVariant]; });
}

void InstanceTextureOverrides::ClearTexture(const char* szName, int32_t nInstanceId)
{
    ForEachUse(szName, nInstanceId, [](int32_t* pRow) { pRow[kVariants] = -1; });
}

void InstanceTextureOverrides::AllocateInstance(CMorvaInstance* pInstance, int32_t nCount)
{
    if (!pInstance || pInstance->m_nMesh == -1)
        return;
    Entry* e = EntryForId(pInstance->m_nId);
    if (!e)
    {
        LogPrintf("Texture overrides: instance slot %d beyond the table (%d)", pInstance->m_nId & kSlotMask, m_nCount);
        return;
    }
    e->m_pInstance = pInstance;
    // Only -1 asks for the mesh's own count; other negative counts give no rows.
    FillRows(*e, nCount == -1 ? int32_t(MeshGetSubMeshCount(pInstance->m_nMesh)) : nCount);
}

void InstanceTextureOverrides::ResetInstance(CMorvaInstance* pInstance, int32_t nCount)
{
    if (!pInstance)
        return;
    // Cleared before the new allocation because AllocateInstance returns early for an instance
    // without mesh, which would otherwise keep its old rows.
    if (Entry* e = EntryForId(pInstance->m_nId))
        e->m_aRows.clear();
    AllocateInstance(pInstance, nCount);
}

void InstanceTextureOverrides::ClearInstance(CMorvaInstance* pInstance, int32_t nCount)
{
    if (!pInstance)
        return;
    Entry* e = EntryForId(pInstance->m_nId);
    if (!e)
        return;
    // A negative or too large count means all rows. With 5 rows and a count of 2, the first 18
    // values are cleared, variants included, and rows 2 to 4 keep theirs.
    const int32_t nRows = nCount < 0 || nCount > e->RowCount() ? e->RowCount() : nCount;
    for (int32_t i = 0; i < nRows * kRowValues; ++i)
        e->m_aRows[size_t(i)] = -1;
}

int32_t GetOverriddenDiffuse(int32_t nInstanceId, int32_t nSubMesh, int32_t nMaterialTexture)
{
    const InstanceTextureOverrides* p = InstanceTextureOverrides::Get();
    const int32_t n = p ? p->Get(nInstanceId, nSubMesh, 0) : -1;
    return n != -1 ? n : nMaterialTexture;
}

void AllocTextureOverrides(CMorvaInstance* pInstance, int32_t nCount)
{
    // A negative count becomes 0 here, so -1 does not select the mesh's sub-mesh count as it does
    // in AllocateInstance.
    if (InstanceTextureOverrides* p = InstanceTextureOverrides::Get())
        p->AllocateInstance(pInstance, nCount < 0 ? 0 : nCount);
}

void SetDiffuseOverride(int32_t nSubMesh, int32_t nTexture, int32_t nInstanceId)
{
    if (InstanceTextureOverrides* p = InstanceTextureOverrides::Get())
        p->Set(nSubMesh, nTexture, nInstanceId);
}

bool HasTextureOverrides(int32_t nInstanceId)
{
    const InstanceTextureOverrides* p = InstanceTextureOverrides::Get();
    const InstanceTextureOverrides::Entry* e = p ? p->GetEntry(nInstanceId & kSlotMask) : nullptr;
    // True as soon as rows exist, even if every override in them is still -1.
    return e && e->m_pInstance && e->RowCount() > 0;
}
