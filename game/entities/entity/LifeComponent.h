#pragma once
// CGameComponent_Life (kind 21): the life of an entity (NPCs, camp buildings and defences, doors, baits,
// destructibles). Hits (event 1) and heals (event 269) are applied on the peer that simulates the entity:
// the other components may change a hit first (message 19), then hear that the entity was damaged (22) or
// killed (23) or healed (20, 21); the killing hit credits the killer. In percent mode one byte replicates
// the life as a percentage of the maximum, otherwise the life travels as a float. Main thread only.
#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

#include <cstdint>
#include <vector>

struct HitInfo;

enum ELifeEvent : uint16_t
{
    e_LifeEventHeal = 269,       // float amount, simulating peer
    e_LifeEventKillRecord = 341, // hit id, killed entity type (wire order), to the killer's owner
    e_LifeEventMaximum = 345,    // float maximum, every peer
};

// Event 269: a heal, 4 bytes: float amount.
struct SLifeHealEvent
{
    static constexpr uint16_t kId = e_LifeEventHeal;
    static constexpr int32_t kBytes = 4;
    static constexpr const char* kName = "Life";
    float fAmount = 0.0f;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, fAmount); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, fAmount); }
};

// Event 345: the life's maximum, 4 bytes: float maximum.
struct SLifeMaximumEvent
{
    static constexpr uint16_t kId = e_LifeEventMaximum;
    static constexpr int32_t kBytes = 4;
    static constexpr const char* kName = "Life";
    float fMaximum = 0.0f;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, fMaximum); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, fMaximum); }
};

enum ELifeMessage : int32_t
{
    e_MsgLifeBeforeDamage = 19, // HitInfo, may be changed
    e_MsgLifeBeforeHeal = 20,   // the heal event's record
    e_MsgLifeAfterHeal = 21,
    e_MsgLifeDamaged = 22,      // HitInfo
    e_MsgLifeKilled = 23,       // HitInfo
    e_MsgLifeGet = 24,          // {float life out, byte}
    e_MsgLifeGetMaximum = 25,   // {float maximum out, byte}
    e_MsgLifeGetFraction = 26,  // presentation: float displayed life / maximum out
    e_MsgLifeSet = 27,          // {float life, byte}: at most the maximum
    e_MsgLifeSetMaximum = 28,   // {float maximum, byte keep ratio}
};

// The statistics a kill that credits nobody raises on the killing peer.
constexpr const char* kStatKillWithTraps = "new_NbKillWithTraps";
constexpr const char* kStatKillWithBomberExplosion = "new_NbKillWithBomberExplos";

class CGameComponent_Life : public CGameComponent
{
public:
    class CGameplayClass;
    class CDrawClass;

    // fMaximum: the starting maximum life; bPercentMode: the life replicates as one byte of percent.
    CGameComponent_Life(float fMaximum, bool bPercentMode);
    CGameplayClass* Gameplay() const;
    CDrawClass* Draw() const;
};

// What both halves hold: the maximum, the percent and the replicated life (the network block: the percent
// alone in percent mode, the replicated life otherwise) and the current (on the presentation half, the
// displayed) life.
template <class Interface> class CLifeHalf : public Interface
{
public:
    float GetLife() const { return m_fLife; }
    float GetMaximum() const { return m_fMaximum; }

protected:
    CLifeHalf(float fMaximum, bool bPercentMode) : m_fMaximum(fMaximum), m_bPercentMode(bPercentMode ? 1 : 0)
    {
        if (m_bPercentMode)
            this->SetNetworkData(&m_nPercent, 1);
        else
            this->SetNetworkData(&m_fReplicated, 4);
    }

    float m_fMaximum;
    uint8_t m_nPercent = 100;
    float m_fReplicated = 1.0f;
    float m_fLife = 1.0f;
    uint8_t m_bPercentMode;
};

class CGameComponent_Life::CGameplayClass : public CLifeHalf<CGC_GameplayInterface>
{
public:
    CGameplayClass(float fMaximum, bool bPercentMode) : CLifeHalf(fMaximum, bPercentMode) {}
    void Reset() override;
    void Update() override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
    void OnNetworkDataReceived() override;

    uint8_t GetPercent() const { return m_nPercent; }
    float GetReplicatedLife() const { return m_fReplicated; }

private:
    void ApplyHit(const void* pData, int32_t nLength);
    void ApplyHeal(const void* pData, int32_t nLength);
    void CreditKill(const HitInfo& hit);
    void StoreReplicated();
};

class CGameComponent_Life::CDrawClass : public CLifeHalf<CGC_DrawInterface>
{
public:
    CDrawClass(float fMaximum, bool bPercentMode) : CLifeHalf(fMaximum, bPercentMode) {}
    void Reset() override;
    void Update() override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
};
