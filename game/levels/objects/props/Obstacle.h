#pragma once
// CObstacle: a breakable barrier placed in a level. Only explosions damage it; while it stands it raises
// the cost of the pathfinding edges around it so that NPC paths avoid it; once broken its remains glow,
// fade and leave the world after 7 seconds. The level's obstacles form one list (newest first).
// Main thread.
#include <cstdint>

#include "game/levels/objects/props/PhysicInstance.h"

class CObstacle : public CPhysicInstance
{
public:
    static constexpr int64_t kSpecialKind = 1221;   // subtype 44; every other kind has subtype 45
    static constexpr uint32_t kSubtypeNoPathCost = 45;
    static constexpr uint32_t kMsgLoadModel = 470;
    static constexpr float kPathCostRadius = 250.0f;
    static constexpr float kPathCost = 1000.0f;
    static constexpr float kGlowStart = 4.0f;
    static constexpr float kFadeStart = 6.0f;
    static constexpr float kGone = 7.0f;

    explicit CObstacle(int64_t nType);
    // Empties the list (the level's obstacles are destroyed together).
    ~CObstacle() override;
    const char* GetClassName() const override { return "CObstacle"; }
    const char* GetName() const override { return "CObstacle"; }

    void Reset() override;
    void Update() override;
    // 470 loads the model as the physic instance's 473 does, then hides it; the rest as a physic instance.
    bool HandleMessage(const SWorldEvent* pEvent) override;
    // Hits count only when they are explosions on a standing obstacle.
    bool OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
    void RemoveFromWorld() override;
    void ComputeDebrisImpulse(float* pImpulse3, float* pSpin3, const float* pFrom3, const float* pTo3,
                              float fStrength) override;
    int32_t ApplyNetworkState(const uint8_t* pState8) override;
    void Explode(float fStrength, const float* pPoint3, float fValue) override;

    // Standing and blocking paths; with bPhysics the bodies' collisions follow.
    void SetActive(bool bActive, bool bPhysics);
    bool IsActive() const { return m_bActive; }
    float GetRemainsTimer() const { return m_fRemainsTimer; }

    // Every obstacle out of the world goes back into its cell, standing.
    static void ReactivateAllObstacles();
    static CObstacle* GetFirst();
    CObstacle* GetNextObstacle() const { return m_pNextObstacle; }

    int64_t m_nType;

private:
    bool m_bActive = false;
    float m_fRemainsTimer = 0.0f;
    CObstacle* m_pNextObstacle = nullptr;
};
