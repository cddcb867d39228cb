#pragma once
// CGameComponent_NetworkMat (kind 20): the full transform (three rotation rows, then the position) of a
// free-moving object and its motion, replicated in 53 bytes. The gameplay half holds the transform on the
// simulating peer, answers and takes it (gameplay messages 7, 8 and 12) and works out the motion from each
// change, or takes it from a displacement (message 9); the presentation half, on every peer, keeps the last
// 10 received states and shows the object 0.02 s in the past (the entity interpolation time), smoothed,
// extrapolated past the last state and snapped over jumps above 200 units (messages 103, 105 and 109).
// Movable objects, grenades and baits carry it. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

enum ENetworkMatMessage : int32_t
{
    e_MsgMatGet = 7,             // gameplay: 12 floats out
    e_MsgMatSet = 8,             // gameplay: 12 floats
    e_MsgMatSetMotion = 9,       // gameplay: 3 floats, this frame's displacement
    e_MsgMatSetPosition = 12,    // gameplay: 3 floats
    e_DrawMatDisplayed = 103,    // 12 floats out
    e_DrawMatDirection = 105,    // 3 floats out
    e_DrawMatVelocity = 109,     // 3 floats out
};

// The 53-byte replicated state: rotation rows and position (12 float32), the direction of motion (3 signed
// bytes, x 127) and the speed (signed 16-bit, x 10; 0 when it does not fit).
struct SNetworkMatState
{
    static constexpr int32_t kBytes = 53;
    static constexpr float kDirectionScale = 127.0f;
    static constexpr float kSpeedScale = 10.0f;
    static constexpr float kSpeedLimit = 32000.0f;
    float afTransform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int8_t anDirection[3] = {0, 0, 0};
    int16_t nSpeed = 0;

    void SetMotion(const float* pDirection3, float fSpeed);
    void GetDirection(float* pOut3) const; // the bytes / 127
    float GetSpeed() const { return float(nSpeed) / kSpeedScale; }
    void Write(uint8_t* pOut53) const;
    // False (the record unchanged) when short or when a float is not finite.
    bool Read(const void* pData, int32_t nLength);
};

class CGameComponent_NetworkMat : public CGameComponent
{
public:
    static constexpr int32_t kHistory = 10;
    static constexpr float kSnapDistance = 200.0f;
    static constexpr float kPositionRate = 12.0f;
    static constexpr float kRotationRate = 6.0f;

    class CGameplayClass;
    class CDrawClass;
    CGameComponent_NetworkMat();

    // The gameplay half's transform, speed and direction of motion.
    const float* GetTransform() const;
    float GetSpeed() const;
    const float* GetDirection() const;
    // The presentation half's displayed transform and its number of received states.
    const float* GetDisplayed() const;
    int32_t GetSampleCount() const;
};
