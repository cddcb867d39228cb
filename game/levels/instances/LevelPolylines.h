#pragma once
// The paths a level places by the side file of its level file ("<level>.pln", beside "<level>.zsc"): each a
// polyline given to the level's instance of a fixed id (the slots its light file fills), before the level's
// script types that instance. The script's camera commands glide along it (rail and rail-plane motions);
// typed as an NPC path or a polyline spawner, the game object keeps it.
//
// The file is text, one path a line: "<instance id> <point count> <x> <y> <z>..." (world units); lines that
// are empty or start with '#' are skipped. A line that does not read, or names no instance, is logged and
// skipped, the others load. The level load places the paths once the level's instances exist and before
// its script's initialisation pass; the level close takes them back from the instances that still hold
// them. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

struct SPolyline;

inline constexpr const char* kLevelPolylinesExtension = ".pln";
inline constexpr int32_t kLevelPolylinesMax = 256;    // paths a file places at most
inline constexpr int32_t kLevelPolylinePointsMax = 1024; // points a path holds at most

struct SLevelPolyline
{
    int32_t nInstanceId = -1; // the world instance that takes the path
    std::vector<float> aPoints; // x, y, z of each point
};

// Reads the file; false (logged) when it does not open. Lines that do not read are logged and skipped;
// past kLevelPolylinesMax paths the rest are logged and left.
bool ReadLevelPolylines(const char* pPath, std::vector<SLevelPolyline>* pOut);
// Writes the file; false when it cannot be written or a path has no point.
bool WriteLevelPolylines(const char* pPath, const std::vector<SLevelPolyline>& paths);

class CLevelPolylines
{
public:
    CLevelPolylines();
    ~CLevelPolylines();
    CLevelPolylines(const CLevelPolylines&) = delete;
    CLevelPolylines& operator=(const CLevelPolylines&) = delete;

    // Gives the level's instances the paths of its side file (nothing without one); the count given.
    int32_t Load(const char* pLevelPath);
    // Takes the paths back from the world instances that still hold them, and frees them.
    void Release();
    int32_t GetCount() const { return static_cast<int32_t>(m_aEntries.size()); }
    // The path given to the instance of that id; null when none.
    const SPolyline* Find(int32_t nInstanceId) const;

    // The level's paths, made by the level load and deleted by its close; null between levels.
    static CLevelPolylines& Create();
    static void Destroy();
    static CLevelPolylines* Get();

private:
    struct SEntry;
    std::vector<std::unique_ptr<SEntry>> m_aEntries;
};
