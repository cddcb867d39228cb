/*
 * Packs a character's position, heading and signed ground speed into an 11-byte state and turns
 * received states back into world positions. On the simulating side, messages set position and
 * facing, the speed is derived from the change, and each Update encodes all three into the network
 * block. On the receiving side, the gameplay half decodes that block, while the presentation half
 * stores timed states, samples them slightly in the past and eases the displayed values towards
 * the sample. Encoding and decoding share one sector origin, so both ends must use the same origin
 * for a state to land where it was sent from.
 */
#include "game/entities/entity/NetworkPosComponent.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Angles.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/SampleHistory.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/MainGameValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Works out to -256000, so the 256 sectors cover -256000 to 256000 and sector 128 spans 0 to 2000.
constexpr float kDefaultSectorOrigin = -128.0f * SNetworkPosState::kSectorSize;
// Used in two directions: the presentation half samples this far behind the clock, and the
// gameplay half carries a received position this far ahead.
constexpr float kPosDisplayDelay = 0.02f;
// Compared after scaling by 10, so it stands for 3200 units per second.
constexpr float kSpeedLimit = 32000.0f;
// Three floats, the smallest payload either HandleMessage reads or writes; shorter ones are
// ignored.
constexpr int32_t kIdleMessageBytes = 12;

float s_fSectorOrigin = kDefaultSectorOrigin; // main thread
// These two flags are shared by all entities, so one character off the grid silences the message
// for the others too.
bool s_bSectorSaturationLogged = false;        // main thread
bool s_bOffsetSaturationLogged = false;        // main thread

// The sector of a coordinate, saturated into 0..255 (NaN: 0), and whether it had to be.
uint8_t NetPosSector(float v, bool* pSaturated)
{
    // With the default origin, x = 1234.56 gives 257234.56 / 2000 = 128.6, so sector 128.
    const float f = std::floor((v - s_fSectorOrigin) / SNetworkPosState::kSectorSize);
    // Written as a negated comparison so that NaN, for which every comparison is false, lands here
    // with the negative values instead of reaching the integer cast.
    if (!(f >= 0.0f))
    {
        *pSaturated = true;
        return 0;
    }
    if (f > 255.0f)
    {
        *pSaturated = true;
        return 255;
    }
    return uint8_t(f);
}

// Offsets are measured from the centre, so inside the grid they stay within about 1000 units
// either way, or 10000 tenths, well inside 16 bits. Sector 128 of the default grid has its centre
// at 1000.
float NetPosSectorCentre(uint8_t n)
{
    return s_fSectorOrigin + float(n) * SNetworkPosState::kSectorSize + 0.5f * SNetworkPosState::kSectorSize;
}

// Tenths of a unit, truncated, saturated into the 16-bit range (not finite: 0).
int16_t NetPosTenths(float v, bool* pSaturated)
{
    const float f = v * 10.0f;
    if (!std::isfinite(f))
    {
        *pSaturated = true;
        return 0;
    }
    // Checked before the cast because converting an out-of-range float to int16_t is undefined. In
    // practice this limits heights to about 3276.7 units either side of zero.
    if (f >= 32767.0f || f <= -32768.0f)
    {
        *pSaturated = true;
        return f > 0.0f ? int16_t(32767) : int16_t(-32768);
    }
    // The cast drops the fraction towards zero: 234.56 becomes 2345 and -234.56 becomes -2345, so
    // a decoded value is off by less than a tenth.
    return int16_t(f);
}

// Low byte first, the order the little-endian reader in Read expects. The unsigned copy keeps the
// two's complement bits, so -2 is stored as FE FF and casts back to -2.
void NetPosPut16(uint8_t* p, int16_t n)
{
    const uint16_t u = uint16_t(n);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

void NetPosFacingFromHeading(float fHeading, float* pOut3)
{
    Vector3 v;
    DirectionFromAngle(v, fHeading);
    pOut3[0] = v.x;
    pOut3[1] = v.y;
    pOut3[2] = v.z;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// The state

void SNetworkPosState::SetPosition(const float* p)
{
    bool bSector = false, bOffset = false;
    nColumn = NetPosSector(p[0], &bSector);
    nRow = NetPosSector(p[2], &bSector);
    // The offset is taken from the sector already clamped above, so the sector must be found
    // first. For x = 1234.56 the sector is 128, its centre 1000 and the offset 2345 tenths, which
    // decodes to 1234.5.
    nX = NetPosTenths(p[0] - NetPosSectorCentre(nColumn), &bOffset);
    nZ = NetPosTenths(p[2] - NetPosSectorCentre(nRow), &bOffset);
    nY = NetPosTenths(p[1], &bOffset);
    if (bSector && !s_bSectorSaturationLogged)
    {
        s_bSectorSaturationLogged = true;
        LogPrintf("Network position: (%.1f, %.1f, %.1f) lies outside the sector grid, sent at its edge\n", p[0], p[1],
                  p[2]);
    }
    if (bOffset && !s_bOffsetSaturationLogged)
    {
        s_bOffsetSaturationLogged = true;
        LogPrintf("Network position: (%.1f, %.1f, %.1f) does not fit the 16-bit offsets, sent saturated\n", p[0],
                  p[1], p[2]);
    }
}

void SNetworkPosState::SetHeading(const float* pFacing3)
{
    const Vector3 v = {pFacing3[0], pFacing3[1], pFacing3[2]};
    const float fHeading = WrapAngle(HeadingFromVector(v));
    // One step is 1/256 of a turn, about 1.4 degrees. A heading of 1.6 radians gives 65.2, stored
    // as 65 and read back as about 1.595. The mask folds a full turn (256) to 0 and a negative
    // step such as -64 to 192.
    nHeading = uint8_t(int32_t(fHeading / kTwoPi * 256.0f) & 255);
}

void SNetworkPosState::SetSpeed(float fSpeed)
{
    const float f = fSpeed * 10.0f;
    // A speed that does not fit becomes 0 rather than the limit, unlike positions, which saturate.
    // 12.34 is stored as 123, and a negative value means moving against the facing.
    nSpeed = std::isfinite(f) && f >= -kSpeedLimit && f <= kSpeedLimit ? int16_t(f) : int16_t(0);
}

// Uses the sector origin in force at the time of the call, so the same state gives another x and z
// after the origin changes; the height does not depend on it.
void SNetworkPosState::GetPosition(float* pOut3) const
{
    pOut3[0] = NetPosSectorCentre(nColumn) + float(nX) * 0.1f;
    pOut3[1] = float(nY) * 0.1f;
    pOut3[2] = NetPosSectorCentre(nRow) + float(nZ) * 0.1f;
}

float SNetworkPosState::GetHeading() const
{
    return float(nHeading) / 256.0f * kTwoPi;
}

// The layout is column, row, x, z, y, speed, heading: z comes before y. Read must take the fields
// in the same order, and kBytes must match the total of 11.
void SNetworkPosState::Write(uint8_t* p) const
{
    p[0] = nColumn;
    p[1] = nRow;
    NetPosPut16(p + 2, nX);
    NetPosPut16(p + 4, nZ);
    NetPosPut16(p + 6, nY);
    NetPosPut16(p + 8, nSpeed);
    p[10] = nHeading;
}

bool SNetworkPosState::Read(const void* pData, int32_t nLength)
{
    if (!pData || nLength < kBytes)
        return false;
    LittleEndian::CReader reader(pData, size_t(kBytes));
    // Decoded into a local first, so a failed read leaves this record as it was. Bytes past the
    // first 11 are not looked at.
    SNetworkPosState s;
    uint16_t x = 0, z = 0, y = 0, v = 0;
    if (!reader.ReadU8(s.nColumn) || !reader.ReadU8(s.nRow) || !reader.ReadU16(x) || !reader.ReadU16(z) ||
        !reader.ReadU16(y) || !reader.ReadU16(v) || !reader.ReadU8(s.nHeading))
        return false;
    s.nX = int16_t(x);
    s.nZ = int16_t(z);
    s.nY = int16_t(y);
    s.nSpeed = int16_t(v);
    *this = s;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The component

CGameComponent_NetworkPos::CGameComponent_NetworkPos()
    : CGameComponent(e_ComponentKind_NetworkPos, new CGameplayClass, new CDrawClass)
{
}

CGameComponent_NetworkPos::CGameplayClass* CGameComponent_NetworkPos::Gameplay() const
{
    // The cast is unchecked and relies on the constructor having handed the base a CGameplayClass.
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CGameComponent_NetworkPos::CDrawClass* CGameComponent_NetworkPos::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

void CGameComponent_NetworkPos::SetSectorOrigin(float fOrigin)
{
    // A value that is not finite falls back to the default. A NaN origin would never equal itself,
    // so GetPosition would place the received state again on every call.
    s_fSectorOrigin = std::isfinite(fOrigin) ? fOrigin : kDefaultSectorOrigin;
}

float CGameComponent_NetworkPos::GetSectorOrigin()
{
    return s_fSectorOrigin;
}

void CGameComponent_NetworkPos::ResetSectorOrigin()
{
    s_fSectorOrigin = kDefaultSectorOrigin;
}

float CGameComponent_NetworkPos::GetDisplayDelay()
{
    return kPosDisplayDelay;
}

// ---------------------------------------------------------------------------------------------------------
// The gameplay half

CGameComponent_NetworkPos::CGameplayClass::CGameplayClass()
{
    // Fills the block with a valid default state, so it can be read before the first Update.
    m_State.Write(m_aBlock);
    SetNetworkData(m_aBlock, SNetworkPosState::kBytes);
}

void CGameComponent_NetworkPos::CGameplayClass::Reset()
{
    m_aPosition[0] = m_aPosition[1] = m_aPosition[2] = 0.0f;
    m_aPrevious[0] = m_aPrevious[1] = m_aPrevious[2] = 0.0f;
    m_aFacing[0] = 1.0f;
    m_aFacing[1] = m_aFacing[2] = 0.0f;
    m_fSpeed = 0.0f;
    // Marks the next position as a placement: m_aPrevious is now zero, and measuring from it would
    // turn a spawn far from the origin into an enormous speed.
    m_bFreshReset = true;
    m_bReceived = false;
}

void CGameComponent_NetworkPos::CGameplayClass::Update()
{
    // Becomes the reference for the next frame's speed, so however often the position is set
    // between two updates, the movement is measured from here.
    std::memcpy(m_aPrevious, m_aPosition, sizeof(m_aPosition));
    m_bFreshReset = false;
    m_State.SetPosition(m_aPosition);
    m_State.SetHeading(m_aFacing);
    m_State.SetSpeed(m_fSpeed);
    m_State.Write(m_aBlock);
    // Cleared only after it has been encoded. If nobody sets a position before the next Update, a
    // speed of 0 goes out and copies stop instead of running on.
    m_fSpeed = 0.0f;
}

void CGameComponent_NetworkPos::CGameplayClass::SetPosition(const float* p)
{
    if (!AllFinite3(p))
    {
        LogPrintf("Network position of entity %d: a position that is not finite is ignored\n",
                  GetEntity() ? GetEntity()->GetNetworkId() : -1);
        return;
    }
    std::memcpy(m_aPosition, p, sizeof(m_aPosition));
    // The position is now simulated here; otherwise GetPosition could overwrite it with the last
    // received state when the origin changes.
    m_bReceived = false;
    const float fFrame = GetGameFrameTime();
    // A zero frame time would divide by zero below.
    if (m_bFreshReset || fFrame == 0.0f)
    {
        m_fSpeed = 0.0f;
        return;
    }
    // With no horizontal change m_fSpeed stays as it is, which is 0 unless something set it since
    // the last Update. Purely vertical movement therefore gives no ground speed.
    if (p[0] == m_aPrevious[0] && p[2] == m_aPrevious[2])
        return;
    const float dx = p[0] - m_aPrevious[0], dy = p[1] - m_aPrevious[1], dz = p[2] - m_aPrevious[2];
    // Only x and z count. A move of 3 and 4 units in a 0.02 s frame gives 5 / 0.02 = 250 units per
    // second.
    m_fSpeed = std::sqrt(dx * dx + dz * dz) / fFrame;
    // The sign records walking backwards, since receivers multiply the facing by the speed. It
    // uses the facing held at this moment, so a new facing should be set before the position of
    // the same frame.
    if (dx * m_aFacing[0] + dy * m_aFacing[1] + dz * m_aFacing[2] < 0.0f)
        m_fSpeed = -m_fSpeed;
}

void CGameComponent_NetworkPos::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!pPayload || nLength < kIdleMessageBytes)
        return;
    float* p = static_cast<float*>(pPayload);
    switch (nId)
    {
    case e_MsgPosGet:
        // Goes through GetPosition rather than m_aPosition, so a received state is first moved to
        // the present grid if needed.
        std::memcpy(p, GetPosition(), 12);
        break;
    case e_MsgPosGetFacing:
        std::memcpy(p, m_aFacing, 12);
        break;
    case e_MsgPosSet:
    {
        float a[3];
        std::memcpy(a, p, 12);
        SetPosition(a);
        break;
    }
    case e_MsgPosSetFacing:
    {
        float a[3];
        std::memcpy(a, p, 12);
        // Stored as given, without normalising; a facing with a component that is not finite is
        // dropped and the old one stays.
        if (AllFinite3(a))
            std::memcpy(m_aFacing, a, 12);
        break;
    }
    default:
        break;
    }
}

void CGameComponent_NetworkPos::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kNetworkPosEventPlace)
        return;
    SNetworkPosPlaceEvent place;
    if (!NetworkRecord::ReadExact(pData, nLength, place, SNetworkPosPlaceEvent::kName) || !AllFinite3(place.afPosition))
    {
        LogPrintf("Network Event Unpack: error reading data.\n");
        return;
    }
    // Written directly instead of through SetPosition, so the jump is not taken for movement and
    // the speed is 0. The next Update then makes this place the reference for later speeds.
    std::memcpy(m_aPosition, place.afPosition, 12);
    m_bReceived = false;
    m_fSpeed = 0.0f;
}

void CGameComponent_NetworkPos::CGameplayClass::OnNetworkDataReceived()
{
    SNetworkPosState state;
    if (!state.Read(m_aBlock, SNetworkPosState::kBytes))
        return;
    m_State = state;
    // Facing and speed must be in place before PlaceReceived, which uses both to carry the
    // position forward.
    NetPosFacingFromHeading(state.GetHeading(), m_aFacing);
    m_fSpeed = state.GetSpeed();
    m_bReceived = true;
    PlaceReceived();
}

void CGameComponent_NetworkPos::CGameplayClass::PlaceReceived()
{
    float a[3];
    m_State.GetPosition(a);
    // At 100 units per second the position moves 2 units along the facing. It is worked out afresh
    // from m_State each time, so placing a state again does not add the lead twice.
    for (int i = 0; i < 3; ++i)
        m_aPosition[i] = a[i] + m_aFacing[i] * m_fSpeed * kPosDisplayDelay;
    m_fReceivedOrigin = s_fSectorOrigin;
}

// Placement on a changed grid happens here, on demand, so a direct read of m_aPosition may still
// hold coordinates from the earlier origin.
const float* CGameComponent_NetworkPos::CGameplayClass::GetPosition()
{
    // The level may have made its grid since the state came.
    if (m_bReceived && m_fReceivedOrigin != s_fSectorOrigin)
        PlaceReceived();
    return m_aPosition;
}

// ---------------------------------------------------------------------------------------------------------
// The presentation half

CGameComponent_NetworkPos::CDrawClass::CDrawClass()
{
    SetNetworkData(m_aBlock, SNetworkPosState::kBytes);
}

void CGameComponent_NetworkPos::CDrawClass::Reset()
{
    std::memset(m_aBlock, 0, sizeof(m_aBlock));
    std::memset(m_aTarget, 0, sizeof(m_aTarget));
    std::memset(m_aDisplayed, 0, sizeof(m_aDisplayed));
    m_aFacing[0] = 1.0f;
    m_aFacing[1] = m_aFacing[2] = 0.0f;
    m_fHeading = m_fTargetHeading = 0.0f;
    // A zero count is enough to discard the history. The displayed position restarts at the
    // origin, so the first sampled state is snapped to when more than 200 units away and eased
    // towards otherwise.
    m_nSamples = 0;
}

void CGameComponent_NetworkPos::CDrawClass::AddSample(const SSample& sample)
{
    AddToSampleHistory(m_aSamples, m_nSamples, kHistory, sample);
}

// Returns the bytes used, 11, so the caller can go on behind them; a state that is refused never
// enters the history.
int32_t CGameComponent_NetworkPos::CDrawClass::ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp)
{
    SNetworkPosState state;
    if (nLeft < SNetworkPosState::kBytes)
        return RefuseBlock(nLeft, SNetworkPosState::kBytes);
    if (!state.Read(pSrc, nLeft))
        return -1;
    // Sampling finds its place in the history by comparing times, and NaN would fail every
    // comparison.
    if (!std::isfinite(fTimeStamp))
    {
        LogPrintf("Network position of entity %d: a state with a time that is not finite is dropped\n",
                  GetEntity() ? GetEntity()->GetNetworkId() : -1);
        return -1;
    }
    SSample sample;
    // Must be on the same clock as GetEngineClockTime, which Update compares it with.
    sample.fTime = fTimeStamp;
    sample.state = state;
    AddSample(sample);
    return SNetworkPosState::kBytes;
}

bool CGameComponent_NetworkPos::CDrawClass::SampleAt(float t, float* pPosition3, float* pHeading) const
{
    const SSample* b = nullptr; // the latest before t
    const SSample* a = nullptr; // the earliest at or after t
    BracketSamples(m_aSamples, m_nSamples, t, b, a);
    if (!a && !b)
        return false;
    // The states are placed on the grid the level has now.
    float aAfter[3] = {0, 0, 0}, aBefore[3] = {0, 0, 0};
    if (a)
        a->state.GetPosition(aAfter);
    if (b)
        b->state.GetPosition(aBefore);
    // Every sample lies at or after t: the earliest is shown as it stands, with no projection
    // backwards.
    if (!b)
    {
        std::memcpy(pPosition3, aAfter, 12);
        *pHeading = a->state.GetHeading();
        return true;
    }
    if (!a)
    {
        float f[3];
        NetPosFacingFromHeading(b->state.GetHeading(), f);
        // A copy whose sender has gone quiet (stopped, lost packets, a peer gone) stops after a while
        // instead of running off along its heading.
        const float dt = std::min(t - b->fTime, kMaxExtrapolation);
        // Both limits apply. At 100 units per second the copy stops after 0.5 s, 50 units on; at
        // 600 it would cover 300, so it stops at 200. The lower bound does the same for backward
        // movement.
        const float fReach = std::clamp(b->state.GetSpeed() * dt, -kMaxExtrapolationDistance, kMaxExtrapolationDistance);
        for (int i = 0; i < 3; ++i)
            pPosition3[i] = aBefore[i] + f[i] * fReach;
        *pHeading = b->state.GetHeading();
        return true;
    }
    const float fSpan = a->fTime - b->fTime;
    // With samples at 10.00 and 10.10 and t = 10.025, f is 0.25, so x going from 100 to 104 gives
    // 101. Equal times would divide by zero, so the later sample is taken whole.
    const float f = fSpan > 0.0f ? (t - b->fTime) / fSpan : 1.0f;
    const float dx = aAfter[0] - aBefore[0], dy = aAfter[1] - aBefore[1], dz = aAfter[2] - aBefore[2];
    // A jump this long is a placement, not movement, so the position goes straight to the later
    // sample instead of sliding across the map. The heading is still blended.
    if (dx * dx + dy * dy + dz * dz > kSnapDistance * kSnapDistance)
        std::memcpy(pPosition3, aAfter, 12);
    else
        for (int i = 0; i < 3; ++i)
            pPosition3[i] = aBefore[i] + (aAfter[i] - aBefore[i]) * f;
    *pHeading = AngleApproach(b->state.GetHeading(), a->state.GetHeading(), f);
    return true;
}

void CGameComponent_NetworkPos::CDrawClass::Update()
{
    const float t = GetEngineClockTime() - kPosDisplayDelay;
    float fHeading = m_fTargetHeading;
    // Without samples the target and its heading keep their last values, so a position set by
    // message stays the goal.
    if (SampleAt(t, m_aTarget, &fHeading))
        m_fTargetHeading = fHeading;
    const float fFrame = GetGameFrameTime();
    const float dx = m_aDisplayed[0] - m_aTarget[0], dy = m_aDisplayed[1] - m_aTarget[1],
                dz = m_aDisplayed[2] - m_aTarget[2];
    // Compares what is shown with the target, so it also catches jumps that the check between two
    // samples cannot see, such as the first state after a reset.
    if (dx * dx + dy * dy + dz * dz > kSnapDistance * kSnapDistance)
        std::memcpy(m_aDisplayed, m_aTarget, 12);
    else
    {
        Vector3 out;
        const Vector3 start = {m_aDisplayed[0], m_aDisplayed[1], m_aDisplayed[2]};
        const Vector3 target = {m_aTarget[0], m_aTarget[1], m_aTarget[2]};
        DampedApproach(out, start, target, kDisplayRate, fFrame);
        // In a frame without elapsed time the result is discarded and the displayed position stays
        // put.
        if (fFrame > 0.0f)
        {
            m_aDisplayed[0] = out.x;
            m_aDisplayed[1] = out.y;
            m_aDisplayed[2] = out.z;
        }
    }
    // The heading eases at its own rate and does so even in a frame where the position snapped.
    m_fHeading = AngleApproachOverTime(m_fHeading, m_fTargetHeading, kTurnRate, fFrame);
    NetPosFacingFromHeading(m_fHeading, m_aFacing);
}

void CGameComponent_NetworkPos::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!pPayload || nLength < kIdleMessageBytes)
        return;
    float* p = static_cast<float*>(pPayload);
    switch (nId)
    {
    case e_MsgPosSet:
    case e_DrawPosSetDisplayed:
    {
        float a[3];
        std::memcpy(a, p, 12);
        if (!AllFinite3(a))
            return;
        std::memcpy(m_aDisplayed, a, 12);
        // Message 12 moves the target as well, so the display does not glide back to the old one;
        // with samples held, the next Update still replaces the target. Message 107 leaves the
        // target, and the display returns to it.
        if (nId == e_MsgPosSet)
            std::memcpy(m_aTarget, a, 12);
        break;
    }
    case e_DrawPosDisplayed:
        std::memcpy(p, m_aDisplayed, 12);
        break;
    case e_DrawPosFacing:
        std::memcpy(p, m_aFacing, 12);
        break;
    case e_DrawPosVelocity:
    {
        float a[3] = {0, 0, 0};
        float fHeading = 0.0f;
        float aPosition[3];
        // Sampled for the blended heading only; the position is thrown away. With no samples the
        // answer is a zero vector.
        if (m_nSamples > 0 && SampleAt(GetEngineClockTime() - kPosDisplayDelay, aPosition, &fHeading))
        {
            // The speed of the latest sample at or before the display time (else the earliest).
            const float t = GetEngineClockTime() - kPosDisplayDelay;
            const SSample* pBest = nullptr;
            for (int32_t i = 0; i < m_nSamples; ++i)
                if (m_aSamples[i].fTime <= t && (!pBest || m_aSamples[i].fTime > pBest->fTime))
                    pBest = &m_aSamples[i];
            // The first sample is taken unconditionally, so with at least one held pBest is not
            // null when it is used below.
            if (!pBest)
                for (int32_t i = 0; i < m_nSamples; ++i)
                    if (!pBest || m_aSamples[i].fTime < pBest->fTime)
                        pBest = &m_aSamples[i];
            float f[3];
            NetPosFacingFromHeading(fHeading, f);
            // The speed comes from one sample and is not blended like the heading; a negative
            // speed gives a velocity opposite to the facing.
            for (int i = 0; i < 3; ++i)
                a[i] = f[i] * pBest->state.GetSpeed();
        }
        std::memcpy(p, a, 12);
        break;
    }
    default:
        break;
    }
}
