#pragma once
// CBoomerangManager: flies every thrown boomerang of the level on every peer. A throw event starts a record
// that follows four Catmull-Rom segments out past a side point to the target, on to a return point and back
// to the thrower's hand; on the host (or offline) it hits the characters and objects on its way, each at
// most once per contact, and reports the catch to the thrower. One manager per level (Create at the level
// start, Destroy at its close); it is the level's network instance for the throw and catch events.
// Main thread.
#include <cstdint>

#include "engine/foundation/memory/IdContainers.h"
#include "engine/scene/world/SceneVector.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/level/LevelEffects.h"

class CMorvaInstance;
struct RenderRecord;

// What a boomerang needs of its weapon's definition (the object list's entry of the weapon's index).
struct SBoomerangWeapon
{
    float fDamage = 0.0f;
    uint8_t nHitFlag = 0;
    uint8_t nEffectFlag = 0;
    int32_t nSubMesh = -1;            // the sub-mesh shown, -1 the whole model
    CMorvaInstance* pModel = nullptr; // the weapon's model (not owned); null: nothing drawn
    float fSpeed = 1200.0f;           // units per second
};

// The side and return points of a throw from S along D at T.
struct SBoomerangCurve
{
    SVec3 vSide;
    SVec3 vReturn;
    float fSide = 0.0f; // +m on one side, -m on the other
};

// Event 136 of the boomerang manager: a throw, in wire order.
struct SBoomerangThrow
{
    static constexpr uint16_t kId = 136;
    static constexpr int32_t kBytes = 49;
    float afStart[3] = {};
    float afDirection[3] = {};
    int32_t nTarget = -1;    // network instance of the target, -1 none
    float afTarget[3] = {};
    int16_t nWeapon = -1;
    int16_t nThrower = -1;   // the thrower's player slot
    uint8_t nBonus = 0;      // catches that bring a bonus
    int32_t nThrowId = 0;
    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, afStart), Get(in, afDirection), Get(in, nTarget), Get(in, afTarget), Get(in, nWeapon);
        Get(in, nThrower), Get(in, nBonus), Get(in, nThrowId);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, afStart), Put(out, afDirection), Put(out, nTarget), Put(out, afTarget), Put(out, nWeapon);
        Put(out, nThrower), Put(out, nBonus), Put(out, nThrowId);
    }
};

// Event 5 of the boomerang manager: a sound at a point.
struct SBoomerangSound
{
    static constexpr uint16_t kId = 5;
    static constexpr int32_t kBytes = 20;
    int32_t nSound = -1;
    float fVolume = 1.0f;
    float afPosition[3] = {};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nSound), NetworkRecord::Get(in, fVolume), NetworkRecord::Get(in, afPosition); }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nSound), NetworkRecord::Put(out, fVolume), NetworkRecord::Put(out, afPosition);
    }
};

// Event 137 of the boomerang manager: a boomerang caught, by its throw id.
struct SBoomerangCatch
{
    static constexpr uint16_t kId = 137;
    static constexpr int32_t kBytes = 4;
    int32_t nThrowId = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nThrowId); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nThrowId); }
};

class CBoomerangManager : public CNetworkInstance
{
public:
    enum EEvent : int32_t
    {
        e_EventHit = 1,
        e_EventSound = SBoomerangSound::kId,
        e_EventCaughtWeapon = 27,
        e_EventCatchBonus = 28,
        e_EventThrow = SBoomerangThrow::kId,
        e_EventCatch = SBoomerangCatch::kId,
        e_EventUnused1 = 138,
        e_EventUnused2 = 140,
    };
    static constexpr int32_t kRecords = 10;
    static constexpr int32_t kThrowBytes = SBoomerangThrow::kBytes;
    static constexpr int32_t kCurveSamples = 10;
    static constexpr float kSideOffset = 750.0f;
    static constexpr float kMinReach = 800.0f;
    static constexpr float kHandHeight = 150.0f;
    static constexpr float kCaughtSeconds = 1.0f;
    static constexpr uint32_t kPassSubtype = 42;
    static constexpr uint32_t kTurnSubtype = 27;
    static constexpr uint8_t kHitKind = 14;

    struct SRecord
    {
        int32_t nState = 0; // 0 free, 1-4 the segments, 5 caught
        float fCaughtTimer = 0.0f;
        float fStartTime = 0.0f;
        SVec3 vStart;
        SVec3 vDirection;
        int32_t nTarget = -1; // instance handle
        SVec3 vTarget;
        int32_t nWeapon = -1;
        int32_t nThrower = -1; // instance handle
        uint8_t nCurveSide = 0;
        uint8_t nBonus = 0;
        uint8_t nHoming = 0;
        int32_t nThrowId = 0;
        uint8_t nReturning = 0;
        uint8_t nBonusLeft = 0;
        SVec3 vPrevious;
        SVec3 vCurrent;
        float fDistance = 0.0f;
        SVec3 vFlight;
        SShortRing hits;
        uint8_t nTouched = 0;
        uint8_t nHitSomething = 0;
        mutable SFxHeatHazeTrail trail; // its draw empties it when the clock ran back
    };

    CBoomerangManager();
    ~CBoomerangManager() override;
    static CBoomerangManager* Get(); // null outside a level
    static CBoomerangManager* Create();
    static void Destroy();

    void TimedUpdate(float fSeconds);
    // Every flying record's step, then their drawing.
    void Update(float fSeconds);
    // 5 a sound, 136 a throw, 137 a catch; malformed payloads are dropped (logged).
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // The flight of each record over one frame.
    void UpdateAll(float fSeconds);
    // Each flying record's weapon model at its place, spinning (a weapon with the effect flag drawn with
    // game semantic 150 at 1.0), and its trail.
    void DrawAll();
    // Game semantic 150 at 1.0 in the render item's own list (nothing without an item or the game's
    // semantics).
    static void MarkWeaponEffect(RenderRecord* pItem);
    // Whether the first two segments of a throw are clear of the world.
    bool CanThrow(const float* pStart3, const float* pDirection3, const float* pTarget3) const;
    static SBoomerangCurve BuildCurve(const SVec3& vStart, const SVec3& vDirection, const SVec3& vTarget,
                                      bool bReturning);
    static void MakeAxisAngleMatrix(float* pOut9, const float* pAxis3, float fAngle);

    const SRecord& GetRecord(int32_t n) const { return m_aRecords[n]; }
    // The weapon of an index: the installed lookup's answer, else the object list's entry (defaults for an
    // index the list lacks). Null puts the object list back.
    using FWeaponLookup = bool (*)(int32_t nWeapon, SBoomerangWeapon* pOut);
    static void SetWeaponLookup(FWeaponLookup pfn);
    static SBoomerangWeapon GetWeapon(int32_t nWeapon);
    // The model's orientation (rows) for a flight direction, curve side and time since the throw.
    static void SpinOrientation(const SVec3& vFlight, bool bSide, float fSeconds, float* pOut9);

    int32_t m_nTimedUpdates = 0;
    int32_t m_nUpdates = 0;

private:
    void Start(SRecord& r, const SBoomerangThrow& thrown);
    void Fly(SRecord& r, float dt);
    void Collide(SRecord& r);
    void Catch(SRecord& r);
    void TurnBack(SRecord& r, const SVec3& vPoint);
    SVec3 TargetPoint(SRecord& r) const;
    SVec3 HandPoint(const SRecord& r) const;
    void ControlPoints(SRecord& r, SVec3* pOut4, int32_t nState) const;

    SRecord m_aRecords[kRecords];
    int32_t m_nReserved = 0;
};
