#pragma once
// Thrown grenades and baits. A thrown object is a CGameEntity_Grenade, a character-like entity (position,
// direction, a 20-unit collision shape) taken from the level's pools by the networked bullets when the
// thrown ammunition is a grenade (type 2016) or a bait (type 2017). Where it is simulated a dynamic physics
// body of the item's pool flies it (bouncing by hand off instances, which are not in the physics world),
// its transform replicates through its CGameComponent_NetworkMat, and every other peer places its own body
// at the replicated transform. The thrown-body helpers below serve both kinds; the grenade's own component,
// CGameComponent_Grenade (kind 34), explodes when its fuse runs out, or scatters delayed ground fires (each
// a puddle when its delay runs out) for acid and glue. The bait's component is in game/camp/thrown/Bait.h. Main
// thread only.
#include <cstdint>

#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/thrown/ThrownPresentation.h"
#include "game/entities/entity/GameComponent.h"
#include "game/levels/level/CharacterMessage.h"

class CMorvaInstancePhysicDynamic;
struct SObjectRecord;

class CGameEntity_Grenade : public CCharacterMessage
{
public:
    static constexpr float kRadius = 20.0f;  // units
    static constexpr float kHeight = 180.0f; // units
    static constexpr int32_t kMessageTransform = 7;     // gameplay: 12 floats out (rotation rows, origin)
    static constexpr int32_t kMessageSetTransform = 8;  // gameplay: 12 floats
    static constexpr int32_t kMessageMotion = 9;        // gameplay: 3 floats
    static constexpr int32_t kMessageSetPosition = 12;  // gameplay: 3 floats
    static constexpr int32_t kMessageShownTransform = 103; // draw: 12 floats out

    // Of type 2016 (grenade) or 2017 (bait).
    explicit CGameEntity_Grenade(int32_t nEntityType);

    int32_t GetItemIndex() const { return m_nItemIndex; }
    void SetItemIndex(int32_t nIndex) { m_nItemIndex = nIndex; }
    // The entity's transform: the last one set through messages 8 and 12 here, which the transform
    // component's answer replaces where it keeps one (gameplay message 7, draw message 103).
    void ReadTransform(float* pOut12);
    void ReadShownTransform(float* pOut12);
    // What the entity keeps of messages 8 and 12 (its thrown-object component hands them on).
    void KeepTransform(const float* pTransform12);
    void KeepPosition(const float* pPosition3);
    // Hands message 8 (48 bytes) to KeepTransform and message 12 (12 bytes) to KeepPosition, for a
    // thrown-object component's gameplay half; true when nId is either (another length is passed over).
    static bool KeepMessage(CGameEntity_Grenade* pEntity, int32_t nId, const void* pPayload, int32_t nLength);
    // The cached position follows.
    void SetCachedPosition(const float* pPosition3);

    void SetPosition(const float* pPosition3, bool bFlag) override;
    void GetDirection(float* pOut3) override;
    void SetDirection(const float* pDirection3) override;
    float GetRadius() override { return kRadius; }
    float GetHeight() override { return kHeight; }
    bool IsOwnedByWorld() const override { return false; }
    // The item index back to -1, then the character's reset.
    void EntityReset() override;
    // A bait (its item known as bait ammunition) is listed as a character of the frame, so that NPCs and
    // bullets treat it as one; then the character's update.
    void EntityUpdate() override;
    // Seconds since the entity's last reset (engine clock).
    float GetAge() const;

private:
    int32_t m_nItemIndex = -1;
    float m_afTransform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float m_fResetTime = 0.0f; // engine clock
};

// ---- The physics of a thrown object (grenades and baits) ----
constexpr float kThrownLinearDamping = 0.5f;
constexpr float kThrownAngularDamping = 0.5f;
constexpr float kThrownRestitution = 0.5f;
constexpr float kThrownMass = 0.07f;
constexpr float kThrownSpin[3] = {10.0f, 10.0f, 0.0f};
constexpr float kThrownBounceCheckSpeed = 10.0f;  // units/s: slower bodies are not checked against instances
constexpr float kThrownSettleSeconds = 0.1f;      // no bounce sound nor splash this soon after the reset
constexpr float kThrownBounceTurn = 0.4f;         // u.v below this is a bounce
constexpr float kThrownBounceMinSpeed = 30.0f;    // units/s
constexpr float kThrownBounceFullVolumeSpeed = 500.0f;
constexpr int32_t kThrownSplashSound = 950;
constexpr float kThrownSplashSize = 1.6f;
constexpr float kThrownSplashKept = 0.3f;         // of the horizontal speed after a splash

// The body of a thrown object: a free instance of the item's physics pool, placed at the transform and
// launched with the velocity; *ppSlot stays null when none is free (or no pool exists).
void CreateThrownBody(int32_t nItemIndex, const float* pVelocity3, CMorvaInstancePhysicDynamic** ppSlot,
                      CGameEntity_Grenade* pEntity, const float* pTransform12);
// One physics step of a thrown object: where simulated, the entity follows its body (bouncing it by hand
// off an instance it went through); elsewhere the body is placed at the replicated transform.
void SyncThrownBody(CMorvaInstancePhysicDynamic* pInstance, CGameEntity_Grenade* pEntity, bool bSimulated);
// The bounce off an instance: from the start s the body went to p with velocity v and met the plane of
// normal n at fraction w of the way; the reflected position and velocity (speed x restitution).
void BounceOffInstance(const float* s3, const float* p3, const float* v3, const float* n3, float w, float fRestitution,
                       float* pPosition3, float* pVelocity3);
// The volume of a bounce sound when the velocity went from the remembered one to the current one, or -1
// when that is no bounce (the direction kept u.v >= 0.4 without the fall turning into a rise, or the
// remembered speed at most 30).
float ThrownBounceVolume(const float* pRemembered3, const float* pCurrent3);
// Where simulated and the item has bounce sounds: a bounce sound to every peer, then the velocity is
// remembered (only remembered in the first 0.1 s after the reset).
void PlayThrownBounceSound(CGameEntity_Grenade* pEntity, const SObjectRecord* pItem, float* pRemembered3,
                           const float* pCurrent3);
// Once the thrown object is under water (not in the first 0.1 s): a splash and its sound at the surface;
// where simulated the body keeps 30 % of its horizontal speed and loses the vertical one. True on the splash.
bool CheckThrownWaterSplash(CGameEntity_Grenade* pEntity, CMorvaInstancePhysicDynamic* pInstance, uint8_t* pSplashed,
                            float* pLastPosition3);

// ---- Acid and glue grenades ----
constexpr int32_t kScatterPoints = 40;
constexpr float kScatterProbe = 100.0f;      // units above and below each point
constexpr float kScatterSightLift = 160.0f;  // the sight line from the centre raised by this...
constexpr float kScatterPointLift = 20.0f;   // ...to the point raised by this
constexpr float kScatterDelaySpread = 0.21f; // seconds
// Point i of the sunflower spiral of N points of radius R about c, from the start angle a0.
void ScatterPoint(const float* pCentre3, int32_t i, int32_t nPoints, float fRadius, float fStartAngle, float* pOut3);
// The delay window of point i: [lo, hi].
void ScatterDelayWindow(int32_t i, int32_t nPoints, float* pLo, float* pHi);

class CGameComponent_Grenade : public CGameComponent
{
public:
    static constexpr int32_t kMessageLaunch = CBulletNetworkManager::kMessageThrowLaunch;
    static constexpr int32_t kDamageTypeIncendiary = 1; // a fire bottle: its blast shows the bottle's fire
    static constexpr int32_t kDamageTypeAcid = 2;
    static constexpr int32_t kDamageTypeGlue = 5;
    static constexpr float kBlastNoiseRadius = 30000.0f;
    static constexpr int32_t kScatterCampEvent = 349;
    static constexpr int32_t kBlastHitKind = 9;
    static constexpr uint16_t kFireBottleEvent = 125; // to the thrower's visible object: the point (3 floats)

    // The replicated state (28 bytes, both halves), little-endian in the order of the fields.
    struct SGrenadeState
    {
        static constexpr int32_t kBytes = 28;
        int32_t nItemId = 0;
        float afVelocity[3] = {0.0f, 0.0f, 0.0f};
        int32_t nThrower = -1;
        float fAge = 0.0f;            // seconds the fuse has run
        float fDamageMultiplier = 1.0f;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nItemId), Get(in, afVelocity), Get(in, nThrower), Get(in, fAge), Get(in, fDamageMultiplier);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nItemId), Put(out, afVelocity), Put(out, nThrower), Put(out, fAge), Put(out, fDamageMultiplier);
        }
    };
    static_assert(sizeof(SGrenadeState) == 28, "the grenade state is 28 bytes");

    CGameComponent_Grenade();
    static CGameComponent_Grenade* Of(CGameEntity* pEntity);
    const SGrenadeState& GetState() const { return m_Gameplay.m_State; }
    float GetFuse() const { return m_Gameplay.m_fFuse; }
    CMorvaInstancePhysicDynamic* GetBody() const { return m_pBody; }

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CGameComponent_Grenade& owner);
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        SGrenadeState m_State;
        float m_fFuse = 0.0f;                     // seconds
        float m_afRemembered[3] = {0.0f, 0.0f, 0.0f};

    private:
        void Launch(const void* pPayload, int32_t nLength);
        void Explode(const SObjectRecord& item);
        void Scatter(const SObjectRecord& item, int32_t nItemIndex);
        CGameComponent_Grenade& m_Owner;
    };
    class CDrawClass : public CThrownObjectDraw
    {
    public:
        explicit CDrawClass(CGameComponent_Grenade& owner);
        void Reset() override;
        void Update() override;
        void Deactivate() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        SGrenadeState m_State;
    };
    CGameplayClass& m_Gameplay;
    CDrawClass& m_Draw;
    CMorvaInstancePhysicDynamic* m_pBody = nullptr; // the pool's, both halves reach it
};

// The pooled thrown entities: a grenade (NetworkMat, Grenade) and a bait (Life 1.0, NetworkMat, Attractor).
CGameEntity* MakeGrenadeEntity();
CGameEntity* MakeBaitEntity();
// Installs the makers of the session's pooled grenades and baits (types 2016 and 2017) and the spawner of
// the landed spit drops' puddles; Uninstall takes them away.
void InstallThrownObjectsInSession();
void UninstallThrownObjectsFromSession();
