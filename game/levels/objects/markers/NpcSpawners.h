#pragma once
// Where NPCs appear: CSpawnerPolyline, a placed polyline laid on the ground with 20 spawn reservation
// slots, and CVirtualNpcSpawner, an invisible volume that collects the pathfinding points lying inside
// it. Each kind keeps a level-wide list (newest first); the virtual spawners share two timed id lists that
// the level load makes once the level's instances exist. Main thread.
#include <cstdint>
#include <vector>

#include "game/levels/instances/GameObject.h"

class CTimedIdList;

// The abstract base of spawners.
class CSpawner : public CInstance_Game
{
public:
    const char* GetClassName() const override { return "CSpawner"; }

protected:
    CSpawner() = default;
};

struct SSpawnReservation
{
    int32_t nId = -1;
    int16_t nCount = -1; // below 1: free
};

class CSpawnerPolyline : public CSpawner
{
public:
    static constexpr int32_t kReservations = 20;
    static constexpr float kGroundLift = 1.0f;

    CSpawnerPolyline();
    ~CSpawnerPolyline() override;
    const char* GetClassName() const override { return "CSpawnerPolyline"; }

    // Base reset, then the position and every polyline point 1 above the ground under them (points with
    // no ground under them keep their height).
    void Reset() override;
    // Every reservation slot free; the base's stop does not run.
    void StopAnimation() override;
    void Update() override {}

    SSpawnReservation& GetReservation(int32_t n) { return m_aReservations[n]; }
    static int32_t GetCount();

private:
    SSpawnReservation m_aReservations[kReservations];
    CSpawnerPolyline* m_pNext = nullptr; // the level's list
};

// A record of a virtual spawner's consumer; the fifth field is its state (1 busy).
struct SVirtualSpawnRecord
{
    int32_t aFields[4] = {0, 0, 0, 0};
    int32_t nState = 0;
    int32_t nLast = 0;
};

class CVirtualNpcSpawner : public CInstance_Game
{
public:
    static constexpr int32_t kMaxPoints = 16000;
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 41;

    // Joins the level's list.
    CVirtualNpcSpawner();
    ~CVirtualNpcSpawner() override;
    const char* GetClassName() const override { return "CVirtualNpcSpawner"; }

    // Base reset, kind 9 subtype 41; collects the graph's points inside the first script volume (at most
    // the first 16000 nodes; a spawner without volume or without points is reported and keeps none);
    // extents = scale x 200 and a scale too small to draw; a tilted volume is written to the screen log;
    // no records, all idle.
    void Reset() override;
    // All idle unless a record is busy; no fade.
    void Update() override;

    const std::vector<int16_t>& GetPoints() const { return m_aPoints; }
    const float* GetExtents() const { return m_vExtents; }
    std::vector<SVirtualSpawnRecord>& GetRecords() { return m_aRecords; }
    bool IsAllIdle() const { return m_bAllIdle; }

    // With at least one spawner in the level: the two shared timed id lists (capacity 100, lifetimes 10
    // and 5 seconds). They go with the level's last spawner.
    static void CreateSharedLists();
    static bool HasSharedLists();
    // Shared list 0 or 1; null without spawners or for another n.
    static CTimedIdList* GetSharedList(int32_t n);
    static int32_t GetCount();

    static constexpr int32_t kSharedListCapacity = 100;
    static constexpr float kSharedListLifetimes[2] = {10.0f, 5.0f}; // seconds

private:
    void CollectPoints();

    std::vector<int16_t> m_aPoints;
    float m_vExtents[3] = {0.0f, 0.0f, 0.0f};
    std::vector<SVirtualSpawnRecord> m_aRecords;
    bool m_bAllIdle = true;
    CVirtualNpcSpawner* m_pNext = nullptr; // the level's list
};
