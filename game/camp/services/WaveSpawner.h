#pragma once
// The components of the level's wave spawner entity (type 2009), both of kind 43.
//
// CGameComponent_WaveSpawner keeps the replicated list of pending NPC groups. A wave request (event 329,
// to the spawner's owner) adds the groups of one wave definition, each aimed at a target entity; every
// 0.123 s each group spawns one more NPC near its target, as a wave NPC (group id -2) with aggro toward the
// target, until its NPC type entries (and, with "scalePlayers", one pass per player) are done. Event 330
// empties the list. At most 62 groups fit the entity's 1024 bytes of network data.
//
// CGameComponent_AutoWaves sends such requests by itself, one per player of the session, from the first
// time and then every minimum to maximum interval that message 193 gives it.
//
// The spawning runs where the spawner entity is simulated. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

class CNpcDescriptionTable;

// What the wave spawner asks of the level: spawn points around the target, the time of day and the ground.
// The level's own answers (CLevelWaveSpawnerServices) use its navigation mesh, the day-and-night clock and
// its underground zones.
class IWaveSpawnerServices
{
public:
    virtual ~IWaveSpawnerServices() = default;
    // The first distance ring (0..9) whose candidate search around the target finds more than 3 points;
    // 10 when none does.
    virtual int32_t ChooseRing(int32_t nTarget) = 0;
    // A spawn point on the ground in the ring around the target; false when there is none.
    virtual bool PickSpawnPoint(int32_t nTarget, int32_t nRing, float* pOut3) = 0;
    virtual bool IsNight() = 0;
    // Whether the target entity stands underground.
    virtual bool IsTargetUnderground(int32_t nTarget) = 0;
};
// The running level's answers, in use unless others are installed.
class CLevelWaveSpawnerServices : public IWaveSpawnerServices
{
public:
    int32_t ChooseRing(int32_t nTarget) override;
    bool PickSpawnPoint(int32_t nTarget, int32_t nRing, float* pOut3) override;
    bool IsNight() override;
    bool IsTargetUnderground(int32_t nTarget) override;
};
// Installs the services (not owned); null puts the level's own back.
void SetWaveSpawnerServices(IWaveSpawnerServices* pServices);
IWaveSpawnerServices& GetWaveSpawnerServices();

class CGameComponent_WaveSpawner : public CGameComponent
{
public:
    static constexpr int32_t kNetworkDataBytes = 1024;
    static constexpr int32_t kGroupBytes = 16;
    static constexpr int32_t kMaxGroups = (kNetworkDataBytes - 30) / kGroupBytes; // 62
    static constexpr int32_t kBlockBytes = 2 + kGroupBytes * kMaxGroups;
    static constexpr float kSpawnInterval = 0.123f; // seconds between two NPCs of one group
    static constexpr int32_t kWaveGroupId = -2;     // the group id of a wave NPC
    static constexpr int32_t kMaxRings = 10;
    static constexpr uint8_t kEntryBeforeFirst = 127;
    static constexpr uint8_t kRepeatsScaled = 16;
    static constexpr int32_t kAggroTuning = 138; // "Aggro initiale pour les vagues de NPC"
    static constexpr int32_t kMessageAddAggro = 30;

    // One pending group (16 bytes in the block, little-endian in this order).
    struct SWaveGroup
    {
        float fTimer = 0.0f;           // seconds to the next spawn step
        int32_t nTarget = -1;          // network id of the target entity
        uint16_t nGroup = 0;           // bits 0-11: NPC group index
        uint8_t nRing = 0;             // bits 0-3: distance ring
        uint8_t nEntry = kEntryBeforeFirst; // bits 0-6: NPC type entry; bit 7: the request's flag
        uint8_t nToSpawn = 0;          // NPCs to spawn from the current entry
        uint8_t nSpawned = 0;          // NPCs of the current entry done
        uint8_t nRepeatsAllowed = 1;   // bits 0-4
        uint8_t nRepeatsDone = 1;      // bits 0-4

        int32_t GetGroupIndex() const { return nGroup & 0x0FFF; }
        int32_t GetEntry() const { return nEntry & 0x7F; }
        bool GetFlag() const { return (nEntry & 0x80) != 0; }
        void SetEntry(int32_t n) { nEntry = uint8_t((nEntry & 0x80) | (n & 0x7F)); }
        int32_t GetRepeatsAllowed() const { return nRepeatsAllowed & 0x1F; }
        int32_t GetRepeatsDone() const { return nRepeatsDone & 0x1F; }
    };
    static_assert(sizeof(SWaveGroup) == kGroupBytes);

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        int32_t ReadState(const void* pSrc, int32_t nLeft) override;
        int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp) override;
        int32_t GetGroupCount() const;

    private:
        uint8_t m_aBlock[kBlockBytes] = {};
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void Reset() override;
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void OnNetworkDataReceived() override;

        // Adds the groups of the wave (an index of the NPC descriptions' waves) aimed at the target; the
        // number of groups added.
        int32_t AddWave(int32_t nWave, int32_t nTarget, bool bFlag);
        void Clear();
        int32_t GetGroupCount() const { return m_nGroups; }
        const SWaveGroup& GetGroup(int32_t n) const { return m_aGroups[n]; }
        // NPCs spawned since the reset.
        int32_t GetSpawnedCount() const { return m_nSpawnedTotal; }

    private:
        // One step of a group; false when the group ends.
        bool StepGroup(SWaveGroup& group, float fFrameTime, const CNpcDescriptionTable& table);
        void Advance(SWaveGroup& group, const CNpcDescriptionTable& table);
        void SpawnOne(const SWaveGroup& group, const CNpcDescriptionTable& table);
        // Writes the groups into the block and sets its length again.
        void WriteBlock();

        SWaveGroup m_aGroups[kMaxGroups];
        int32_t m_nGroups = 0;
        int32_t m_nSpawnedTotal = 0;
        uint8_t m_aBlock[kBlockBytes] = {};
    };

    CGameComponent_WaveSpawner();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
};

class CGameComponent_AutoWaves : public CGameComponent
{
public:
    static constexpr int32_t kMessageConfigure = 193; // {int32 wave, float first, float min, float max}
    static constexpr float kNever = 100000000.0f;

    // Message 193's payload.
    struct SConfigure
    {
        int32_t nWave = -1;
        float fFirstTime = kNever;
        float fMinInterval = kNever;
        float fMaxInterval = kNever + 1000.0f;
    };
    static_assert(sizeof(SConfigure) == 16);

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        float GetNextTime() const { return m_fNextTime; }
        int32_t GetWave() const { return m_Configure.nWave; }

    private:
        float m_fNextTime = kNever; // the replicated state
        SConfigure m_Configure;
        float m_fRunningTime = 0.0f;
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass() { SetNetworkData(&m_fNextTime, 4); }

    private:
        float m_fNextTime = kNever;
    };

    CGameComponent_AutoWaves();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
