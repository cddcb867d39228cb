#pragma once
// CGameComponent_Camp_AttackBuilding (kind 43, on the camp entity): camp attacks. An attack is scheduled
// by event 334, announced, then launched: every standing camp building gets its wave from the wave
// spawner (event 329). The owner then watches the camp's buildings and decides the outcome: the emitter
// destroyed (state 3), half the camp's life gone (state 4) or held until the deadline (state 5, which may
// unlock the next camp level step); five seconds later the waves stop (event 330). Every peer's
// presentation half drives the overlay and the music from the replicated 32-byte block and rewards the
// players on a defended camp. It also relays the day clock (175) and saves the unlock step, the day clock
// and the weather with the camp. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/foundation/io/LittleEndianReader.h"
#include "game/entities/entity/GameComponent.h"

class CGameEntity;

// The replicated block, 32 bytes little-endian in the order of the fields (the padding travels as zeros).
struct SCampAttackState
{
    static constexpr int32_t kBytes = 32;
    enum EState : int32_t
    {
        e_Idle = 0,
        e_Announced = 1,
        e_Running = 2,
        e_LostEmitter = 3,
        e_LostCamp = 4,
        e_Defended = 5,
    };
    int32_t nState = e_Idle;
    int32_t nPadding = 0;
    double fDeadline = 30.0; // game clock, seconds
    int32_t nAttackId = 0;
    int32_t nQuestId = 0;
    uint8_t nUnlockStep = 0;
    uint8_t aPadding[7] = {};

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nState);
        Get(in, nPadding);
        Get(in, fDeadline);
        Get(in, nAttackId);
        Get(in, nQuestId);
        Get(in, nUnlockStep);
        Get(in, aPadding);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nState);
        Put(out, nPadding);
        Put(out, fDeadline);
        Put(out, nAttackId);
        Put(out, nQuestId);
        Put(out, nUnlockStep);
        Put(out, aPadding);
    }
};
static_assert(sizeof(SCampAttackState) == 32);

// 334: the attack quest id, then the attack id.
struct SCampAttackSchedule
{
    static constexpr uint16_t kId = 334;
    static constexpr int32_t kBytes = 8;
    static constexpr const char* kName = "CampAttackSchedule";
    int32_t nQuestId = 0;
    int32_t nAttackId = 0;
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
};

// The camp's life: over the camp buildings (type 2010), the sums of the maximum life and the life, their
// ratio (0 when negative or without maximum) and the emitter building's own ratio (0 without one).
struct SCampLifeFigures
{
    float fMaxLife = 0.0f;
    float fLife = 0.0f;
    float fRatio = 0.0f;
    float fEmitterRatio = 0.0f;
    static SCampLifeFigures Compute();
};

// Event 175 as the camp attack building reads it, 16 bytes: the day clock's four values (float), taken in
// the order they arrive.
struct SCampClockEvent
{
    static constexpr uint16_t kId = 175;
    static constexpr int32_t kBytes = 16;
    static constexpr const char* kName = "Camp attack";
    float afClock[4] = {};
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
};

class CGameComponent_Camp_AttackBuilding : public CGameComponent
{
public:
    static constexpr uint16_t kEventSchedule = 334;
    static constexpr uint16_t kEventWave = 329;
    static constexpr uint16_t kEventStopWaves = 330;
    static constexpr uint16_t kEventPoints = 309;
    static constexpr uint16_t kEventQuestResult = 310;
    static constexpr uint16_t kEventClock = SCampClockEvent::kId;
    static constexpr uint16_t kEventMultiChest = 336;
    static constexpr int32_t kMessageUnlockStep = 178; // draw: 1 byte out
    static constexpr int32_t kMessageLifeFigures = 181; // draw: 4 floats out
    static constexpr int32_t kMessageState = 182;      // draw: int32 out
    static constexpr double kResultSeconds = 5.0;
    static constexpr float kLostRatio = 0.5f;
    static constexpr int16_t kRewardReason = 17;
    static constexpr int32_t kMaxRewarded = 10;
    static constexpr int32_t kMaxBuildings = 2048;
    static constexpr int32_t kTrophyCoop = 30;
    static constexpr const char* kEmitterId = "ID_BUILDING_EMITTER";
    // The music modes the presentation asks for.
    static constexpr int32_t kMusicAnnounced = 10;
    static constexpr int32_t kMusicRunning = 7;
    static constexpr int32_t kMusicOver = 9;
    static constexpr int32_t kMusicDefended = 8;

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        const SCampAttackState& GetState() const { return m_State; }
        void SetState(const SCampAttackState& state) { m_State = state; }

    private:
        void Reward();
        SCampAttackState m_State;
        int32_t m_nLastState = 0;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CDrawClass* pDraw);
        void Reset() override;
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void OnNetworkDataReceived() override;
        const SCampAttackState& GetState() const { return m_State; }

    private:
        void Schedule(const SCampAttackSchedule& schedule);
        bool Launch(double fNow);
        void Run(double fNow);
        void Changed();
        void Save(void* pPayload, int32_t nLength);
        void Load(void* pPayload, int32_t nLength);
        SCampAttackState m_State;
        CDrawClass* m_pDraw;
        bool m_bClockLoaded = false;
    };

    CGameComponent_Camp_AttackBuilding();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
};
