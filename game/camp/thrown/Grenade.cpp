/*
 * Takes a grenade from its launch message through flight and bounces to an explosion or a scatter
 * of ground fires, and builds the grenade and bait entities for the session. The entity keeps a
 * transform of twelve floats (three axes, then the position), and everything that moves it sends
 * messages which KeepMessage stores there. Where the entity is simulated, the physics body drives
 * that transform; elsewhere the shown transform drives the body. The gameplay half owns the fuse
 * and the launch, the draw half shows the flight and releases the body, and both reach one body
 * slot in the component. A launch needs the entity's transform to be set beforehand, because the
 * body starts from it.
 */
#include "game/camp/thrown/Grenade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Finite.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/thrown/Bait.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/thrown/Explosions.h"
#include "game/camp/thrown/GroundPuddle.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/fx/trails/FxSpitDrops.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/PackList.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"

namespace
{
constexpr float kSpiralPi = 3.14f;                 // the spiral's own value of pi
constexpr int32_t kThrownAmmoTypeBait = 6;         // "AMMO_TYPE_BAIT"
constexpr float kThrownBaitLife = 1.0f;

float ThrownDot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
float ThrownLength3(const float* a)
{
    return std::sqrt(ThrownDot3(a, a));
}
const SObjectRecord* ThrownItemAt(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}
int32_t ThrownItemIndexOfId(int32_t nId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->FindObjectIndexById(uint32_t(nId)) : -1;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// The entity

CGameEntity_Grenade::CGameEntity_Grenade(int32_t nEntityType)
{
    SetEntityType(nEntityType);
    // A bait is listed among the characters as one of the players' side, which the NPCs attack.
    if (nEntityType == kEntityTypeBait)
        SetTeam(CCharacterMessage::kTeamSurvivors);
}

// The output starts as the kept transform and is replaced only by an answer whose twelve floats
// are all finite. The message buffer is filled with the same values first, so a gameplay half that
// does not answer leaves a valid result.
void CGameEntity_Grenade::ReadTransform(float* pOut12)
{
    std::memcpy(pOut12, m_afTransform, sizeof(m_afTransform));
    float afAnswer[12];
    std::memcpy(afAnswer, m_afTransform, sizeof(afAnswer));
    SendGameplayMessage(kMessageTransform, afAnswer, int32_t(sizeof(afAnswer)));
    if (AllFinite(afAnswer, 12))
        std::memcpy(pOut12, afAnswer, sizeof(afAnswer));
}

// Works as ReadTransform does, but asks the draw half, so the result may differ from the simulated
// transform.
void CGameEntity_Grenade::ReadShownTransform(float* pOut12)
{
    std::memcpy(pOut12, m_afTransform, sizeof(m_afTransform));
    float afAnswer[12];
    std::memcpy(afAnswer, m_afTransform, sizeof(afAnswer));
    SendDrawMessage(kMessageShownTransform, afAnswer, int32_t(sizeof(afAnswer)));
    if (AllFinite(afAnswer, 12))
        std::memcpy(pOut12, afAnswer, sizeof(afAnswer));
}

// A transform with even one non-finite value is dropped whole, so the last good one stays and a
// bad axis cannot be mixed with a good position.
void CGameEntity_Grenade::KeepTransform(const float* pTransform12)
{
    if (AllFinite(pTransform12, 12))
        std::memcpy(m_afTransform, pTransform12, sizeof(m_afTransform));
}

// Replaces only elements 9 to 11, the position, and leaves the orientation as it was.
void CGameEntity_Grenade::KeepPosition(const float* pPosition3)
{
    if (AllFinite(pPosition3, 3))
        std::memcpy(m_afTransform + 9, pPosition3, 3 * sizeof(float));
}

// True means that the message was one of the two transform messages, not that its payload was
// stored: a null entity, a null payload or a wrong length is ignored but still returns true. The
// lengths are 12 floats (48 bytes) and 3 floats (12 bytes).
bool CGameEntity_Grenade::KeepMessage(CGameEntity_Grenade* pEntity, int32_t nId, const void* pPayload,
                                      int32_t nLength)
{
    if (nId == kMessageSetTransform)
    {
        if (pEntity && pPayload && nLength == 48)
            pEntity->KeepTransform(static_cast<const float*>(pPayload));
        return true;
    }
    if (nId == kMessageSetPosition)
    {
        if (pEntity && pPayload && nLength == 12)
            pEntity->KeepPosition(static_cast<const float*>(pPayload));
        return true;
    }
    return false;
}

// This writes the entity's cached position, which is separate from the position inside
// m_afTransform; code that moves the object has to update both.
void CGameEntity_Grenade::SetCachedPosition(const float* pPosition3)
{
    if (AllFinite(pPosition3, 3))
        m_vPosition = SVec3(pPosition3[0], pPosition3[1], pPosition3[2]);
}

void CGameEntity_Grenade::SetPosition(const float* pPosition3, bool)
{
    // Only the simulating peer may move the object; a call on another peer has no effect.
    if (!IsSimulatedHere())
        return;
    SetCachedPosition(pPosition3);
    float p[3] = {pPosition3[0], pPosition3[1], pPosition3[2]};
    // The message goes through the component to KeepPosition, which brings the transform in line
    // with the cached position set just before.
    SendGameplayMessage(kMessageSetPosition, p, int32_t(sizeof(p)));
}

void CGameEntity_Grenade::GetDirection(float* pOut3)
{
    float t[12];
    ReadShownTransform(t);
    // Elements 6 to 8 are the third axis of the frame, the one SetDirection fills with the
    // direction.
    std::memcpy(pOut3, t + 6, 3 * sizeof(float));
}

// Builds a whole frame around the direction and keeps the current position. The side axis is level
// and at right angles to d, and the up axis is the cross product of d and the side axis. For d =
// (0, 0, 1) the side axis is (1, 0, 0) and the up axis (0, 1, 0).
void CGameEntity_Grenade::SetDirection(const float* d)
{
    float t[12];
    ReadTransform(t);
    const float r[3] = {d[2], 0.0f, -d[0]};
    const float u[3] = {d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2], d[0] * r[1] - d[1] * r[0]};
    float frame[12] = {r[0], r[1], r[2], u[0], u[1], u[2], d[0], d[1], d[2], t[9], t[10], t[11]};
    SendGameplayMessage(kMessageSetTransform, frame, int32_t(sizeof(frame)));
}

void CGameEntity_Grenade::EntityReset()
{
    // The index stays -1 until CreateThrownBody succeeds, so a reused entity does not carry over
    // the item of its previous throw.
    m_nItemIndex = -1;
    m_fResetTime = GetEngineClockTime();
    CCharacterMessage::EntityReset();
}

void CGameEntity_Grenade::EntityUpdate()
{
    // The item index arrives with the body, so a bait enters the living list only once its body
    // has been made, and the call is repeated on each update from then on.
    const SObjectRecord* pItem = ThrownItemAt(m_nItemIndex);
    if (pItem && pItem->ammunition.nAmmoType == kThrownAmmoTypeBait)
        AddToLivingList();
    CCharacterMessage::EntityUpdate();
}

// Counts from EntityReset on the engine clock. It is not the fuse age in the replicated state,
// which can start above zero; the settling delays for bounce sounds and splashes use this one.
float CGameEntity_Grenade::GetAge() const
{
    return GetEngineClockTime() - m_fResetTime;
}

// ---------------------------------------------------------------------------------------------------------
// The physics of a thrown object

void CreateThrownBody(int32_t nItemIndex, const float* v, CMorvaInstancePhysicDynamic** ppSlot,
                      CGameEntity_Grenade* pEntity, const float* t)
{
    CDynamicPhysicInstances* pPools = CDynamicPhysicInstances::Get();
    // When no instance can be had, the function leaves the slot and the entity untouched: the
    // object then has no body and no item index.
    CMorvaInstancePhysicDynamic* pInstance = pPools ? pPools->Take(nItemIndex) : nullptr;
    if (!pInstance)
        return;
    *ppSlot = pInstance;
    if (MorvaEngine::CPhysicsMeshData* pSet = pInstance->GetBodySet())
    {
        for (int b = 0; b < pSet->GetBodyCount(); ++b)
        {
            pSet->SetLinearDamping(b, kThrownLinearDamping);
            pSet->SetAngularDamping(b, kThrownAngularDamping);
            pSet->SetRestitution(b, kThrownRestitution);
            pSet->SetMass(b, kThrownMass);
        }
        // The options go to the whole set: gravity, simulation and collision (the pool parks its bodies with
        // all three off, and a body's own switch does not bring its set back into the world's collisions).
        for (int nFlag : {0, 1, 3})
            pSet->SetFlag(-1, nFlag, true);
        // Each body of the set gets the same position, rotation and velocities, so an instance
        // made of several bodies starts out as one object. In t the rotation is the first nine
        // floats and the position begins at element 9.
        for (int b = 0; b < pSet->GetBodyCount(); ++b)
        {
            pSet->SetPosition(b, t + 9);
            pSet->SetRotation(b, t);
            pSet->SetLinearVelocity(b, v);
            pSet->SetAngularVelocity(b, kThrownSpin);
        }
    }
    if (pEntity)
    {
        // Setting the item index here also lets EntityUpdate recognise a bait.
        pEntity->SetItemIndex(nItemIndex);
        pEntity->SetCachedPosition(t + 9);
    }
}

// Mirrors the part of this frame's path that lies beyond the hit. s and p are the path's ends, n
// is the unit normal and w is the fraction travelled before the hit. With s = (0, 10, 0), p = (10,
// -10, 0), n = (0, 1, 0) and w = 0.5, the path (10, -20, 0) mirrors to (10, 20, 0), and the object
// ends at (10, 10, 0).
void BounceOffInstance(const float* s, const float* p, const float* v, const float* n, float w, float fRestitution,
                       float* pPosition3, float* pVelocity3)
{
    const float d[3] = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
    const float fDn = ThrownDot3(d, n);
    const float r[3] = {d[0] - 2.0f * fDn * n[0], d[1] - 2.0f * fDn * n[1], d[2] - 2.0f * fDn * n[2]};
    const float fR = ThrownLength3(r);
    const float fSpeed = fRestitution * ThrownLength3(v);
    for (int i = 0; i < 3; ++i)
    {
        // The speed comes from v and the direction from the mirrored path, not from v's own
        // direction. A path of zero length has no direction, so the velocity becomes zero instead
        // of dividing by zero.
        pPosition3[i] = s[i] + d[i] * w + r[i] * (1.0f - w);
        pVelocity3[i] = fR > 0.0f ? r[i] / fR * fSpeed : 0.0f;
    }
}

// Couples body and entity in one of two directions. With bSimulated false the entity's shown
// transform is written into the body; with it true the body's result is written into the entity.
// Only body 0 is used, and nothing happens without an entity or a body.
void SyncThrownBody(CMorvaInstancePhysicDynamic* pInstance, CGameEntity_Grenade* pEntity, bool bSimulated)
{
    MorvaEngine::CPhysicsMeshData* pSet = pInstance ? pInstance->GetBodySet() : nullptr;
    if (!pEntity || !pSet || pSet->GetBodyCount() < 1)
        return;
    float t[12];
    if (!bSimulated)
    {
        pEntity->ReadShownTransform(t);
        pSet->SetPosition(0, t + 9);
        pSet->SetRotation(0, t);
        CMorvaInstancePhysicDynamic::UpdateBonesFromBodies(pInstance);
        pEntity->SetCachedPosition(t + 9);
        return;
    }
    // This must be read before the message below overwrites it: it still holds the previous
    // position, which is the start of the segment tested for a hit.
    pEntity->ReadTransform(t);
    CMorvaInstancePhysicDynamic::UpdateBonesFromBodies(pInstance);
    float p[3], v[3], rot[9];
    pSet->GetPosition(0, p);
    pSet->GetLinearVelocity(0, v);
    pSet->GetRotation(0, rot);
    // Below this speed the segment test is skipped and the body's own position is taken as it is.
    if (ThrownLength3(v) > kThrownBounceCheckSpeed && g_pKelvarWorld)
    {
        const SVec3 from(t[9], t[10], t[11]), to(p[0], p[1], p[2]);
        g_pKelvarWorld->QuerySegment(from, to);
        // Only hits on instances are reflected here; a hit on a world polygon leaves the body
        // where the physics put it.
        if (WorldQueryResult.m_nHitState == e_WorldHit_Instance)
        {
            float afPosition[3], afVelocity[3];
            BounceOffInstance(t + 9, p, v, WorldQueryResult.m_vHitPlane, WorldQueryResult.m_fHitDistance,
                              kThrownRestitution, afPosition, afVelocity);
            pSet->SetPosition(0, afPosition);
            pSet->SetLinearVelocity(0, afVelocity);
            // The corrected position replaces the raw one, so that the entity, and with it the
            // start of the next segment, lies on the reflected path.
            std::memcpy(p, afPosition, sizeof(p));
        }
    }
    float frame[12];
    std::memcpy(frame, rot, sizeof(rot));
    std::memcpy(frame + 9, p, sizeof(p));
    // KeepMessage stores this frame in the entity, where the next call finds it as the previous
    // transform.
    pEntity->SendGameplayMessage(CGameEntity_Grenade::kMessageSetTransform, frame, int32_t(sizeof(frame)));
    pEntity->SetCachedPosition(p);
}

// Compares the remembered velocity m with the current v and returns a volume up to 1, or -1 for no
// bounce. The volume grows with the speed before the impact, since the speed after it is already
// damped.
float ThrownBounceVolume(const float* m, const float* v)
{
    const float fRemembered = ThrownLength3(m);
    // Written as a negated comparison so that a NaN speed also counts as no bounce.
    if (!(fRemembered > kThrownBounceMinSpeed))
        return -1.0f;
    const float fCurrent = ThrownLength3(v);
    const float fTurn = fCurrent > 0.0f ? ThrownDot3(m, v) / (fRemembered * fCurrent) : 0.0f;
    // A shallow bounce hardly changes the direction, so the angle alone would miss it. From (4,
    // -1, 0) to (4, 1, 0) the cosine is 15 / 17, about 0.88, yet the fall has turned into a rise.
    const bool bFallTurnsToRise = m[1] < 0.0f && v[1] > 0.0f;
    if (!(fTurn < kThrownBounceTurn || bFallTurnsToRise))
        return -1.0f;
    return std::min(fRemembered / kThrownBounceFullVolumeSpeed, 1.0f);
}

void PlayThrownBounceSound(CGameEntity_Grenade* pEntity, const SObjectRecord* pItem, float* pRemembered3,
                           const float* pCurrent3)
{
    // A negative bound means the item has no bounce sounds; the remembered velocity is then left
    // unchanged as well.
    if (!pEntity || !pItem || pItem->ammunition.nBounceSoundMin < 0 || pItem->ammunition.nBounceSoundMax < 0)
        return;
    // During the settling time no sound is played, but the velocity is still remembered below, so
    // the first comparison afterwards uses a recent value.
    if (pEntity->GetAge() >= kThrownSettleSeconds)
    {
        const float fVolume = ThrownBounceVolume(pRemembered3, pCurrent3);
        float p[3];
        pEntity->GetPosition(p);
        if (fVolume >= 0.0f && !IsUnderWaterAt(SVec3(p[0], p[1], p[2])))
            pEntity->SendFloatEvent(RandomRange(pItem->ammunition.nBounceSoundMin, pItem->ammunition.nBounceSoundMax + 1),
                                    fVolume, false);
    }
    // Overwriting the remembered velocity on each call means one change of direction is judged
    // once and does not sound again on the next frame.
    std::memcpy(pRemembered3, pCurrent3, 3 * sizeof(float));
}

// Returns true only on the call that makes the splash. The flag behind pSplashed then blocks later
// calls until its owner clears it, and pLast3 receives the position on each call that gets past
// the first test.
bool CheckThrownWaterSplash(CGameEntity_Grenade* pEntity, CMorvaInstancePhysicDynamic* pInstance, uint8_t* pSplashed,
                            float* pLast3)
{
    if (!pEntity || *pSplashed || pEntity->GetAge() < kThrownSettleSeconds)
        return false;
    float p[3];
    pEntity->GetPosition(p);
    const SVec3 at(p[0], p[1], p[2]);
    bool bSplash = false;
    if (IsUnderWaterAt(at))
    {
        // The splash is placed at the water level above the object, because the object may already
        // have sunk below it when this is noticed.
        const float surface[3] = {p[0], GetWaterLevelAt(at), p[2]};
        SpawnWaterSplashFx(SVec3(surface[0], surface[1], surface[2]), 0x808080u, kThrownSplashSize, 1.0f);
        PlaySound3D(kThrownSplashSound, nullptr, 1.0f, 1.0f, surface, 600.0f, 1.5f);
        *pSplashed = 1;
        bSplash = true;
        MorvaEngine::CPhysicsMeshData* pSet = pInstance ? pInstance->GetBodySet() : nullptr;
        // The effect and sound play on whichever peer calls this, but only the simulating peer may
        // slow the body; the others follow its transform.
        if (pEntity->IsSimulatedHere() && pSet && pSet->GetBodyCount() > 0)
        {
            float v[3];
            pSet->GetLinearVelocity(0, v);
            // The fall is stopped completely and only a share of the horizontal speed is kept.
            const float kept[3] = {kThrownSplashKept * v[0], 0.0f, kThrownSplashKept * v[2]};
            pSet->SetLinearVelocity(0, kept);
        }
    }
    std::memcpy(pLast3, p, sizeof(p));
    return bSplash;
}

// Spreads points evenly over a disc by turning a fixed angle, about 2.4 radians, for each index.
// The square root keeps the density even: point 0 is the centre, and the point at a quarter of
// nPoints lies at half the radius. nPoints must be above zero, and the height is left to the
// caller.
void ScatterPoint(const float* c, int32_t i, int32_t nPoints, float fRadius, float fStartAngle, float* pOut3)
{
    const float fGolden = (3.0f - std::sqrt(5.0f)) * kSpiralPi;
    const float fRho = std::sqrt(float(i) / float(nPoints)) * fRadius;
    const float fTheta = fStartAngle + float(i) * fGolden;
    pOut3[0] = c[0] + fRho * std::cos(fTheta);
    pOut3[1] = c[1];
    pOut3[2] = c[2] + fRho * std::sin(fTheta);
}

void ScatterDelayWindow(int32_t i, int32_t nPoints, float* pLo, float* pHi)
{
    // The delay grows with the distance from the centre, so the fires spread outwards: s is 0 at
    // point 0 and 0.35 at a quarter of nPoints. The lower end is clamped because a window around a
    // small s would begin before zero.
    const float s = 0.7f * std::sqrt(float(i) / float(nPoints));
    *pLo = std::max(s - kScatterDelaySpread, 0.0f);
    *pHi = s + kScatterDelaySpread;
}

// ---------------------------------------------------------------------------------------------------------
// The grenade component

CGameComponent_Grenade::CGameComponent_Grenade()
    : CGameComponent(e_ComponentKind_Grenade, new CGameplayClass(*this), new CDrawClass(*this)),
      m_Gameplay(*static_cast<CGameplayClass*>(GetGameplay())), m_Draw(*static_cast<CDrawClass*>(GetDraw()))
{
}

CGameComponent_Grenade* CGameComponent_Grenade::Of(CGameEntity* pEntity)
{
    // A null entity and one without this component both end in null, so callers need only one
    // test.
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Grenade) : -1;
    return nIndex >= 0 ? dynamic_cast<CGameComponent_Grenade*>(pEntity->GetComponent(nIndex)) : nullptr;
}

CGameComponent_Grenade::CGameplayClass::CGameplayClass(CGameComponent_Grenade& owner) : m_Owner(owner)
{
    // This half registers its own copy of the state; the draw half registers another, and neither
    // reads the other's directly.
    SetNetworkRecord(&m_State);
}

void CGameComponent_Grenade::CGameplayClass::Reset()
{
    m_State = SGrenadeState{};
    m_fFuse = 0.0f;
    m_afRemembered[0] = m_afRemembered[1] = m_afRemembered[2] = 0.0f;
}

void CGameComponent_Grenade::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    // KeepMessage is tried first and claims the transform messages, which still go on to the base
    // class. A launch is handled completely here and does not reach it.
    if (!CGameEntity_Grenade::KeepMessage(pEntity, nId, pPayload, nLength) && nId == kMessageLaunch)
        return Launch(pPayload, nLength);
    CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

void CGameComponent_Grenade::CGameplayClass::Launch(const void* pPayload, int32_t nLength)
{
    CBulletNetworkManager::SThrowLaunch launch;
    // The payload must have exactly the size of the launch record, and the checks come before any
    // member is changed, so a refused launch leaves the state as it was.
    if (!pPayload || nLength != int32_t(sizeof(launch)))
        return LogPrintf("Grenade: a launch of %d bytes is refused\n", nLength);
    std::memcpy(&launch, pPayload, sizeof(launch));
    if (!AllFinite(launch.afVelocity, 3) || !std::isfinite(launch.fFuseElapsed) ||
        !std::isfinite(launch.fExplosiveMultiplier))
        return LogPrintf("Grenade: a launch with a non-finite value is refused\n");
    m_State.nItemId = launch.nAmmoId;
    std::memcpy(m_State.afVelocity, launch.afVelocity, sizeof(m_State.afVelocity));
    m_State.nThrower = launch.nShooterId;
    // The age starts at the fuse time already used up before the throw. With a delay of 4 seconds
    // and 1.5 elapsed, about 2.5 seconds of flight remain.
    m_State.fAge = launch.fFuseElapsed;
    m_State.fDamageMultiplier = launch.fExplosiveMultiplier;
    // An id the game data does not know still fills the state, but yields neither a fuse time nor
    // a body.
    const int32_t nItem = ThrownItemIndexOfId(launch.nAmmoId);
    if (const SObjectRecord* pItem = ThrownItemAt(nItem))
        m_fFuse = pItem->ammunition.fDelayTime;
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    if (!pEntity)
        return;
    float t[12];
    pEntity->ReadTransform(t);
    pEntity->SetCachedPosition(t + 9);
    if (nItem >= 0)
        CreateThrownBody(nItem, m_State.afVelocity, &m_Owner.m_pBody, pEntity, t);
    // Marked last, when the state and the body are both in place.
    pEntity->SetStateChanged();
}

void CGameComponent_Grenade::CGameplayClass::Update()
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    // Only the simulating peer advances the fuse, so one peer decides the explosion.
    if (!pEntity || !pEntity->IsSimulatedHere())
        return;
    m_State.fAge += GetGameFrameTime();
    const int32_t nItem = ThrownItemIndexOfId(m_State.nItemId);
    const SObjectRecord* pItem = ThrownItemAt(nItem);
    if (m_fFuse < m_State.fAge)
    {
        if (!pItem)
            return; // an item the game data does not know never explodes
        const int32_t nDamageType = pItem->ammunition.nDamageType;
        // Acid and glue leave delayed ground fires instead of a blast. Scatter asks for the entity
        // to be recycled, so the flight is not continued here.
        if (nDamageType == kDamageTypeAcid || nDamageType == kDamageTypeGlue)
            return Scatter(*pItem, nItem);
        Explode(*pItem);
    }
    // The slot is read only after the explosion step, and an empty slot simply ends the update.
    CMorvaInstancePhysicDynamic* pBody = m_Owner.m_pBody;
    if (!pBody)
        return;
    // The synchronisation sits between the two stages because it refreshes the bones from the
    // bodies, which has to happen before the submit stage.
    pBody->Update(CMorvaInstance::e_UpdateBuildItem);
    SyncThrownBody(pBody, pEntity, true);
    pBody->Update(CMorvaInstance::e_UpdateSubmit);
    // Read after the synchronisation, so a reflection made there counts as a turn when the bounce
    // sound compares velocities. It stays zero when the instance has no body.
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (MorvaEngine::CPhysicsMeshData* pSet = pBody->GetBodySet(); pSet && pSet->GetBodyCount() > 0)
        pSet->GetLinearVelocity(0, v);
    PlayThrownBounceSound(pEntity, pItem, m_afRemembered, v);
}

// Relies on Update having checked the entity, as the pointer is used here without a test.
void CGameComponent_Grenade::CGameplayClass::Explode(const SObjectRecord& item)
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    const SAmmunitionValues& a = item.ammunition;
    float t[12];
    pEntity->ReadTransform(t);
    SBlastParams params;
    SBlastParams::Init(&params);
    std::memcpy(params.afPosition, t + 9, sizeof(params.afPosition));
    // Both reaches are equal, so the second one adds no characters for a grenade.
    params.fRadius = params.fSecondRadius = a.fExplosiveRadius;
    params.fDamage = a.fExplosiveDamage;
    params.fStoppingPower = a.fStoppingPower;
    params.fPenetration = a.fPenetrationPower;
    params.fNoiseRadius = kBlastNoiseRadius;
    params.fNoise = a.fNoise;
    params.fDamageMultiplier = m_State.fDamageMultiplier;
    // TriggerBlast does nothing when this entity is not known on the peer, so a thrower who is
    // gone means no damage; the grenade is recycled all the same.
    params.nAttacker = m_State.nThrower;
    // A fire bottle shows its own fire, not the explosion's.
    const bool bFireBottle = a.nDamageType == kDamageTypeIncendiary;
    params.nCampEvent = bFireBottle ? -1 : CampRecords::e_CampEvent_LargeExplosion;
    params.nSoundId = a.nExplosionSound;
    params.nHitKind = kBlastHitKind;
    TriggerBlast(params);
    if (bFireBottle)
    {
        // Every peer's copy of the thrower's visible object lights the fire where the bottle broke.
        const CGameEntityManager* pEntities = CGameEntityManager::Get();
        // Inside this block pEntity is the thrower; the grenade's own pointer is visible again
        // after it, where the recycle request needs it.
        CGameEntity* pEntity = pEntities ? pEntities->FindByNetworkId(m_State.nThrower) : nullptr;
        const CInstance_Game* pGame = dynamic_cast<CInstance_Game*>(pEntity);
        const CNetworkInstance* pThrower = pGame ? pGame->GetVisibleInterface() : nullptr;
        float afPoint[3] = {t[9], t[10], t[11]};
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, afPoint, sizeof(afPoint), &node);
        // A failed send costs only the visible fire: the damage has already been dealt above.
        if (!pThrower || !CNetworkInstance::SendEvent(pThrower->GetNetworkInstanceId(), kFireBottleEvent, &list))
            LogPrintf("CGameComponent_Grenade: the fire bottle of thrower %d broke unseen (no visible object)\n",
                      m_State.nThrower);
    }
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(pEntity->GetNetworkId());
}

void CGameComponent_Grenade::CGameplayClass::Scatter(const SObjectRecord& item, int32_t nItemIndex)
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    float t[12];
    pEntity->ReadTransform(t);
    const float* c = t + 9;
    const float fRadius = item.ammunition.fExplosiveRadius;
    const CCampManager* pCamp = CCampManager::Get();
    // Without a camp entity only the burst effect is left out; the ground fires below still start.
    if (pCamp && pCamp->GetCampEntityNetworkId() >= 0)
    {
        CampRecords::SCampFlameBurst burst;
        burst.nSound = item.ammunition.nExplosionSound;
        burst.nVariant = 0;
        std::memcpy(burst.afPosition, c, sizeof(burst.afPosition));
        const NetworkRecord::COutgoing out(burst);
        CGameEntity::SendNetworkEvent(pCamp->GetCampEntityNetworkId(), uint16_t(kScatterCampEvent), out.List(), false,
                                      false);
    }
    // One random turn for the whole pattern, so that two scatters do not look alike.
    const float fStart = RandomFloat() * 2.0f * kSpiralPi;
    for (int32_t i = 0; i < kScatterPoints; ++i)
    {
        float p[3];
        ScatterPoint(c, i, kScatterPoints, fRadius, fStart, p);
        if (!g_pKelvarWorld)
            break;
        // A vertical segment through the point looks for ground above and below the centre's
        // height. Points that find none are dropped, so fewer than kScatterPoints fires may start.
        g_pKelvarWorld->QuerySegment(SVec3(p[0], p[1] + kScatterProbe, p[2]), SVec3(p[0], p[1] - kScatterProbe, p[2]));
        const int32_t nState = WorldQueryResult.m_nHitState;
        if (nState != e_WorldHit_Polygon && nState != e_WorldHit_Instance)
            continue;
        // Turns the hit fraction into a height and must run before the next query overwrites the
        // shared result. Fraction 0 is the upper end, 0.5 the centre's height, and 0.25 half of
        // kScatterProbe above it.
        p[1] = p[1] + kScatterProbe - 2.0f * kScatterProbe * WorldQueryResult.m_fHitDistance;
        // A second segment from the centre to the point skips places hidden behind something. Both
        // ends are lifted, which keeps the ground itself from blocking the line.
        g_pKelvarWorld->QuerySegment(SVec3(c[0], c[1] + kScatterSightLift, c[2]),
                                     SVec3(p[0], p[1] + kScatterPointLift, p[2]));
        const int32_t nSight = WorldQueryResult.m_nHitState;
        if (nSight == e_WorldHit_Polygon || nSight == e_WorldHit_Instance)
            continue;
        float fLo = 0.0f, fHi = 0.0f;
        ScatterDelayWindow(i, kScatterPoints, &fLo, &fHi);
        // The delay is drawn at random within the point's window, so neighbouring fires do not
        // start in strict order.
        SpawnDelayedGroundFire(p, nItemIndex, fLo + RandomFloat() * (fHi - fLo));
    }
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(pEntity->GetNetworkId());
}

// The base class receives the address of the owner's slot, not its content, because the body does
// not exist yet at construction.
CGameComponent_Grenade::CDrawClass::CDrawClass(CGameComponent_Grenade& owner) : CThrownObjectDraw(&owner.m_pBody)
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Grenade::CDrawClass::Reset()
{
    m_State = SGrenadeState{};
    ClearFlight();
}

void CGameComponent_Grenade::CDrawClass::Deactivate()
{
    // The body goes back here, in the draw half; the gameplay half takes a body at launch but does
    // not release it.
    ReleaseBody();
}

void CGameComponent_Grenade::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    // Position requests are answered by the shared thrown-object code, and only what it declines
    // reaches the base class.
    if (!AnswerPosition(nId, pPayload, nLength))
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

void CGameComponent_Grenade::CDrawClass::Update()
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    // Works from this half's own state, so it needs nothing from the gameplay half's copy.
    if (pEntity)
        ShowFlight(*pEntity, m_State.nItemId, m_State.afVelocity);
}

// ---------------------------------------------------------------------------------------------------------
// The pools

namespace
{
// A landed spit drop's puddle.
void SpawnSpitPuddle(const SSpitLanding& landing)
{
    SPuddleStart start;
    std::memcpy(start.afPosition, landing.afPoint, sizeof(start.afPosition));
    std::memcpy(start.afNormal, landing.afNormal, sizeof(start.afNormal));
    start.fLifetime = landing.fDuration;
    start.fDamage = landing.fDamage;
    start.fPlayerDamage = -1.0f;
    start.fStoppingPower = landing.fStoppingPower;
    // Only the low byte of the landing's type is passed on.
    start.nType = landing.nType & 0xFF;
    SpawnGroundPuddle(start);
}

// An attacker that is not known on this peer counts as not simulated here.
bool IsSpitterHere(int32_t nAttackerId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const CGameEntity* pAttacker = pManager ? pManager->FindByNetworkId(nAttackerId) : nullptr;
    return pAttacker && pAttacker->IsSimulatedHere();
}
} // namespace

CGameEntity* MakeGrenadeEntity()
{
    return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Grenade(kEntityTypeGrenade),
                                 {new (std::nothrow) CGameComponent_NetworkMat, new (std::nothrow) CGameComponent_Grenade});
}

// Uses the same entity class as a grenade, but adds a life component so that it can be hurt and
// puts the attractor in place of the grenade component.
CGameEntity* MakeBaitEntity()
{
    return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Grenade(kEntityTypeBait),
                                 {new (std::nothrow) CGameComponent_Life(kThrownBaitLife, false),
                                  new (std::nothrow) CGameComponent_NetworkMat,
                                  new (std::nothrow) CGameComponent_Attractor});
}

// Drops left from an earlier session are cleared before the hooks are set, so they cannot leave
// puddles in the new one.
void InstallThrownObjectsInSession()
{
    ClearSpitDrops();
    SetSpitPuddleSpawner(&SpawnSpitPuddle);
    SetSpitAttackerTest(&IsSpitterHere);
    CGameSession::SetEntityFactory(kEntityTypeGrenade, &MakeGrenadeEntity);
    CGameSession::SetEntityFactory(kEntityTypeBait, &MakeBaitEntity);
}

// Undoes the installation. The two hooks are removed before the drops are cleared, and the
// factories are reset so that the session no longer points to these functions.
void UninstallThrownObjectsFromSession()
{
    SetSpitPuddleSpawner(nullptr);
    SetSpitAttackerTest(nullptr);
    ClearSpitDrops();
    CGameSession::SetEntityFactory(kEntityTypeGrenade, nullptr);
    CGameSession::SetEntityFactory(kEntityTypeBait, nullptr);
}
