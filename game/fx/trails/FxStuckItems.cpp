/*
 * Keeps a packed table of items fixed to creatures or to the world, and draws database item models
 * at a given pose. An entry with an owner waits in world coordinates until Update can multiply it
 * by the inverse of the owner's bone matrix; from then on DrawEntry multiplies it by the bone's
 * current matrix. Both steps need an owner drawn in the rasterizer's current frame, so an entry is
 * not drawn in a frame where its owner is not. Stuck entries and held models alike end in
 * DrawItemModelAtMatrix, which re-poses one shared instance.
 */
#include "game/fx/trails/FxStuckItems.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"
#include "game/levels/level/CharacterMessage.h"

#include <cstring>

namespace
{
// Entries 0 to s_nStuckItems - 1 are live and without gaps. Removal changes their order, so an
// index is no lasting handle.
SStuckItem s_aStuckItems[StuckItems::kMaxEntries]; // main thread
int32_t s_nStuckItems = 0;
bool s_bBadItemLogged = false;

constexpr float kHoldLife = 0.2f;
constexpr int32_t kProjectileKindJavelin = 3;
// Offsets along the flight direction; the minus sign puts the model's reference point behind the
// given point.
constexpr float kBehindJavelin = -150.0f;
constexpr float kBehindOther = -90.0f;
constexpr int32_t kItemKindList = e_ItemDebug; // kind 16: a record standing for the items of its list

// Payload of a hold particle. The pose is a copy, so the caller's matrix may be a local.
struct SItemHold
{
    int32_t m_nItem;
    float m_aMatrix[12];
};

float Now()
{
    return GetEngineTime();
}

// Gives null for an id out of range. A bad id is logged once for the process, because the same
// entry asks again every frame; a negative id is not logged, since NewEntry itself stores -1.
const SObjectRecord* ItemRecord(int32_t nItem)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* p = pData && nItem >= 0 && nItem < pData->GetObjectCount() ? pData->GetObjectRecord(nItem) : nullptr;
    if (!p && nItem >= 0 && !s_bBadItemLogged)
    {
        LogPrintf("Item models: item %d is not in the game database; nothing is drawn\n", nItem);
        s_bBadItemLogged = true;
    }
    return p;
}

// Accepts a null record, so the result of ItemRecord can be passed straight in.
CMorvaInstance* ItemModel(const SObjectRecord* p)
{
    return p && !p->meshes.empty() ? p->meshes.front().pInstance : nullptr;
}

bool DrawnThisFrame(const CMorvaInstance* pInstance)
{
    return pInstance && g_pRasterizer && pInstance->m_nDrawFrame == g_pRasterizer->m_nFrameCounter;
}

// Row vector times matrix, with the translation at M[9]. The input is copied first, so p and pOut
// may be the same array; Update depends on that for m_vFirst.
void Apply(const float* M, const float* p, float* pOut)
{
    const float q[3] = {p[0], p[1], p[2]};
    for (int32_t i = 0; i < 3; ++i)
        pOut[i] = q[0] * M[i] + q[1] * M[3 + i] + q[2] * M[6 + i] + M[9 + i];
}

bool StuckFinite(const float* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// Takes the next slot and resets it in full, as values of a removed entry may remain there. An id
// that does not fit int16_t is stored as -1: 40000 would otherwise wrap to a negative number.
SStuckItem* NewEntry(int32_t nItem, CCharacterMessage* pOwner, int32_t nBone)
{
    if (s_nStuckItems >= StuckItems::kMaxEntries)
        return nullptr;
    SStuckItem* e = &s_aStuckItems[s_nStuckItems++];
    *e = SStuckItem();
    e->m_nItem = int16_t(nItem < 0 || nItem > 0x7FFF ? -1 : nItem);
    e->m_fTime = Now();
    e->m_pOwner = pOwner;
    e->m_nBone = nBone;
    return e;
}

// Moves the last entry into slot j. A loop that removes must therefore look at j again before
// going on, as RemoveOwner and Update do.
void RemoveAt(int32_t j)
{
    s_aStuckItems[j] = s_aStuckItems[s_nStuckItems - 1];
    --s_nStuckItems;
}
} // namespace

void FxAffineMultiply(const float* A, const float* B, float* pOut)
{
    // Built in a local, so pOut may be one of the inputs, as when Update attaches a matrix in
    // place.
    float r[12];
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t c = 0; c < 3; ++c)
            r[3 * row + c] = A[3 * row] * B[c] + A[3 * row + 1] * B[3 + c] + A[3 * row + 2] * B[6 + c];
    // A's translation is a point, so it takes B's rotation and translation.
    Apply(B, A + 9, r + 9);
    std::memcpy(pOut, r, sizeof(r));
}

bool GetOwnerBoneWorld(const CCharacterMessage* pOwner, int32_t nBone, float* pOut12)
{
    const CMorvaInstance* pInstance = pOwner ? pOwner->GetBodyInstance() : nullptr;
    if (!DrawnThisFrame(pInstance))
        return false;
    static constexpr float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // A bone outside the skeleton still gives true, with the identity: the entry then keeps its
    // world coordinates and does not follow the owner.
    if (!pInstance->m_pBoneMatrices || nBone < 0 || nBone >= pInstance->m_nMatrixCount)
    {
        std::memcpy(pOut12, kIdentity, sizeof(kIdentity));
        return true;
    }
    // The skeleton's rows: axis components with the translation fourth.
    const float* m = pInstance->m_pBoneMatrices + 12 * nBone;
    // Transposes the bone: its first axis is m[0], m[4], m[8], and the translation m[3], m[7],
    // m[11] moves to places 9 to 11.
    const float r[12] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10], m[3], m[7], m[11]};
    std::memcpy(pOut12, r, sizeof(r));
    return true;
}

bool StuckItems::AddAlongLine(const float* p, const float* v, int32_t nItem, CCharacterMessage* pOwner, int32_t nBone)
{
    if (!StuckFinite(p, 3) || !StuckFinite(v, 3))
    {
        LogPrintf("Stuck items: a line with a non-finite value is ignored\n");
        return false;
    }
    SStuckItem* e = NewEntry(nItem, pOwner, nBone);
    if (!e)
        return false;
    std::memcpy(e->m_vFirst, p, sizeof(e->m_vFirst));
    // m_vSecond holds the bare direction while attachment is pending, and an end point otherwise.
    // For p (10, 0, 0) and v (0, 0, 5) it is (0, 0, 5) with an owner and (10, 0, 5) without.
    for (int32_t i = 0; i < 3; ++i)
        e->m_vSecond[i] = pOwner ? v[i] : p[i] + v[i];
    e->m_bPendingAttach = pOwner ? 1 : 0;
    return true;
}

bool StuckItems::AddAtMatrix(const float* pMatrix12, int32_t nItem, CCharacterMessage* pOwner, int32_t nBone)
{
    if (!StuckFinite(pMatrix12, 12))
    {
        LogPrintf("Stuck items: a matrix with a non-finite value is ignored\n");
        return false;
    }
    SStuckItem* e = NewEntry(nItem, pOwner, nBone);
    if (!e)
        return false;
    e->m_bPendingAttach = 1;
    e->m_bMatrix = 1;
    std::memcpy(e->m_aMatrix, pMatrix12, sizeof(e->m_aMatrix));
    return true;
}

void StuckItems::RemoveOwner(const CCharacterMessage* pOwner, int32_t nItem)
{
    // A list record (kind 16) stands for its first listed item. A list whose names all failed to resolve
    // keeps the record's own id: it never turns into -1, which would take every entry of the owner.
    if (nItem >= 0)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* p = pData && nItem < pData->GetObjectCount() ? pData->GetObjectRecord(nItem) : nullptr;
        const int32_t nListed = p && p->nKind == kItemKindList ? p->GetFirstListedItem() : -1;
        if (nListed >= 0)
            nItem = nListed;
    }
    for (int32_t j = 0; j < s_nStuckItems;)
    {
        const SStuckItem& e = s_aStuckItems[j];
        if (e.m_pOwner == pOwner && (nItem == -1 || e.m_nItem == nItem))
            RemoveAt(j);
        else
            ++j;
    }
}

// Expiry comes first, so an old entry is neither attached nor drawn. An entry attached in this
// pass is drawn in the same pass.
void StuckItems::Update()
{
    const float fNow = Now();
    for (int32_t j = 0; j < s_nStuckItems;)
    {
        SStuckItem& e = s_aStuckItems[j];
        if (fNow > e.m_fTime + kLifetime)
        {
            RemoveAt(j);
            continue;
        }
        float B[12];
        if (e.m_bPendingAttach && e.m_pOwner && e.m_pOwner->GetRegistryIndex() >= 0 &&
            GetOwnerBoneWorld(e.m_pOwner, e.m_nBone, B))
        {
            float Binv[12];
            std::memcpy(Binv, B, sizeof(B));
            Matrix34Inverse(Binv);
            if (e.m_bMatrix)
                FxAffineMultiply(e.m_aMatrix, Binv, e.m_aMatrix);
            else
            {
                // The end point is taken before m_vFirst is overwritten. Both ends are transformed
                // as points, so the bone's translation cancels out when DrawEntry subtracts them.
                const float aEnd[3] = {e.m_vFirst[0] + e.m_vSecond[0], e.m_vFirst[1] + e.m_vSecond[1],
                                       e.m_vFirst[2] + e.m_vSecond[2]};
                Apply(Binv, e.m_vFirst, e.m_vFirst);
                Apply(Binv, aEnd, e.m_vSecond);
            }
            e.m_bPendingAttach = 0;
        }
        DrawEntry(&e);
        ++j;
    }
}

void StuckItems::DrawEntry(SStuckItem* e)
{
    if (!e->m_pOwner)
    {
        const float d[3] = {e->m_vSecond[0] - e->m_vFirst[0], e->m_vSecond[1] - e->m_vFirst[1],
                            e->m_vSecond[2] - e->m_vFirst[2]};
        DrawItemModelAlong(e->m_vFirst, d, e->m_nItem);
        return;
    }
    if (e->m_pOwner->GetRegistryIndex() < 0)
    {
        // Adding kLifetime gives -99900, which lies before the engine time, so the ordinary expiry
        // test does the removal. Removing here would shift entries under Update's loop.
        e->m_fTime = -100000.0f; // it has left play: the next update removes the entry
        return;
    }
    float B[12];
    if (e->m_bPendingAttach || !GetOwnerBoneWorld(e->m_pOwner, e->m_nBone, B))
        return;
    if (e->m_bMatrix)
    {
        float W[12];
        FxAffineMultiply(e->m_aMatrix, B, W);
        DrawItemModelAtMatrix(e->m_nItem, W);
        return;
    }
    float a[3], b[3];
    Apply(B, e->m_vFirst, a);
    Apply(B, e->m_vSecond, b);
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    DrawItemModelAlong(a, d, e->m_nItem);
}

void StuckItems::Clear()
{
    s_nStuckItems = 0;
}

int32_t StuckItems::GetCount()
{
    return s_nStuckItems;
}

const SStuckItem* StuckItems::GetEntry(int32_t n)
{
    return n >= 0 && n < s_nStuckItems ? &s_aStuckItems[n] : nullptr;
}

// Builds the rows from the direction, a horizontal side axis and their cross product, so the model
// has no roll. For p at the origin, direction (1, 0, 0) and kind 3, the rotation is the identity
// and the translation (-150, 0, 0).
void ItemModelPoseAlong(const float* p, const float* pDirection, int32_t nProjectileKind, float* pOut12)
{
    float d[3] = {pDirection[0], pDirection[1], pDirection[2]};
    FxNormalise3(d);
    const float fOffset = nProjectileKind == kProjectileKindJavelin ? kBehindJavelin : kBehindOther;
    float t[3] = {-d[2], 0.0f, d[0]};
    FxNormalise3(t);
    const float u[3] = {t[1] * d[2] - t[2] * d[1], t[2] * d[0] - t[0] * d[2], t[0] * d[1] - t[1] * d[0]};
    const float m[12] = {d[0], d[1], d[2], u[0], u[1], u[2], t[0], t[1], t[2],
                         p[0] + d[0] * fOffset, p[1] + d[1] * fOffset, p[2] + d[2] * fOffset};
    std::memcpy(pOut12, m, sizeof(m));
}

bool DrawItemModelAlong(const float* p, const float* d, int32_t nItem)
{
    const SObjectRecord* pRecord = ItemRecord(nItem);
    // The model test also covers a null record, which is why pRecord can be read below.
    if (!ItemModel(pRecord) || !StuckFinite(p, 3) || !StuckFinite(d, 3))
        return false;
    float m[12];
    ItemModelPoseAlong(p, d, pRecord->ammunition.nAmmoType, m);
    return DrawItemModelAtMatrix(nItem, m);
}

bool DrawItemModelAtMatrix(int32_t nItem, const float* m)
{
    CMorvaInstance* pInstance = ItemModel(ItemRecord(nItem));
    if (!pInstance || pInstance->m_nMesh == -1 || !StuckFinite(m, 12))
        return false;
    // One engine instance draws every copy: each draw builds a render item of its own.
    pInstance->m_vPosition = {m[9], m[10], m[11]};
    std::memcpy(pInstance->m_aPosition, m + 9, 3 * sizeof(float));
    std::memcpy(pInstance->m_aOrientation, m, 9 * sizeof(float));
    // The frame marks are reset because this instance may already have been drawn in this frame
    // for another copy.
    pInstance->m_nBuildFrame = -1;
    pInstance->m_nDrawFrame = -2;
    pInstance->m_nBoundsFrame = -2;
    pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    if (!pInstance->GetRenderItem())
        return false;
    pInstance->SubmitDraw();
    return true;
}

SFxParticle* SpawnItemModelHold(int32_t nItem, const float* pMatrix12)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return nullptr;
    p->m_fLife = kHoldLife;
    SItemHold* h = FxPayload<SItemHold>(p);
    h->m_nItem = nItem;
    std::memcpy(h->m_aMatrix, pMatrix12, sizeof(h->m_aMatrix));
    p->m_pfnUpdate = &ItemModelHoldUpdate;
    return p;
}

void ItemModelHoldUpdate(SFxParticle* p)
{
    const SItemHold* h = FxPayload<SItemHold>(p);
    DrawItemModelAtMatrix(h->m_nItem, h->m_aMatrix);
}
