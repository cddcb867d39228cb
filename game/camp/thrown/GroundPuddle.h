#pragma once
// Ground puddles (entity type 2008): a patch of acid or glue that hurts the characters standing in it for a
// limited time. The creator takes a puddle entity from the level's pools and starts it with message 129
// (StartGroundPuddle); that peer simulates it: it queues a hit every 0.2 s per character inside (damage per
// second in fifths), sends the fade (event 328) 3 s before the end and releases the entity lifetime + 1.5 s
// after the start. At its activation it sends its data (event 327) to every peer, whose draw half lays it on
// the ground as a decal drawn each frame, plays one splat (one per 0.1 s across all puddles) and, for acid,
// its bubbles and bubbling sounds. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/foundation/memory/IdContainers.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

class CGameEntity;

// Message 129's payload (44 bytes).
struct SPuddleStart
{
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    float afNormal[3] = {0.0f, 1.0f, 0.0f};
    float fLifetime = 0.0f;       // seconds of damage; the puddle stays 1.5 s longer
    float fDamage = 1.0f;         // per second
    float fPlayerDamage = -1.0f;  // per second to players; -1: the damage
    float fStoppingPower = 1.0f;
    int32_t nType = 0;            // 0 acid, 1 glue (the low byte)
};
static_assert(sizeof(SPuddleStart) == 44, "message 129 carries 44 bytes");

// Event 327: the puddle's data, from the simulating peer to every peer (41 bytes, wire order).
struct SPuddleData
{
    static constexpr uint16_t kId = 327;
    static constexpr int32_t kBytes = 41;
    static constexpr const char* kName = "GroundPuddle";
    uint8_t nType = 0;
    float fEndTime = 0.0f;        // engine-clock seconds
    float fStoppingPower = 1.0f;
    float fPlayerDamage = -1.0f;
    float fDamage = 1.0f;
    float afNormal[3] = {1.0f, 0.0f, 0.0f};
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nType), Get(in, fEndTime), Get(in, fStoppingPower), Get(in, fPlayerDamage), Get(in, fDamage);
        Get(in, afNormal), Get(in, afPosition);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nType), Put(out, fEndTime), Put(out, fStoppingPower), Put(out, fPlayerDamage), Put(out, fDamage);
        Put(out, afNormal), Put(out, afPosition);
    }
    bool IsFinite() const;
};

class CGameComponent_GroundPuddle : public CGameComponent
{
public:
    static constexpr int32_t kMessageStart = 129;
    static constexpr uint16_t kEventData = SPuddleData::kId;
    static constexpr uint16_t kEventFade = 328;
    static constexpr uint8_t kTypeAcid = 0;
    static constexpr uint8_t kTypeGlue = 1;
    static constexpr float kTrailingSeconds = 1.5f; // the puddle outlives its damage by this long
    static constexpr float kFadeSeconds = 3.0f;     // the fade runs over the last 3 s
    static constexpr float kTickSeconds = 0.2f;     // a character is hit at most once per tick
    static constexpr float kHitRadius = 40.0f;      // units around the centre
    static constexpr uint8_t kHitKindAcid = 32;
    static constexpr uint8_t kHitKindGlue = 33;
    static constexpr int32_t kHitId = 1;
    static constexpr float kSplatGap = 0.1f;        // seconds between two splats of any puddles
    static constexpr float kAmbientGap = 1.5f;      // seconds between two bubbling sounds of any puddles
    static constexpr float kSoundMinDistance = 600.0f;
    static constexpr float kSoundAttenuation = 1.5f;
    static constexpr int32_t kSplatSounds[7] = {712, 757, 758, 759, 760, 761, 762};
    static constexpr int32_t kFirstAmbientSound = 708; // 708..711
    static constexpr int32_t kAmbientSoundCount = 4;
    static constexpr int32_t kAcidTexture = 0x1037C;   // + 0..3
    static constexpr int32_t kGlueTexture = 0x10383;   // + 0..3
    static constexpr int32_t kBubbleTexture = 0x10380; // + 0..2
    static constexpr float kViewRadius = 150.0f;
    static constexpr float kBubbleSize = 80.0f;
    static constexpr float kBubbleSpread = 30.0f;

    CGameComponent_GroundPuddle();

    // The puddle component of an entity, null when it has none.
    static CGameComponent_GroundPuddle* Of(CGameEntity* pEntity);
    // Message 129 to the entity (the creator's side).
    static void Start(CGameEntity* pPuddle, const SPuddleStart& start);

    float GetTimeLeft() const { return m_Gameplay.m_fTimeLeft; }
    float GetEndTime() const { return m_Gameplay.m_Data.fEndTime; }
    const SPuddleData& GetData() const { return m_Gameplay.m_Data; }
    bool IsStarted() const { return m_Draw.m_bStarted != 0; }
    bool IsFading() const { return m_Draw.m_bFading != 0; }
    bool HasBubbles() const { return m_Draw.m_bBubbles != 0; }
    bool HasSplashed() const { return m_Draw.m_bSplatPlayed != 0; }
    int32_t GetTexture() const { return m_Draw.m_nTexture; }
    uint8_t GetDrawType() const { return m_Draw.m_nType; }
    // The grey level of the sprite at that night factor: ((1 - night) x 0.5 + 0.5) x 127.
    static uint8_t GreyLevel(float fNightFactor);
    // The shared times of the last splat and the last bubbling sound back to "long ago" (a new level).
    static void ResetSharedSoundTimes();

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void OnNetworkDataReceived() override;
        SPuddleData m_Data;       // end time, values, normal and position
        float m_fTimeLeft = 0.0f; // seconds
        STimedIdList m_HitList;   // characters hit in the current tick

    private:
        void HurtCharacters();
    };
    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass(); // the first bubble 0.1 s after the construction, as after a reset
        void Reset() override;
        void Update() override;
        void Deactivate() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void Apply(const SPuddleData& data);
        float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
        float m_afNormal[3] = {1.0f, 0.0f, 0.0f};
        uint8_t m_nType = 0;
        uint8_t m_bStarted = 0;
        uint8_t m_bSplatPending = 1;
        uint8_t m_bSplatPlayed = 0;
        uint8_t m_bBubbles = 0;
        uint8_t m_bFading = 0;
        int32_t m_nTexture = kAcidTexture;
        float m_fAngle = 0.0f;        // radians
        float m_fSize = 40.0f;        // units
        float m_fFadeTime = kFadeSeconds;
        float m_fBubbleTimer = 0.0f;  // seconds to the next bubble
        float m_fAmbientTimer = 0.5f; // seconds to the next bubbling attempt

    private:
        void Draw();
        void Splat();
        void Bubble();
    };
    CGameplayClass& m_Gameplay;
    CDrawClass& m_Draw;
};

// Takes a puddle entity from the level's pools and starts it there; null (logged) when none is free or a
// value of the start is not a number.
CGameEntity* SpawnGroundPuddle(const SPuddleStart& start);

// A pooled puddle entity with its component (the session's maker of type 2008).
CGameEntity* MakeGroundPuddleEntity();
