#pragma once
// CPhysicInstance: a placed level prop with rigid bodies (crates, barrels, breakable props). It has an
// intact model and body set and a broken model and debris body set; hits and blasts take its life, at 0
// it explodes into debris that the physics world scatters, a reset restores it, and the host replicates
// its bodies, its broken state and its damage stage to the other peers. The host also sends its life and
// damage stage (the network state) to the peers of its session, which apply it; whether all its bodies
// sleep is a switch the host sets and the others follow. Every physic instance of the level
// is kept in one list (newest first) that blasts walk. Main thread; the bodies move on the physics worker
// between frames.
#include <cstdint>

#include "engine/foundation/io/LittleEndianReader.h"
#include "game/levels/instances/GameObject.h"
#include "net/object/ReliableEvent.h"

struct SPhysicsMeshDesc;
namespace MorvaEngine
{
class CPhysicsMeshData;
}

// A blast as the hazards and explosions hand it to the props around them.
struct SPhysicBlast
{
    uint8_t m_aLeading[8] = {};
    float m_vCentre[3] = {0.0f, 0.0f, 0.0f};
    float m_fStrength = 0.0f;
    float m_fDamage = 0.0f;
    int32_t m_nValue = -1;
    float m_vFlashColour[3] = {1.0f, 1.0f, 1.0f};
    float m_fFlashIntensity = 0.0f;
};

// Replicated state of one body: rotation quaternion (x, y, z, w), position, linear and angular velocity,
// little-endian floats without gaps.
constexpr int32_t kPhysicBodyRecordBytes = 52;

class CPhysicInstance : public CInstance_Game, public Network::NetworkObject
{
public:
    static constexpr uint32_t kGameKind = 11;
    static constexpr uint32_t kSubtypeProp = 56;         // damaged or pushed, not both
    static constexpr uint32_t kSubtypePushedProp = 57;   // pushed, damaged when enabled
    static constexpr uint32_t kSubtypeBreakable = 59;    // pushed and damaged
    static constexpr int32_t kMaxBoundsBodies = 256;
    static constexpr float kBreakFreezeSeconds = 4.0f;
    static constexpr float kFallenDebrisDepth = 1000.0f; // below the first player: removed
    static constexpr int32_t kEventHit = 1;
    static constexpr int32_t kEventDamageStage = 6;
    // The network state (GetNetworkState's 8 bytes), from the peer that owns the instance.
    static constexpr int32_t kEventNetworkState = 7;
    // Its record as received: the life, the damage stage, two zero bytes.
    struct SNetworkStateRecord
    {
        static constexpr uint16_t kId = kEventNetworkState;
        static constexpr int32_t kBytes = 8;
        float fLife = 0.0f;
        int16_t nStage = 0;
        void Read(LittleEndian::CReader& in)
        {
            uint16_t nRead = 0;
            in.ReadF32(fLife);
            in.ReadU16(nRead);
            in.Skip(2);
            nStage = int16_t(nRead);
        }
    };

    // Engine messages.
    enum EMessage : uint32_t
    {
        e_MsgExplode = 340,
        e_MsgBlastDamage = 348,
        e_MsgLoadBroken = 380,
        e_MsgRewind = 471,
        e_MsgLoadIntact = 473,
        e_MsgDynamic = 475,
        e_MsgLife = 476,
    };

    CPhysicInstance();
    // Empties the level's list (the level's physic instances are destroyed together).
    ~CPhysicInstance() override;
    const char* GetClassName() const override { return "CPhysicInstance"; }

    void Reset() override;
    void Update() override;
    void UpdateSkeleton(uint32_t nFlags) override;
    // Refreshes the bounds; the view mask of the bounds sphere.
    uint32_t UpdateAnimation() override;
    // Answers false for every message, handled or not.
    bool HandleMessage(const SWorldEvent* pEvent) override;
    bool OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // impulse = (to - from) x strength; spin = a random unit vector (components drawn in [0, 1]) x strength.
    virtual void ComputeDebrisImpulse(float* pImpulse3, float* pSpin3, const float* pFrom3, const float* pTo3,
                                      float fStrength);
    // Puts one body at the point with the simulation of the set paused meanwhile.
    virtual void MoveTo(int32_t nBody, const float* pPoint3);
    virtual void SetOrientation(const float* pMatrix9);
    virtual void OnNearbyBlast(const SPhysicBlast& blast);
    virtual MorvaEngine::CPhysicsMeshData* GetBodySet() { return m_pBodySet; }
    virtual int32_t GetStateSize() { return 8; }
    // Life (float) and damage stage (16-bit, then 2 zero bytes); a client reports life 0 for a broken prop.
    virtual int32_t GetNetworkState(uint8_t* pOut8);
    virtual int32_t ApplyNetworkState(const uint8_t* pState8);
    virtual void TakeBlastDamage(const SPhysicBlast& blast);
    virtual void Explode(float fStrength, const float* pPoint3, float fValue);
    virtual void Restore();
    virtual bool IsSimulated() const { return m_bDynamic || m_bBroken; }

    // On the peer that owns the instance (the host, or offline): its network state goes to the peers of the
    // session as instance event 7 and is applied here too; a broken instance's state says life 0. Elsewhere
    // nothing. Event 7 is applied only when its 8 bytes come from the owner's peer and carry a finite life;
    // anything else is refused (logged). A state that changes nothing is not applied again.
    void SendNetworkState();
    // Every physic instance of the level sends its state (the level's start on the host, and each time
    // another peer's player enters the session); the number sent.
    static int32_t SendAllNetworkStates();

    // The replication of the bodies.
    bool WantsWrite() const override;
    const char* GetName() const override { return "CPhysicInstance"; }
    bool IsFullUpdate(uint32_t) const override { return false; }
    void WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer) override;
    void ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    // The record forms of the payload (with bFull the broken flag first); false (logged) when dropped.
    bool WriteRecord(Network::CNetworkStream& stream, bool bFull);
    bool ReadRecord(Network::CNetworkStream& stream, bool bFull);

    // On the host (or offline): the explosion goes to every peer, which calls Explode; the reset likewise
    // calls Restore.
    void ExplodeNow(float fStrength, const float* pPoint3, float fValue);
    void RestoreNow();

    // The two body sets and their descriptions, for a loader that built them itself (the engine messages
    // build their own). The debris set may be the intact one. Not owned.
    void AttachBodySets(MorvaEngine::CPhysicsMeshData* pIntact, const SPhysicsMeshDesc* pIntactDesc,
                        MorvaEngine::CPhysicsMeshData* pDebris, const SPhysicsMeshDesc* pDebrisDesc);

    // Every listed instance in the world whose position lies strictly inside the radius of the blast
    // centre gets OnNearbyBlast; true when one did.
    static bool BlastPhysicInstances(const SPhysicBlast& blast, float fRadius);
    static CPhysicInstance* GetFirst();
    CPhysicInstance* GetNext() const { return m_pNext; }

    // What decides whether pushes act here (shared-physics authority: no session, or the local peer 1);
    // installed by the shell, null: every peer pushes.
    using FPhysicsAuthority = bool (*)();
    static void SetPhysicsAuthority(FPhysicsAuthority pfn);

    bool IsBroken() const { return m_bBroken; }
    // The broken model (message 380; null until one is loaded) and the debris bodies built from it.
    const CMorvaInstance* GetBrokenModel() const { return m_pBrokenModel; }
    const MorvaEngine::CPhysicsMeshData* GetDebrisSet() const { return m_pDebrisSet; }
    float GetLife() const { return m_fLife; }
    float GetMaxLife() const { return m_fMaxLife; }
    int32_t GetDamageStage() const { return m_nDamageStage; }
    bool IsBlastDamageEnabled() const { return m_bBlastDamage; }
    bool IsDynamic() const { return m_bDynamic; }
    // All bodies sleep: the owner's switch, which the other peers follow.
    bool IsAsleep() const { return m_AsleepSwitch.GetState(); }
    const Network::ReliableSwitch& GetAsleepSwitch() const { return m_AsleepSwitch; }
    int32_t GetBodyCursor() const { return m_nBodyCursor; }
    float GetFreezeTimer() const { return m_fFreezeTimer; }
    float GetFlashTimer() const { return m_fFlashTimer; }
    bool IsInView() const { return m_bInView; }
    void SetInView(bool bInView) { m_bInView = bInView; }
    bool IsBodyRemoved(int32_t nBody) const;
    const float* GetBoundsCentre() const { return m_vBoundsCentre; }
    float GetBoundsRadius() const { return m_fBoundsRadius; }
    // Recomputes the bounds now (at most once per render frame otherwise).
    void RefreshBounds();

protected:
    // Both the maximum and the current life.
    void SetLife(float fLife) { m_fMaxLife = m_fLife = fLife; }

private:
    class CExplodeEvent : public Network::ReliableEvent
    {
    public:
        explicit CExplodeEvent(CPhysicInstance* pOwner) : Network::ReliableEvent(0), m_pOwner(pOwner) {}
        const char* GetName() const override { return "ExplodeEvent"; }
        void WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer) override;
        void OnEvent() override;
        float m_fStrength = 0.0f;
        float m_vPoint[3] = {0.0f, 0.0f, 0.0f};
        float m_fValue = 0.0f;

    protected:
        bool ReadRecord(Network::INetworkBufferIn& in) override;

    private:
        CPhysicInstance* m_pOwner;
    };
    class CResetEvent : public Network::ReliableEvent
    {
    public:
        explicit CResetEvent(CPhysicInstance* pOwner) : Network::ReliableEvent(0), m_pOwner(pOwner) {}
        const char* GetName() const override { return "ResetEvent"; }
        void OnEvent() override;

    private:
        CPhysicInstance* m_pOwner;
    };

    void SetBroken(bool bBroken);
    void PlaceDebris(bool bRestoring);
    void Push(const SPhysicBlast& blast);
    void FlashFrame(float fDt);
    void LoadIntactModel(const char* pPath, int32_t nRows, int32_t nChannels);
    void LoadBrokenModel(const char* pPath);
    MorvaEngine::CPhysicsMeshData* BuildBodySet(CMorvaInstance* pModel, const SPhysicsMeshDesc** ppDesc);

    CPhysicInstance* m_pNext = nullptr;
    uint32_t m_nCurrentModel = 0x12300000;
    MorvaEngine::CPhysicsMeshData* m_pBodySet = nullptr;
    bool m_bBlastDamage = false;
    bool m_bBroken = false;
    float m_fMaxLife = 1.0f;
    float m_fLife = 1.0f;
    CMorvaInstance* m_pBrokenModel = nullptr; // made by the table's loader, which destroys it
    MorvaEngine::CPhysicsMeshData* m_pDebrisSet = nullptr;
    const SPhysicsMeshDesc* m_pDebrisDesc = nullptr;
    uint32_t m_nIntactModel = 0x12300000;
    MorvaEngine::CPhysicsMeshData* m_pIntactSet = nullptr;
    const SPhysicsMeshDesc* m_pIntactDesc = nullptr;
    float m_fFlashDuration = 0.0f;
    float m_fFlashTimer = 0.0f;
    float m_vFlashColour[3] = {0.0f, 0.0f, 0.0f};
    float m_fFlashIntensity = 0.0f;
    float m_fFlashBloom = 0.0f;
    int32_t m_nFlashModel = -1; // the model whose sub-meshes glow, by render id; -1 none
    bool m_bDynamic = true;
    bool m_bHiddenWhenBroken = false;
    float m_vBoundsCentre[3] = {0.0f, 0.0f, 0.0f};
    float m_fBoundsRadius = 0.0f;
    int32_t m_nBoundsFrame = -1;
    int16_t m_nDamageStage = 0;
    bool m_bStateApplied = false; // a network state was applied since the reset
    float m_fFreezeTimer = 0.0f;
    bool m_bInView = false;
    int32_t m_nBodyCursor = 0;
    uint8_t m_aRemovedBodies[kMaxBoundsBodies / 8] = {};
    CExplodeEvent m_ExplodeEvent;
    CResetEvent m_ResetEvent;
    Network::ReliableSwitch m_AsleepSwitch;
};
