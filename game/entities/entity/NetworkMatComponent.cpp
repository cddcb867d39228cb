/*
 * Replicates an entity's transform and motion, and smooths them for display. The gameplay half
 * takes transforms and displacements by message, derives a direction and speed, and packs
 * everything into a 53-byte block at each Update. The presentation half stores received states as
 * time-stamped samples, samples them a little behind the clock and eases the displayed transform
 * towards the result. A peer that takes the entity over unpacks the block and carries on from
 * there. In both halves a transform is twelve floats: nine of rotation, then the position at index
 * 9.
 */
#include "game/entities/entity/NetworkMatComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/foundation/math/Angles.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/SampleHistory.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/MainGameValues.h"

namespace
{
// Unit rotation in the first nine floats, position 0 in the last three.
constexpr float kMatIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

float MatLength(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int32_t MatEntityId(const CGC_GenericInterface& half)
{
    // The id is used for log lines only; -1 stands for a half without an entity.
    return half.GetEntity() ? half.GetEntity()->GetNetworkId() : -1;
}
} // namespace

void SNetworkMatState::SetMotion(const float* d, float fSpeed)
{
    for (int i = 0; i < 3; ++i)
    {
        const float f = d[i] * kDirectionScale;
        // A component that is not finite or does not fit a signed byte becomes 0 instead of being
        // clamped, since casting it would be undefined. The cast cuts towards zero.
        anDirection[i] = std::isfinite(f) && f > -128.0f && f < 128.0f ? int8_t(f) : int8_t(0);
    }
    const float s = fSpeed * kSpeedScale;
    // The same rule for the speed: beyond the limit it is sent as 0, not as the limit.
    nSpeed = std::isfinite(s) && s >= -kSpeedLimit && s <= kSpeedLimit ? int16_t(s) : int16_t(0);
}

void SNetworkMatState::GetDirection(float* pOut3) const
{
    for (int i = 0; i < 3; ++i)
        pOut3[i] = float(anDirection[i]) / kDirectionScale;
}

void SNetworkMatState::Write(uint8_t* pOut53) const
{
    // Twelve floats (48 bytes), three direction bytes and a two-byte speed make the 53. Read must
    // take them in the same order.
    LittleEndian::CFixedWriter out(pOut53, size_t(kBytes));
    for (const float f : afTransform)
        out.PutU32(std::bit_cast<uint32_t>(f));
    for (const int8_t n : anDirection)
        out.PutU8(uint8_t(n));
    out.PutU16(uint16_t(nSpeed));
}

bool SNetworkMatState::Read(const void* pData, int32_t nLength)
{
    // A longer buffer is accepted and only its first 53 bytes are read, so a state can sit at the
    // front of a larger packet.
    if (!pData || nLength < kBytes)
        return false;
    LittleEndian::CReader in(pData, size_t(kBytes));
    // Read into a local and copied over at the end, so a failed read leaves this object unchanged.
    SNetworkMatState s;
    for (float& f : s.afTransform)
        if (!in.ReadF32(f) || !std::isfinite(f))
            return false;
    for (int8_t& n : s.anDirection)
    {
        uint8_t b = 0;
        if (!in.ReadU8(b))
            return false;
        n = int8_t(b);
    }
    uint16_t nSpeedBits = 0;
    if (!in.ReadU16(nSpeedBits))
        return false;
    s.nSpeed = int16_t(nSpeedBits);
    *this = s;
    return true;
}

// ---- gameplay half

class CGameComponent_NetworkMat::CGameplayClass : public CGC_GameplayInterface
{
public:
    // The base is given the address of m_aBlock, so the block has to stay a member and be written
    // in place.
    CGameplayClass() { SetNetworkData(m_aBlock, SNetworkMatState::kBytes); Reset(); }

    void Reset() override
    {
        SNetworkMatState().Write(m_aBlock);
        std::memcpy(m_afTransform, kMatIdentity, sizeof(m_afTransform));
        std::memset(m_afPrevious, 0, sizeof(m_afPrevious));
        std::memset(m_afDirection, 0, sizeof(m_afDirection));
        m_fSpeed = 0.0f;
        // Marks that there is no earlier position to measure from until the first Update has run.
        m_bFresh = true;
    }

    void Update() override
    {
        // Keeps the position as it stands now, so that messages before the next Update measure
        // their movement from here.
        std::memcpy(m_afPrevious, m_afTransform + 9, sizeof(m_afPrevious));
        m_bFresh = false;
        SNetworkMatState state;
        std::memcpy(state.afTransform, m_afTransform, sizeof(m_afTransform));
        state.SetMotion(m_afDirection, m_fSpeed);
        state.Write(m_aBlock);
        // Cleared only after packing. An object that nobody moves before the next Update then
        // sends a speed of 0 instead of its last one.
        m_fSpeed = 0.0f;
        std::memset(m_afDirection, 0, sizeof(m_afDirection));
    }

    void OnNetworkDataReceived() override
    {
        // A peer taking the object over goes on from the last state, pushed on along its motion.
        SNetworkMatState state;
        // On a bad state the transform and motion held so far stay in use.
        if (!state.Read(m_aBlock, SNetworkMatState::kBytes))
        {
            LogPrintf("Network transform of entity %d: a state that is not finite is ignored\n", MatEntityId(*this));
            return;
        }
        std::memcpy(m_afTransform, state.afTransform, sizeof(m_afTransform));
        m_fSpeed = state.GetSpeed();
        state.GetDirection(m_afDirection);
        const float l = MatLength(m_afDirection);
        // Back to unit length before it is multiplied by the speed; a zero direction stays zero
        // instead of being divided by 0.
        for (float& f : m_afDirection)
            f = l > 0.0f ? f / l : 0.0f;
        // Makes up for the interpolation delay: with direction (1, 0, 0), speed 4 and a delay of
        // 0.1 the object starts 0.4 further along x.
        const float t = CEntityDataManager::GetInterpolationTime();
        for (int i = 0; i < 3; ++i)
            m_afTransform[9 + i] += m_afDirection[i] * m_fSpeed * t;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (!pPayload)
            return;
        switch (nId)
        {
        case e_MsgMatGet:
            if (nLength >= 48)
            {
                std::memcpy(pPayload, m_afTransform, sizeof(m_afTransform));
                // A read updates the motion as well. Motion given through e_MsgMatSetMotion is
                // therefore replaced if the position has changed since the last Update.
                MotionFromChange();
            }
            break;
        case e_MsgMatSet:
            if (nLength >= 48 && AllFinite(static_cast<const float*>(pPayload), 12, "transform"))
            {
                std::memcpy(m_afTransform, pPayload, sizeof(m_afTransform));
                MotionFromChange();
            }
            break;
        case e_MsgMatSetPosition:
            if (nLength >= 12 && AllFinite(static_cast<const float*>(pPayload), 3, "position"))
            {
                // The rotation in the first nine floats stays as it was.
                std::memcpy(m_afTransform + 9, pPayload, 12);
                MotionFromChange();
            }
            break;
        case e_MsgMatSetMotion:
            if (nLength >= 12 && AllFinite(static_cast<const float*>(pPayload), 3, "motion"))
                SetMotion(static_cast<const float*>(pPayload));
            break;
        default:
            break;
        }
    }

    uint8_t m_aBlock[SNetworkMatState::kBytes] = {};
    float m_afTransform[12] = {};
    float m_afDirection[3] = {};
    float m_fSpeed = 0.0f;

private:
    bool AllFinite(const float* p, int n, const char* pWhat) const
    {
        // Copied out first, so the payload need not be aligned for floats. The count may not
        // exceed the 12 that fit here.
        float a[12];
        std::memcpy(a, p, size_t(n) * sizeof(float));
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(a[i]))
            {
                LogPrintf("Network transform of entity %d: a %s that is not finite is ignored\n", MatEntityId(*this), pWhat);
                return false;
            }
        return true;
    }

    void SetMotion(const float* pDisplacement)
    {
        float d[3];
        std::memcpy(d, pDisplacement, sizeof(d));
        const float dt = GetGameFrameTime();
        const float l = MatLength(d);
        // The payload is the displacement of one frame, not a velocity: a length of 0.5 in a frame
        // of 0.02 gives a speed of 25. Without frame time both speed and direction become 0.
        m_fSpeed = dt > 0.0f ? l / dt : 0.0f;
        for (int i = 0; i < 3; ++i)
            m_afDirection[i] = m_fSpeed != 0.0f && l > 0.0f ? d[i] / l : 0.0f;
        if (m_fSpeed == 0.0f)
            std::memset(m_afDirection, 0, sizeof(m_afDirection));
    }

    void MotionFromChange()
    {
        const float dt = GetGameFrameTime();
        // Before the first Update the previous position is just zeros: an object placed at (100,
        // 0, 0) with a frame of 0.02 would otherwise seem to move at 5000. When only the frame
        // time is missing, the direction is kept.
        if (m_bFresh || !(dt > 0.0f))
        {
            m_fSpeed = 0.0f;
            if (m_bFresh)
                std::memset(m_afDirection, 0, sizeof(m_afDirection));
            return;
        }
        const float* p = m_afTransform + 9;
        // An unchanged position leaves the motion alone, so one set by e_MsgMatSetMotion survives,
        // and a standing object does not reach the division by a zero length.
        if (p[0] == m_afPrevious[0] && p[1] == m_afPrevious[1] && p[2] == m_afPrevious[2])
            return;
        const float d[3] = {p[0] - m_afPrevious[0], p[1] - m_afPrevious[1], p[2] - m_afPrevious[2]};
        const float l = MatLength(d);
        for (int i = 0; i < 3; ++i)
            m_afDirection[i] = d[i] / l;
        m_fSpeed = l / dt;
    }

    float m_afPrevious[3] = {};
    bool m_bFresh = true;
};

// ---- presentation half

class CGameComponent_NetworkMat::CDrawClass : public CGC_DrawInterface
{
public:
    struct SSample
    {
        // The time stamp passed with the state; SampleAt compares it with the engine clock less
        // the interpolation time.
        float fTime = 0.0f;
        float afTransform[12] = {};
        float afDirection[3] = {};
        float fSpeed = 0.0f;
    };

    CDrawClass() { SetNetworkData(m_aBlock, SNetworkMatState::kBytes); Reset(); }

    void Reset() override
    {
        SNetworkMatState().Write(m_aBlock);
        std::memcpy(m_afSampled, kMatIdentity, sizeof(m_afSampled));
        std::memcpy(m_afDisplayed, kMatIdentity, sizeof(m_afDisplayed));
        // The count alone empties the history; the old samples stay in the array but are no longer
        // read.
        m_nSamples = 0;
    }

    int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp) override
    {
        SNetworkMatState state;
        // Returns the bytes consumed, or a refusal. A short block is handled first, so that it is
        // not logged as a state that is not finite.
        if (nLeft < SNetworkMatState::kBytes)
            return RefuseBlock(nLeft, SNetworkMatState::kBytes);
        if (!state.Read(pSrc, nLeft) || !std::isfinite(fTimeStamp))
        {
            LogPrintf("Network transform of entity %d: a state that is not finite is dropped\n", MatEntityId(*this));
            return -1;
        }
        SSample sample;
        sample.fTime = fTimeStamp;
        std::memcpy(sample.afTransform, state.afTransform, sizeof(sample.afTransform));
        state.GetDirection(sample.afDirection);
        sample.fSpeed = state.GetSpeed();
        AddSample(sample);
        return SNetworkMatState::kBytes;
    }

    void Update() override
    {
        // Nothing received yet: the display holds still rather than heading for a made-up place.
        if (m_nSamples == 0)
            return;
        // Drawing runs behind the clock so that there is usually a sample on either side of the
        // time: at clock 10.0 with a delay of 0.1 it shows 9.9.
        const float t = GetEngineClockTime() - CEntityDataManager::GetInterpolationTime();
        float v[3];
        SampleAt(t, m_afSampled, v);
        const float dt = GetGameFrameTime();
        float* p = m_afDisplayed + 9;
        const float* s = m_afSampled + 9;
        const float d[3] = {s[0] - p[0], s[1] - p[1], s[2] - p[2]};
        // Beyond this distance, as after a teleport, the whole transform jumps, rotation included,
        // instead of sliding across the gap.
        if (MatLength(d) > kSnapDistance)
        {
            std::memcpy(m_afDisplayed, m_afSampled, sizeof(m_afDisplayed));
            return;
        }
        Vector3 vOut, vStart{p[0], p[1], p[2]}, vTarget{s[0], s[1], s[2]};
        DampedApproach(vOut, vStart, vTarget, kPositionRate, dt);
        p[0] = vOut.x, p[1] = vOut.y, p[2] = vOut.z;
        float r[9];
        // The share is capped at 1, so a long frame lands on the sampled rotation and does not
        // turn past it.
        InterpolateOrientation(r, m_afDisplayed, m_afSampled, std::min(1.0f, kRotationRate * dt));
        // Copies nine floats only, leaving the position eased just above in place.
        std::memcpy(m_afDisplayed, r, sizeof(r));
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (!pPayload)
            return;
        const float t = GetEngineClockTime() - CEntityDataManager::GetInterpolationTime();
        // Before the first sample the payload is left untouched, whereas a direction or velocity
        // query is answered with zeros.
        if (nId == e_DrawMatDisplayed && nLength >= 48 && m_nSamples > 0)
            std::memcpy(pPayload, m_afDisplayed, sizeof(m_afDisplayed));
        else if ((nId == e_DrawMatDirection || nId == e_DrawMatVelocity) && nLength >= 12)
        {
            float m[12], v[3] = {0, 0, 0};
            float d[3] = {0, 0, 0};
            if (m_nSamples > 0)
                SampleAt(t, m, v, d);
            std::memcpy(pPayload, nId == e_DrawMatDirection ? d : v, 12);
        }
    }

    // The transform, velocity and direction at time t from the history (at least one sample).
    void SampleAt(float t, float* pTransform12, float* pVelocity3, float* pDirection3 = nullptr) const
    {
        const SSample* b = nullptr; // the latest before t
        const SSample* a = nullptr; // the earliest at or after t
        BracketSamples(m_aSamples, m_nSamples, t, b, a);
        float d[3] = {0, 0, 0}, fSpeed = 0.0f;
        // Every sample is at or after t: the earliest is shown as it is, not run backwards along
        // its motion.
        if (a && !b)
        {
            std::memcpy(pTransform12, a->afTransform, 48);
            std::memcpy(d, a->afDirection, 12);
            fSpeed = a->fSpeed;
        }
        else if (b && !a)
        {
            std::memcpy(pTransform12, b->afTransform, 48);
            // Every sample is older than t, so the latest is carried on along its motion: stamped
            // 9.8 with speed 5, at 9.9 it is 0.5 further on. The rotation is held.
            for (int i = 0; i < 3; ++i)
                pTransform12[9 + i] += b->afDirection[i] * b->fSpeed * (t - b->fTime);
            std::memcpy(d, b->afDirection, 12);
            fSpeed = b->fSpeed;
        }
        else if (a && b)
        {
            const float fSpan = a->fTime - b->fTime;
            // Samples at 9.8 and 10.0 with t at 9.85 give f = 0.25, so positions 2 and 4 blend to
            // 2.5. Two samples with the same stamp give 1, the later one.
            const float f = fSpan > 0.0f ? (t - b->fTime) / fSpan : 1.0f;
            for (int i = 0; i < 3; ++i)
            {
                pTransform12[9 + i] = b->afTransform[9 + i] + (a->afTransform[9 + i] - b->afTransform[9 + i]) * f;
                d[i] = b->afDirection[i] + (a->afDirection[i] - b->afDirection[i]) * f;
            }
            InterpolateOrientation(pTransform12, b->afTransform, a->afTransform, f);
            // Blending shortens a direction: halfway between (1, 0, 0) and (0, 1, 0) the length is
            // about 0.71. Normalising keeps the velocity's size equal to the blended speed;
            // opposite directions can cancel to zero and stay there.
            const float l = MatLength(d);
            for (float& x : d)
                x = l > 0.0f ? x / l : 0.0f;
            fSpeed = b->fSpeed + (a->fSpeed - b->fSpeed) * f;
        }
        for (int i = 0; i < 3; ++i)
            pVelocity3[i] = d[i] * fSpeed;
        if (pDirection3)
            std::memcpy(pDirection3, d, 12);
    }

    uint8_t m_aBlock[SNetworkMatState::kBytes] = {};
    float m_afSampled[12] = {};
    float m_afDisplayed[12] = {};
    // Also tells whether there is anything to show: at 0, Update holds still and SampleAt must not
    // be called.
    int32_t m_nSamples = 0;

private:
    void AddSample(const SSample& sample)
    {
        // Only states that ReceiveTimedState has checked arrive here, so SampleAt works on finite
        // values.
        AddToSampleHistory(m_aSamples, m_nSamples, kHistory, sample);
    }

    SSample m_aSamples[kHistory];
};

// Registered under e_ComponentKind_NetworkPos, which is the kind to look it up by.
CGameComponent_NetworkMat::CGameComponent_NetworkMat()
    : CGameComponent(e_ComponentKind_NetworkPos, new CGameplayClass, new CDrawClass)
{
}

// Points into the gameplay half, so the contents change with later messages; copy them to keep a
// value.
const float* CGameComponent_NetworkMat::GetTransform() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_afTransform; }
// Update clears the speed after packing it, so this reads 0 from then until new motion is set.
float CGameComponent_NetworkMat::GetSpeed() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_fSpeed; }
const float* CGameComponent_NetworkMat::GetDirection() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_afDirection; }
// The identity transform until the first Update that has a sample.
const float* CGameComponent_NetworkMat::GetDisplayed() const { return static_cast<const CDrawClass*>(GetDraw())->m_afDisplayed; }
int32_t CGameComponent_NetworkMat::GetSampleCount() const { return static_cast<const CDrawClass*>(GetDraw())->m_nSamples; }
