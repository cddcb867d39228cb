/*
 * Keeps a fixed pool of flight records and rebuilds a record's curve on each step, so a moving
 * target or thrower bends the path while the boomerang is in the air. A throw event fills a free
 * record; Update then steps the records, tests the stretch just covered against the world and the
 * characters, and draws afterwards. A collision either lets the flight go on or switches it to the
 * third segment. The end of the fourth segment, or a catch event, puts the record in a short
 * caught state before it is free again. Flight runs on host and clients alike, but hits and
 * messages to the thrower go out only from the host or offline.
 */
#include "game/levels/objects/defences/BoomerangManager.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/PackList.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/entities/entity/ObjectList.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/GameSemantics.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Main thread.
std::unique_ptr<CBoomerangManager> s_pManager;
// Kept apart from the manager: Destroy leaves it set, so an installed lookup also serves the next
// manager until SetWeaponLookup(nullptr).
CBoomerangManager::FWeaponLookup s_pfnWeapon = nullptr;

// Added to a player slot to form the thrower's instance handle: slot 3 becomes 0x1000003.
constexpr uint32_t kThrowerHandleBase = 0x1000000;
constexpr float kPullBack = 50.0f;
constexpr int32_t kWeaponEffectSemantic = 150; // a float switch: the weapon's effect look while it flies
constexpr float kSpinRoll = 3.14f / 3.0f;  // radians a second about the flight direction
constexpr float kSpinPitch = 0.628f;       // radians about the horizontal perpendicular at the throw,
constexpr float kSpinPitchRate = 25.0f;    // less this many a second

// A zero vector comes back as zero instead of dividing by zero, so callers that need a real
// direction must test the length themselves.
SVec3 Normalised(const SVec3& v)
{
    const float f = Length(v);
    return f > 0.0f ? SVec3(v.x / f, v.y / f, v.z / f) : SVec3(0, 0, 0);
}

// Looks the instance up again on each call, so records hold handles and not pointers that could go
// stale between frames. A negative handle (-1 for none) or a missing world gives null.
CKelvarInstance* WorldInstance(int32_t nHandle)
{
    return g_pKelvarWorld && nHandle >= 0
               ? g_pKelvarWorld->GetInstance(static_cast<int32_t>(static_cast<uint32_t>(nHandle) & INSTANCE_SLOT_MASK))
               : nullptr;
}

// Null for a null instance as well as for one that is no character, so the result of WorldInstance
// can be passed in unchecked.
CCharacterMessage* CharacterOf(CKelvarInstance* pInstance)
{
    return dynamic_cast<CCharacterMessage*>(pInstance);
}

// A character's circle as hits and homing test it: around its position raised by half its height.
bool CrossesCharacter(const SVec3& a, const SVec3& b, CCharacterMessage* c)
{
    // The character must not be null. A negative result of the segment test means no crossing.
    float p[3];
    c->GetPosition(p);
    const float fHalf = c->GetHeight() * 0.5f;
    return SegmentCircleHitXZ(a, b, SVec3(p[0], p[1] + fHalf, p[2]), c->GetHitRadius(), fHalf) >= 0.0f;
}

SBoomerangWeapon Weapon(int32_t nWeapon)
{
    return CBoomerangManager::GetWeapon(nWeapon);
}

// Row-major 3 x 3 product a x b.
void BoomerangMultiply33(const float* a, const float* b, float* pOut)
{
    // The product is built in a local array because SpinOrientation passes the same array as input
    // and output.
    float m[9];
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            m[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    std::memcpy(pOut, m, sizeof(m));
}

// Keeps the low 15 bits so that the id fits a non-negative int16_t. Ids that differ only above
// those bits count as the same object: 0x18005 and 0x0005 both give 5.
int16_t RingId(const CKelvarInstance* p)
{
    return static_cast<int16_t>(static_cast<uint32_t>(p->m_nId) & 0x7FFF);
}
} // namespace

CBoomerangManager::CBoomerangManager() = default;
CBoomerangManager::~CBoomerangManager() = default;

CBoomerangManager* CBoomerangManager::Get()
{
    return s_pManager.get();
}

CBoomerangManager* CBoomerangManager::Create()
{
    TraceCall("CBoomerangManager::Create");
    // The new manager is built before an existing one is deleted. Pointers taken earlier from Get
    // are then invalid.
    s_pManager = std::make_unique<CBoomerangManager>();
    return s_pManager.get();
}

void CBoomerangManager::Destroy()
{
    if (s_pManager)
        TraceCall("CBoomerangManager::Destroy");
    s_pManager.reset();
}

void CBoomerangManager::SetWeaponLookup(FWeaponLookup pfn)
{
    s_pfnWeapon = pfn;
}

// Starts from the struct's defaults and overwrites what the source supplies, so an unknown index
// still gives a usable speed of 1200 and no model.
SBoomerangWeapon CBoomerangManager::GetWeapon(int32_t nWeapon)
{
    SBoomerangWeapon weapon;
    if (nWeapon < 0)
        return weapon;
    // An installed lookup replaces the object list completely. Its return value is not read:
    // whatever it left in the struct is the answer, defaults included.
    if (s_pfnWeapon)
    {
        s_pfnWeapon(nWeapon, &weapon);
        return weapon;
    }
    if (const SObjectDefinition* p = CObjectList::Get().GetAt(nWeapon))
    {
        weapon.fDamage = p->m_fDamage;
        weapon.nHitFlag = p->m_nHitFlag;
        weapon.nEffectFlag = p->m_nEffectFlag;
        weapon.nSubMesh = p->m_nSubMesh;
        weapon.pModel = p->m_pInstance;
        // Zero, negative or non-finite speeds keep the default; with such a value the record would
        // never reach the end of a segment.
        if (std::isfinite(p->m_fFlightSpeed) && p->m_fFlightSpeed > 0.0f)
            weapon.fSpeed = p->m_fFlightSpeed;
    }
    return weapon;
}

// Builds rows from flight direction, up and perpendicular, then multiplies by the roll and the
// pitch on the right, which suits row vectors. At the throw the roll is 0 and the pitch 0.628; one
// second later the roll is about 1.05 and the pitch 0.628 - 25 = -24.372 radians. The result
// depends only on the time since the throw, so nothing accumulates between frames.
void CBoomerangManager::SpinOrientation(const SVec3& vFlight, bool bSide, float fSeconds, float* pOut9)
{
    const SVec3 f = Normalised(vFlight);
    SVec3 p = Normalised(SVec3(-f.z, 0.0f, f.x)); // the horizontal perpendicular
    if (Length(p) == 0.0f)
        p = SVec3(1.0f, 0.0f, 0.0f); // straight up or down: any horizontal axis
    const float aBasis[9] = {f.x, f.y, f.z, 0.0f, 1.0f, 0.0f, p.x, p.y, p.z};
    const float aF[3] = {f.x, f.y, f.z}, aP[3] = {p.x, p.y, p.z};
    const float fRoll = fSeconds * kSpinRoll;
    float aRoll[9], aPitch[9];
    MakeAxisAngleMatrix(aRoll, aF, bSide ? -fRoll : fRoll);
    MakeAxisAngleMatrix(aPitch, aP, kSpinPitch - kSpinPitchRate * fSeconds);
    BoomerangMultiply33(aBasis, aRoll, pOut9);
    BoomerangMultiply33(pOut9, aPitch, pOut9);
}

void CBoomerangManager::MarkWeaponEffect(RenderRecord* pItem)
{
    // On this frame's render item of the model only: the next build (a ground object showing the same model)
    // starts a fresh list without it.
    MorvaEngine::CMixedAllocator* pArena = pItem && pItem->m_pArena ? pItem->m_pArena : MorvaEngine::GetFrameArena();
    // A negative base means the game's semantics are not available, so there is no index to write
    // the value under.
    if (!pItem || !pArena || GetGameSemanticBase() < 0)
        return;
    const float fOn = 1.0f;
    AddSemanticValue(GameSemantic(kWeaponEffectSemantic), &fOn, &pItem->m_pSemantics, pArena);
}

void CBoomerangManager::DrawAll()
{
    const float fNow = GetEngineClockTime();
    for (const SRecord& r : m_aRecords)
    {
        // Free and caught records are skipped, so model and trail vanish as soon as the state
        // becomes 5, though the trail's points are kept until the record is freed.
        if (r.nState < 1 || r.nState > 4)
            continue;
        const SBoomerangWeapon weapon = Weapon(r.nWeapon);
        if (CMorvaInstance* pModel = weapon.pModel; pModel && pModel->m_nMesh != -1)
        {
            pModel->m_vPosition = r.vCurrent;
            SpinOrientation(r.vFlight, r.nCurveSide == 1, fNow - r.fStartTime, pModel->m_aOrientation);
            // Several records and the ground objects can share one model, so its frame stamps are
            // overwritten before Update builds the item for this record's place.
            pModel->m_nBuildFrame = -1;
            pModel->m_nDrawFrame = -2;
            pModel->m_nBoundsFrame = -2;
            const int32_t nSubMeshes = pModel->GetSubMeshFlagCount();
            // With -1 or an index past the model's sub-meshes both flag loops are skipped and the
            // whole model is drawn. With sub-mesh 2 of 4, the loop below sets the flag on 0, 1 and
            // 3 and clears it on 2.
            const bool bOneSubMesh = weapon.nSubMesh >= 0 && weapon.nSubMesh < nSubMeshes;
            for (int32_t k = 0; bOneSubMesh && k < nSubMeshes; ++k)
                pModel->SetSubMeshFlagAt(k, 0, k != weapon.nSubMesh);
            pModel->Update(CMorvaInstance::e_UpdateBuildItem);
            // Must stand between Update, which builds the render item, and SubmitDraw, which hands
            // it on.
            if (weapon.nEffectFlag)
                MarkWeaponEffect(pModel->GetRenderItem());
            pModel->SubmitDraw();
            for (int32_t k = 0; bOneSubMesh && k < nSubMeshes; ++k)
                pModel->SetSubMeshFlagAt(k, 0, false); // the model is shared with the ground objects
        }
        // Drawn even when the weapon has no model or mesh.
        DrawHeatHazeTrail(r.trail);
    }
}

void CBoomerangManager::TimedUpdate(float)
{
    TraceCall("CBoomerangManager::TimedUpdate");
    ++m_nTimedUpdates;
}

void CBoomerangManager::Update(float fSeconds)
{
    TraceCall("CBoomerangManager::Update");
    ++m_nUpdates;
    // Moving comes before drawing, so a boomerang caught in this step is no longer drawn in it.
    UpdateAll(fSeconds);
    DrawAll();
}

// ---- curves ----

void CBoomerangManager::MakeAxisAngleMatrix(float* m, const float* a, float fAngle)
{
    // The axis must have unit length, otherwise the result is no rotation. The rows are meant for
    // row vectors: 90 degrees about z takes (1, 0, 0) to (0, 1, 0).
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    const float x = a[0], y = a[1], z = a[2];
    const float aRows[9] = {x * x + (1 - x * x) * c, x * y * (1 - c) + z * s, x * z * (1 - c) - y * s,
                            x * y * (1 - c) - z * s, y * y + (1 - y * y) * c, y * z * (1 - c) + x * s,
                            x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, z * z + (1 - z * z) * c};
    std::memcpy(m, aRows, sizeof(aRows));
}

// Works in the horizontal plane. The angle between throw and target headings, divided by 1.57 and
// capped at 1, sets how wide the curve swings; the side point lies on one side of the line from S
// to T and the return point on the other.
SBoomerangCurve CBoomerangManager::BuildCurve(const SVec3& S, const SVec3& D, const SVec3& T, bool bReturning)
{
    SBoomerangCurve curve;
    float dx = T.x - S.x, dz = T.z - S.z;
    const float g = std::sqrt(dx * dx + dz * dz);
    // A target straight above or below leaves dx and dz at zero, so both points stay on the
    // vertical through S.
    if (g > 0.0f)
    {
        dx /= g;
        dz /= g;
    }
    const SVec3 vTo = Normalised(SVec3(dx, 0.0f, dz));
    const SVec3 vThrown = Normalised(SVec3(D.x, 0.0f, D.z));
    const float e = HeadingFromDirection(Vector3{vTo.x, vTo.y, vTo.z});
    const float l = HeadingFromDirection(Vector3{vThrown.x, vThrown.y, vThrown.z});
    // A throw 0.785 radians off the target gives 0.5, which moves the side point 0.5 x 750 = 375
    // units away from the midpoint.
    const float m = std::min(AngleDistance(l, e) / 1.57f, 1.0f);
    const bool bPlus = AngleTurnSign(l, e) == 1;
    const SVec3 mid((S.x + T.x) * 0.5f, (S.y + T.y) * 0.5f, (S.z + T.z) * 0.5f);
    const SVec3 across = bPlus ? SVec3(dz, 0.0f, -dx) : SVec3(-dz, 0.0f, dx);
    curve.vSide = SVec3(mid.x + across.x * kSideOffset * m, mid.y, mid.z + across.z * kSideOffset * m);
    curve.fSide = bPlus ? m : -m;

    const float b = std::fabs(curve.fSide);
    float r = 0.0f, h = 0.0f;
    // Near-straight throws stretch a short reach towards kMinReach: with g = 500, b = 0 gives r =
    // 800 and b = 0.15 gives 650. The sideways factor is 2b, so b = 0.15 moves the return point
    // 0.3 x 750 = 225 units.
    if (b < 0.3f)
    {
        r = g >= kMinReach ? g : (1.0f - b / 0.3f) * (kMinReach - g) + g;
        h = 2.0f * b;
    }
    else
    {
        // q runs from 0 to 1 as b goes from 0.3 to 1, while r falls from g to half of g. The
        // pieces join without a jump: h is 0.6 on both sides of b = 0.3, and 0.325 on both sides
        // of q = 0.5 (b = 0.65). A change to one formula must keep these joins.
        const float q = (b - 0.3f) / 0.7f;
        r = ((1.0f - q) * 0.5f + 0.5f) * g;
        h = q < 0.5f ? (0.5f * b - 2.0f * b) * 2.0f * q + 2.0f * b : 0.5f * b;
    }
    if (bReturning)
        r = 0.7f * g;
    const SVec3 back = bPlus ? SVec3(-dz, 0.0f, dx) : SVec3(dz, 0.0f, -dx);
    curve.vReturn = SVec3(S.x + r * dx + back.x * kSideOffset * h, S.y, S.z + r * dz + back.z * kSideOffset * h);
    return curve;
}

// While homing, follows the live target: 65 percent up a character of kind 1 or 3 (117 units for a
// height of 180), or the plain position of another instance. Once homing ends, or if the instance
// is gone, the stored point is used.
SVec3 CBoomerangManager::TargetPoint(SRecord& r) const
{
    if (r.nHoming && r.nTarget != -1)
        if (CKelvarInstance* p = WorldInstance(r.nTarget))
        {
            CCharacterMessage* c = CharacterOf(p);
            const uint32_t nKind = c ? (c->m_nTypeWord & 0x1F) : 0;
            if (c && (nKind == 1 || nKind == 3))
            {
                float pos[3];
                c->GetPosition(pos);
                return SVec3(pos[0], pos[1] + 0.65f * c->GetHeight(), pos[2]);
            }
            return p->m_vPosition;
        }
    return r.vTarget;
}

SVec3 CBoomerangManager::HandPoint(const SRecord& r) const
{
    if (CKelvarInstance* p = WorldInstance(r.nThrower))
        return SVec3(p->m_vPosition.x, p->m_vPosition.y + kHandHeight, p->m_vPosition.z);
    // With the thrower gone the boomerang flies home to where it was thrown.
    return r.vStart;
}

// Slides a window of four points along start, side, target, return and hand. A Catmull-Rom segment
// runs between the middle two, so state 1 goes from start to side and state 4 from return to hand.
// Start and hand are doubled because the path has no point beyond them.
void CBoomerangManager::ControlPoints(SRecord& r, SVec3* p, int32_t nState) const
{
    const SVec3 T = TargetPoint(r);
    const SBoomerangCurve curve = BuildCurve(r.vStart, r.vDirection, T, r.nReturning != 0);
    const SVec3 H = HandPoint(r);
    const SVec3& S = r.vStart;
    switch (nState)
    {
    case 1: p[0] = S, p[1] = S, p[2] = curve.vSide, p[3] = T; break;
    case 2: p[0] = S, p[1] = curve.vSide, p[2] = T, p[3] = curve.vReturn; break;
    case 3: p[0] = curve.vSide, p[1] = T, p[2] = curve.vReturn, p[3] = H; break;
    default: p[0] = T, p[1] = curve.vReturn, p[2] = H, p[3] = H; break;
    }
}

// Ten samples make nine straight pieces per segment, so up to 18 world tests are made. The first
// blocked piece ends the check, and the way back is not tested.
bool CBoomerangManager::CanThrow(const float* pStart3, const float* pDirection3, const float* pTarget3) const
{
    const SVec3 S(pStart3[0], pStart3[1], pStart3[2]);
    const SVec3 T(pTarget3[0], pTarget3[1], pTarget3[2]);
    const SBoomerangCurve curve = BuildCurve(S, SVec3(pDirection3[0], pDirection3[1], pDirection3[2]), T, false);
    const SVec3 aSegments[2][4] = {{S, S, curve.vSide, T}, {S, curve.vSide, T, curve.vReturn}};
    for (const auto& cp : aSegments)
    {
        float samples[kCurveSamples * 3];
        // Reads the four points as twelve consecutive floats, which relies on SVec3 being three
        // packed floats.
        CatmullRomSample(&cp[0].x, samples, kCurveSamples, 0.0f, 1.0f);
        for (int32_t i = 0; i + 1 < kCurveSamples; ++i)
            if (!IsWorldSegmentClear(samples + i * 3, samples + (i + 1) * 3))
                return false;
    }
    return true;
}

// ---- events ----

void CBoomerangManager::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    constexpr const char* kReceiver = "CBoomerangManager";
    switch (nEventId)
    {
    case e_EventSound:
    {
        SBoomerangSound sound;
        if (!NetworkRecord::ReadExact(pData, nLength, sound, kReceiver))
            return;
        // The break leads to the malformed-event log after the switch; the other paths return
        // before it.
        if (!AllFinite(sound.afPosition, 3) || !std::isfinite(sound.fVolume))
            break;
        PlaySound3D(sound.nSound, nullptr, sound.fVolume, 1.0f, sound.afPosition, 600.0f, 1.5f);
        return;
    }
    case e_EventThrow:
    {
        SBoomerangThrow thrown;
        if (!NetworkRecord::ReadExact(pData, nLength, thrown, kReceiver))
            return;
        // A caught record still holds its place until its timer runs out, so it counts against the
        // ten as well.
        for (SRecord& r : m_aRecords)
            if (r.nState == 0)
            {
                Start(r, thrown);
                return;
            }
        LogPrintf("CBoomerangManager: %d boomerangs already fly, a throw dropped\n", kRecords);
        return;
    }
    case e_EventCatch:
    {
        SBoomerangCatch caught;
        if (!NetworkRecord::ReadExact(pData, nLength, caught, kReceiver))
            return;
        // Within a session only peer 0 may end a flight. Without a local peer id the check does
        // not apply.
        if (CNetworkInstanceEvent::GetDeliveringPeer() != 0 && GetLocalPeerId() != Network::kPeerNone)
        {
            LogPrintf("CBoomerangManager: catch event from peer %u, not the host, dropped\n",
                      CNetworkInstanceEvent::GetDeliveringPeer());
            return;
        }
        // Caught records are not matched, so a catch event that arrives after the local flight has
        // ended neither restarts the timer nor sends the bonus twice.
        for (SRecord& r : m_aRecords)
            if (r.nState >= 1 && r.nState <= 4 && r.nThrowId == caught.nThrowId)
            {
                Catch(r);
                return;
            }
        return;
    }
    case e_EventUnused1:
    case e_EventUnused2:
        return;
    default:
        return;
    }
    LogPrintf("CBoomerangManager: event %d of %d bytes malformed, dropped\n", nEventId, nLength);
}

void CBoomerangManager::Start(SRecord& r, const SBoomerangThrow& thrown)
{
    const float* start = thrown.afStart;
    const float* dir = thrown.afDirection;
    const float* target = thrown.afTarget;
    const int32_t nTarget = thrown.nTarget, nThrowId = thrown.nThrowId;
    const int16_t nWeapon = thrown.nWeapon, nThrower = thrown.nThrower;
    const uint8_t nBonus = thrown.nBonus;
    const SVec3 vDir(dir[0], dir[1], dir[2]);
    // Checked before the record is touched, so a refused throw leaves it free. A zero direction
    // would give no heading for the curve and no flight direction.
    if (!AllFinite(start, 3) || !AllFinite(dir, 3) || !AllFinite(target, 3) || !(Length(vDir) > 0.0f) || nThrower < 0)
    {
        LogPrintf("CBoomerangManager: throw %d with bad points, direction or thrower %d dropped\n", nThrowId, nThrower);
        return;
    }
    r.nState = 1;
    r.fCaughtTimer = 0.0f;
    r.fStartTime = GetEngineClockTime();
    r.vStart = SVec3(start[0], start[1], start[2]);
    r.vDirection = vDir;
    r.nTarget = nTarget;
    r.vTarget = SVec3(target[0], target[1], target[2]);
    r.nWeapon = nWeapon;
    r.nThrower = static_cast<int32_t>(kThrowerHandleBase + static_cast<uint32_t>(nThrower));
    r.nBonus = r.nBonusLeft = nBonus;
    r.nThrowId = nThrowId;
    r.nReturning = 0;
    // Both positions start at the same point, so the first step does not test a stretch left over
    // from the record's previous flight.
    r.vPrevious = r.vCurrent = r.vStart;
    r.fDistance = 0.0f;
    r.vFlight = Normalised(vDir);
    r.nHoming = 1;
    r.hits.Clear();
    ResetHeatHazeTrail(r.trail);
    r.nTouched = r.nHitSomething = 0;
    // Needs the target, the homing flag and the points set above, as TargetPoint reads them. The
    // side is fixed here for the whole flight, so the roll does not flip in the air when the
    // target moves.
    r.nCurveSide = BuildCurve(r.vStart, r.vDirection, TargetPoint(r), false).fSide >= 0.0f ? 1 : 0;
}

// ---- flight ----

void CBoomerangManager::UpdateAll(float dt)
{
    for (SRecord& r : m_aRecords)
    {
        if (r.nState >= 1 && r.nState <= 4)
            Fly(r, dt);
        else if (r.nState == 5)
        {
            // A record caught earlier in this same pass starts its countdown with the next update.
            r.fCaughtTimer -= dt;
            if (r.fCaughtTimer <= 0.0f)
            {
                r.nState = 0;
                r.hits.Clear();
                ResetHeatHazeTrail(r.trail);
                r.nHitSomething = 0;
            }
        }
    }
}

// Adds this step's distance, walks the sampled curve until that distance is used up and places the
// boomerang there. At 1200 units per second a step of 1/60 second covers 20 units. At most one
// segment ends per call.
void CBoomerangManager::Fly(SRecord& r, float dt)
{
    const float fSpeed = Weapon(r.nWeapon).fSpeed;
    r.fDistance += dt * fSpeed;
    r.vPrevious = r.vCurrent;
    SVec3 cp[4];
    ControlPoints(r, cp, r.nState);
    float samples[kCurveSamples * 3];
    CatmullRomSample(&cp[0].x, samples, kCurveSamples, 0.0f, 1.0f);
    float fWalked = 0.0f;
    bool bPlaced = false;
    for (int32_t i = 0; i + 1 < kCurveSamples && !bPlaced; ++i)
    {
        const SVec3 a(samples[i * 3], samples[i * 3 + 1], samples[i * 3 + 2]);
        const SVec3 b(samples[i * 3 + 3], samples[i * 3 + 4], samples[i * 3 + 5]);
        const float fPiece = Length(b - a);
        // With pieces of 100 units and a distance of 250, the third piece is chosen and f = (250 -
        // 200) / 100 = 0.5. Pieces of zero length, from control points that coincide, are passed
        // over to avoid dividing by zero.
        if (r.fDistance <= fWalked + fPiece && fPiece > 0.0f)
        {
            const float f = (r.fDistance - fWalked) / fPiece;
            r.vCurrent = SVec3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
            float tangent[3];
            CatmullRomTangent(&cp[0].x, tangent, (static_cast<float>(i) + f) / static_cast<float>(kCurveSamples));
            r.vFlight = Normalised(SVec3(tangent[0], tangent[1], tangent[2]));
            bPlaced = true;
        }
        fWalked += fPiece;
    }
    if (!bPlaced)
    {
        // Past the end: the next segment starts at this one's end.
        const int32_t e = (kCurveSamples - 1) * 3;
        r.vCurrent = SVec3(samples[e], samples[e + 1], samples[e + 2]);
        float tangent[3];
        CatmullRomTangent(&cp[0].x, tangent, 1.0f);
        // A zero tangent keeps the last flight direction, since SpinOrientation and the hit push
        // need one.
        if (Length(SVec3(tangent[0], tangent[1], tangent[2])) > 0.0f)
            r.vFlight = Normalised(SVec3(tangent[0], tangent[1], tangent[2]));
        // Distance beyond the end is dropped, not carried into the next segment.
        r.fDistance = 0.0f;
        if (r.nState == 4)
        {
            // Catch may send the bonus event, so that one goes out before the event that names the
            // weapon.
            Catch(r);
            if (CNetworkInstance::IsHostPeerOrOffline())
                if (CCharacterMessage* c = CharacterOf(WorldInstance(r.nThrower)); c && (c->m_nTypeWord & 0x1F) == 1)
                    if (const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(r.nThrower))
                    {
                        int16_t nWeapon = static_cast<int16_t>(r.nWeapon);
                        Network::PackList list;
                        Network::SPackField node;
                        Network::PackList::AddField(&list, &nWeapon, sizeof(nWeapon), &node);
                        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), e_EventCaughtWeapon, &list);
                    }
            // The step that reaches the hand makes no collision test and adds no trail point.
            return;
        }
        ++r.nState;
    }
    // Runs with the state already advanced, and may pull vCurrent back to a hit point, so the
    // trail point is added only afterwards.
    Collide(r);
    const float aAt[3] = {r.vCurrent.x, r.vCurrent.y, r.vCurrent.z};
    AddHeatHazeTrailPoint(r.trail, aAt);
}

// Restarts the flight at the third segment from a point 50 units before the hit: moving along +x
// with a hit at x = 1000, the new target is x = 950. With homing off TargetPoint returns that
// point, and nReturning makes the return point 0.7 of the distance and stops further world tests.
void CBoomerangManager::TurnBack(SRecord& r, const SVec3& vPoint)
{
    // Must be taken before vCurrent is overwritten, because it is the direction of the step just
    // made.
    const SVec3 back = Normalised(r.vCurrent - r.vPrevious);
    // Shortens the step to the hit, so the character test that follows in Collide does not reach
    // past the obstacle.
    r.vCurrent = vPoint;
    r.nHoming = 0;
    r.vTarget = SVec3(vPoint.x - back.x * kPullBack, vPoint.y - back.y * kPullBack, vPoint.z - back.z * kPullBack);
    r.nState = 3;
    r.fDistance = 0.0f;
    r.nReturning = 1;
}

void CBoomerangManager::Collide(SRecord& r)
{
    r.nTouched = 0;
    const bool bHost = CNetworkInstance::IsHostPeerOrOffline();
    const SBoomerangWeapon weapon = Weapon(r.nWeapon);
    CKelvarInstance* pThrower = WorldInstance(r.nThrower);
    CCharacterMessage* pThrowerCharacter = CharacterOf(pThrower);
    const int32_t nAttacker = pThrowerCharacter ? pThrowerCharacter->GetNetworkId() : -1;

    // Homing ends where the path crosses the targeted NPC.
    if (r.nHoming && r.nTarget != -1)
        if (CCharacterMessage* c = CharacterOf(WorldInstance(r.nTarget));
            c && (c->m_nTypeWord & 0x1F) == 3 && CrossesCharacter(r.vPrevious, r.vCurrent, c))
        {
            // Stored while nHoming is still set; afterwards TargetPoint would only return the old
            // vTarget.
            r.vTarget = TargetPoint(r);
            r.nHoming = 0;
        }

    // The world, unless already coming back after a hit.
    if (g_pKelvarWorld && !(r.nReturning && (r.nState == 3 || r.nState == 4)))
    {
        // The query reports through this global, so an earlier hit must be wiped before the call.
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        g_pKelvarWorld->QuerySegment(r.vPrevious, r.vCurrent);
        const int32_t nHit = WorldQueryResult.m_nHitState;
        if (nHit == e_WorldHit_Polygon || nHit == e_WorldHit_Instance)
        {
            r.nTouched = 1;
            // The distance is used as a fraction of the step: 0.25 puts the hit a quarter of the
            // way from vPrevious to vCurrent.
            const float t = std::clamp(WorldQueryResult.m_fHitDistance, 0.0f, 1.0f);
            const SVec3 d = r.vCurrent - r.vPrevious;
            const SVec3 vHit(r.vPrevious.x + d.x * t, r.vPrevious.y + d.y * t, r.vPrevious.z + d.z * t);
            CKelvarInstance* pHit = nHit == e_WorldHit_Instance ? g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                : nullptr;
            CInstance_Game* pGame = GetGamePartOf(pHit);
            const bool bHitBefore = pHit && r.hits.Contains(RingId(pHit)); // changes nothing
            // A game object other than the thrower is recorded and, on the host, sent a hit. World
            // polygons and instances without a game part only turn the boomerang back, and the
            // thrower does neither.
            if (!bHitBefore && pGame && pGame != pThrower)
            {
                r.hits.Push(RingId(pHit));
                r.nHitSomething = 1;
                if (bHost)
                    if (const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(pHit->m_nId))
                    {
                        HitInfo hit;
                        hit.m_fDamage = weapon.fDamage;
                        hit.m_nAttackerId = nAttacker;
                        hit.m_nHitKind = kHitKind;
                        hit.m_nWeaponItemId = r.nWeapon;
                        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), e_EventHit, &hit.m_PackList);
                    }
                // Objects of this subtype take the hit but do not stop the flight.
                if (((pGame->m_nTypeWord >> 5) & 0x3F) != kPassSubtype)
                    TurnBack(r, vHit);
            }
            else if (!bHitBefore && (!pHit || pHit != pThrower))
                TurnBack(r, vHit);
        }
    }

    // Characters on the way (decided by the host).
    if (bHost)
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
        {
            CCharacterMessage* c = CCharacterMessage::GetListedCharacter(i);
            // Tests the same stretch for each listed character, so one step can hit several.
            if (!c || c == pThrowerCharacter || c->IsDead() || c->IsOutOfPlay() || !c->CanBeHit() ||
                !CrossesCharacter(r.vPrevious, r.vCurrent, c))
                continue;
            r.nTouched = 1;
            // An entry in the ring means this contact has already been counted, so overlapping for
            // several steps deals damage once.
            if (!r.hits.Contains(RingId(c)))
            {
                HitInfo hit;
                hit.m_nAttackerId = nAttacker;
                hit.m_nWeaponItemId = r.nWeapon;
                hit.m_fDamage = weapon.fDamage;
                hit.m_nHitKind = kHitKind;
                const bool bTarget = r.nTarget != -1 && WorldInstance(r.nTarget) == c;
                // Used up by the first hit on the target, so later contacts in the same flight do
                // not set the flag again.
                if (bTarget && r.nBonusLeft)
                {
                    hit.m_bAttackerFlag = 1;
                    r.nBonusLeft = 0;
                }
                // Pushes along the flight with a random tilt and strength. A random value of 0.5
                // gives no tilt and a push of (150 + 400) x 1.6 = 880.
                SVec3 push(r.vFlight.x, r.vFlight.y + (RandomFloat() * 0.6f - 0.3f), r.vFlight.z);
                push = Normalised(push);
                const float fPush = (RandomFloat() * 300.0f + 400.0f) * 1.6f;
                hit.m_vImpulse[0] = push.x * fPush;
                hit.m_vImpulse[1] = push.y * fPush;
                hit.m_vImpulse[2] = push.z * fPush;
                QueueOrSendHit(c->AsEntity(), hit);
                r.hits.Push(RingId(c));
                r.nHitSomething = 1;
            }
            // Stands outside the ring check, so an earlier contact does not prevent the turn.
            // TurnBack sets state 3, so this happens at most once per flight.
            if (((c->m_nTypeWord >> 5) & 0x3F) == kTurnSubtype && (r.nState == 1 || r.nState == 2))
                TurnBack(r, r.vCurrent);
        }
    // A step that touches nothing ends the contact, so the same character or object can be hit
    // again on the way back.
    if (bHost && !r.nTouched)
        r.hits.Clear();
}

// Reached from the end of the flight and from the catch event. State 5 keeps the record out of
// flight and drawing while UpdateAll counts kCaughtSeconds down.
void CBoomerangManager::Catch(SRecord& r)
{
    r.nState = 5;
    r.fCaughtTimer = kCaughtSeconds;
    // The bonus event needs at least one hit during this flight, and a thrower that still exists
    // as a character of kind 1.
    if (!CNetworkInstance::IsHostPeerOrOffline() || !r.nHitSomething)
        return;
    CCharacterMessage* c = CharacterOf(WorldInstance(r.nThrower));
    if (!c || (c->m_nTypeWord & 0x1F) != 1)
        return;
    if (const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(r.nThrower))
    {
        float fOne = 1.0f;
        int32_t nZero = 0;
        Network::PackList list;
        Network::SPackField nodes[2];
        Network::PackList::AddField(&list, &nZero, sizeof(nZero), &nodes[1]);
        Network::PackList::AddField(&list, &fOne, sizeof(fOne), &nodes[0]);
        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), e_EventCatchBonus, &list);
    }
}
