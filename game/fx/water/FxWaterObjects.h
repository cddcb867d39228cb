#pragma once
// The two water objects a level places (by game type): CFX_Instance_WaterSplash keeps spraying water along
// the polyline the level gives it (a waterfall's foot, a weir), only where view 0 sees it;
// CFX_WaterLevelInstance is a water volume that at run time only keeps itself, and the instance that showed
// its height (named by world event 433), out of the world's cells, so neither is drawn nor found there.
// Main thread only.
#include <cstdint>
#include <memory>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/instances/GameObject.h"

class CFX_Instance_WaterSplash : public CInstance_Game
{
public:
    static constexpr float kSprayPeriod = 0.1f;     // seconds between two rounds of spray
    static constexpr float kSprayStep = 96.0f;      // one spot a round for every this many units of polyline
    static constexpr float kSeenRadius = 150.0f;    // a spot sprays only when view 0 sees this sphere
    static constexpr int32_t kDropTexture = 0x10002;

    CFX_Instance_WaterSplash() = default;
    ~CFX_Instance_WaterSplash() override = default;
    const char* GetClassName() const override { return "CFX_Instance_WaterSplash"; }
    // Measures the polyline (the base reset is not run): without one, says so once (message box when they
    // are enabled, and the log) and stays idle.
    void Reset() override;
    // Every 0.1 s of the effect delta time: trunc(length / 96) sprays at random points of the polyline.
    void Update() override;
    // A point picked uniformly along the polyline's length; the end of the last segment when the draw
    // reaches the total through float error; the instance's position without a polyline.
    SVec3 RandomPointOnPolyline() const;

    float GetTotalLength() const { return m_fTotalLength; }
    float m_fTimer = 0.0f; // seconds to the next round of spray

private:
    float m_fTotalLength = 0.0f;
    std::unique_ptr<float[]> m_pSegmentLengths; // one per polyline point (the last unused)
};

class CFX_WaterLevelInstance : public CInstance_Game
{
public:
    static constexpr uint32_t kEventHideHeightInstance = 433; // argument 1: the instance to take out

    CFX_WaterLevelInstance() = default;
    ~CFX_WaterLevelInstance() override = default;
    const char* GetClassName() const override { return "CFX_WaterLevelInstance"; }
    // The base stop, then out of the cells again (the base stop relinks it).
    void StopAnimation() override;
    // Out of the cells, then the base update.
    void Update() override;
    // Event 433 takes the instance it names out of its cell (an unknown instance is logged); every event is
    // left unanswered (false) for the other handlers.
    bool HandleMessage(const SWorldEvent* pEvent) override;
};
