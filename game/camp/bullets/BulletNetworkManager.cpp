/*
 * Carries shots from a queue over the network into flying bullets and settles what they hit.
 * QueueShot collects shots, SendQueuedShots sends each as an event, and ProcessNetworkEvent checks
 * what arrives and spawns from it. A bullet has a logical position that collides and a visual one
 * that is drawn; a logical stop fixes the distance at which the visual flight ends. Each frame
 * Update ticks the bullets and passes ended ones to Finish. Hits, blasts and items left behind
 * come from the peer that simulates the shooter. The queue and the current manager are statics for
 * the main thread.
 */
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/bullets/Ballistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/thrown/Explosions.h"
#include "game/camp/containers/WorldItem.h"
#include "game/camp/services/CampEventDispatch.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "game/fx/trails/FxThrownItems.h"
#include "engine/scene/camera/CameraMath.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/rewards/NpcLoot.h"
#include "platform/process/CallTrace.h"

namespace
{
// ---- records (wire order) ----
using NetworkRecord::Get;
using NetworkRecord::Put;

// Event 133: the shot, 102 bytes.
struct SShotRecord
{
    static constexpr uint16_t kId = CBulletNetworkManager::kEventShot;
    // Seven single floats (28), two item indices (8), the shooter id (4), two bytes (2) and five
    // vectors (60) make the 102. Read and Write must list the same fields in the same order, and a
    // change to either changes this size.
    static constexpr int32_t kBytes = 102;
    SBulletShot shot;
    void Read(LittleEndian::CReader& in)
    {
        SBulletShot& s = shot;
        Get(in, s.fFuseTimeUsed), Get(in, s.afFactors[0]), Get(in, s.fPenetration), Get(in, s.fStoppingPower);
        Get(in, s.fExplosiveBoost), Get(in, s.fDamageFactor), Get(in, s.nProjectileItem), Get(in, s.nWeaponItem);
        Get(in, s.fFixed), Get(in, s.nShooterId), Get(in, s.nSecondByte), Get(in, s.bAccurate);
        Get(in, s.afExtra), Get(in, s.afVisualVelocity), Get(in, s.afVisualStart), Get(in, s.afSimVelocity);
        Get(in, s.afSimStart);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        const SBulletShot& s = shot;
        Put(out, s.fFuseTimeUsed), Put(out, s.afFactors[0]), Put(out, s.fPenetration), Put(out, s.fStoppingPower);
        Put(out, s.fExplosiveBoost), Put(out, s.fDamageFactor), Put(out, s.nProjectileItem), Put(out, s.nWeaponItem);
        Put(out, s.fFixed), Put(out, s.nShooterId), Put(out, s.nSecondByte), Put(out, s.bAccurate);
        Put(out, s.afExtra), Put(out, s.afVisualVelocity), Put(out, s.afVisualStart), Put(out, s.afSimVelocity);
        Put(out, s.afSimStart);
    }
};

// Event 80: a projectile that falls from where it stuck, 26 bytes.
struct SFallingRecord
{
    static constexpr uint16_t kId = CBulletNetworkManager::kEventFallingProjectile;
    // 2 bytes for the item and 12 for each of the two vectors.
    static constexpr int32_t kBytes = 26;
    int16_t nAmmoItem = -1;
    float afVelocity[3] = {};
    float afPosition[3] = {};
    void Read(LittleEndian::CReader& in) { Get(in, nAmmoItem), Get(in, afVelocity), Get(in, afPosition); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nAmmoItem), Put(out, afVelocity), Put(out, afPosition); }
};

// Event 134: a projectile stuck in the world (a javelin bouncing back as a piece), 48 bytes.
struct SStuckRecord
{
    static constexpr uint16_t kId = CBulletNetworkManager::kEventStuckProjectile;
    // 4 bytes for the shooter, 2 for each item, 16 for the rotation and 12 for each of the two
    // vectors. Items travel as 16 bits here, while the shot record sends them wider.
    static constexpr int32_t kBytes = 48;
    int32_t nShooterId = -1;
    int16_t nAmmoItem = -1;
    int16_t nWeaponItem = -1;
    float afRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float afVelocity[3] = {};
    float afPosition[3] = {};
    void Read(LittleEndian::CReader& in)
    {
        Get(in, nShooterId), Get(in, nAmmoItem), Get(in, nWeaponItem), Get(in, afRotation), Get(in, afVelocity);
        Get(in, afPosition);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        Put(out, nShooterId), Put(out, nAmmoItem), Put(out, nWeaponItem), Put(out, afRotation), Put(out, afVelocity);
        Put(out, afPosition);
    }
};

// Event 135: a piece thrown off a body that becomes an item again, 60 bytes.
struct SThrownPieceRecord
{
    static constexpr uint16_t kId = CBulletNetworkManager::kEventThrownPiece;
    // Three vectors (36), a rotation (16), two 16-bit items (4) and the owner id (4).
    static constexpr int32_t kBytes = 60;
    float afAngularVelocity[3] = {};
    float afVelocity[3] = {};
    float afRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float afPosition[3] = {};
    int16_t nPhysicsType = -1;
    int16_t nItem = -1;
    int32_t nOwnerId = -1;
    void Read(LittleEndian::CReader& in)
    {
        Get(in, afAngularVelocity), Get(in, afVelocity), Get(in, afRotation), Get(in, afPosition);
        Get(in, nPhysicsType), Get(in, nItem), Get(in, nOwnerId);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        Put(out, afAngularVelocity), Put(out, afVelocity), Put(out, afRotation), Put(out, afPosition);
        Put(out, nPhysicsType), Put(out, nItem), Put(out, nOwnerId);
    }
};

template <size_t N>
bool Finite(const float (&a)[N])
{
    return std::all_of(std::begin(a), std::end(a), [](float f) { return std::isfinite(f); });
}

bool SendFalling(const SNetworkInstanceId& id, int16_t nAmmoItem, const float* pVelocity3, const float* pPosition3)
{
    SFallingRecord falling;
    falling.nAmmoItem = nAmmoItem;
    std::memcpy(falling.afVelocity, pVelocity3, sizeof(falling.afVelocity));
    std::memcpy(falling.afPosition, pPosition3, sizeof(falling.afPosition));
    const NetworkRecord::COutgoing out(falling);
    return CNetworkInstance::SendEvent(id, CBulletNetworkManager::kEventFallingProjectile, out.List());
}

// The manager that the static functions use. It does not own the object; s_pSessionManager does
// that for the one a session creates.
CBulletNetworkManager* s_pManager = nullptr;                                    // main thread
int s_nSends = 0;                                                               // main thread
// Shots wait here between QueueShot and SendQueuedShots; the first s_nShots entries are filled.
SBulletShot s_aShots[CBulletNetworkManager::kMaxShotsPerFrame];                 // main thread
int32_t s_nShots = 0;                                                           // main thread
std::unique_ptr<CBulletNetworkManager> s_pSessionManager;                       // main thread
CBulletNetworkManager::ShooterStatSource s_pfnShooterStat = nullptr;             // main thread

void CreateSessionBullets()
{
    // If a manager still exists, the new one is constructed before the old one is destroyed. The
    // old destructor then finds s_pManager pointing elsewhere and leaves the new manager's hooks
    // in place.
    s_pSessionManager = std::make_unique<CBulletNetworkManager>();
}
void DestroySessionBullets()
{
    s_pSessionManager.reset();
}

// Compared with the nAmmoType of the item data, so the numbers must match that data. The type
// decides whether a shot flies as a bullet or becomes a thrown entity, whether it falls, and what
// it leaves behind.
enum EAmmoType : int32_t
{
    e_AmmoArrow = 0,
    e_AmmoBolt = 1,
    e_AmmoBullet = 2,
    e_AmmoJavelin = 3,
    e_AmmoAlien = 4,
    e_AmmoGrenade = 5,
    e_AmmoBait = 6,
};
constexpr uint16_t kCampEventDebris = 348;
constexpr uint16_t kCampEventMedium = 347;
constexpr float kBlastNoiseRadius = 10000.0f;
constexpr float kBulletFlameDuration = 100000.0f; // seconds: the pair burns for the whole flight

// An NPC's shot (the ranged attack) as a shot of the queue.
bool QueueNpcShot(const SNpcShot& npc)
{
    // An NPC shot has one velocity for both the logical and the visual bullet; just the starting
    // points differ. The result is false when this frame's queue is full.
    SBulletShot shot;
    shot.Init();
    std::memcpy(shot.afSimStart, npc.afOrigin, sizeof(shot.afSimStart));
    std::memcpy(shot.afSimVelocity, npc.afVelocity, sizeof(shot.afSimVelocity));
    std::memcpy(shot.afVisualStart, npc.afVisualOrigin, sizeof(shot.afVisualStart));
    std::memcpy(shot.afVisualVelocity, npc.afVelocity, sizeof(shot.afVisualVelocity));
    shot.nShooterId = npc.nShooterId;
    // Tick ends the bullet once its age reaches fFixed, so this is the flight time in seconds.
    shot.fFixed = npc.fLifetime;
    // With no weapon the damage comes from the ammunition record, and a javelin flies without
    // gravity, because Start needs the weapon's range to compute it.
    shot.nWeaponItem = -1;
    shot.nProjectileItem = npc.nAmmoItem;
    shot.fDamageFactor = npc.fDamageFactor;
    shot.fStoppingPower = npc.fStoppingPower;
    shot.fPenetration = npc.fPenetration;
    return CBulletNetworkManager::QueueShot(shot);
}

// The NPCs' shield answers the same precise test.
static_assert(sizeof(SNpcBulletSegmentQuery) == sizeof(CBulletNetworkManager::SSegmentHitQuery) &&
                  offsetof(SNpcBulletSegmentQuery, bHit) == offsetof(CBulletNetworkManager::SSegmentHitQuery, bHit) &&
                  offsetof(SNpcBulletSegmentQuery, afPoint) == offsetof(CBulletNetworkManager::SSegmentHitQuery, afPoint) &&
                  offsetof(SNpcBulletSegmentQuery, nKind) == offsetof(CBulletNetworkManager::SSegmentHitQuery, nKind),
              "message 61's record");

// Takes a database index, which is not the item id (nId) that world items carry. A negative index,
// the mark for no item, gives null.
const SObjectRecord* ItemRecord(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 ? pData->GetObjectRecord(nIndex) : nullptr;
}

// Keeps values that are not numbers out of the flight. With such a lifetime, for example, the age
// test in Tick would stay false and the bullet would not expire.
bool AllFinite(const SBulletShot& s)
{
    const float* aVectors[] = {s.afSimStart, s.afSimVelocity, s.afVisualStart, s.afVisualVelocity, s.afExtra};
    for (const float* p : aVectors)
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(p[i]))
                return false;
    const float aValues[] = {s.fFixed, s.fDamageFactor, s.fExplosiveBoost, s.fStoppingPower, s.fPenetration,
                             s.afFactors[0], s.fFuseTimeUsed};
    return std::all_of(std::begin(aValues), std::end(aValues), [](float f) { return std::isfinite(f); });
}

float Length3(const float* p)
{
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

float Distance2(const float* a, const float* b)
{
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Decides who acts on a hit. The peers that receive a shot all fly the bullet, but just the one
// that simulates the shooter gets a pointer here; without this gate each of them would deal the
// damage again.
CGameEntity* SimulatedShooter(const SBulletNetwork& bullet)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pShooter = pManager ? pManager->FindByNetworkId(bullet.shot.nShooterId) : nullptr;
    return pShooter && pShooter->IsSimulatedHere() ? pShooter : nullptr;
}

bool InRing(const SBulletNetwork& bullet, int32_t nId)
{
    return std::find(std::begin(bullet.anHitRing), std::end(bullet.anHitRing), nId) != std::end(bullet.anHitRing);
}

// Fills a hit from the bullet's present state. Damage is the ammunition's, or the weapon's melee
// damage without an ammunition record, or 1 without either, times the shot's factor: 40 with a
// factor of 1.5 gives 60. Callers that need another impact point, hit kind or attacker flag must
// set it after this call.
void FillHit(HitInfo& hit, const SBulletNetwork& bullet, CGameEntity* pShooter)
{
    const SObjectRecord* pAmmo = ItemRecord(bullet.shot.nProjectileItem);
    const SObjectRecord* pWeapon = ItemRecord(bullet.shot.nWeaponItem);
    float fDamage = 1.0f;
    if (pAmmo)
        fDamage = pAmmo->ammunition.fDamage;
    else if (pWeapon)
        fDamage = pWeapon->weapon.fMeleeDamage;
    hit.m_fDamage = fDamage * bullet.shot.fDamageFactor;
    hit.m_nAttackerId = bullet.shot.nShooterId;
    hit.m_nWeaponItemId = bullet.shot.nWeaponItem;
    hit.m_nAmmoItemId = bullet.shot.nProjectileItem;
    hit.m_nHitId = bullet.nHitId;
    hit.m_nHitKind = pAmmo && pAmmo->ammunition.nAmmoType == e_AmmoAlien ? CBulletNetworkManager::kHitKindAlien
                                                                           : CBulletNetworkManager::kHitKindBullet;
    hit.m_bAttackerFlag = bullet.shot.bAccurate;
    hit.m_bStopsHere = bullet.bExplosive; // the explosion flag, as blasts set it
    hit.m_fStoppingPower = bullet.shot.fStoppingPower;
    // What is left after the characters already passed, not what the shot started with.
    hit.m_fPenetration = bullet.fPenetrationLeft;
    // A player's hits carry its experience bonuses.
    if (pShooter && pShooter->GetEntityType() == kEntityTypePlayer && s_pfnShooterStat)
    {
        hit.m_fHelpingTeammateXpBonus = s_pfnShooterStat(pShooter, CBulletNetworkManager::kStatHelpingTeammateBonus);
        hit.m_fLastChanceXpBonus = s_pfnShooterStat(pShooter, CBulletNetworkManager::kStatLastChanceBonus);
    }
    std::memcpy(hit.m_vImpactPoint, bullet.afPosition, sizeof(hit.m_vImpactPoint));
    float afFrame[12];
    BuildProjectileFrame(afFrame, bullet.afVisualPosition, bullet.shot.afVisualVelocity,
                         pAmmo ? pAmmo->ammunition.fProjectileLength : 0.0f, bullet.shot.afExtra);
    MatrixToQuaternion(hit.m_qImpactRotation, afFrame);
    const float fSpeed = Length3(bullet.shot.afSimVelocity);
    // The impulse starts as the unit flight direction, or zero for a bullet without speed. With
    // random values from 0 to 1, the vertical part then shifts by up to 0.3 either way and the
    // whole is scaled by 400 to 700.
    for (int i = 0; i < 3; ++i)
        hit.m_vImpulse[i] = fSpeed > 0.0f ? bullet.shot.afSimVelocity[i] / fSpeed : 0.0f;
    hit.m_vImpulse[1] += 0.6f * RandomFloat() - 0.3f;
    const float fPush = 400.0f + 300.0f * RandomFloat();
    for (float& f : hit.m_vImpulse)
        f *= fPush;
}
} // namespace

// ---- shot requests ----

void SBulletShot::Init()
{
    *this = SBulletShot{};
    // afExtra serves as the up vector of BuildProjectileFrame, so the default is straight up. The
    // ids below start at -1 because 0 is a usable index, and the factors at 1 so that they change
    // nothing.
    afExtra[1] = 1.0f;
    nShooterId = -1;
    nWeaponItem = -1;
    nProjectileItem = -1;
    fDamageFactor = 1.0f;
    fExplosiveBoost = 1.0f;
    fStoppingPower = 1.0f;
    fPenetration = 1.0f;
    afFactors[0] = afFactors[1] = 1.0f;
}

// ---- frames ----

void BuildProjectileFrame(float* pOut12, const float* pTip, const float* pDirection, float fLength, const float* pUp)
{
    // Builds rows of direction, up and side, then the origin. The tip is given, and the origin
    // lies one length behind it: a tip at z = 100 with length 20 along +z puts the origin at z =
    // 80. A zero direction counts as +z, and a null up vector as +y.
    const float fDirection = Length3(pDirection);
    float d[3] = {0.0f, 0.0f, 1.0f};
    if (fDirection > 0.0f)
        for (int i = 0; i < 3; ++i)
            d[i] = pDirection[i] / fDirection;
    const float up[3] = {pUp ? pUp[0] : 0.0f, pUp ? pUp[1] : 1.0f, pUp ? pUp[2] : 0.0f};
    float s[3] = {d[1] * up[2] - d[2] * up[1], d[2] * up[0] - d[0] * up[2], d[0] * up[1] - d[1] * up[0]};
    const float fSide = Length3(s);
    if (fSide > 0.0f)
        for (float& f : s)
            f /= fSide;
    // Up is recomputed from side and direction, so it stands at right angles to the flight even
    // when the given vector does not.
    const float u[3] = {s[1] * d[2] - s[2] * d[1], s[2] * d[0] - s[0] * d[2], s[0] * d[1] - s[1] * d[0]};
    for (int i = 0; i < 3; ++i)
    {
        pOut12[i] = d[i];
        pOut12[3 + i] = u[i];
        pOut12[6 + i] = s[i];
        pOut12[9 + i] = pTip[i] - fLength * d[i];
    }
}

void ProjectOntoSegmentXZ(const float* pPoint, const float* pStart, float* pEnd)
{
    // Moves pEnd back to the point of the segment nearest to pPoint as seen from above; height
    // follows along the segment. From (0, 0, 0) to (10, 10, 0), a point at x = 4, z = 3 gives a =
    // 10 and b = 4, so the end becomes (4, 4, 0). A point before the start or past the end leaves
    // pEnd alone, as does a vertical segment.
    const float dx = pEnd[0] - pStart[0], dz = pEnd[2] - pStart[2];
    const float a = std::sqrt(dx * dx + dz * dz);
    if (!(a > 0.0f))
        return;
    const float b = ((pPoint[0] - pStart[0]) * dx + (pPoint[2] - pStart[2]) * dz) / a;
    if (b > 0.0f && b < a)
        for (int i = 0; i < 3; ++i)
            pEnd[i] = pStart[i] + (pEnd[i] - pStart[i]) * b / a;
}

// ---- the manager ----

namespace
{
// A thrown item that came to rest becomes a world item to pick up (count 1, at its pose).
// nItem: the item's database index; the world item carries the item's own id, as picked-up items do.
bool LandThrownWorldItem(int32_t nItem, const float* pPose12)
{
    const SObjectRecord* pRecord = ItemRecord(nItem);
    if (!pRecord)
    {
        LogPrintf("Bullets: a thrown item %d outside the items lands as nothing\n", nItem);
        return false;
    }
    CEntityPool* pPool = CEntityPool::Get();
    CGameComponent_WorldItem* pItem =
        CGameComponent_WorldItem::Of(pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr);
    if (!pItem)
    {
        LogPrintf("Bullets: no world item free for a thrown item %d\n", nItem);
        return false;
    }
    pItem->SetItemId(int32_t(pRecord->nId));
    pItem->SetCount(1);
    pItem->RefreshState();
    // The pose holds nine rotation values followed by the position, so the position starts at
    // index 9.
    pItem->SetPosition(pPose12 + 9);
    pItem->SetRotationFromMatrix(pPose12);
    return true;
}

// Handed to the thrown-item code, which can ask with it whether this peer simulates the thrower.
bool ThrowerSimulatedHere(int32_t nNetworkId)
{
    const CGameEntityManager* pEntities = CGameEntityManager::Get();
    const CGameEntity* pThrower = pEntities ? pEntities->FindByNetworkId(nNetworkId) : nullptr;
    return pThrower && pThrower->IsSimulatedHere();
}
} // namespace

CBulletNetworkManager::CBulletNetworkManager()
{
    if (s_pManager)
        LogPrintf("CBulletNetworkManager: a second manager replaces the session's\n");
    // The newest manager becomes the current one, even if another is still alive. The landing and
    // thrower hooks are set along with it and are cleared by the destructor.
    s_pManager = this;
    SetThrownItemLanding(&LandThrownWorldItem);
    SetThrowerTest(&ThrowerSimulatedHere);
}

CBulletNetworkManager::~CBulletNetworkManager()
{
    // Active bullets may still hold a light. Slots past m_nActive need no release, because Update
    // releases a bullet's light before it drops the bullet.
    for (int32_t i = 0; i < m_nActive; ++i)
        m_aBullets[i].arc.ReleaseLight();
    // A manager that has been replaced must not clear the pointer and hooks of its successor.
    if (s_pManager == this)
    {
        s_pManager = nullptr;
        SetThrownItemLanding(nullptr);
        SetThrowerTest(nullptr);
    }
}

CBulletNetworkManager* CBulletNetworkManager::Get()
{
    return s_pManager;
}

namespace
{
// What NPC loot sends to the bullets (projectiles bouncing or thrown off a body) and drops as world items.
bool SendLootToBullets(uint16_t nEvent, const Network::PackList* pFields)
{
    // Loot can be produced while no session manager exists; the false result tells the caller that
    // nothing was sent.
    CBulletNetworkManager* pManager = CBulletNetworkManager::Get();
    return pManager && CNetworkInstance::SendEvent(pManager->GetNetworkInstanceId(), nEvent, pFields);
}
bool DropLootItem(int32_t nItemId, int32_t nCount, const float* pPosition3, float fYaw)
{
    CEntityPool* pPool = CEntityPool::Get();
    CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr);
    if (!pItem)
        return false;
    // A turn about the vertical axis: yaw 0 gives the identity, and a quarter turn gives the rows
    // (0, 0, -1), (0, 1, 0), (1, 0, 0).
    const float c = std::cos(fYaw), s = std::sin(fYaw);
    const float aRotation[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    // This is already an item id, so it goes in directly, unlike the database index that
    // LandThrownWorldItem has to look up first.
    pItem->SetItemId(nItemId);
    pItem->SetCount(nCount);
    pItem->RefreshState();
    pItem->SetPosition(pPosition3);
    pItem->SetRotationFromMatrix(aRotation);
    return true;
}
// The loot code is given the address of this table, so it must have static lifetime.
const SNpcLootServices kLootServices = {&SendLootToBullets, &DropLootItem};
} // namespace

// The manager itself comes and goes with the session through the two hooks, while the NPC loot and
// shot sinks stay set until UninstallFromSession.
void CBulletNetworkManager::InstallInSession()
{
    CGameSession::AddServiceHooks(&CreateSessionBullets, &DestroySessionBullets);
    SetNpcLootServices(&kLootServices);
    SetNpcShotSink(&QueueNpcShot);
}

void CBulletNetworkManager::UninstallFromSession()
{
    CGameSession::RemoveServiceHooks(&CreateSessionBullets);
    SetNpcLootServices(nullptr);
    SetNpcShotSink(nullptr);
    // Removing the hooks means DestroySessionBullets may no longer be called, so a manager that is
    // still alive is deleted here. With none left, this does nothing.
    s_pSessionManager.reset();
}

// Copies the shot, so the caller's object may go away at once. Nothing flies until SendQueuedShots
// has sent the event and it has come in. A shot beyond kMaxShotsPerFrame is reported and dropped.
bool CBulletNetworkManager::QueueShot(const SBulletShot& shot)
{
    if (s_nShots >= kMaxShotsPerFrame)
    {
        MessageBoxPrintf("Too many Bullets launched on the same frame, increase buffer size (current = %d)",
                         kMaxShotsPerFrame);
        LogPrintf("Too many Bullets launched on the same frame, increase buffer size (current = %d)\n",
                  kMaxShotsPerFrame);
        return false;
    }
    s_aShots[s_nShots++] = shot;
    return true;
}

void CBulletNetworkManager::SendQueuedShots()
{
    TraceCall("CBulletNetworkManager::SendQueuedShots");
    // Counts calls, including those with an empty queue or without a manager, not the shots sent.
    ++s_nSends;
    // The queue is emptied before the manager is checked, so shots queued without a manager are
    // dropped instead of being fired later by the next one.
    const int32_t nShots = s_nShots;
    s_nShots = 0;
    if (!s_pManager)
        return;
    for (int32_t i = 0; i < nShots; ++i)
    {
        SShotRecord record;
        record.shot = s_aShots[i];
        const NetworkRecord::COutgoing out(record);
        CNetworkInstance::SendEvent(s_pManager->GetNetworkInstanceId(), kEventShot, out.List());
    }
}

int32_t CBulletNetworkManager::GetQueuedCount()
{
    return s_nShots;
}

// Points into the queue itself: after SendQueuedShots the entry can be overwritten by the next
// queued shot.
const SBulletShot* CBulletNetworkManager::GetQueuedShot(int32_t n)
{
    return n >= 0 && n < s_nShots ? &s_aShots[n] : nullptr;
}

int CBulletNetworkManager::GetSendCount()
{
    return s_nSends;
}

void CBulletNetworkManager::ResetSendCount()
{
    s_nSends = 0;
}

// Each branch reads its record, drops it if a value is not finite or a needed item is unknown, and
// then spawns something. A record that cannot be read has no effect, and an event with another id
// is ignored.
void CBulletNetworkManager::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId == kEventShot)
    {
        SShotRecord record;
        // The second of afFactors is not part of the record, so Init has to give it its 1 before
        // the rest is read.
        record.shot.Init();
        if (!CampEvent::Read(pData, nLength, record, "Bullets"))
            return;
        if (!AllFinite(record.shot))
            return LogPrintf("Bullets: a shot with a value that is not a number dropped\n");
        SpawnBullet(record.shot);
    }
    else if (nEventId == kEventFallingProjectile)
    {
        SFallingRecord record;
        if (!CampEvent::Read(pData, nLength, record, "Bullets"))
            return;
        if (!Finite(record.afPosition) || !Finite(record.afVelocity))
            return LogPrintf("Bullets: a falling projectile with a value that is not a number dropped\n");
        LogPrintf("Bullets: projectile %d falls from %.1f %.1f %.1f\n", int32_t(record.nAmmoItem),
                  double(record.afPosition[0]), double(record.afPosition[1]), double(record.afPosition[2]));
        SpawnBallisticItem(record.nAmmoItem, record.afPosition, record.afVelocity, true, kBallisticGravity);
    }
    else if (nEventId == kEventStuckProjectile)
    {
        SStuckRecord record;
        if (!CampEvent::Read(pData, nLength, record, "Bullets"))
            return;
        // The ammunition has to exist, but the weapon may be missing: the call below then uses the
        // ammunition in its place.
        if (!Finite(record.afPosition) || !Finite(record.afVelocity) || !Finite(record.afRotation) ||
            !ItemRecord(record.nAmmoItem))
            return LogPrintf("Bullets: a stuck projectile with a bad value or item %d dropped\n",
                             int32_t(record.nAmmoItem));
        std::memcpy(m_afLastStuck, record.afPosition, sizeof(m_afLastStuck));
        m_bStuckReceived = 1;
        LogPrintf("Bullets: projectile %d (weapon %d) of %d stuck at %.1f %.1f %.1f\n", int32_t(record.nAmmoItem),
                  int32_t(record.nWeaponItem), record.nShooterId, double(record.afPosition[0]),
                  double(record.afPosition[1]), double(record.afPosition[2]));
        HandleThrownItemHit(record.nAmmoItem, ItemRecord(record.nWeaponItem) ? record.nWeaponItem : record.nAmmoItem,
                            record.afPosition, record.afRotation, record.afVelocity, record.nShooterId);
    }
    else if (nEventId == kEventThrownPiece)
    {
        SThrownPieceRecord record;
        if (!CampEvent::Read(pData, nLength, record, "Bullets"))
            return;
        // The piece names two items, the one it becomes and the one that supplies its physics
        // type, and both must be in the database.
        if (!Finite(record.afPosition) || !Finite(record.afVelocity) || !Finite(record.afRotation) ||
            !Finite(record.afAngularVelocity) || !ItemRecord(record.nItem) || !ItemRecord(record.nPhysicsType))
            return LogPrintf("Bullets: a thrown piece with a bad value or item %d dropped\n", int32_t(record.nItem));
        LogPrintf("Bullets: a piece of item %d thrown from %.1f %.1f %.1f\n", int32_t(record.nItem),
                  double(record.afPosition[0]), double(record.afPosition[1]), double(record.afPosition[2]));
        float afPose[12];
        CameraMath::QuaternionToMatrix(record.afRotation, afPose);
        std::memcpy(afPose + 9, record.afPosition, sizeof(record.afPosition));
        SpawnThrownPhysicsItem(record.nItem, record.nPhysicsType, afPose, record.afVelocity, record.afAngularVelocity,
                               record.nOwnerId);
    }
}

// Returns true when a bullet was added to the active ones. Grenades and baits return false even
// when thrown, because they live on as entities of their own and take no bullet slot.
bool CBulletNetworkManager::SpawnBullet(const SBulletShot& shot)
{
    if (m_nActive >= kMaxBullets)
    {
        MessageBoxPrintf("trop de BulletNetwork, augmentez la taille");
        LogPrintf("trop de BulletNetwork, augmentez la taille\n");
        return false;
    }
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nItems = pData ? pData->GetObjectCount() : 0;
    // The unsigned comparison refuses negative indices as well, since -1 becomes the largest
    // value. For the weapon, -1 is let through first as the mark for a shot without one.
    if (uint32_t(shot.nProjectileItem) >= uint32_t(nItems) ||
        (shot.nWeaponItem != -1 && uint32_t(shot.nWeaponItem) >= uint32_t(nItems)))
    {
        LogPrintf("Bullets: a shot of item %d (weapon %d) outside the %d items dropped\n", shot.nProjectileItem,
                  shot.nWeaponItem, nItems);
        return false;
    }
    const SObjectRecord* pAmmo = ItemRecord(shot.nProjectileItem);
    const int32_t nType = pAmmo ? pAmmo->ammunition.nAmmoType : e_AmmoBullet;
    if (nType == e_AmmoGrenade || nType == e_AmmoBait)
    {
        Throw(shot, nType == e_AmmoGrenade ? kEntityTypeGrenade : kEntityTypeBait);
        return false;
    }
    // Slots are reused, so the whole bullet is cleared before the shot is copied in. The ring is
    // then filled with -1, the mark for an empty entry.
    SBulletNetwork& bullet = m_aBullets[m_nActive++];
    bullet = SBulletNetwork{};
    bullet.shot = shot;
    std::fill(std::begin(bullet.anHitRing), std::end(bullet.anHitRing), -1);
    bullet.nHitId = -1;
    Start(bullet);
    return true;
}

void CBulletNetworkManager::Start(SBulletNetwork& bullet)
{
    const SBulletShot& s = bullet.shot;
    std::memcpy(bullet.afPosition, s.afSimStart, sizeof(bullet.afPosition));
    std::memcpy(bullet.afVisualPosition, s.afVisualStart, sizeof(bullet.afVisualPosition));
    const float fVisual = Length3(s.afVisualVelocity);
    for (int i = 0; i < 3; ++i)
        bullet.afVisualDirection[i] = fVisual > 0.0f ? s.afVisualVelocity[i] / fVisual : 0.0f;
    bullet.fPenetrationLeft = s.fPenetration;
    // A negative value means the bullet is still flying. From 0 up it is the distance from the
    // visual start at which the visual bullet ends.
    bullet.fStopDistance = -1.0f;
    bullet.fGravity = 0.0f;
    const SObjectRecord* pAmmo = ItemRecord(s.nProjectileItem);
    const SObjectRecord* pWeapon = ItemRecord(s.nWeaponItem);
    // Javelins alone fall, and just when the weapon is known, since its aiming range and the
    // projectile's speed fix the gravity.
    if (pAmmo && pWeapon && pAmmo->ammunition.nAmmoType == e_AmmoJavelin)
        bullet.fGravity = Ballistics::ComputeJavelinGravity(pWeapon->weapon.fMaxAimDist, pAmmo->ammunition.fProjectileSpeed);
    bullet.nAmmoType = pAmmo ? pAmmo->ammunition.nAmmoType : e_AmmoBullet;
    bullet.bExplosive = pAmmo && pAmmo->ammunition.fExplosiveDamage > 0.0f;
    // Marks arrows and bolts that have a mesh; TestCharacters lets these stay in a body they have
    // pierced.
    bullet.bStayingArrow = pAmmo && (bullet.nAmmoType == e_AmmoArrow || bullet.nAmmoType == e_AmmoBolt) &&
                           !pAmmo->meshes.empty();
    bullet.bShowsModel = pAmmo && bullet.nAmmoType != e_AmmoBullet && !pAmmo->meshes.empty();
    // Its hits share the game's running hit id, and the shot is remembered so that a kill made with it is
    // credited to its weapon and ammunition.
    bullet.nHitId = NextHitId();
    RecordGameEvent(&GetGameEventRing(), bullet.nHitId, s.nShooterId, s.nWeaponItem, s.nProjectileItem,
                    e_HitKind_None, s.bAccurate);
    bullet.tracer.Reset();
    // Only an electric projectile draws its arc: the others leave its bolts unmade.
    if (bullet.nAmmoType == kElectricAmmoType)
        bullet.arc.Init();
    bullet.flames.Init(kBulletFlameDuration);
    // A late peer's bullet starts about where the shooter's is.
    float t = CEntityDataManager::GetInterpolationTime();
    // Advances the logical bullet in steps of at most kCatchUpStep: a delay of 2.5 steps makes two
    // full ones and a half one. Each step tests for hits, so the bullet may already be stopped
    // when Start returns. The visual bullet stays at its start.
    while (t > 0.0f)
    {
        const float fStep = std::min(t, kCatchUpStep);
        bullet.shot.afSimVelocity[1] += fStep * bullet.fGravity;
        StepLogical(bullet, fStep);
        t -= fStep;
    }
}

void CBulletNetworkManager::Update(float fSeconds)
{
    for (int32_t i = 0; i < m_nActive;)
    {
        if (!Tick(m_aBullets[i], fSeconds))
        {
            UpdateEffects(m_aBullets[i]);
            DrawTracer(m_aBullets[i]);
            ++i;
            continue;
        }
        // Finish needs the bullet's state and the light must be given back, so both come before
        // the slot is overwritten. The last bullet then fills the gap and i does not advance: when
        // number 1 of 5 ends, number 4 moves to 1 and is ticked next.
        Finish(m_aBullets[i]);
        m_aBullets[i].arc.ReleaseLight();
        m_aBullets[i] = m_aBullets[--m_nActive];
    }
}

// Returns true when the bullet is over, either by age or because its visual part has covered the
// stop distance. After a logical stop StepLogical returns at once, while the visual part flies on
// until it gets there.
bool CBulletNetworkManager::Tick(SBulletNetwork& bullet, float dt)
{
    bullet.fAge += dt;
    if (bullet.fAge >= bullet.shot.fFixed)
        return true;
    // Gravity changes the speed before the move, in the same order as in the catch-up loop of
    // Start. Both velocities get it so that the visual path bends like the logical one.
    bullet.shot.afSimVelocity[1] += dt * bullet.fGravity;
    bullet.shot.afVisualVelocity[1] += dt * bullet.fGravity;
    StepLogical(bullet, dt);
    for (int i = 0; i < 3; ++i)
        bullet.afVisualPosition[i] += dt * bullet.shot.afVisualVelocity[i];
    // Compares squared distances, which avoids a square root per bullet and frame.
    return bullet.fStopDistance >= 0.0f &&
           Distance2(bullet.shot.afVisualStart, bullet.afVisualPosition) >= bullet.fStopDistance * bullet.fStopDistance;
}

// May be called for any bullet: it returns without effect for ammunition that has no explosive
// damage and on peers that do not simulate the shooter.
void CBulletNetworkManager::Explode(const SBulletNetwork& bullet, const float* pAt) const
{
    const SObjectRecord* pAmmo = ItemRecord(bullet.shot.nProjectileItem);
    if (!pAmmo || !(pAmmo->ammunition.fExplosiveDamage > 0.0f) || !SimulatedShooter(bullet))
        return;
    SBlastParams params;
    params.fRadius = params.fSecondRadius = pAmmo->ammunition.fExplosiveRadius;
    params.fDamage = pAmmo->ammunition.fExplosiveDamage;
    params.fStoppingPower = pAmmo->ammunition.fStoppingPower;
    params.fPenetration = pAmmo->ammunition.fPenetrationPower;
    params.fNoiseRadius = kBlastNoiseRadius;
    params.fNoise = pAmmo->ammunition.fNoise;
    // A blast is scaled by the shot's explosive boost, while fDamageFactor scales the direct hit
    // in FillHit.
    params.fDamageMultiplier = bullet.shot.fExplosiveBoost;
    params.nAttacker = bullet.shot.nShooterId;
    params.nCampEvent = pAmmo->ammunition.nAmmoType == e_AmmoBullet ? kCampEventDebris : kCampEventMedium;
    params.nSoundId = pAmmo->ammunition.nExplosionSound;
    std::memcpy(params.afPosition, pAt, sizeof(params.afPosition));
    TriggerBlast(params);
}

void CBulletNetworkManager::HitShownEntity(const SBulletNetwork& bullet, int32_t nInstance) const
{
    CGameEntity* pShooter = SimulatedShooter(bullet);
    if (!pShooter || !g_pKelvarWorld)
        return;
    // Only an instance that shows an entity: a character's own instance is hit through the character test.
    CKelvarInstance* pInstance = g_pKelvarWorld->GetInstance(nInstance);
    const auto* pShown = dynamic_cast<const CMorvaInstanceEntity*>(pInstance);
    // The low five bits of the type word hold the kind of instance.
    if (!pShown || (*pShown->GetTypeWord() & 0x1Fu) != CMorvaInstanceEntity::kTypeEntity)
        return;
    CGameEntity* pTarget = GetEntityOfInstance(pInstance);
    if (!pTarget)
        return;
    HitInfo hit;
    FillHit(hit, bullet, pShooter);
    // FillHit copies the shot's accuracy flag here; a struck object does not get it.
    hit.m_bAttackerFlag = 0;
    LogPrintf("Bullets: a shot of %d strikes entity %d for %.1f\n", bullet.shot.nShooterId, pTarget->GetNetworkId(),
              static_cast<double>(hit.m_fDamage));
    // Objects receive the hit at once, whereas hits on characters go through the hit queue.
    SendHitNow(pTarget, hit);
}

void CBulletNetworkManager::StepLogical(SBulletNetwork& bullet, float dt)
{
    // The logical bullet has already stopped; moving it again would test and hit things beyond
    // that point.
    if (bullet.fStopDistance >= 0.0f)
        return;
    float next[3];
    for (int i = 0; i < 3; ++i)
        next[i] = bullet.afPosition[i] + dt * bullet.shot.afSimVelocity[i];
    bullet.bHitWorld = 0;
    bool bStopped = false;
    const bool bExplosive = bullet.bExplosive != 0;
    if (g_pKelvarWorld)
    {
        // The query result is shared by the whole program, so it is cleared before each query,
        // with a distance so large that any hit is nearer.
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        g_pKelvarWorld->QuerySegment(SVec3(bullet.afPosition[0], bullet.afPosition[1], bullet.afPosition[2]),
                                     SVec3(next[0], next[1], next[2]));
        const int32_t nHit = WorldQueryResult.m_nHitState;
        if (nHit == e_WorldHit_Polygon || nHit == e_WorldHit_Instance)
        {
            // The hit distance is a fraction of this step: from x = 0 to x = 200, a value of 0.25
            // puts the end at 50.
            const float f = std::clamp(WorldQueryResult.m_fHitDistance, 0.0f, 1.0f);
            for (int i = 0; i < 3; ++i)
                next[i] = bullet.afPosition[i] + (next[i] - bullet.afPosition[i]) * f;
            bStopped = true;
            // An explosive bullet leaves bHitWorld at 0, so Finish does not also turn it into an
            // item.
            if (bExplosive)
                Explode(bullet, next);
            else
                bullet.bHitWorld = 1;
            if (nHit == e_WorldHit_Instance)
                HitShownEntity(bullet, WorldQueryResult.m_nHitInstance);
        }
    }
    // Runs after the world test has shortened the step, so a character behind the wall is out of
    // reach. If a character stops the bullet, bHitWorld is cleared, because the bullet did not get
    // as far as the wall.
    if (TestCharacters(bullet, bullet.afPosition, next))
    {
        bStopped = true;
        bullet.bHitWorld = 0;
    }
    std::memcpy(bullet.afPosition, next, sizeof(next));
    // Measured from the visual start, not the logical one, because Tick compares it with the way
    // the visual bullet has flown.
    if (bStopped)
        bullet.fStopDistance = std::sqrt(Distance2(bullet.shot.afVisualStart, next));
}

// Gathers the characters that the step touches, sorts them by distance and lets the bullet pass
// through them until its penetration runs out. Returns true if it stops, with pEnd moved back to
// that place; on false pEnd is unchanged.
bool CBulletNetworkManager::TestCharacters(SBulletNetwork& bullet, const float* pStart, float* pEnd)
{
    struct SCandidate
    {
        CCharacterMessage* pCharacter;
        float afPoint[3];
        int32_t nKind;
        float fDistance2;
    };
    SCandidate aCandidates[kMaxCandidates];
    int32_t nCandidates = 0;
    const SVec3 vStart(pStart[0], pStart[1], pStart[2]);
    const SVec3 vEnd(pEnd[0], pEnd[1], pEnd[2]);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && nCandidates < kMaxCandidates; ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        // A dead character is no target, except a player (who may lie down still in play).
        if (!pCharacter || pCharacter->IsOutOfPlay() ||
            (pCharacter->IsDead() && (pCharacter->m_nTypeWord & 0x1Fu) != kPlayerCharacterKind) ||
            pCharacter->GetNetworkId() == bullet.shot.nShooterId || !pCharacter->IsHittable() ||
            InRing(bullet, pCharacter->GetRegistryIndex()))
            continue;
        // The slot counts once nCandidates is raised at the end of the loop, so a character that
        // turns out to be missed leaves it free for the next.
        SCandidate& c = aCandidates[nCandidates];
        c.pCharacter = pCharacter;
        // The character may answer with a precise test of its own. The query starts zeroed, so if
        // nobody answers, bHit stays 0 and the plain shape below decides.
        CBulletNetworkManager::SSegmentHitQuery query{};
        std::memcpy(query.afStart, pStart, sizeof(query.afStart));
        std::memcpy(query.afEnd, pEnd, sizeof(query.afEnd));
        query.nAmmoItem = bullet.shot.nProjectileItem;
        query.nKind = kHitKindBullet;
        pCharacter->SendDrawMessage(CGameComponent_RangeShield::kMessageSegmentHit, &query, int32_t(sizeof(query)));
        if (query.bHit)
        {
            std::memcpy(c.afPoint, query.afPoint, sizeof(c.afPoint));
            c.nKind = query.nKind;
        }
        else
        {
            float afCentre[3];
            pCharacter->GetCentre(afCentre);
            if (!(SegmentCircleHitXZ(vStart, vEnd, SVec3(afCentre[0], afCentre[1], afCentre[2]),
                                     pCharacter->GetHitRadius(), pCharacter->GetHeight() * 0.5f) > 0.0f))
                continue;
            float afPosition[3];
            pCharacter->GetPosition(afPosition);
            std::memcpy(c.afPoint, pEnd, sizeof(c.afPoint));
            ProjectOntoSegmentXZ(afPosition, pStart, c.afPoint);
            // No kind of its own: the hit keeps the one that FillHit chooses.
            c.nKind = -1;
        }
        c.fDistance2 = Distance2(pStart, c.afPoint);
        ++nCandidates;
    }
    if (nCandidates == 0)
        return false;
    // Nearest first; equal distances keep the list's order.
    for (int32_t i = 0; i < nCandidates; ++i)
    {
        // Moves the nearest remaining candidate forward by shifting the others, since a plain swap
        // could upset the order of equals. Distances 5, 5, 2 become 2, 5, 5 with the first 5 still
        // ahead of the second.
        int32_t nBest = i;
        for (int32_t j = i + 1; j < nCandidates; ++j)
            if (aCandidates[j].fDistance2 < aCandidates[nBest].fDistance2)
                nBest = j;
        if (nBest != i)
        {
            const SCandidate moved = aCandidates[nBest];
            for (int32_t j = nBest; j > i; --j)
                aCandidates[j] = aCandidates[j - 1];
            aCandidates[i] = moved;
        }
    }
    const bool bExplosive = bullet.bExplosive != 0;
    CGameEntity* pShooter = SimulatedShooter(bullet);
    const float fPenetrationBefore = bullet.fPenetrationLeft;
    for (int32_t i = 0; i < nCandidates; ++i)
    {
        CCharacterMessage* pCharacter = aCandidates[i].pCharacter;
        float afPosition[3];
        pCharacter->GetPosition(afPosition);
        // The simulating peer alone queues hits and blasts. The ring and the penetration further
        // down are updated on each peer, so that the bullet stops in the same way for all.
        if (pShooter)
        {
            float afImpact[3];
            std::memcpy(afImpact, pEnd, sizeof(afImpact));
            ProjectOntoSegmentXZ(afPosition, pStart, afImpact);
            // The impact point is drawn back against the flight by half the character's radius,
            // toward the side the bullet came from: 20 units for a radius of 40.
            const float fBack = pCharacter->GetRadius() * 0.5f;
            for (int k = 0; k < 3; ++k)
                afImpact[k] -= bullet.afVisualDirection[k] * fBack;
            CHitEventQueue* pQueue = CHitEventQueue::Get();
            if (HitInfo* pHit = pQueue ? pQueue->Push(pShooter, pCharacter) : nullptr)
            {
                // FillHit comes first because it writes its own kind and impact point, which the
                // lines below replace.
                FillHit(*pHit, bullet, pShooter);
                if (aCandidates[i].nKind >= 0)
                    pHit->m_nHitKind = uint8_t(aCandidates[i].nKind);
                std::memcpy(pHit->m_vImpactPoint, afImpact, sizeof(afImpact));
                LogPrintf("Bullets: a shot of %d hits %d for %.1f\n", bullet.shot.nShooterId,
                          pCharacter->GetNetworkId(), static_cast<double>(pHit->m_fDamage));
            }
            Explode(bullet, afImpact);
        }
        // Remembers the character so that the next steps pass over it. The ring keeps the last
        // kRingSize characters, and an older one is forgotten.
        bullet.anHitRing[bullet.nRingNext] = pCharacter->GetRegistryIndex();
        bullet.nRingNext = (bullet.nRingNext + 1) % SBulletNetwork::kRingSize;
        // A character that does not answer costs 1. A penetration of 2.5 is then 1.5 after the
        // first, 0.5 after the second and -0.5 after the third, where the bullet stops.
        float fResistance = 1.0f;
        pCharacter->SendGameplayMessage(kMessagePenetrationResistance, &fResistance, int32_t(sizeof(fResistance)));
        if (std::isfinite(fResistance))
            bullet.fPenetrationLeft -= fResistance;
        if (bullet.fPenetrationLeft <= 0.0f || bExplosive)
        {
            ProjectOntoSegmentXZ(afPosition, pStart, pEnd);
            return true;
        }
    }
    // An arrow or a bolt with nothing ahead stays in the farthest character it passed through.
    if (bullet.fPenetrationLeft < fPenetrationBefore && bullet.bStayingArrow)
    {
        float afDirection[3] = {pEnd[0] - pStart[0], pEnd[1] - pStart[1], pEnd[2] - pStart[2]};
        const float fLength = Length3(afDirection);
        if (fLength > 0.0f)
            for (float& f : afDirection)
                f /= fLength;
        if (!IsCharacterAhead(bullet, pEnd, afDirection))
        {
            float afPosition[3];
            // The candidates are sorted, so the last one is the farthest.
            aCandidates[nCandidates - 1].pCharacter->GetPosition(afPosition);
            ProjectOntoSegmentXZ(afPosition, pStart, pEnd);
            // Set just on the simulating peer, which is why Finish can send the falling projectile
            // without asking again who simulates the shooter.
            if (pShooter)
            {
                bullet.bStuck = 1;
                std::memcpy(bullet.afStuckPoint, pEnd, sizeof(bullet.afStuckPoint));
            }
            return true;
        }
    }
    return false;
}

bool CBulletNetworkManager::IsCharacterAhead(const SBulletNetwork& bullet, const float* pPoint,
                                             const float* pDirection) const
{
    // Looks 5000 units along the flight for a living, hittable character that is not yet in the
    // ring. The world's geometry is not tested, so a character behind a wall counts as well.
    const SVec3 vFrom(pPoint[0], pPoint[1], pPoint[2]);
    const SVec3 vTo(pPoint[0] + 5000.0f * pDirection[0], pPoint[1] + 5000.0f * pDirection[1],
                    pPoint[2] + 5000.0f * pDirection[2]);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter || pCharacter->IsDead() || pCharacter->IsOutOfPlay() || !pCharacter->IsHittable() ||
            InRing(bullet, pCharacter->GetRegistryIndex()))
            continue;
        float afCentre[3];
        pCharacter->GetCentre(afCentre);
        if (SegmentCircleHitXZ(vFrom, vTo, SVec3(afCentre[0], afCentre[1], afCentre[2]), pCharacter->GetHitRadius(),
                               pCharacter->GetHeight() * 0.5f) > 0.0f)
            return true;
    }
    return false;
}

void CBulletNetworkManager::Finish(SBulletNetwork& bullet)
{
    if (bullet.bStuck)
    {
        const float fSpeed = 900.0f + 600.0f * RandomFloat();
        // The projectile keeps its heading but drops: the vertical part is at most -0.3, so a
        // direction of 0.2 upward at speed 1000 becomes -300.
        const float afVelocity[3] = {bullet.afVisualDirection[0] * fSpeed,
                                     std::min(bullet.afVisualDirection[1], -0.3f) * fSpeed,
                                     bullet.afVisualDirection[2] * fSpeed};
        SendFalling(GetNetworkInstanceId(), int16_t(bullet.shot.nProjectileItem), afVelocity, bullet.afStuckPoint);
    }
    if (!bullet.bHitWorld || !SimulatedShooter(bullet))
        return;
    const SObjectRecord* pAmmo = ItemRecord(bullet.shot.nProjectileItem);
    const SObjectRecord* pWeapon = ItemRecord(bullet.shot.nWeaponItem);
    if (!pAmmo)
        return;
    // The beam ends in a small blast where it struck.
    if (pAmmo->ammunition.nAmmoType == e_AmmoAlien)
        return SpawnBlastFx(bullet.afVisualPosition, kElectricEndBlastStrength);
    const bool bJavelin = pAmmo->ammunition.nAmmoType == e_AmmoJavelin;
    // A javelin is its own weapon, so the weapon is what remains; for other shots it is the
    // ammunition, provided its record is of the ammunition kind.
    const SObjectRecord* pStays = bJavelin ? pWeapon : pAmmo->nKind == e_ItemAmmunition ? pAmmo : nullptr;
    const float fChance = pAmmo->ammunition.fPercentCanBeLoot;
    // The chance is a percentage: with 25, a roll of up to 0.25 leaves an item. At 0 nothing is
    // left, whatever the roll.
    if (!pStays || !(fChance > 0.0f) || !(100.0f * RandomFloat() <= fChance))
        return;
    const float fLength = pAmmo->ammunition.fProjectileLength;
    if (bJavelin)
    {
        // The javelin bounces back from where it struck, on every peer.
        float afFrame[12];
        BuildProjectileFrame(afFrame, bullet.afVisualPosition, bullet.shot.afVisualVelocity, fLength, bullet.shot.afExtra);
        SStuckRecord stuck;
        // The first row of the frame is the flight direction, so the piece starts 45 units in
        // front of the place it struck.
        for (int i = 0; i < 3; ++i)
            stuck.afPosition[i] = bullet.afPosition[i] - 45.0f * afFrame[i];
        MatrixToQuaternion(stuck.afRotation, afFrame);
        std::memcpy(stuck.afVelocity, bullet.shot.afSimVelocity, sizeof(stuck.afVelocity));
        stuck.nWeaponItem = int16_t(bullet.shot.nWeaponItem);
        stuck.nAmmoItem = int16_t(bullet.shot.nProjectileItem);
        stuck.nShooterId = bullet.shot.nShooterId;
        const NetworkRecord::COutgoing out(stuck);
        CNetworkInstance::SendEvent(GetNetworkInstanceId(), kEventStuckProjectile, out.List());
        return;
    }
    // Other ammunition stays where it stopped as an item to pick up.
    CEntityPool* pPool = CEntityPool::Get();
    CGameComponent_WorldItem* pItem =
        CGameComponent_WorldItem::Of(pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr);
    if (!pItem)
        return LogPrintf("Bullets: no world item free for a spent projectile of %s\n", pStays->sId.c_str());
    float afTip[3], afFrame[12];
    // The tip goes 15 units past the stopping point, so the projectile sticks in the surface
    // instead of just touching it.
    for (int i = 0; i < 3; ++i)
        afTip[i] = bullet.afPosition[i] + 15.0f * bullet.afVisualDirection[i];
    BuildProjectileFrame(afFrame, afTip, bullet.shot.afVisualVelocity, fLength, bullet.shot.afExtra);
    pItem->SetItemId(int32_t(pStays->nId));
    pItem->SetCount(1);
    // The item stands at the frame's origin, which is one projectile length behind the tip.
    pItem->SetPosition(afFrame + 9);
    pItem->SetRotationFromMatrix(afFrame);
    pItem->RefreshState();
}

void CBulletNetworkManager::Throw(const SBulletShot& shot, int32_t nEntityType) const
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pShooter = pManager ? pManager->FindByNetworkId(shot.nShooterId) : nullptr;
    CEntityPool* pPool = CEntityPool::Get();
    // The thrown entity is taken by the shooter's peer alone; the others return here and do not
    // make a second one.
    if (!pShooter || !pShooter->IsSimulatedHere() || !pPool)
        return;
    CGameEntity* pThrown = pPool->TakeEntity(nEntityType);
    if (!pThrown)
        return LogPrintf("Bullets: no entity of type %d free for a throw\n", nEntityType);
    float afVelocity[3];
    std::memcpy(afVelocity, shot.afSimVelocity, sizeof(afVelocity));
    // The entity gets three messages in this order: velocity, launch frame, then the launch data
    // with items, shooter and fuse.
    pThrown->SendGameplayMessage(kMessageThrowVelocity, afVelocity, int32_t(sizeof(afVelocity)));
    // The launch frame: rows r = (d.z, 0, -d.x), u = d x r, d, then the origin.
    const float fSpeed = Length3(afVelocity);
    // A throw without speed faces +z. Unlike BuildProjectileFrame, this frame has the direction as
    // its third row.
    float d[3] = {0.0f, 0.0f, 1.0f};
    if (fSpeed > 0.0f)
        for (int i = 0; i < 3; ++i)
            d[i] = afVelocity[i] / fSpeed;
    const float r[3] = {d[2], 0.0f, -d[0]};
    float afFrame[12] = {r[0], r[1], r[2], d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2],
                         d[0] * r[1] - d[1] * r[0], d[0], d[1], d[2], shot.afSimStart[0], shot.afSimStart[1],
                         shot.afSimStart[2]};
    pThrown->SendGameplayMessage(kMessageThrowFrame, afFrame, int32_t(sizeof(afFrame)));
    const SObjectRecord* pAmmo = ItemRecord(shot.nProjectileItem);
    const SObjectRecord* pWeapon = ItemRecord(shot.nWeaponItem);
    SThrowLaunch launch;
    // Here the entity gets item ids, not database indices, and 0 stands for none.
    launch.nAmmoId = pAmmo ? int32_t(pAmmo->nId) : 0;
    launch.nWeaponId = pWeapon ? int32_t(pWeapon->nId) : 0;
    std::memcpy(launch.afVelocity, afVelocity, sizeof(launch.afVelocity));
    launch.nShooterId = shot.nShooterId;
    launch.fFuseElapsed = shot.fFuseTimeUsed;
    launch.fExplosiveMultiplier = shot.fExplosiveBoost;
    pThrown->SendGameplayMessage(kMessageThrowLaunch, &launch, int32_t(sizeof(launch)));
}

// The tracer also follows bullets that show a model, although DrawTracer leaves it out for them.
void CBulletNetworkManager::UpdateEffects(SBulletNetwork& bullet) const
{
    if (bullet.nAmmoType == kElectricAmmoType)
        bullet.arc.Update(bullet.afVisualPosition, bullet.afVisualDirection);
    else
        bullet.tracer.Update(bullet.afVisualPosition, bullet.afVisualDirection);
}

void CBulletNetworkManager::DrawTracer(const SBulletNetwork& bullet) const
{
    // The arc for an electric projectile; the tracer for bullets and whatever has no model to show.
    if (bullet.nAmmoType == kElectricAmmoType)
    {
        bullet.arc.Draw();
        return;
    }
    if (bullet.bShowsModel)
        return;
    bullet.tracer.Draw();
}

void CBulletNetworkManager::SetShooterStatSource(ShooterStatSource pfnSource)
{
    // With a null source, FillHit leaves the two experience bonuses unset.
    s_pfnShooterStat = pfnSource;
}

// Lets other code drop a projectile without knowing the manager's network id. False means that no
// manager exists or that the event was not sent.
bool CBulletNetworkManager::SendFallingProjectile(int16_t nAmmoItem, const float* pVelocity3, const float* pPosition3)
{
    CBulletNetworkManager* pManager = Get();
    return pManager && SendFalling(pManager->GetNetworkInstanceId(), nAmmoItem, pVelocity3, pPosition3);
}
