#pragma once
// The bait (a thrown CGameEntity_Grenade of type 2017 with a life of its own): CGameComponent_Attractor
// (kind 35) flies it like a grenade, calls the NPCs within the item's "BaitRange" towards itself every
// "DelayTime" (aggro events), is listed as a character of the players' team so that NPCs attack it, starts
// a countdown of "LifeTime" at every hit and explodes when killed or when the countdown ends. A player may
// pick it up (event 261) while nothing has hurt it. Main thread only.
#include <cstdint>

#include "game/camp/thrown/ThrownPresentation.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/InteractionMessages.h"

class CMorvaInstancePhysicDynamic;
class CGameEntity_Grenade;
struct SObjectRecord;

class CGameComponent_Attractor : public CGameComponent
{
public:
    static constexpr int32_t kMessageLaunch = 102;
    static constexpr int32_t kMessageCanPickUp = 198;  // draw: one byte out
    static constexpr uint16_t kEventPickUp = SPickUpEvent::kId; // SPickUpEvent
    static constexpr uint16_t kEventHit = 1;
    static constexpr int32_t kBlastHitKind = 9;
    static constexpr int32_t kMaxListedBaits = 128;

    // The replicated state (40 bytes, both halves), little-endian in the order of the fields.
    struct SBaitState
    {
        static constexpr int32_t kBytes = 40;
        int32_t nItemId = 0;
        int32_t nGiveBackId = 0;
        float afVelocity[3] = {0.0f, 0.0f, 0.0f};
        int32_t nThrower = -1;
        float fPulseTimer = 0.0f;   // seconds since the last lure pulse
        float fCountdown = 0.0f;    // seconds before the bait destroys itself; 0 not started
        float fDamageMultiplier = 1.0f;
        uint8_t nSpare = 0;
        uint8_t bCanPickUp = 0;
        uint8_t aPad[2] = {0, 0};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nItemId);
            Get(in, nGiveBackId);
            Get(in, afVelocity);
            Get(in, nThrower);
            Get(in, fPulseTimer);
            Get(in, fCountdown);
            Get(in, fDamageMultiplier);
            Get(in, nSpare);
            Get(in, bCanPickUp);
            Get(in, aPad);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nItemId);
            Put(out, nGiveBackId);
            Put(out, afVelocity);
            Put(out, nThrower);
            Put(out, fPulseTimer);
            Put(out, fCountdown);
            Put(out, fDamageMultiplier);
            Put(out, nSpare);
            Put(out, bCanPickUp);
            Put(out, aPad);
        }
    };
    static_assert(sizeof(SBaitState) == 40, "the bait state is 40 bytes");

    CGameComponent_Attractor();
    ~CGameComponent_Attractor() override;
    static CGameComponent_Attractor* Of(CGameEntity* pEntity);
    const SBaitState& GetState() const { return m_Gameplay.m_State; }
    CMorvaInstancePhysicDynamic* GetBody() const { return m_pBody; }
    // The component's own reset clears the body slot (the halves' resets follow).
    void Reset() override;

    // The baits in play (reset and not deactivated), at most 128.
    static int32_t GetListedCount();
    static CGameComponent_Attractor* GetListed(int32_t n);

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CGameComponent_Attractor& owner);
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        SBaitState m_State;
        float m_fAge = 0.0f; // seconds since the reset
        float m_afRemembered[3] = {0.0f, 0.0f, 0.0f};

    private:
        void Launch(const void* pPayload, int32_t nLength);
        void MakeBody(CGameEntity_Grenade& entity, int32_t nItem);
        void Pulse(const SObjectRecord& item);
        void CountDown();
        void Explode();
        void PickUp(const void* pData, int32_t nLength);
        CGameComponent_Attractor& m_Owner;
    };
    class CDrawClass : public CThrownObjectDraw
    {
    public:
        explicit CDrawClass(CGameComponent_Attractor& owner);
        void Reset() override;
        void Update() override;
        void Deactivate() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        SBaitState m_State;

    private:
        const SBaitState& ShownState() const;
        CGameComponent_Attractor& m_Owner;
    };
    void Unlist();
    CGameplayClass& m_Gameplay;
    CDrawClass& m_Draw;
    CMorvaInstancePhysicDynamic* m_pBody = nullptr; // the pool's, both halves reach it
    float m_fResetTime = 0.0f;                      // engine clock
};
