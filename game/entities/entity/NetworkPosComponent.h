#pragma once
// CGameComponent_NetworkPos (kind 20): the position, facing and ground speed of a character, replicated in
// 11 bytes. The gameplay half holds the authoritative values on the simulating peer and answers the
// position and facing messages; the presentation half, on every peer, keeps the last 10 received states
// and shows the character 0.02 s in the past (the entity interpolation time), smoothed, extrapolated past
// the last state (for at most half a second and 200 units: a copy whose states stop stands still there)
// and snapped over jumps above 200 units. Positions travel as a sector of the level's grid
// (squares of 2000 units) and tenths of a unit from its centre; values that do not fit saturate (logged
// once), never wrap. A received state is kept as received and placed on the grid when it is used: a state
// that arrives before the level has made its grid stands where its sender put it once the grid is made.
// Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

// Messages of the network position.
enum ENetworkPosMessage : int32_t
{
    e_MsgPosGet = 10,          // gameplay: 3 floats out
    e_MsgPosGetFacing = 11,    // gameplay: 3 floats out
    e_MsgPosSet = 12,          // gameplay: 3 floats, then the speed; presentation: target and display
    e_MsgPosSetFacing = 13,    // gameplay: 3 floats
    e_DrawPosDisplayed = 104,  // 3 floats out
    e_DrawPosFacing = 105,     // 3 floats out
    e_DrawPosSetDisplayed = 107, // 3 floats: the displayed position only
    e_DrawPosVelocity = 109,   // 3 floats out
};

// Entity network event of the network position: a placement sent to the owner of a character.
constexpr uint16_t kNetworkPosEventPlace = 281;

// Event 281's record, 12 bytes: the position, three floats.
struct SNetworkPosPlaceEvent
{
    static constexpr uint16_t kId = kNetworkPosEventPlace;
    static constexpr int32_t kBytes = 12;
    static constexpr const char* kName = "Network position";
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, afPosition); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, afPosition); }
};

// The 11-byte replicated state.
struct SNetworkPosState
{
    static constexpr int32_t kBytes = 11;
    static constexpr float kSectorSize = 2000.0f;
    uint8_t nColumn = 0;
    uint8_t nRow = 0;
    int16_t nX = 0;     // tenths of a unit from the sector centre
    int16_t nZ = 0;
    int16_t nY = 0;     // tenths of a unit
    int16_t nSpeed = 0; // tenths of a unit per second
    uint8_t nHeading = 0;

    // Encodes the position (saturating, logged once) and the facing's heading.
    void SetPosition(const float* pPosition3);
    void SetHeading(const float* pFacing3);
    // The speed field: the speed x 10 truncated, 0 outside -32000..32000 (or not finite).
    void SetSpeed(float fSpeed);
    void GetPosition(float* pOut3) const;
    float GetHeading() const; // radians
    float GetSpeed() const { return float(nSpeed) * 0.1f; }
    void Write(uint8_t* pOut11) const;
    // False (the record unchanged) for fewer than 11 bytes.
    bool Read(const void* pData, int32_t nLength);
};

class CGameComponent_NetworkPos : public CGameComponent
{
public:
    static constexpr int32_t kHistory = 10;
    static constexpr float kSnapDistance = 200.0f;
    static constexpr float kDisplayRate = 12.0f;
    static constexpr float kTurnRate = 6.0f;
    static constexpr float kMaxStep = 1.0f / 60.0f;
    // Seconds past the last state the display goes on along its heading, and units at most (a state sent
    // after a jump carries the jump's speed); then it stands there.
    static constexpr float kMaxExtrapolation = 0.5f;
    static constexpr float kMaxExtrapolationDistance = kSnapDistance;

    class CGameplayClass;
    class CDrawClass;

    CGameComponent_NetworkPos();
    CGameplayClass* Gameplay() const;
    CDrawClass* Draw() const;

    // The grid's origin: the x and z of the corner of sector (0, 0). The level sets it when its grid is
    // made; without a level sector 128 holds the origin.
    static void SetSectorOrigin(float fOrigin);
    static float GetSectorOrigin();
    static void ResetSectorOrigin();
    // The display time's offset behind the game clock (the entity interpolation time, 0.02 s).
    static float GetDisplayDelay();
};

class CGameComponent_NetworkPos::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass();
    void Reset() override;
    void Update() override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void OnNetworkDataReceived() override;
    // The position: the simulated one, or the last received state's on the level's present grid.
    const float* GetPosition();
    const float* GetFacing() const { return m_aFacing; }
    float GetSpeed() const { return m_fSpeed; }
    const SNetworkPosState& GetState() const { return m_State; }

private:
    void SetPosition(const float* p);
    // A received state's position on the present grid, carried forward by the display delay.
    void PlaceReceived();
    uint8_t m_aBlock[SNetworkPosState::kBytes] = {};
    SNetworkPosState m_State;
    float m_aPrevious[3] = {0, 0, 0};
    float m_aPosition[3] = {0, 0, 0};
    float m_aFacing[3] = {1, 0, 0};
    float m_fSpeed = 0.0f;
    bool m_bFreshReset = true;
    bool m_bReceived = false;         // m_aPosition comes from m_State (not simulated here)
    float m_fReceivedOrigin = 0.0f;   // the grid origin m_aPosition was placed with
};

class CGameComponent_NetworkPos::CDrawClass : public CGC_DrawInterface
{
public:
    // A received state as it came, with its time: its position is placed on the grid when sampled.
    struct SSample
    {
        float fTime;
        SNetworkPosState state;
    };
    CDrawClass();
    void Reset() override;
    void Update() override;
    int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp) override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
    // Adds a decoded sample (with 10 held, the oldest is replaced).
    void AddSample(const SSample& sample);
    // The sampled position and heading at time t (past the last state, carried along its heading for at
    // most kMaxExtrapolation seconds and kMaxExtrapolationDistance units); false when there is no sample.
    bool SampleAt(float t, float* pPosition3, float* pHeading) const;
    const float* GetDisplayed() const { return m_aDisplayed; }
    const float* GetDisplayedFacing() const { return m_aFacing; }
    int32_t GetSampleCount() const { return m_nSamples; }

private:
    uint8_t m_aBlock[SNetworkPosState::kBytes] = {};
    float m_aTarget[3] = {0, 0, 0};
    float m_aDisplayed[3] = {0, 0, 0};
    float m_aFacing[3] = {1, 0, 0};
    float m_fHeading = 0.0f;
    float m_fTargetHeading = 0.0f;
    SSample m_aSamples[kHistory] = {};
    int32_t m_nSamples = 0;
};
