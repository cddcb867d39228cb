// The flamethrower's stream.
#include "game/fx/fire/FxFlamethrower.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/memory/IdContainers.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxShared_local.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "net/object/NetworkObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kFlameOwnerSlotMask = 0xFFFF;
constexpr float kFlameReachDrop = 60.0f;       // the reach test ends this far below the aim
constexpr float kFlameReachMargin = 0.13f;     // the reach stops this share short of the hit
constexpr float kFlameWallPullBack = 50.0f;    // the spawn point's move behind the wall's near side
constexpr float kFlameHazeBack = 50.0f;
constexpr float kFlameGlareHeading = 2.4434612f; // 140 degrees
constexpr float kFlameGlareSpread = 0.3925f;     // 22.5 degrees
constexpr float kFlameBurnLowering = 50.0f;      // the sweep runs this far below the sprite
constexpr float kFlameBurnFirstBack = 100.0f;    // a first sweep starts this far back along the flight
constexpr float kFlameSourceProbe = 120.0f;      // fire sources are looked for this far below

// A tongue keeps its position in its state (a plain particle has none of its own).
struct SFlameTongue
{
    float vPos[3];
    float vVelocity[3];
    float fPhase;
    float fSmokeTimer;
    float fEmberTimer;
    uint8_t bSmoky;
    uint8_t bMoving;
    uint8_t nStop;
};
// One burn sprite is both picture and damage carrier. Struck holds the keys of the characters,
// objects and fire sources it has already affected, so each gets at most one hit or event from
// this sprite.
struct SFlameBurn
{
    float vVelocity[3];
    int32_t nAttacker;
    SIdList6 Struck;
    int16_t nStruckObject; // instance slot, -1 none
    int16_t nWeapon;
    uint8_t bMoving;
    // The share of the sprite's life, in 255ths, after which forward flight ends.
    uint8_t nStop;
    uint8_t bOwnerLocal;
    // Set at the spawn and cleared at the first update past the stop, which keeps splash, scorch
    // and object hit to a single time.
    uint8_t bImpactPending;
};
// Shared by haze and glare; the haze stores a view factor of 0 and doesn't read it.
struct SFlameGlow
{
    float vVelocity[3];
    float fViewFactor; // glare only
    uint8_t bMoving;
    uint8_t nStop;
};
struct SFlameSmoke
{
    float fPhase;
    float fSpin;
    float vVelocity[3];
    uint8_t bStarted;
};

// The instance an id's low 16 bits name; null when none.
CKelvarInstance* FlameInstance(int32_t nId)
{
    if (!g_pKelvarWorld || nId < 0)
        return nullptr;
    return g_pKelvarWorld->GetInstance(nId & kFlameOwnerSlotMask);
}

// The network object that says who owns a game instance: the instance itself when it is one, else its
// visible interface; null when it has neither.
const Network::NetworkObject* FlameOwnershipOf(CInstance_Game* pGame)
{
    if (!pGame)
        return nullptr;
    if (const auto* pObject = dynamic_cast<const Network::NetworkObject*>(pGame))
        return pObject;
    return pGame->GetVisibleInterface();
}

// The network instance events for a game instance go to: itself when it is one, else its visible interface.
const CNetworkInstance* FlameNetworkInstanceOf(CInstance_Game* pGame)
{
    if (!pGame)
        return nullptr;
    if (const auto* pInstance = dynamic_cast<const CNetworkInstance*>(pGame))
        return pInstance;
    return pGame->GetVisibleInterface();
}

// An owner with no network object counts as local, so its stream still deals damage.
bool FlameOwnerIsLocal(CKelvarInstance* pOwner)
{
    const Network::NetworkObject* pObject = FlameOwnershipOf(GetGamePartOf(pOwner));
    return !pObject || pObject->IsLocallyOwned();
}

// The type code (bits 5-10 of the type word) of a game instance; 0 for a plain engine instance.
uint32_t FlameTypeCode(CKelvarInstance* pInstance)
{
    CInstance_Game* pGame = GetGamePartOf(pInstance);
    const uint32_t* pWord = pGame ? pGame->GetTypeWord() : nullptr;
    // A word of 163 shifted right by 5 gives type code 5.
    return pWord ? (*pWord >> 5) & 0x3Fu : 0u;
}

// Reads the one global result of the latest world query, so it must be called before another query
// overwrites it.
bool FlameQueryHit()
{
    return WorldQueryResult.m_nHitState == e_WorldHit_Polygon || WorldQueryResult.m_nHitState == e_WorldHit_Instance;
}

// r must not be negative, or the cast would wrap: -0.1 would become 231, a late stop in place of
// an early one. Emit clamps it first. 0.5 gives 127, or 152 with the extra 25.
uint8_t FlameStopByte(float r, int32_t nExtra)
{
    return uint8_t(std::min(nExtra + int32_t(std::trunc(255.0f * r)), 255));
}

float FlameFade(float t, float fFrom)
{
    return t > fFrom ? 1.0f - (t - fFrom) / (1.0f - fFrom) : 1.0f;
}

int32_t FlameRandomUVMode()
{
    return RandomInt(2) == 0 ? 0 : 2;
}

// The stop rule and the flight every stream kind shares.
void FlameFly(float* vPos, float* vVelocity, uint8_t bMoving, uint8_t nStop, float t, float dt)
{
    // Past the stop the velocity is replaced at each update, so the gravity step below can't build
    // up and the sprite climbs at a steady rate. A stop of 0 takes effect from the first update.
    if (t >= float(nStop) / 255.0f)
        vVelocity[0] = 0.0f, vVelocity[1] = kFlameRise, vVelocity[2] = 0.0f;
    // The first update leaves the sprite at its spawn point; callers set their moving flag after
    // this call.
    if (!bMoving)
        return;
    vVelocity[1] -= kFlameGravity * dt;
    for (int k = 0; k < 3; ++k)
        vPos[k] += vVelocity[k] * dt;
}

// A new stream sprite with the settings every stream sprite shares.
SFxSprite* FlameStreamSprite(CFxParticles& pool, const float* S, const float* d, float c,
                             void (*pfnUpdate)(SFxSprite*))
{
    SFxSprite* p = pool.AllocSprite();
    if (!p)
        return nullptr;
    // c is how many seconds late the sprite is. It is placed where it would have flown in that
    // time, which keeps the stream evenly spaced at any frame rate.
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] = S[k] + kFlameSpeed * d[k] * c;
    p->m_fLife = kFlameLife + c;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = p->m_Color[3] = 128;
    p->m_nTransparency = 5;
    p->m_nUVMode = FlameRandomUVMode();
    p->m_nBlendMode = 1;
    p->m_fFadeDist = 40.0f;
    // No texture yet: haze and glare get theirs right after this call, the burn sprite in its own
    // update.
    p->m_nTexture = -1;
    p->m_fSize = 50.0f;
    p->m_nAngle = 0;
    p->m_pfnUpdate = pfnUpdate;
    p->m_pfnDeath = nullptr;
    return p;
}

// The smoke or ember a smoky tongue sheds at its position.
void FlameShed(const float* vPos, const float* vVelocity, float t, bool bSmoke)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
    // With no free sprite this puff is lost; the tongue has already rearmed its timer and tries
    // again later.
    if (!s)
        return;
    s->m_vPos[0] = vPos[0] + FxUniform(-30.0f, 30.0f);
    s->m_vPos[1] = vPos[1];
    s->m_vPos[2] = vPos[2] + FxUniform(-30.0f, 30.0f);
    s->m_nTransparency = 4;
    s->m_nUVMode = 0;
    s->m_nAngle = 0;
    s->m_pfnDeath = nullptr;
    SFlameSmoke* m = FxPayload<SFlameSmoke>(s);
    m->bStarted = 0;
    m->fPhase = 0.0f;
    if (bSmoke)
    {
        // Older tongues shed bigger, longer-lived smoke: 0.4 seconds and size 70 at birth, 1.9
        // seconds and size 140 at the end.
        s->m_fLife = 0.4f + 1.5f * t;
        s->m_nTexture = kFlameSmokeTextures[RandomInt(2)];
        s->m_fSize = 70.0f + 70.0f * t;
        s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = s->m_Color[3] = 40;
        m->fPhase = 512.0f * RandomFloat();
        m->fSpin = 512.0f * RandomFloat() - 256.0f;
        // Smoke keeps half of the tongue's sideways speed, while the climb is the same whatever
        // the tongue does.
        m->vVelocity[0] = 0.5f * vVelocity[0], m->vVelocity[1] = 300.0f, m->vVelocity[2] = 0.5f * vVelocity[2];
        s->m_pfnUpdate = &UpdateFlameSmoke;
    }
    else
    {
        s->m_fLife = 0.5f + 0.5f * t;
        s->m_nTexture = kFlameHazeTexture;
        s->m_nBlendMode = 4;
        s->m_fSize = 100.0f + 100.0f * t;
        s->m_Color[0] = 128, s->m_Color[1] = 128, s->m_Color[2] = 0, s->m_Color[3] = 128;
        m->fSpin = 400.0f * RandomFloat() - 200.0f;
        m->vVelocity[0] = 0.25f * vVelocity[0], m->vVelocity[1] = 300.0f, m->vVelocity[2] = 0.25f * vVelocity[2];
        s->m_pfnUpdate = &UpdateFlameEmber;
    }
}

// The fire hit of a burn sprite on a target; pPosition3 (struck objects only) the hit position.
void FlameFireHit(const SFlameBurn& b, HitInfo& hit, const float* pPosition3)
{
    hit.m_nAttackerId = b.nAttacker;
    // The weapon's damage is divided because it is dealt per sprite, and a target in the stream is
    // met by many of them.
    hit.m_fDamage = GetWeaponDamage(b.nWeapon, b.nAttacker) / kFlameDamageDivisor;
    hit.m_nHitKind = e_HitKind_Effect;
    hit.m_bDestroysObject = kFlameFireHitFlag;
    // The impulse is the velocity at the moment of the hit. A struck object is hit after the stop,
    // so it gets the vertical rise velocity and not the stream's direction.
    for (int k = 0; k < 3; ++k)
        hit.m_vImpulse[k] = b.vVelocity[k];
    // For characters the impact point keeps whatever HitInfo starts with.
    if (pPosition3)
        for (int k = 0; k < 3; ++k)
            hit.m_vImpactPoint[k] = pPosition3[k];
    hit.m_nWeaponItemId = b.nWeapon;
}

bool FlameWeaponKnown(int32_t nWeapon)
{
    return CObjectList::Get().GetAt(nWeapon) != nullptr;
}

// A struck object's impact, once per object and sprite (the shooter's peer only: the object is set only
// there).
void FlameStrikeObject(SFxSprite* p, SFlameBurn* b)
{
    // Must run before the caller clears bImpactPending, which is tested here.
    if (b->nStruckObject < 0 || !b->bImpactPending || b->Struck.Find(b->nStruckObject))
        return;
    b->Struck.Push(b->nStruckObject);
    CKelvarInstance* pInstance = FlameInstance(b->nStruckObject);
    const CNetworkInstance* pTarget = FlameNetworkInstanceOf(GetGamePartOf(pInstance));
    if (!pTarget)
        return; // the object went since the spawn
    const uint32_t nType = FlameTypeCode(pInstance);
    // One type just receives an ignite event and takes no damage; the other gets a packed hit, and
    // that one needs a known weapon.
    if (nType == kFlameTypeIgnites)
        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), kFlameEventIgnite, nullptr);
    else if (nType == kFlameTypeBurns && FlameWeaponKnown(b->nWeapon))
    {
        HitInfo hit;
        const float vAt[3] = {pInstance->m_vPosition.x, pInstance->m_vPosition.y, pInstance->m_vPosition.z};
        FlameFireHit(*b, hit, vAt);
        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), kNetEventHit, &hit.m_PackList);
    }
    (void)p;
}

// A dry fire source under the sprite is lit, once per source and sprite.
void FlameLightSource(const SFxSprite* p, SFlameBurn* b)
{
    const float vProbe[3] = {p->m_vPos[0], p->m_vPos[1] - kFlameSourceProbe, p->m_vPos[2]};
    CFireWaterGenerator* pSource = nullptr;
    // Accepts fires that are out; other generator kinds and burning fires are passed over.
    if (CFireWaterGenerator::FindAt(vProbe, &pSource) != CFireWaterGenerator::kFoundBase + CFireWaterGenerator::e_Fire ||
        !pSource || !CFireWaterGenerator::IsFireOut(pSource))
        return;
    const int32_t nIndex = pSource->GetNetworkInstanceId().nIndex;
    // The struck list holds character and object slots too: a source is kept by its network index with
    // the top bit set, so it never equals a slot.
    const int16_t nKey = int16_t(uint16_t(nIndex & 0x7FFF) | 0x8000u);
    if (b->Struck.Find(nKey))
        return;
    // Recorded before sending, so the source isn't sent the event again at the next updates while
    // it still reads as out.
    b->Struck.Push(nKey);
    CNetworkInstance::SendEvent(pSource->GetNetworkInstanceId(), kFlameEventLightSource, nullptr);
}

// The characters the sprite's sweep from A to B touches, one fire hit each (the shooter's peer only).
void FlameSweepCharacters(SFlameBurn* b, const float* A, const float* B, float fRadius)
{
    if (!FlameWeaponKnown(b->nWeapon))
        return; // an unknown weapon does no damage
    const SVec3 vA(A[0], A[1], A[2]), vB(B[0], B[1], B[2]);
    // Compared by slot, so the shooter never burns in the own stream even where the upper id bits
    // differ.
    const int32_t nAttackerSlot = b->nAttacker & kFlameOwnerSlotMask;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* c = CCharacterMessage::GetListedCharacter(i);
        if (!c || !c->CanBeHit() || c->m_nId < 0 || (c->m_nId & kFlameOwnerSlotMask) == nAttackerSlot)
            continue;
        float vBase[3];
        c->GetPosition(vBase);
        // Tests the whole path of this frame, not just its end, so a fast sprite can't jump over a
        // character between two updates.
        if (!SweptSphereCapsuleTest(vA, vB, fRadius, SVec3(vBase[0], vBase[1], vBase[2]), c->GetRadius(),
                                    c->GetHeight()))
            continue;
        const int16_t nKey = int16_t(c->m_nId & 0x7FFF);
        // One hit per character and sprite. Standing in the stream still hurts steadily, because
        // later sprites carry their own lists.
        if (b->Struck.Find(nKey))
            continue;
        b->Struck.Push(nKey);
        HitInfo hit;
        FlameFireHit(*b, hit, nullptr);
        QueueOrSendHit(c->AsEntity(), hit);
    }
}

bool s_bUnknownOwnerLogged = false;
} // namespace

void SFxFlamethrower::Reset()
{
    // Zero timers make the next Emit release at least one of each kind at once, and a zero counter
    // makes its first tongue smoky.
    m_fTongueTimer = m_fBurnTimer = m_fGlareTimer = m_fHazeTimer = 0.0f;
    m_nSmokeCounter = 0;
}

// Moves the caller's nozzle point forward in place, while m_vNozzle keeps the point as given. It
// then decides from two world queries where the stream starts and stops, and releases the sprites
// that have come due since the last call. The early returns come before the timers, so a stream
// without a valid owner or pool doesn't save up a burst.
void SFxFlamethrower::Emit(float* pNozzle3, const float* pDirection3, int32_t nOwnerId, int32_t nWeapon)
{
    std::memcpy(m_vNozzle, pNozzle3, sizeof(m_vNozzle));
    std::memcpy(m_vDirection, pDirection3, sizeof(m_vDirection));
    float d[3] = {pDirection3[0], pDirection3[1], pDirection3[2]};
    FxNormalise3(d);
    for (int k = 0; k < 3; ++k)
        pNozzle3[k] += kFlameNozzleReach * d[k];
    const float* P = pNozzle3;

    CKelvarInstance* pOwner = FlameInstance(nOwnerId);
    if (!pOwner)
    {
        if (!s_bUnknownOwnerLogged)
        {
            // Replicated player state names the owner: a stale id would repeat every frame, so said once.
            s_bUnknownOwnerLogged = true;
            LogPrintf("Flamethrower: owner id %d names no instance, no stream (said once)\n", nOwnerId);
        }
        return;
    }
    CFxParticles* pPool = CFxParticles::GetCurrent();
    // A NaN or infinite point or direction would spread into the world queries and each new
    // sprite.
    if (!pPool || !FxFinite3(P) || !FxFinite3(d))
        return;
    const bool bOwnerLocal = FlameOwnerIsLocal(pOwner);

    // The wall test behind the nozzle, then the reach ahead.
    float r = 1.0f, m = 0.0f;
    // Looks back from the nozzle, because a character standing close to a wall can push the nozzle
    // through it.
    g_pKelvarWorld->QuerySegment(SVec3(P[0] - kFlameWallProbe * d[0], P[1] - kFlameWallProbe * d[1],
                                       P[2] - kFlameWallProbe * d[2]),
                                 SVec3(P[0], P[1], P[2]));
    if (FlameQueryHit())
    {
        r = 0.0f;
        // The hit distance is a fraction of the segment. A hit at 0.75 leaves a quarter of the
        // probe length behind the nozzle; the start moves back by that and 50 more, so it lies
        // before the wall. With r = 0 the sprites stop at once.
        m = -(kFlameWallProbe * (1.0f - WorldQueryResult.m_fHitDistance)) - kFlameWallPullBack;
    }
    else
    {
        // Run when the way to the nozzle is free. A hit at 0.63 of the reach gives r = 0.5, so
        // tongues stop at half their life.
        g_pKelvarWorld->QuerySegment(SVec3(P[0], P[1], P[2]),
                                     SVec3(P[0] + kFlameReach * d[0], P[1] + kFlameReach * d[1] - kFlameReachDrop,
                                           P[2] + kFlameReach * d[2]));
        if (FlameQueryHit())
            r = WorldQueryResult.m_fHitDistance - kFlameReachMargin;
    }
    int16_t nStruck = -1;
    // The global result still belongs to whichever query ran last, so an object found by the wall
    // test counts too. On other peers nStruck stays -1, and their sprites send no object hit.
    if (WorldQueryResult.m_nHitState == e_WorldHit_Instance && bOwnerLocal)
    {
        CKelvarInstance* pHit = FlameInstance(WorldQueryResult.m_nHitInstance);
        const uint32_t nType = FlameTypeCode(pHit);
        if (pHit && (nType == kFlameTypeIgnites || nType == kFlameTypeBurns))
            nStruck = int16_t(WorldQueryResult.m_nHitInstance & kFlameOwnerSlotMask);
    }
    // A hit nearer than the margin makes r negative, which FlameStopByte can't take.
    r = std::max(r, 0.0f);
    const uint8_t s1 = FlameStopByte(r, 0);
    // Haze flies on for about a tenth of its life longer than the flames.
    const uint8_t s2 = FlameStopByte(r, 25);
    const float S[3] = {P[0] + m * d[0], P[1] + m * d[1], P[2] + m * d[2]};
    const float dt = FxDt();

    // The glare's view factor: full when the stream points 140 degrees away from the camera's heading.
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    // Both headings are taken in the horizontal plane, so looking up or down doesn't change the
    // glare.
    const float hc = HeadingFromVector(Vector3{aCamera[6], 0.0f, aCamera[8]});
    const float hf = HeadingFromVector(Vector3{d[0], 0.0f, d[2]});
    // Is 1 at exactly 140 degrees, one half at about 11 degrees to either side, and 0 from 22.5
    // degrees on.
    const float V =
        1.0f - std::min(std::fabs(AngleDistance(hc, hf) - kFlameGlareHeading), kFlameGlareSpread) / kFlameGlareSpread;

    m_fTongueTimer -= dt;
    // A long frame releases several sprites, each with its own lateness. With the timer at 0.01
    // and dt 0.03, c is 0.02 for the first; the next one's c is smaller by one period.
    while (m_fTongueTimer <= 0.0f)
    {
        const float c = -m_fTongueTimer;
        m_fTongueTimer += kFlameTonguePeriod;
        SFxParticle* p = pPool->AllocParticle();
        // Continuing is right because the timer was rearmed above, so the loop still ends. The
        // missed tongue is dropped, not made up later.
        if (!p)
            continue;
        p->m_fLife = kFlameLife + c;
        p->m_pfnUpdate = &UpdateFlameTongue;
        p->m_pfnDeath = nullptr;
        SFlameTongue* g = FxPayload<SFlameTongue>(p);
        for (int k = 0; k < 3; ++k)
            g->vPos[k] = S[k] + kFlameSpeed * d[k] * c, g->vVelocity[k] = kFlameSpeed * d[k];
        g->fPhase = RandomFloat();
        // The counter runs 0, 3, 2, 1 and back to 0, so one tongue in four is smoky. It is read
        // here before the next line changes it.
        g->bSmoky = m_nSmokeCounter == 0 ? 1 : 0;
        m_nSmokeCounter = m_nSmokeCounter == 0 ? 3 : m_nSmokeCounter - 1;
        // A random first wait keeps neighbouring smoky tongues from puffing in step.
        g->fSmokeTimer = 0.1f * RandomFloat();
        g->fEmberTimer = 0.0f;
        g->bMoving = 0;
        g->nStop = s1;
    }
    m_fBurnTimer -= dt;
    while (m_fBurnTimer <= 0.0f)
    {
        const float c = -m_fBurnTimer;
        m_fBurnTimer += kFlameBurnPeriod;
        SFxSprite* p = FlameStreamSprite(*pPool, S, d, c, &UpdateFlameBurn);
        if (!p)
            continue;
        SFlameBurn* b = FxPayload<SFlameBurn>(p);
        for (int k = 0; k < 3; ++k)
            b->vVelocity[k] = kFlameSpeed * d[k];
        b->Struck.Reset();
        b->nAttacker = nOwnerId;
        // Clamped to fit 16 bits: 40000 becomes 32767, where a plain cast would turn it negative.
        // -1 passes unchanged.
        b->nWeapon = int16_t(std::clamp(nWeapon, -1, 0x7FFF));
        b->nStruckObject = nStruck;
        b->nStop = s1;
        b->bMoving = 0;
        b->bOwnerLocal = bOwnerLocal ? 1 : 0;
        b->bImpactPending = 1;
    }
    m_fHazeTimer -= dt;
    while (m_fHazeTimer <= 0.0f)
    {
        const float c = -m_fHazeTimer;
        m_fHazeTimer += kFlameHazePeriod;
        // Haze starts 50 units behind the flames, except when the start was already pulled back
        // from a wall.
        const float fBack = m >= 0.0f ? kFlameHazeBack : 0.0f;
        const float H[3] = {S[0] - fBack * d[0], S[1] - fBack * d[1], S[2] - fBack * d[2]};
        SFxSprite* p = FlameStreamSprite(*pPool, H, d, c, &UpdateFlameHaze);
        if (!p)
            continue;
        p->m_nAngle = RandomInt(512);
        p->m_nTexture = kFlameHazeTexture;
        SFlameGlow* g = FxPayload<SFlameGlow>(p);
        for (int k = 0; k < 3; ++k)
            g->vVelocity[k] = kFlameSpeed * d[k];
        g->fViewFactor = 0.0f;
        g->bMoving = 0;
        g->nStop = s2;
    }
    m_fGlareTimer -= dt;
    while (m_fGlareTimer <= 0.0f)
    {
        const float c = -m_fGlareTimer;
        m_fGlareTimer += kFlameGlarePeriod;
        SFxSprite* p = FlameStreamSprite(*pPool, S, d, c, &UpdateFlameGlare);
        if (!p)
            continue;
        p->m_nTexture = kFlameGlareTexture;
        p->m_nAngle = 256;
        SFlameGlow* g = FxPayload<SFlameGlow>(p);
        for (int k = 0; k < 3; ++k)
            g->vVelocity[k] = kFlameSpeed * d[k];
        // Fixed at birth: a camera that turns later changes new glares, not those in flight.
        g->fViewFactor = V;
        g->bMoving = 0;
        g->nStop = s1;
    }
}

// An unknown weapon or a damage value that isn't finite yields 0, so no NaN can enter a hit.
float GetWeaponDamage(int32_t nWeapon, int32_t /*nOwnerId*/)
{
    const SObjectDefinition* pDefinition = CObjectList::Get().GetAt(nWeapon);
    return pDefinition && std::isfinite(pDefinition->m_fDamage) ? pDefinition->m_fDamage : 0.0f;
}

// Splash and scorch are independent: the decal is added even when there is no pool or no free
// sprite.
void SpawnFlameImpact(const float* pPosition3, const float* pNormal3)
{
    if (CFxParticles* pPool = CFxParticles::GetCurrent())
        if (SFxSprite* p = pPool->AllocSprite())
        {
            std::memcpy(p->m_vPos, pPosition3, sizeof(p->m_vPos));
            p->m_fLife = 2.1f;
            // Starts black; UpdateFlameImpact sets the real brightness.
            p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 0;
            p->m_Color[3] = 128;
            p->m_nBlendMode = 1;
            p->m_fFadeDist = 30.0f;
            p->m_nTransparency = 5;
            p->m_nUVMode = FlameRandomUVMode();
            p->m_fSize = 200.0f + 200.0f * RandomFloat();
            p->m_nAngle = 0;
            p->m_nTexture = kFlameTongueTextures;
            p->m_pfnUpdate = &UpdateFlameImpact;
            p->m_pfnDeath = nullptr;
        }
    float vNormal[3] = {pNormal3[0], pNormal3[1], pNormal3[2]};
    // Written as a negated test so that a NaN length takes the upward default as well as a zero
    // one. The burn sprite passes its vertical stop velocity as the normal, so its scorch lies
    // flat.
    if (!(FxNormalise3(vNormal) > 0.0f))
        vNormal[0] = 0.0f, vNormal[1] = 1.0f, vNormal[2] = 0.0f;
    const float fAngle = 6.28f * RandomFloat();
    // Gives 70 to 140.
    const float fSize = 0.35f * (200.0f + 200.0f * RandomFloat());
    CFX_Decal::Add(pPosition3, vNormal, fAngle, kFlameScorchTexture, fSize, true, false, false, 0.0f, 1.0f, 4.0f);
}

void UpdateFlameTongue(SFxParticle* p)
{
    SFlameTongue* g = FxPayload<SFlameTongue>(p);
    const float t = p->m_fAgeRatio, dt = FxDt();
    FlameFly(g->vPos, g->vVelocity, g->bMoving, g->nStop, t, dt);
    g->bMoving = 1;
    const uint32_t k = FxByte(64.0f * FlameFade(t, 0.7f));
    const uint32_t nColour = 0xFF000000u | (k << 16) | (k << 8) | k;
    // Taken from the velocity after the flight step, so past the stop the streak turns upright.
    float vDir[3] = {g->vVelocity[0], g->vVelocity[1], g->vVelocity[2]};
    FxNormalise3(vDir);
    const float C[3] = {g->vPos[0], g->vPos[1], g->vPos[2]};
    const float D[3] = {vDir[0], vDir[1], vDir[2]};
    // Plays 84 frames in 2.4 seconds from a random starting frame. Age 0.6 with phase 0.9 gives
    // 96, which wraps to frame 12.
    const int32_t nFrame = int32_t(std::trunc((p->m_fAge / 2.4f + g->fPhase) * 84.0f)) % 84;
    DrawStreakQuad(C, D, 200.0f, 50.0f + 200.0f * t, kFlameTongueTextures + std::max(nFrame, 0), 0, 0, nColour,
                   nColour, 0, 1, 40.0f, -1);
    if (!g->bSmoky)
        return;
    g->fSmokeTimer -= dt;
    if (g->fSmokeTimer <= 0.0f)
    {
        // Set, not added to, so a long frame sheds one puff and no backlog.
        g->fSmokeTimer = 0.1f;
        FlameShed(g->vPos, g->vVelocity, t, true);
    }
    g->fEmberTimer -= dt;
    if (g->fEmberTimer <= 0.0f)
    {
        g->fEmberTimer = 0.07f;
        FlameShed(g->vPos, g->vVelocity, t, false);
    }
}

// The order of the steps matters: the sweep start is taken before the flight and its end after it,
// and the stop comes before the flight so that the sprite already rises in the same update.
void UpdateFlameBurn(SFxSprite* p)
{
    SFlameBurn* b = FxPayload<SFlameBurn>(p);
    const float t = p->m_fAgeRatio, dt = FxDt();
    // The sweep's start: where the sprite was before this update (on its first, a stretch behind it).
    float A[3] = {p->m_vPos[0], p->m_vPos[1] - kFlameBurnLowering, p->m_vPos[2]};
    if (!b->bMoving)
    {
        // Reaches 100 units back so that a character standing right at the nozzle, before the
        // spawn point, is touched too.
        float vBack[3] = {b->vVelocity[0], b->vVelocity[1], b->vVelocity[2]};
        FxNormalise3(vBack);
        for (int k = 0; k < 3; ++k)
            A[k] -= kFlameBurnFirstBack * vBack[k];
    }
    // 1. The stop: the struck object's impact, then the splash and scorch.
    if (t >= float(b->nStop) / 255.0f)
    {
        b->vVelocity[0] = 0.0f, b->vVelocity[1] = kFlameRise, b->vVelocity[2] = 0.0f;
        // Comes before the flag is cleared, as it needs the flag set. The splash below runs on
        // each peer, since it is only a picture.
        FlameStrikeObject(p, b);
        if (b->bImpactPending)
        {
            b->bImpactPending = 0;
            SpawnFlameImpact(p->m_vPos, b->vVelocity);
        }
    }
    // 2. Dry fire sources below (the shooter's peer only).
    if (b->bOwnerLocal)
        FlameLightSource(p, b);
    // 3. The flight, with a slight lift.
    if (b->bMoving)
    {
        b->vVelocity[1] -= kFlameGravity * dt;
        for (int k = 0; k < 3; ++k)
            p->m_vPos[k] += b->vVelocity[k] * dt;
        p->m_vPos[1] += 65.0f * dt;
    }
    // 4. The look.
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 60;
    // Spreads 63 frames over the life: t = 0.5 shows frame 31, and t = 1 would give 63, one past
    // the last, so it is capped at 62.
    p->m_nTexture = std::min(kFlameBurnTextures + int32_t(std::trunc(63.0f * t)), kFlameBurnTextures + 62);
    p->m_fSize = 50.0f + 300.0f * t;
    // 5. The characters the sprite passes: hits go from the shooter's peer only, so each lands once.
    if (t < kFlameBurnSweepEnd && b->bOwnerLocal)
    {
        const float B[3] = {p->m_vPos[0], p->m_vPos[1] - kFlameBurnLowering, p->m_vPos[2]};
        // The radius grows with the sprite from 25 at birth towards 75.
        FlameSweepCharacters(b, A, B, 25.0f + 50.0f * t);
    }
    // Set last, because both the first sweep and the flight step above depend on the old value.
    b->bMoving = 1;
}

void UpdateFlameHaze(SFxSprite* p)
{
    SFlameGlow* g = FxPayload<SFlameGlow>(p);
    const float t = p->m_fAgeRatio, dt = FxDt();
    FlameFly(p->m_vPos, g->vVelocity, g->bMoving, g->nStop, t, dt);
    g->bMoving = 1;
    // Added on top of the shared flight, so haze lifts away from the flames even before the stop.
    p->m_vPos[1] += 100.0f * dt;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = FxByte(20.0f * FlameFade(t, 0.7f));
    p->m_fSize = 100.0f + 400.0f * t;
}

void UpdateFlameGlare(SFxSprite* p)
{
    SFlameGlow* g = FxPayload<SFlameGlow>(p);
    const float t = p->m_fAgeRatio, dt = FxDt();
    FlameFly(p->m_vPos, g->vVelocity, g->bMoving, g->nStop, t, dt);
    g->bMoving = 1;
    p->m_vPos[1] -= 120.0f * dt;
    // Fades early, from a fifth of its life on. A glare born with factor 0 stays black.
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = FxByte(255.0f * g->fViewFactor * FlameFade(t, 0.2f));
    p->m_fSize = 50.0f + 150.0f * t;
}

namespace
{
// The ease the ember and smoke share, and their drift that slows sideways.
void FlameDrift(SFxSprite* p, SFlameSmoke* m, float fAlphaScale)
{
    const float t = p->m_fAgeRatio, dt = FxDt();
    // Rises from 0 to 1 at half life and falls back; the next line rounds it off at both ends. At
    // t = 0.25 the eased value is 0.5, which makes 80 for smoke and 40 for an ember.
    const float e = t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    const float fEased = e <= 0.5f ? 2.0f * e * e : 1.0f - 2.0f * (1.0f - e) * (1.0f - e);
    p->m_Color[3] = FxByte(fEased * fAlphaScale);
    p->m_fSize += 150.0f * dt;
    // The first update shows the sprite where it was shed and skips the movement.
    if (!m->bStarted)
    {
        m->bStarted = 1;
        return;
    }
    const float h = std::sqrt(m->vVelocity[0] * m->vVelocity[0] + m->vVelocity[2] * m->vVelocity[2]);
    if (h > 0.0f)
    {
        // Takes 650 units per second off the sideways speed, never below 0. Scaling both parts
        // alike keeps the direction: 100 with dt 0.1 leaves 35. The climb isn't slowed.
        const float fNew = std::max(h - 650.0f * dt, 0.0f);
        m->vVelocity[0] *= fNew / h, m->vVelocity[2] *= fNew / h;
    }
    for (int k = 0; k < 3; ++k)
        p->m_vPos[k] += m->vVelocity[k] * dt;
}
} // namespace

void UpdateFlameEmber(SFxSprite* p)
{
    FlameDrift(p, FxPayload<SFlameSmoke>(p), 80.0f);
}

void UpdateFlameSmoke(SFxSprite* p)
{
    SFlameSmoke* m = FxPayload<SFlameSmoke>(p);
    m->fPhase += m->fSpin * FxDt();
    p->m_nAngle = int32_t(std::trunc(m->fPhase));
    FlameDrift(p, m, 160.0f);
}

void UpdateFlameImpact(SFxSprite* p)
{
    const float t = p->m_fAgeRatio;
    // Plays the 84 tongue frames once; at t = 1 the cap keeps it on the last.
    p->m_nTexture = std::min(kFlameTongueTextures + int32_t(std::trunc(84.0f * t)), kFlameTongueTextures + 83);
    // Full at 90 until 0.65 of the life, then down to 0; at 0.825 it is 45.
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = FxByte(90.0f * (t > 0.65f ? (1.0f - t) / 0.35f : 1.0f));
}

bool GetFlameBurnView(SFxSprite* p, SFlameBurnView* pOut)
{
    // The update function is what marks a sprite as a burn sprite. The payload of another kind has
    // a different layout, so reading it as SFlameBurn would give nonsense. On false, pOut is left
    // unchanged.
    if (!p || p->m_pfnUpdate != &UpdateFlameBurn || !pOut)
        return false;
    const SFlameBurn* b = FxPayload<SFlameBurn>(p);
    pOut->nStruckObject = b->nStruckObject;
    pOut->nAttacker = b->nAttacker;
    pOut->nWeapon = b->nWeapon;
    pOut->bOwnerLocal = b->bOwnerLocal != 0;
    pOut->bImpactPending = b->bImpactPending != 0;
    pOut->nStruckCount = b->Struck.m_nCount;
    pOut->bMoving = b->bMoving != 0;
    pOut->nStop = b->nStop;
    return true;
}
