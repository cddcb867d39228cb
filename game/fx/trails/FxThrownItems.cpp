/*
 * Flies thrown items as particles and turns them into world items when they stop. Ballistic items
 * are integrated here and traced against the world segment by segment, while physics items borrow
 * an engine body and are watched until it rests. Both finish in Land, which asks the registered
 * landing function for the world item and then holds the model at the same pose.
 * HandleThrownItemHit chooses between a rebound, which starts a physics item, and a burst of
 * shards. The landing function and the thrower test have to be set before an item stops, or no
 * world item is made from a physics throw.
 */
#include "game/fx/trails/FxThrownItems.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "game/fx/trails/FxStuckItems.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"
#include "net/session/NetworkSessions.h"

#include <cstring>

namespace
{
// Null means no landing: Land then makes neither a world item nor a held model.
FThrownItemLanding s_pfnLanding = nullptr; // main thread
// Null counts as "not thrown here", so a physics item at rest vanishes without landing.
FThrowerHere s_pfnThrowerHere = nullptr;
// Null falls back to the role held in the network session.
FValidatorRole s_pfnValidator = nullptr;
bool s_bBadThrownLogged = false;

constexpr int32_t kRoleGameplayValidator = 2;
constexpr float kLandingAhead = 15.0f;
// Added to the drawn height alone; the traced path and the landing use the position without it.
constexpr float kModelLift = 10.0f;

bool IsValidator()
{
    return s_pfnValidator ? s_pfnValidator() : Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleGameplayValidator);
}

const SObjectRecord* ThrownRecord(int32_t nItem)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nItem >= 0 && nItem < pData->GetObjectCount() ? pData->GetObjectRecord(nItem) : nullptr;
}

// Returns false so a caller can refuse in one statement. One flag serves all the spawners, so
// after the first message later refusals are silent.
bool Refuse(const char* pWhat, int32_t nItem)
{
    if (!s_bBadThrownLogged)
        LogPrintf("Thrown items: %s of item %d dropped (bad item or value)\n", pWhat, nItem);
    s_bBadThrownLogged = true;
    return false;
}

// Non-finite values are stopped at the entry points, since a NaN in a position or velocity would
// carry through every later step.
bool AllFinite(const float* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// The world item on the responsible peer, and the model held while it comes into view.
void Land(int32_t nItem, int32_t nModelItem, const float* pPose12)
{
    if (s_pfnLanding && s_pfnLanding(nItem, pPose12))
        SpawnItemModelHold(nModelItem, pPose12);
}

// Moves and draws one shard. Velocity is updated before position, so gravity already acts in the
// first step.
void ShardCommon(SFxParticle* p, int32_t nTexture, float fLength)
{
    const float dt = FxDt();
    SShard* s = FxPayload<SShard>(p);
    s->m_vVelocity[1] -= 1000.0f * dt;
    for (int32_t i = 0; i < 3; ++i)
        s->m_vPos[i] += s->m_vVelocity[i] * dt;
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    // Turned about view 0's forward axis by age x spin (Rodrigues' rotation of the base direction).
    const float* k = aCamera + 6;
    // The angle is taken from the age and applied to the unchanged base direction, so no error
    // builds up from frame to frame. With forward (0, 0, 1), base (1, 0, 0) and a quarter turn, D
    // is (0, 1, 0): the shard spins in the plane of the screen.
    const float a = p->m_fAge * s->m_fSpin, c = std::cos(a), sn = std::sin(a);
    const float* v = s->m_vBase;
    const float kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const float kx[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    const float D[3] = {v[0] * c + kx[0] * sn + k[0] * kv * (1 - c), v[1] * c + kx[1] * sn + k[1] * kv * (1 - c),
                        v[2] * c + kx[2] * sn + k[2] * kv * (1 - c)};
    const float C[3] = {s->m_vPos[0], s->m_vPos[1], s->m_vPos[2]};
    // Equal length and width make a square. Layer -1 selects the default layer, and the equal
    // colours leave no gradient.
    DrawStreakQuad(C, D, fLength, fLength, nTexture, 0, 0, s->m_nColour, s->m_nColour, 1, 0, -1.0f, -1);
}
} // namespace

void SetThrownItemLanding(FThrownItemLanding pfnLanding)
{
    s_pfnLanding = pfnLanding;
}

void SetThrowerTest(FThrowerHere pfnTest)
{
    s_pfnThrowerHere = pfnTest;
}

void SetValidatorRoleTest(FValidatorRole pfnTest)
{
    s_pfnValidator = pfnTest;
}

// Null means a refused value, no pool or a full pool. The velocity also gives the first direction,
// which stays as it is for the whole flight when bOrient is false.
SFxParticle* SpawnBallisticItem(int32_t nItem, const float* pStart, const float* pVelocity, bool bOrient, float fGravity)
{
    if (!ThrownRecord(nItem) || !AllFinite(pStart, 3) || !AllFinite(pVelocity, 3) || !std::isfinite(fGravity))
        return Refuse("a ballistic item", nItem), nullptr;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return nullptr;
    p->m_fLife = kBallisticLife;
    SBallisticItem* b = FxPayload<SBallisticItem>(p);
    std::memcpy(b->m_vVelocity, pVelocity, sizeof(b->m_vVelocity));
    std::memcpy(b->m_vDirection, pVelocity, sizeof(b->m_vDirection));
    FxNormalise3(b->m_vDirection);
    std::memcpy(b->m_vPos, pStart, sizeof(b->m_vPos));
    b->m_bHit = 0;
    b->m_bOrient = bOrient ? 1 : 0;
    b->m_fGravity = fGravity;
    b->m_nItem = nItem;
    p->m_pfnUpdate = &BallisticItemUpdate;
    // Only the validator gets the death callback, so other peers show the flight but do not land
    // the item.
    p->m_pfnDeath = IsValidator() ? &BallisticItemDeath : nullptr;
    return p;
}

// Advances the item by one step, cuts the step short at a hit, and draws the model where it ends.
void BallisticItemUpdate(SFxParticle* p)
{
    const float dt = FxDt();
    SBallisticItem* b = FxPayload<SBallisticItem>(p);
    // Gravity changes the velocity first, so the traced segment and the drawn direction both
    // belong to this frame's motion.
    b->m_vVelocity[1] -= b->m_fGravity * dt;
    float next[3];
    for (int32_t i = 0; i < 3; ++i)
        next[i] = b->m_vPos[i] + b->m_vVelocity[i] * dt;
    if (b->m_bOrient)
    {
        std::memcpy(b->m_vDirection, b->m_vVelocity, sizeof(b->m_vDirection));
        FxNormalise3(b->m_vDirection);
    }
    if (g_pKelvarWorld && !b->m_bHit)
    {
        const SVec3 from(b->m_vPos[0], b->m_vPos[1], b->m_vPos[2]), to(next[0], next[1], next[2]);
        g_pKelvarWorld->QuerySegment(from, to);
        if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon || WorldQueryResult.m_nHitState == e_WorldHit_Instance)
        {
            // The hit distance is used as a fraction of the segment: for a step from x = 0 to x =
            // 20 and a value of 0.25, the item stops at x = 5.
            const float w = WorldQueryResult.m_fHitDistance;
            for (int32_t i = 0; i < 3; ++i)
                next[i] = b->m_vPos[i] + (next[i] - b->m_vPos[i]) * w;
            // Ends the particle, while the rest of this update still stores and draws the point of
            // impact. BallisticItemDeath reads that stored position.
            p->m_fLife = 0.0f;
            b->m_bHit = 1;
        }
    }
    std::memcpy(b->m_vPos, next, sizeof(next));
    const float aDraw[3] = {next[0], next[1] + kModelLift, next[2]};
    DrawItemModelAlong(aDraw, b->m_vDirection, b->m_nItem);
}

// Puts the item 15 units further along its flight than P. For P at the origin and direction (1, 0,
// 0) the pose helper would place it at x = -75, that is 15 - 90; the copy at the end replaces this
// with x = 15 and keeps the rotation.
void BallisticLandingPose(const float* P, const float* pDirection, float* pOut12)
{
    float d[3] = {pDirection[0], pDirection[1], pDirection[2]};
    FxNormalise3(d);
    const float aAt[3] = {P[0] + kLandingAhead * d[0], P[1] + kLandingAhead * d[1], P[2] + kLandingAhead * d[2]};
    // The model pose of a kind-0 item with its reference point at the landing point.
    ItemModelPoseAlong(aAt, d, 0, pOut12);
    std::memcpy(pOut12 + 9, aAt, sizeof(aAt));
}

void BallisticItemDeath(SFxParticle* p)
{
    // The role is read again, so a peer that lost it during the flight makes no world item.
    if (!IsValidator())
        return;
    const SBallisticItem* b = FxPayload<SBallisticItem>(p);
    float pose[12];
    // Uses the last velocity and not the drawn direction, so an item thrown without bOrient also
    // lands along its path.
    BallisticLandingPose(b->m_vPos, b->m_vVelocity, pose);
    Land(b->m_nItem, b->m_nItem, pose);
}

// nPhysicsType is an item id too: it selects the body and the model that fly, while nItem is what
// lands. Both must exist in the database.
SFxParticle* SpawnThrownPhysicsItem(int32_t nItem, int32_t nPhysicsType, const float* pPose12, const float* pVelocity,
                                    const float* pAngular, int32_t nThrower)
{
    if (!ThrownRecord(nItem) || !ThrownRecord(nPhysicsType) || !AllFinite(pPose12, 12) || !AllFinite(pVelocity, 3) ||
        !AllFinite(pAngular, 3))
        return Refuse("a thrown physics item", nItem), nullptr;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return nullptr;
    p->m_fLife = kThrownPhysicsLife;
    CDynamicPhysicInstances* pInstances = CDynamicPhysicInstances::Get();
    CMorvaInstancePhysicDynamic* pInstance = pInstances ? pInstances->Take(nPhysicsType) : nullptr;
    if (!pInstance)
    {
        // The caller still gets a particle here, so a non-null result does not prove that a body
        // was taken.
        p->m_fLife = 0.0f; // no free body: the item is not shown at all
        return p;
    }
    SThrownPhysicsItem* t = FxPayload<SThrownPhysicsItem>(p);
    // From here the particle holds the instance, and ThrownPhysicsItemDeath gives it back.
    t->m_pInstance = pInstance;
    t->m_nPhysicsType = nPhysicsType;
    t->m_nItem = nItem;
    t->m_nThrower = nThrower;
    t->m_bFirstFrame = 1;
    pInstance->m_vPosition = {pPose12[9], pPose12[10], pPose12[11]};
    // Kept for the first update, which draws the start pose itself.
    MatrixToQuaternion(t->m_aStartRotation, pPose12);
    if (MorvaEngine::CPhysicsMeshData* pSet = pInstance->GetBodySet(); pSet && pSet->GetBodyCount() > 0)
    {
        pSet->SetPosition(0, pPose12 + 9);
        pSet->SetRotation(0, pPose12);
        for (int32_t nFlag : {0, 1, 3})
            pSet->SetFlag(0, nFlag, true);
        pSet->SetLinearVelocity(0, pVelocity);
        pSet->SetAngularVelocity(0, pAngular);
    }
    p->m_pfnUpdate = &ThrownPhysicsItemUpdate;
    p->m_pfnDeath = &ThrownPhysicsItemDeath;
    return p;
}

// Draws the body's current pose, then looks for rest. The draw comes first, so the item is also
// shown in the frame where it stops.
void ThrownPhysicsItemUpdate(SFxParticle* p)
{
    SThrownPhysicsItem* t = FxPayload<SThrownPhysicsItem>(p);
    CMorvaInstancePhysicDynamic* pInstance = t->m_pInstance;
    if (!pInstance)
        return;
    pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    // The first frame uses the stored start rotation with the instance's position; bones are taken
    // from the body from the second update on.
    if (t->m_bFirstFrame)
    {
        float m[12];
        CameraMath::QuaternionToMatrix(t->m_aStartRotation, m);
        m[9] = pInstance->m_vPosition.x, m[10] = pInstance->m_vPosition.y, m[11] = pInstance->m_vPosition.z;
        pInstance->SetBoneMatrix(0, m);
        t->m_bFirstFrame = 0;
    }
    else
        CMorvaInstancePhysicDynamic::UpdateBonesFromBodies(pInstance);
    pInstance->SubmitDraw();
    // A young item is not tested, so a throw that starts slowly is not taken for one at rest.
    if (p->m_fAge <= kThrownRestAge)
        return;
    MorvaEngine::CPhysicsMeshData* pSet = pInstance->GetBodySet();
    // Stays zero when there is no body, which then counts as rest once the age limit has passed.
    float v[3] = {0, 0, 0};
    if (pSet && pSet->GetBodyCount() > 0)
        pSet->GetLinearVelocity(0, v);
    const bool bRest = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < kThrownRestSpeedSquared || (pSet && pSet->IsAsleep(-1));
    if (!bRest)
        return;
    // The flight ends on every peer that sees rest; the test below only decides which one makes
    // the world item.
    p->m_fLife = 0.0f;
    if (!s_pfnThrowerHere || !s_pfnThrowerHere(t->m_nThrower))
        return; // another peer's throw (or a thrower gone): that peer makes the world item
    // The pose is read now, while the instance is still held. Without a body the item lands
    // unrotated at the instance's position.
    float pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (pSet && pSet->GetBodyCount() > 0)
    {
        pSet->GetRotation(0, pose);
        pSet->GetPosition(0, pose + 9);
    }
    else
        pose[9] = pInstance->m_vPosition.x, pose[10] = pInstance->m_vPosition.y, pose[11] = pInstance->m_vPosition.z;
    Land(t->m_nItem, t->m_nPhysicsType, pose);
}

void ThrownPhysicsItemDeath(SFxParticle* p)
{
    SThrownPhysicsItem* t = FxPayload<SThrownPhysicsItem>(p);
    if (t->m_pInstance)
        CMorvaInstancePhysicDynamic::Release(t->m_pInstance);
    // Cleared so that a second call cannot release the same instance twice; the update also
    // returns on null.
    t->m_pInstance = nullptr;
}

// Plays the impact sound, then throws two large and six small shards. The sound comes before the
// pool test and is heard even when no particle can be had. A failed allocation skips that shard
// only.
void SpawnImpactShards(const float* P, const float* pDirection)
{
    if (!AllFinite(P, 3) || !AllFinite(pDirection, 3))
        return;
    float d[3] = {pDirection[0], pDirection[1], pDirection[2]};
    FxNormalise3(d);
    PlaySound3D(kImpactSound, nullptr, 0.5f, 1.0f, P, 600.0f, 1.5f);
    const float n = CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 1.0f);
    // Darkens the grey with the night factor: 0 gives 128 (0xFF808080), and 1 gives 0.2 x 128 =
    // 25.6, cut to 25 (0xFF191919).
    const uint32_t g = uint32_t(std::min(255.0f, std::trunc((1.0f - 0.8f * n) * 128.0f)));
    const uint32_t nColour = 0xFF000000u | g << 16 | g << 8 | g;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    // Radians per second, turning either way.
    auto spin = [] { return FxUniform(4, 15) * (RandomInt(2) ? -1.0f : 1.0f); };
    for (int32_t i = 0; i < 2; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue;
        p->m_fLife = kShardLife;
        SShard* s = FxPayload<SShard>(p);
        // The first large shard starts 18 units ahead of P and is thrown back against the flight;
        // the second starts 18 behind and flies to any side, but not downward.
        const float fSide = i == 0 ? 18.0f : -18.0f;
        for (int32_t k = 0; k < 3; ++k)
            s->m_vPos[k] = P[k] + d[k] * fSide;
        std::memcpy(s->m_vBase, d, sizeof(d));
        s->m_nColour = nColour;
        if (i == 0)
        {
            const float fSpeed = FxUniform(200, 300);
            for (int32_t k = 0; k < 3; ++k)
                s->m_vVelocity[k] = (-d[k] + FxUniform(-1, 1)) * fSpeed;
        }
        else
        {
            const float v[3] = {FxUniform(-1, 1), FxUniform(0, 1), FxUniform(-1, 1)};
            const float fSpeed = FxUniform(300, 500);
            for (int32_t k = 0; k < 3; ++k)
                s->m_vVelocity[k] = v[k] * fSpeed;
        }
        s->m_fSpin = spin();
        s->m_nTexture = kShardTexture;
        s->m_fSize = 45.0f;
        p->m_pfnUpdate = &ShardUpdate;
    }
    for (int32_t i = 0; i < 6; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue;
        p->m_fLife = kShardLife;
        SShard* s = FxPayload<SShard>(p);
        const float fAlong = FxUniform(-45, 45);
        for (int32_t k = 0; k < 3; ++k)
            s->m_vPos[k] = P[k] + d[k] * fAlong;
        std::memcpy(s->m_vBase, d, sizeof(d));
        s->m_nColour = nColour;
        // The upward part is fixed at 1, so each small shard first rises at its full random speed
        // while drifting up to as fast sideways.
        const float v[3] = {FxUniform(-1, 1), 1.0f, FxUniform(-1, 1)};
        const float fSpeed = FxUniform(150, 300);
        for (int32_t k = 0; k < 3; ++k)
            s->m_vVelocity[k] = v[k] * fSpeed;
        s->m_fSpin = spin();
        // Alternates between the two textures, giving three shards of each.
        s->m_nTexture = kSmallShardTextures[i % 2];
        s->m_fSize = FxUniform(13.5f, 22.5f);
        p->m_pfnUpdate = &SmallShardUpdate;
    }
}

void ShardUpdate(SFxParticle* p)
{
    ShardCommon(p, kShardTexture, 45.0f);
}

void SmallShardUpdate(SFxParticle* p)
{
    const SShard* s = FxPayload<SShard>(p);
    ShardCommon(p, s->m_nTexture, s->m_fSize);
}

// The stays item is what a rebound leaves in the world; when its id has no record, the thrown item
// itself is used.
void HandleThrownItemHit(int32_t nItem, int32_t nStaysItem, const float* P, const float* pRotation4, const float* pVelocity, int32_t nThrower)
{
    const SObjectRecord* pRecord = ThrownRecord(nItem);
    if (!pRecord || !AllFinite(P, 3) || !AllFinite(pRotation4, 4) || !AllFinite(pVelocity, 3))
    {
        Refuse("a hit", nItem);
        return;
    }
    if (pRecord->ammunition.nAmmoType == kThrownProjectileKindBounce)
    {
        float pose[12];
        CameraMath::QuaternionToMatrix(pRotation4, pose);
        std::memcpy(pose + 9, P, 3 * sizeof(float));
        // The whole velocity is reversed, with no loss: (300, 0, 0) comes back as (-300, 0, 0),
        // without spin.
        const float aBack[3] = {-pVelocity[0], -pVelocity[1], -pVelocity[2]};
        static constexpr float kNoSpin[3] = {0, 0, 0};
        SpawnThrownPhysicsItem(ThrownRecord(nStaysItem) ? nStaysItem : nItem, nItem, pose, aBack, kNoSpin, nThrower);
        return;
    }
    SpawnImpactShards(P, pVelocity);
}
