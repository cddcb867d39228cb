/*
 * Flies a pet bird between its owner's arm and the ground. The owner's id arrives by message or
 * network data and ResolveOwner turns it into a pointer; until then Update moves nothing. The
 * gameplay half runs the state machine in SFlight: from perched it takes off, flies and lands on
 * the arm again, or on the ground, where it waits, walks after the owner and takes off when he is
 * too far. The presentation half reads its own copy of SFlight, picks the animation and, when
 * landing on the arm or perched, blends the displayed position to the arm itself.
 */
#include "game/npc/behaviours/PetBird.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/level/GroundHeight.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/entities/entity/NetworkPosComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using Bird = CNpcComponent_PetBird;

// Two ranges of consecutive sound ids, one for sitting and one for flying, each given by a count
// and a first id. A count below 1 or a negative id means silence.
struct SBirdSounds
{
    int32_t nGround = 0;
    int32_t nGroundId = -1;
    int32_t nFly = 0;
    int32_t nFlyId = -1;
};

// Height is left out on purpose of the distance tests, as the bird cruises well above its target.
float HorizontalDistance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

void EntityPoint(CGameEntity& entity, float* pOut3)
{
    SEntityPosition p;
    entity.GetPosition(&p);
    pOut3[0] = p.x;
    pOut3[1] = p.y;
    pOut3[2] = p.z;
}

CGameEntity* FindEntity(int32_t nId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nId >= 0 ? pManager->FindByNetworkId(nId) : nullptr;
}

void Recycle(CGameEntity& bird)
{
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(bird.GetNetworkId());
}

// Dead: a character that says so, or a session player who is not alive.
bool OwnerDead(CGameEntity& owner)
{
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(&owner); pCharacter && pCharacter->IsDead())
        return true;
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    CPersonnage* pPlayer = pPlayers ? pPlayers->AsPlayer(&owner) : nullptr;
    // An owner that is neither such a character nor a session player counts as alive.
    return pPlayer && !pPlayers->IsAlive(pPlayer);
}

int32_t OwnerAction(CGameEntity& owner)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    CPersonnage* pPlayer = pPlayers ? pPlayers->AsPlayer(&owner) : nullptr;
    // Owners that are not session players report action 0.
    return pPlayer ? pPlayers->GetActionState(pPlayer) : 0;
}

void OwnerFacing(CGameEntity& owner, float* pOut3)
{
    // The default of +z stays for an owner without a direction of its own, so the headings
    // computed from it remain defined.
    pOut3[0] = 0.0f;
    pOut3[1] = 0.0f;
    pOut3[2] = 1.0f;
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(&owner))
        pCharacter->GetDirection(pOut3);
}

// The arm bone of the owner's current body, looked up again only when the body changes.
struct SArmBone
{
    const void* pBody = nullptr; // the owner's engine instance the index belongs to
    int32_t nBone = -1;

    void Find(CGameEntity& owner)
    {
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(&owner);
        const void* pBody = pCharacter ? static_cast<const void*>(pCharacter->GetEngineInstance()) : nullptr;
        // Covers the missing body too: null equals the cleared value, and nBone is then already
        // -1.
        if (pBody == this->pBody)
            return;
        this->pBody = pBody;
        nBone = pBody ? pCharacter->FindHelperIndex(Bird::kArmBone) : -1;
    }
    void Clear()
    {
        pBody = nullptr;
        nBone = -1;
    }
};

// The perch on the owner's arm (raised by 7, and 10 more while he holds an item in slot 7); with the bird's
// position, a bird 130-200 units away aims toward 150 above the owner, and one farther at that height.
void ComputePerchPoint(CGameEntity& owner, const SArmBone& arm, const float* pBird, float* pOut3, float* pFacing3)
{
    float o[3];
    EntityPoint(owner, o);
    OwnerFacing(owner, pFacing3);
    bool bPosed = false;
    auto* pCharacter = dynamic_cast<CCharacterMessage*>(&owner);
    if (pCharacter && arm.nBone >= 0)
    {
        float m[12];
        // The last three of the twelve floats, from index 9, are the bone's position.
        pCharacter->GetHelperMatrix(m, arm.nBone);
        static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        bPosed = std::memcmp(m, kIdentity, sizeof(m)) != 0; // the identity: no pose of this frame
        if (bPosed)
            std::memcpy(pOut3, m + 9, 3 * sizeof(float));
    }
    if (!bPosed)
    {
        pOut3[0] = o[0];
        pOut3[1] = o[1] + Bird::kNoArmHeight;
        pOut3[2] = o[2];
    }
    pOut3[1] += Bird::kPerchRaise;
    // The first element names the slot and the second receives the item; it stays -1 when the slot
    // is empty or nobody answers.
    int32_t aSlot[2] = {Bird::kHeldItemSlot, -1};
    owner.SendDrawMessage(Bird::kMessageSlotItem, aSlot, int32_t(sizeof(aSlot)));
    if (aSlot[1] >= 0)
        pOut3[1] += Bird::kHeldItemRaise;
    // The presentation half passes null here, because it needs the true arm position without the
    // lift for a distant bird.
    if (!pBird)
        return;
    // Example for the blend: with the owner at height 0, the perch at 100 and the bird 165 units
    // away, half of the range from 130 to 200 is covered, so the target rises by half of 50 to
    // 125. The lift fades to nothing as the bird comes in.
    const float d = HorizontalDistance(pBird, pOut3);
    const float fHigh = o[1] + Bird::kFarPerchRise;
    if (d >= Bird::kFarPerchEnd)
        pOut3[1] = fHigh;
    else if (d >= Bird::kFarPerchStart)
        pOut3[1] += (fHigh - pOut3[1]) * (d - Bird::kFarPerchStart) / (Bird::kFarPerchEnd - Bird::kFarPerchStart);
}

float Ease(float h)
{
    // Slow at both ends: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
    return h <= 0.5f ? 2.0f * h * h : 1.0f - 2.0f * (1.0f - h) * (1.0f - h);
}

float AnimLength(CCharacterMessage& bird, int32_t nAnim)
{
    const CAnimPlayer* pPlayer = bird.GetAnimationBank();
    // Without an animation bank the length is 0, so take-off and landing end in their first Update
    // instead of hanging.
    return pPlayer ? pPlayer->GetAnimLength(nAnim) : 0.0f;
}

float Heading(const float* d)
{
    return HeadingFromVector(Vector3{d[0], 0.0f, d[2]});
}

void FaceHeading(CCharacterMessage& bird, float fHeading)
{
    // The counterpart of Heading; the vertical part is zeroed so the bird stays level.
    Vector3 v;
    DirectionFromAngle(v, fHeading);
    const float d[3] = {v.x, 0.0f, v.z};
    bird.SetDirection(d);
}
} // namespace

// ---- gameplay ----

class CNpcComponent_PetBird::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const SBirdSounds& sounds) : m_Sounds(sounds)
    {
        SetNetworkRecord(&m_Flight);
        NewCallTimer();
    }
    void Reset() override
    {
        m_pOwner = nullptr;
        m_Flight = SFlight();
        m_Path.Clear();
        m_bPathInUse = 1;
        std::fill(std::begin(m_afPrevious), std::end(m_afPrevious), 0.0f);
        std::fill(std::begin(m_afVelocity), std::end(m_afVelocity), 0.0f);
        std::fill(std::begin(m_afLanding), std::end(m_afLanding), 0.0f);
        m_fBlend = 1.0f;
        m_fAltitudeTimer = 0.0f;
        m_fAltitude = kBaseAltitude;
        m_fSinceReset = 0.0f;
        NewCallTimer();
        m_Arm.Clear();
    }
    // The record carries only the owner's id, so the pointer has to be looked up again after new
    // data arrives.
    void OnNetworkDataReceived() override { ResolveOwner(); }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != kMessageOwner)
            return;
        if (!pPayload || nLength < 4)
        {
            LogPrintf("Pet bird: owner message of %d bytes dropped\n", nLength);
            return;
        }
        std::memcpy(&m_Flight.nOwner, pPayload, 4);
        ResolveOwner();
    }
    void Update() override;

    SFlight m_Flight;
    float m_fAltitude = kBaseAltitude;
    int32_t m_nLastCall = -1;

private:
    // Between calls lies kCallMin plus a random share of it, so calls do not come at a fixed beat.
    void NewCallTimer() { m_fCallTimer = kCallMin + kCallMin * RandomFloat(); }
    void ResolveOwner()
    {
        CGameEntity* pEntity = GetEntity();
        m_pOwner = FindEntity(m_Flight.nOwner);
        // An id that was set but matches no entity means the owner has gone, and the bird goes
        // with him. With a negative id no owner has been named yet, and the bird just waits.
        if (!m_pOwner)
        {
            if (pEntity && m_Flight.nOwner >= 0)
            {
                LogPrintf("Pet bird %d: owner %d is gone, recycled\n", pEntity->GetNetworkId(), m_Flight.nOwner);
                Recycle(*pEntity);
            }
            return;
        }
        // Cleared before the lookup to force a fresh bone index even if the body pointer happens
        // to be equal.
        m_Arm.Clear();
        m_Arm.Find(*m_pOwner);
        m_Path.Clear();
        m_bPathInUse = 1;
        EntityPoint(*m_pOwner, m_afLanding);
        // Starting from the owner's present position matters: an old value would look like a huge
        // jump to the perched state and scare the bird off at once.
        std::memcpy(m_afPrevious, m_afLanding, sizeof(m_afPrevious));
        m_fBlend = 1.0f;
        m_fAltitudeTimer = 0.0f;
        m_Flight.bLowFlight = 0;
        NewCallTimer();
    }
    void PlayCall(CGameEntity& bird, float t)
    {
        m_fCallTimer -= t;
        if (m_fCallTimer >= 0.0f)
            return;
        // Restarted before the state is checked, so in a state without sounds the turn is simply
        // skipped and no call is saved up.
        NewCallTimer();
        int32_t nCount = 0, nFirst = -1;
        if (m_Flight.nState == e_StateGround || m_Flight.nState == e_StatePerched)
            nCount = m_Sounds.nGround, nFirst = m_Sounds.nGroundId;
        else if (m_Flight.nState == e_StateFlyingToArm)
            nCount = m_Sounds.nFly, nFirst = m_Sounds.nFlyId;
        if (nCount < 1 || nFirst < 0)
            return;
        m_nLastCall = nFirst + RandomInt(nCount);
        bird.SendFloatEvent(m_nLastCall, 1.0f, true);
    }
    void DampVelocity(float t)
    {
        const float fLength = std::sqrt(m_afVelocity[0] * m_afVelocity[0] + m_afVelocity[1] * m_afVelocity[1] +
                                        m_afVelocity[2] * m_afVelocity[2]);
        // A zero length would divide by zero below.
        if (fLength == 0.0f)
            return;
        // The speed is capped first and then lowered by a fixed amount per second. All three parts
        // are scaled alike, so the direction is kept, and the result is clamped to zero instead of
        // reversing: from 20, a loss of 5 leaves 15/20 of each part.
        const float fNew = std::min(fLength, kMaxInheritedSpeed) - kInheritedDamping * t;
        for (float& v : m_afVelocity)
            v = fNew <= 0.0f ? 0.0f : v / fLength * fNew;
    }
    float FlightAltitude(float t, float fOwnerDistance)
    {
        // Alternates between a slow glide down and an eased climb back. The timer serves both: in
        // the glide it drives the descent, otherwise it counts the time until the next glide.
        float h;
        if (m_Flight.bLowFlight)
        {
            m_fAltitudeTimer += t;
            // Sinks 40 units per second from the base height, but not below the low one.
            h = std::max(kLowAltitude, kBaseAltitude - 40.0f * m_fAltitudeTimer);
            if (h <= kLowAltitude || fOwnerDistance < kOwnerNear)
            {
                m_Flight.bLowFlight = 0;
                // Hands the height reached over to the climb as a fraction: 0 at the low altitude,
                // 1 at the base.
                m_fBlend = (h - kLowAltitude) / (kBaseAltitude - kLowAltitude);
                m_fAltitudeTimer = 0.0f;
            }
            return h;
        }
        // Rises by 0.5 per second, so a full climb from the low altitude takes two seconds.
        if (m_fBlend < 1.0f)
            m_fBlend = std::min(1.0f, m_fBlend + 0.5f * t);
        h = kLowAltitude + (kBaseAltitude - kLowAltitude) * Ease(m_fBlend);
        m_fAltitudeTimer += t;
        // A new glide starts only while the owner is not near, so the bird does not sink just
        // before it comes in.
        if (m_fAltitudeTimer > kGlideAfter && fOwnerDistance >= kOwnerNear)
        {
            m_Flight.bLowFlight = 1;
            m_fAltitudeTimer = 0.0f;
        }
        return h;
    }
    void CheckLanding(CGameEntity& owner, const float* pBird)
    {
        if (m_Flight.nState != e_StateFlyingToArm)
            return;
        float o[3];
        EntityPoint(owner, o);
        if (OwnerDead(owner))
        {
            // Seeded with the owner's position, which remains the landing point if the search
            // writes nothing.
            SVec3 v(o[0], o[1], o[2]);
            FindFreeSpawnPosition(&v, SVec3(o[0], o[1], o[2]), kLandingRadius, 0, nullptr);
            m_afLanding[0] = v.x;
            m_afLanding[1] = v.y;
            m_afLanding[2] = v.z;
            m_Flight.nState = e_StateFlyingToGround;
            return;
        }
        const int32_t nAction = OwnerAction(owner);
        // The arm is not available during these actions. Once close enough, the bird lands where
        // the owner stands at this moment; the point does not follow him afterwards.
        if ((nAction == kOwnerActionTakeOff || nAction == kOwnerActionBusy) && HorizontalDistance(o, pBird) < kOwnerNear)
        {
            std::memcpy(m_afLanding, o, sizeof(m_afLanding));
            m_Flight.nState = e_StateFlyingToGround;
        }
    }
    void Fly(CCharacterMessage& bird, CGameEntity& owner, float* B, const float* pPerch, float t);

    SBirdSounds m_Sounds;
    CNpcNavPath m_Path;
    uint8_t m_bPathInUse = 1;
    // Not owned, and the entity may be reused for another id. Update compares the id with
    // m_Flight.nOwner before using the pointer.
    CGameEntity* m_pOwner = nullptr;
    SArmBone m_Arm;
    float m_afPrevious[3] = {};
    // The owner's speed at take-off, which fades out in DampVelocity and is added on top of the
    // bird's own flight.
    float m_afVelocity[3] = {};
    float m_afLanding[3] = {};
    float m_fAltitudeTimer = 0.0f;
    float m_fBlend = 1.0f;
    float m_fCallTimer = 0.0f;
    float m_fSinceReset = 0.0f;
};

void CNpcComponent_PetBird::CGameplayClass::Fly(CCharacterMessage& bird, CGameEntity& owner, float* B,
                                                const float* pPerch, float t)
{
    // Grows without a limit here; the limit for the distance is applied further down.
    m_Flight.fSpeed += kAcceleration * t;
    float o[3];
    EntityPoint(owner, o);
    const float h = FlightAltitude(t, HorizontalDistance(o, B));
    m_fAltitude = h;
    float T[3];
    std::memcpy(T, m_Flight.nState == e_StateFlyingToGround ? m_afLanding : pPerch, sizeof(T));
    DampVelocity(t);
    CheckLanding(owner, B);
    // CheckLanding may have changed the state and the landing point just now, so the target is
    // taken again; otherwise the bird would aim at the arm for one more frame.
    if (m_Flight.nState == e_StateFlyingToGround)
        std::memcpy(T, m_afLanding, sizeof(T));
    m_bPathInUse = 0;
    float aSteer[3];
    std::memcpy(aSteer, T, sizeof(aSteer));
    const float fDistance = HorizontalDistance(B, T);
    float L;
    if (fDistance <= kNearRange)
    {
        L = kNearSpeed;
        if (g_pKelvarWorld)
        {
            // The result is left in the global WorldQueryResult, so it has to be read before
            // another query runs.
            g_pKelvarWorld->QuerySegment(SVec3(B[0], B[1], B[2]), SVec3(T[0], T[1], T[2]));
            if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon || WorldQueryResult.m_nHitState == e_WorldHit_Instance)
            {
                m_bPathInUse = 1;
                // The path is searched from the ground below the bird. It changes only the
                // steering point: T stays the real target for height, speed and arrival.
                float aFloor[3] = {B[0], B[1], B[2]};
                float fGround = 0.0f;
                if (FindGroundHeightUnder(SVec3(B[0], B[1], B[2]), &fGround))
                    aFloor[1] = fGround;
                m_Path.Update(aFloor, T);
                m_Path.GetCurrentTarget(aSteer);
                aSteer[1] = T[1];
            }
        }
    }
    else
        L = kNearSpeed + kNearSpeed * std::clamp((fDistance - kNearRange) / kFarSpeedRange, 0.0f, 1.0f);
    const float v = fDistance;
    // Close to the target the limit shrinks with distance. Below kMinSpeed the fifth power holds
    // it up: at half of kMinSpeed the result is 1 - 0.5^5, about 97% of it, and it falls to zero
    // only at the target itself.
    if (v < kSlowRange)
    {
        L = L * v / kSlowRange;
        if (L < kMinSpeed)
            L = kMinSpeed * (1.0f - std::pow(1.0f - L / kMinSpeed, 5.0f));
    }
    m_Flight.fSpeed = std::min(m_Flight.fSpeed, L);
    // The flight height fades out over the last 150 units: at 75 units half of h is left, and at
    // the target H equals its height.
    const float H = (v < 150.0f ? v / 150.0f : 1.0f) * h + T[1];
    // Both branches clamp to H, so the bird reaches it exactly. The arrival test below tolerates
    // only 0.001 and depends on that.
    if (B[1] > H)
    {
        m_Flight.nSubState = v < 50.0f ? e_SubDescending : e_SubLevel;
        B[1] = std::max(H, B[1] - kClimbSpeed * kDescentFactor * t);
    }
    else
    {
        m_Flight.nSubState = B[1] < H - 10.0f ? e_SubClimbing : e_SubLevel;
        B[1] = std::min(H, B[1] + kClimbSpeed * t);
    }
    float d[3] = {aSteer[0] - B[0], 0.0f, aSteer[2] - B[2]};
    const float fLength = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    // Exactly above the steering point there is no direction; the bird then keeps its facing, and
    // nothing is divided by zero.
    if (fLength > 0.0f)
    {
        d[0] /= fLength;
        d[2] /= fLength;
    }
    // Never past the steering point in one frame.
    const float fStep = std::min(m_Flight.fSpeed * t, fLength);
    B[0] += d[0] * fStep + m_afVelocity[0] * t;
    B[1] += m_afVelocity[1] * t;
    B[2] += d[2] * fStep + m_afVelocity[2] * t;
    bird.SetPosition(B, false);
    if (fLength > 0.0f)
        bird.SetDirection(d);
    const float dx = B[0] - T[0], dz = B[2] - T[2];
    // Arrived when within 2 units horizontally (4 is the square) and at the wanted height.
    if (dx * dx + dz * dz <= 4.0f && std::fabs(B[1] - H) <= 0.001f)
    {
        // Read before nState is overwritten, since the landing state no longer tells arm from
        // ground.
        const bool bGround = m_Flight.nState == e_StateFlyingToGround;
        m_Flight.nState = e_StateLanding;
        m_Flight.fTimer = 0.0f;
        m_Flight.bGroundLanding = bGround ? 1 : 0;
        float f[3], of[3];
        bird.GetDirection(f);
        OwnerFacing(owner, of);
        // A negative dot product means the bird comes in against the owner's facing. It then
        // settles facing away from him, so the turn during landing is at most a quarter circle.
        m_Flight.bFaceAway = f[0] * of[0] + f[1] * of[1] + f[2] * of[2] < 0.0f ? 1 : 0;
    }
}

void CNpcComponent_PetBird::CGameplayClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    auto* pBird = dynamic_cast<CCharacterMessage*>(pEntity);
    const float t = GetGameFrameTime();
    m_fSinceReset += t;
    if (m_pOwner && m_pOwner->GetNetworkId() != m_Flight.nOwner)
        ResolveOwner(); // the pool gave the owner's entity to another
    if (!pBird || !m_pOwner)
        return;
    CGameEntity& owner = *m_pOwner;
    PlayCall(*pEntity, t);
    float B[3];
    pBird->GetPosition(B);
    // Cheap to call in each Update: the bone is searched only when the owner's body has changed.
    m_Arm.Find(owner);
    float P[3], of[3];
    ComputePerchPoint(owner, m_Arm, B, P, of);
    float o[3];
    EntityPoint(owner, o);
    switch (m_Flight.nState)
    {
    case e_StateGround:
        m_Flight.nSubState = e_SubLevel;
        m_Flight.fTimer += t;
        if (HorizontalDistance(B, P) > kLeaveGround)
        {
            m_Flight.nState = e_StateWalking;
            m_Flight.fTimer = 0.0f;
            std::fill(std::begin(m_afVelocity), std::end(m_afVelocity), 0.0f);
        }
        break;
    case e_StateWalking:
    {
        uint8_t aMove[2] = {0, 0};
        // The first byte answers whether a move is under way. A new order is sent only when none
        // is, so a running one is not restarted in each frame.
        pEntity->SendGameplayMessage(e_MsgMoveState, aMove, 2);
        if (!aMove[0])
        {
            SMoveToEntity order;
            order.nEntityId = owner.GetNetworkId();
            order.bRun = 1;
            uint8_t a[SMoveToEntity::kBytes] = {};
            order.Write(a);
            pEntity->SendGameplayMessage(e_MsgMoveToEntity, a, SMoveToEntity::kBytes);
        }
        const float d = HorizontalDistance(B, P);
        if (d > kWalkToFlight)
        {
            m_Flight.nState = e_StateTakingOff;
            m_Flight.fTimer = 0.0f;
            std::fill(std::begin(m_afVelocity), std::end(m_afVelocity), 0.0f);
            // Ends the walk before the take-off starts to set the position itself.
            pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        }
        else if (d < kWalkStop)
        {
            pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
            m_Flight.nState = e_StateGround;
            m_Flight.fTimer = 0.0f;
        }
        break;
    }
    case e_StateTakingOff:
        m_Flight.fTimer += t;
        DampVelocity(t);
        for (int i = 0; i < 3; ++i)
            B[i] += t * m_afVelocity[i];
        pBird->SetPosition(B, false);
        // The state lasts as long as its animation; meanwhile the bird only drifts with the
        // inherited velocity.
        if (AnimLength(*pBird, e_AnimTakeOff) <= m_Flight.fTimer)
        {
            m_Flight.nState = e_StateFlyingToArm;
            m_fBlend = 1.0f;
            m_Flight.fTimer = 0.0f;
            m_Flight.bLowFlight = 0;
        }
        break;
    case e_StateFlyingToArm:
    case e_StateFlyingToGround:
        Fly(*pBird, owner, B, P, t);
        break;
    case e_StateLanding:
    {
        m_Flight.fTimer += t;
        const float fLength = AnimLength(*pBird, e_AnimLand);
        // Only the heading changes here, not the simulated position. The move onto the arm is
        // shown by the presentation half, and the perched state then sets the position for real.
        if (!m_Flight.bGroundLanding)
        {
            float f[3];
            pBird->GetDirection(f);
            const float fTarget = Heading(of) + (m_Flight.bFaceAway ? 3.14159265f : 0.0f);
            // The share of the landing animation already played; without a length the turn is
            // completed at once.
            const float fFraction = fLength > 0.0f ? std::min(1.0f, m_Flight.fTimer / fLength) : 1.0f;
            FaceHeading(*pBird, AngleApproach(Heading(f), fTarget, fFraction));
        }
        if (fLength <= m_Flight.fTimer)
        {
            m_Flight.nState = m_Flight.bGroundLanding ? e_StateGround : e_StatePerched;
            m_Flight.fTimer = 0.0f;
        }
        break;
    }
    case e_StatePerched:
    {
        // Set anew in each Update, so the bird stays on the arm while the owner moves and turns.
        pBird->SetPosition(P, false);
        FaceHeading(*pBird, Heading(of) + (m_Flight.bFaceAway ? 3.14159265f : 0.0f));
        const float dx = o[0] - m_afPrevious[0], dy = o[1] - m_afPrevious[1], dz = o[2] - m_afPrevious[2];
        // Compares the owner's path in this frame with kTakeOffSpeed times the frame time. The
        // time since the reset must exceed kSettleTime, so the placing of a new owner does not
        // count as speed, and a zero frame time never does.
        const bool bFast = t > 0.0f && m_fSinceReset > kSettleTime &&
                           std::sqrt(dx * dx + dy * dy + dz * dz) > kTakeOffSpeed * t;
        if (bFast || OwnerAction(owner) == kOwnerActionTakeOff || OwnerDead(owner))
        {
            m_Flight.nState = e_StateTakingOff;
            m_Flight.fTimer = 0.0f;
            m_Path.Clear();
            // The bird leaves with the owner's horizontal velocity and not from a standstill; the
            // guard avoids dividing by a zero frame time.
            m_afVelocity[0] = t > 0.0f ? dx / t : 0.0f;
            m_afVelocity[1] = 0.0f;
            m_afVelocity[2] = t > 0.0f ? dz / t : 0.0f;
        }
        break;
    }
    default:
        break;
    }
    m_Flight.nOwner = owner.GetNetworkId();
    // Stored in all states, not just when perched, so the difference taken there covers a single
    // frame.
    std::memcpy(m_afPrevious, o, sizeof(m_afPrevious));
}

// ---- presentation ----

class CNpcComponent_PetBird::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { SetNetworkRecord(&m_Flight); }
    void Reset() override
    {
        m_Flight = SFlight();
        m_pOwner = nullptr;
        m_Arm.Clear();
        m_fPlacementTimer = 100.0f;
        m_bPlacing = 0;
        m_bFirst = 1;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // While the bird is being placed, a question for its displayed position gets the blended
        // one and not the simulated one.
        if (nId == e_DrawPosDisplayed && m_bPlacing && pPayload && nLength >= 12)
            std::memcpy(pPayload, m_afShown, sizeof(m_afShown));
    }
    void Update() override;

    SFlight m_Flight;
    uint8_t m_bPlacing = 0;
    float m_afShown[3] = {};

private:
    void BlendPerchPlacement(CCharacterMessage& bird, CGameEntity& owner)
    {
        m_Arm.Find(owner);
        // Zero only in the first frame of a placement, because Update resets the timer while no
        // placement runs. The starting point is therefore taken once.
        if (m_fPlacementTimer <= 0.0f)
            bird.GetPosition(m_afStart);
        m_fPlacementTimer += GetGameFrameTime();
        const float f = std::min(m_fPlacementTimer / kPlacementTime, 1.0f);
        float P[3], of[3];
        ComputePerchPoint(owner, m_Arm, nullptr, P, of);
        // Halfway through kPlacementTime the bird is shown halfway. Afterwards the factor stays 1
        // and the shown position simply follows the arm.
        for (int i = 0; i < 3; ++i)
            m_afShown[i] = m_afStart[i] + (P[i] - m_afStart[i]) * f;
        m_bPlacing = 1;
        GetEntity()->SendDrawMessage(kMessageShowAt, m_afShown, 12);
    }
    static void Loop(CAnimPlayer& player, int32_t nAnim)
    {
        if (player.GetCurrentAnim(0) != nAnim)
            player.PlayLoop(nAnim, 1.0f, 0, 0, 1.0f);
    }

    CGameEntity* m_pOwner = nullptr;
    SArmBone m_Arm;
    float m_fPlacementTimer = 100.0f;
    float m_afStart[3] = {};
    uint8_t m_bFirst = 1;
};

void CNpcComponent_PetBird::CDrawClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    auto* pBird = dynamic_cast<CCharacterMessage*>(pEntity);
    if (!pBird)
        return;
    // Done once after each Reset, on the first Update that finds a character.
    if (m_bFirst)
    {
        m_bFirst = 0;
        if (CPointerList* pList = CPointerList::Get())
            pList->Remove(pBird);
    }
    // A negative id means the entity no longer belongs to anyone. This is tested before the lookup
    // below, which would otherwise just replace the pointer.
    if (m_pOwner && m_pOwner->GetNetworkId() < 0)
    {
        LogPrintf("Pet bird %d: owner %d left, recycled\n", pEntity->GetNetworkId(), m_Flight.nOwner);
        m_pOwner = nullptr;
        Recycle(*pEntity);
        return;
    }
    if (!m_pOwner || m_pOwner->GetNetworkId() != m_Flight.nOwner)
        m_pOwner = FindEntity(m_Flight.nOwner);
    // m_bPlacing still holds the previous frame's value here. If nothing was placed then, the
    // timer returns to zero and a new blend can start; landing and perched follow each other
    // without a gap, so one blend runs through both. Clearing the flag first would restart it in
    // each frame.
    if (!m_bPlacing)
        m_fPlacementTimer = 0.0f;
    m_bPlacing = 0;
    CAnimPlayer* pPlayer = pBird->GetAnimationBank();
    switch (m_Flight.nState)
    {
    case e_StateGround:
        if (pPlayer)
            Loop(*pPlayer, e_AnimIdle);
        break;
    case e_StateTakingOff:
        // The flying loop is queued behind the take-off, so both count as already started; testing
        // only the first would replay it.
        if (pPlayer && pPlayer->GetCurrentAnim(0) != e_AnimTakeOff && pPlayer->GetCurrentAnim(0) != e_AnimFly)
        {
            pPlayer->Play(e_AnimTakeOff, 1.0f, 0, 0, 1.0f);
            pPlayer->QueueAnimLoop(e_AnimFly, 1.0f, 0, 0, 1.0f);
        }
        break;
    case e_StateFlyingToArm:
        // Climbing and descending take precedence over the glide, which shows only in level
        // flight.
        if (pPlayer)
            Loop(*pPlayer, m_Flight.nSubState == e_SubClimbing     ? e_AnimClimb
                           : m_Flight.nSubState == e_SubDescending ? e_AnimDescend
                           : m_Flight.bLowFlight                   ? e_AnimGlide
                                                                   : e_AnimFly);
        break;
    case e_StateLanding:
        if (pPlayer && pPlayer->GetCurrentAnim(0) != e_AnimLand && pPlayer->GetCurrentAnim(0) != e_AnimIdle)
        {
            pPlayer->Play(e_AnimLand, 1.0f, 0, 0, 1.0f);
            pPlayer->QueueAnimLoop(e_AnimIdle, 1.0f, 0, 0, 1.0f);
        }
        if (!m_Flight.bGroundLanding && m_pOwner)
            BlendPerchPlacement(*pBird, *m_pOwner);
        break;
    case e_StatePerched:
        if (pPlayer)
            Loop(*pPlayer, e_AnimIdle);
        if (m_pOwner)
            BlendPerchPlacement(*pBird, *m_pOwner);
        break;
    // Walking and flying to the ground have no case above, so the animation already playing is
    // left alone.
    default:
        break;
    }
}

// ---- the component ----

CNpcComponent_PetBird::CNpcComponent_PetBird(SNpcParams params)
    : CGameComponent(e_ComponentKind_Idle, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_PetBird", std::move(params))
{
    // The bases start without halves because the sound settings are read back through GetParams,
    // which works only after params has been moved into the record.
    const SNpcParams& p = GetParams();
    SBirdSounds sounds;
    sounds.nGround = p.Int("NbSoundsGround", 0);
    sounds.nGroundId = p.Int("SoundGroundId", -1);
    sounds.nFly = p.Int("NbSoundsFly", 0);
    sounds.nFlyId = p.Int("SoundFlyId", -1);
    m_pGameplay = new CGameplayClass(sounds);
    m_pDraw = new CDrawClass;
}

CNpcComponent_PetBird::CGameplayClass* CNpcComponent_PetBird::Gameplay() const
{
    // The cast is valid because the constructor stores exactly this type; Presentation relies on
    // the same.
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CNpcComponent_PetBird::CDrawClass* CNpcComponent_PetBird::Presentation() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

const CNpcComponent_PetBird::SFlight& CNpcComponent_PetBird::GetFlight() const
{
    return Gameplay()->m_Flight;
}

float CNpcComponent_PetBird::GetAltitude() const
{
    return Gameplay()->m_fAltitude;
}

int32_t CNpcComponent_PetBird::GetLastCall() const
{
    return Gameplay()->m_nLastCall;
}

// pOut3 may be null, and it is left untouched when no placement is running.
bool CNpcComponent_PetBird::IsPlacing(float* pOut3) const
{
    if (!Presentation()->m_bPlacing)
        return false;
    if (pOut3)
        std::memcpy(pOut3, Presentation()->m_afShown, 3 * sizeof(float));
    return true;
}
