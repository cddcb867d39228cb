/*
 * Turns a render item's sub-mesh into a draw command and later draws it. Submit builds a
 * RenderDrawRecord in the item's arena, picks its callback and effect kind, asks the router for a
 * list and layer, and attaches the record to a new command. Draw then runs the material passes of
 * that record. Command creation, routing and instance callbacks go through replaceable function
 * pointers shared by all submissions.
 */
#include "engine/render/frame/draw/RenderItem.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"

namespace
{
// Installed at start-up or level load, before frames are built; read by the submitting threads.
CommandCreationHook s_pfnCreate = &NewDrawCommand;
// A negative handle means no instance, and the null result makes Submit fall back to the mesh's
// material.
MorvaEngine::MaterialDrawFunction DefaultInstanceCallback(int32_t nInstance, int32_t nSubMesh)
{
    return nInstance >= 0 ? GetInstanceDrawCallback(static_cast<uint32_t>(nInstance), nSubMesh) : nullptr;
}
InstanceDrawCallbackResolver s_pfnInstanceCallback = &DefaultInstanceCallback;

// The effect framework's table: a bucket (layer -1), or a layer (bucket 0), or neither (both -1).
void DefaultRoute(int32_t k, int32_t* pList, int32_t* pLayer)
{
    // Examples of bucket and layer: (5, -1) gives list 5, layer 0; (0, 3) gives list 8, layer 3;
    // (0, -1) gives list 8, layer 0. Only (-1, -1) yields no destination, and Submit then creates
    // no command.
    int32_t bucket = 0, layer = 0;
    GetEffectKindDestination(k, &bucket, &layer);
    if (bucket == -1 && layer == -1)
        *pList = *pLayer = -1;
    else if (bucket > 0)
    {
        *pList = bucket;
        *pLayer = 0;
    }
    else
    {
        *pList = 8;
        *pLayer = layer < 0 ? 0 : layer;
    }
}
EffectKindRouter s_pfnRoute = &DefaultRoute;

// Floats are truncated toward zero, so 2.9 becomes 2. NaN, infinities and magnitudes from 2.0e9 up
// become 0, because converting a float outside the int32 range is undefined.
int32_t SemanticToInt(int32_t nKey, const void* p)
{
    if (GetSemanticType(nKey) == e_SemanticFloat)
    {
        float f;
        std::memcpy(&f, p, sizeof(f));
        return std::isfinite(f) && std::fabs(f) < 2.0e9f ? static_cast<int32_t>(f) : 0;
    }
    int32_t n;
    std::memcpy(&n, p, sizeof(n));
    return n;
}
} // namespace

// Null restores the default in each setter, so the pointers are never null and are called without
// a check.
void SetCommandCreationHook(CommandCreationHook pfn) { s_pfnCreate = pfn ? pfn : &NewDrawCommand; }
void SetEffectKindRouter(EffectKindRouter pfn) { s_pfnRoute = pfn ? pfn : &DefaultRoute; }
void RouteEffectKind(int32_t nKind, int32_t* pList, int32_t* pLayer) { s_pfnRoute(nKind, pList, pLayer); }
void SetInstanceDrawCallbackResolver(InstanceDrawCallbackResolver pfn)
{
    s_pfnInstanceCallback = pfn ? pfn : &DefaultInstanceCallback;
}

void RenderItem::Init(RenderItem* p)
{
    *static_cast<RenderRecord*>(p) = RenderRecord{};
    p->m_nInstanceHandle = -1;
    p->m_nMesh = -1;
    p->m_fOwnerValue = 0.0f;
    p->m_nViewMask = 0xFFFFFFFFu;
    const float g[6][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    // Copies all 24 floats, 96 bytes, so m_aGroups must keep the layout of six groups of four.
    std::memcpy(p->m_aGroups, g, sizeof(g));
    p->m_fSphereRadius = 0.0f;
    p->m_fOne = 1.0f;
    p->m_apUser[0] = p->m_apUser[1] = nullptr;
    p->m_nUserInt = -1;
    p->m_aUserFloats[0] = p->m_aUserFloats[1] = -1.0f;
    p->m_pInstanceStreams = nullptr;
    p->m_pArena = MorvaEngine::GetFrameArena();
}

void RenderItem::InitTemporary(RenderItem* p)
{
    Init(p);
}

// The first source holding the key wins, even if its value is 0: the item's own list, then the
// instance, then the sub-mesh's material. If none has it the kind is 0.
int32_t GetRenderItemEffectKind(const RenderItem* pItem, int32_t nSubMesh)
{
    const int32_t key = EngineSemantic(e_EngineTransparencyType);
    const void* p = FindSemanticInList(pItem->m_pSemantics, key);
    if (!p && pItem->m_nInstanceHandle >= 0)
        p = GetInstanceSemanticValue(key, pItem->m_nInstanceHandle);
    if (!p && pItem->m_nMesh >= 0)
        p = GetMaterialListSemanticValue(key, MeshGetSubMeshMaterial(pItem->m_nMesh, nSubMesh));
    return p ? SemanticToInt(key, p) : 0;
}

// The record keeps a pointer to the item, not a copy, so the item must outlive the draw. Null is
// returned without an item, arena, record, destination or command.
DrawCommand* RenderItem::Submit(const SSubmit& q)
{
    RenderItem* item = q.m_pItem;
    if (!item || !item->m_pArena)
        return nullptr;
    RenderDrawRecord* rec = item->m_pArena->AllocPlain<RenderDrawRecord>(1);
    if (!rec)
        return nullptr;
    rec->m_fX = q.m_fX;
    rec->m_fY = q.m_fY;
    rec->m_fZ = q.m_fZ;
    rec->m_fW = 1.0f;
    rec->m_fBoundsRadius = q.m_fBoundsRadius;
    rec->m_pItem = item;
    rec->m_nSubMesh = q.m_nSubMesh;
    rec->m_nViewMask = q.m_nViewMask;
    rec->m_nFlags = 0;
    // An instance callback takes precedence over the material's. With neither an instance callback
    // nor a mesh, it stays null.
    rec->m_pfnCallback = s_pfnInstanceCallback(item->m_nInstanceHandle, q.m_nSubMesh);
    if (!rec->m_pfnCallback && item->m_nMesh >= 0)
        rec->m_pfnCallback = GetMaterialDrawFunction(MeshGetSubMeshMaterial(item->m_nMesh, q.m_nSubMesh));
    rec->m_nSerial = NextRenderItemSerial();
    const int32_t k = GetRenderItemEffectKind(item, q.m_nSubMesh);
    // The low ten bits of the kind are stored from bit 1 up, leaving bit 0 clear: kind 5 gives 10.
    // Routing below uses the full, unmasked value.
    rec->m_nFlags = (static_cast<uint32_t>(k) & 0x3ffu) << 1;
    int32_t list = -1, layer = -1;
    s_pfnRoute(k, &list, &layer);
    if (list == -1 && layer == -1)
        return nullptr;
    DrawCommand* c = s_pfnCreate(0, list, layer);
    if (!c)
        return nullptr;
    c->m_pPayload = rec;
    c->m_fX = rec->m_fX;
    c->m_fY = rec->m_fY;
    c->m_fZ = rec->m_fZ;
    c->m_fW = 1.0f;
    c->m_nViewMask = rec->m_nViewMask;
    return c;
}

// Skipping sub-mesh -1 or a view outside the mask counts as success; false means that at least one
// pass failed to draw.
bool RenderDrawRecord::Draw() const
{
    if (m_nSubMesh == -1)
        return true;
    SetVertexVariant(1);
    if ((m_nViewMask & GetCurrentViewMask()) == 0)
        return true;
    MorvaEngine::SDrawItem ctx;
    ctx.m_pData = static_cast<RenderRecord*>(m_pItem);
    ctx.m_nPass = 0;
    ctx.m_nIndex = m_nSubMesh;
    ctx.m_pfnDraw = m_pfnCallback;
    bool bAll = true;
    // MaterialRunPass applies the global override, and counts the call index.
    while (MaterialRunPass(&ctx) > 0)
    {
        ApplyDrawState();
        const bool bDrawn = m_pItem->m_pInstanceStreams
                                ? DrawMeshSubMeshWithStreams(m_pItem->m_nMesh, m_nSubMesh, 0, m_pItem->m_pInstanceStreams)
                                : DrawMeshSubMesh(m_pItem->m_nMesh, m_nSubMesh, 0);
        // The draw has already happened when the results are combined, so a failed pass does not
        // stop the later ones.
        bAll = bAll && bDrawn;
        ResetTextureBindings(false);
        ResetSamplerBindings(false);
        ResetBlendState(false);
        ResetRasterizerState(false);
        ResetDepthStencilState(false);
        ResetRenderTargetCache(false);
        SetDrawTag(0);
    }
    return bAll;
}
