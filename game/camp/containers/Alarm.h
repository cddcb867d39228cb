#pragma once
// The alarm of a searchable container in a raid level (component kind 24, on the pooled containers of type
// 2001). The raid loader arms it (message 84: the search object and the wave to call); where the container
// is simulated, a completed search (message 75) or a hit (event 1) sets it off once: a wave against the
// nearest player (event 329 to the wave spawner), an alert of every NPC within 1000 units (event 273), the
// container's light on the alarm bone switched off (draw message 141, also on every later trigger). Every
// peer rings its loop sound for 10 s, or the wave's length + 10 s when longer, then plays its end sound.
// Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

struct SSearchObjectRecord;

class CGameComponent_Alarm : public CGameComponent
{
public:
    static constexpr int32_t kMessageArm = 84;        // gameplay: int32 search object id, int32 wave id
    static constexpr int32_t kMessageTrigger = 75;    // gameplay, no payload
    static constexpr int32_t kMessageLightOff = 141;  // draw: uint32 bone hash
    static constexpr uint16_t kEventHit = 1;
    static constexpr float kAlertRadius = 1000.0f;    // units
    static constexpr float kAlertAmount = 0.01f;
    static constexpr float kRingSeconds = 10.0f;      // without a wave, and added to the wave's length
    static constexpr float kSoundMinDistance = 600.0f;
    static constexpr float kSoundAttenuation = 1.5f;

    // The replicated block (12 bytes, both halves), little-endian in the order of the fields.
    struct SAlarmState
    {
        static constexpr int32_t kBytes = 12;
        int32_t nSearchObject = 0; // hashed id of the search object, 0 no alarm
        int32_t nWave = -1;        // hashed id of the wave, -1 none
        uint8_t bTriggered = 0;
        uint8_t bSilenced = 0;
        uint16_t nSpare = 0;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nSearchObject), Get(in, nWave), Get(in, bTriggered), Get(in, bSilenced), Get(in, nSpare);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nSearchObject), Put(out, nWave), Put(out, bTriggered), Put(out, bSilenced), Put(out, nSpare);
        }
    };
    static_assert(sizeof(SAlarmState) == 12, "the alarm state is 12 bytes");
    enum ERing : int32_t
    {
        e_RingWaiting = 0,
        e_RingRinging = 1,
        e_RingDone = 2,
    };

    CGameComponent_Alarm();
    static CGameComponent_Alarm* Of(CGameEntity* pEntity);
    const SAlarmState& GetState() const { return m_Gameplay.m_State; }
    int32_t GetRing() const { return m_Draw.m_nRing; }
    // Seconds the alarm rings for that wave (10 without one, else the latest entry's time + 10 when longer).
    static float RingSeconds(int32_t nWaveId);

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void Reset() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        SAlarmState m_State;

    private:
        void Trigger();
        int32_t NearestPlayer(const float* p) const;
    };
    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        void Reset() override;
        void Update() override;
        SAlarmState m_State;
        float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
        int32_t m_nLoopSlot = -1;
        double m_dEnd = 0.0; // engine clock seconds
        int32_t m_nRing = e_RingWaiting;

    private:
        const SAlarmState& ShownState() const;
    };
    CGameplayClass& m_Gameplay;
    CDrawClass& m_Draw;
};
