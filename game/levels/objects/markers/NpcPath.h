#pragma once
// CNpcPath: a placed polyline along which NPCs walk. Each point carries a flag and a value that the level
// script sets through engine message 303; each segment carries a value. The level keeps a table of at
// most 128 paths (a path past it is reported and works unlisted). Main thread.
#include <cstdint>
#include <vector>

#include "game/levels/instances/GameObject.h"

struct SNpcPathPoint
{
    int32_t nFlag = 0;
    float fValue = 0.0f;
};

class CNpcPath : public CInstance_Game
{
public:
    static constexpr int32_t kMaxPaths = 128;
    static constexpr uint32_t kGameKind = 10;
    static constexpr uint32_t kSubtype = 55;
    static constexpr uint32_t kMsgSetPoint = 303;

    // Registers in the level's table while it has room.
    CNpcPath();
    // Empties the table (the level's paths are destroyed together).
    ~CNpcPath() override;
    const char* GetClassName() const override { return "CNpcPath"; }

    // Base reset, kind 10 subtype 55; one point record per polyline point and, from two points on, one
    // value per segment, all cleared. A path without polyline is reported and keeps no records.
    void Reset() override;
    // No fade and no per-frame work.
    void Update() override {}
    // 303 (point, mode, value): mode 0 clears the point's flag, mode 1 sets it and takes value / 100 as the
    // point's value; other modes, and points the path does not have (logged), change nothing. Answers
    // false; other messages are the base's.
    bool HandleMessage(const SWorldEvent* pEvent) override;

    const std::vector<SNpcPathPoint>& GetPoints() const { return m_aPoints; }
    const std::vector<float>& GetSegmentValues() const { return m_aSegmentValues; }
    bool IsRegistered() const { return m_bRegistered; }

    static int32_t GetRegisteredCount();
    // Null outside 0..count-1.
    static CNpcPath* GetRegistered(int32_t nIndex);

private:
    std::vector<SNpcPathPoint> m_aPoints;
    std::vector<float> m_aSegmentValues;
    bool m_bRegistered = false;
};
