#pragma once
// Named sets of stopwatches over the high-resolution clock, and the process-wide frame stopwatch.
//
// A set is created once by name (the start-up makes "PerfRaster_Counter" of 32 for the renderer's passes)
// and found again by that name. A stopwatch is taken by the name of the step it measures: Start restarts
// the stopwatch already holding that step name, or takes the first free one; Stop records the stop time.
// The debug display reads the step names and milliseconds.
//
// Threads: the stopwatches are written by the drawing code (the rendering thread when drawing runs there)
// and read by the debug display; every field is a relaxed atomic, so a read is defined but may pair a new
// start with an old stop for one frame. Sets are created on the main thread at start-up.
#include <atomic>
#include <cstdint>
#include <memory>

class CPerfCounterSet
{
public:
    static constexpr int kMaxSets = 64;
    static constexpr int kMaxCounters = 64;  // largest count Create accepts
    static constexpr int kNameCapacity = 64; // at most 63 characters kept

    // A set of nCount free stopwatches, its name cut at 63 characters, appended to the registry. When the
    // registry already holds 64 sets the set works but is not registered (one log line).
    CPerfCounterSet(const char* pName, int nCount);
    ~CPerfCounterSet();
    CPerfCounterSet(const CPerfCounterSet&) = delete;
    CPerfCounterSet& operator=(const CPerfCounterSet&) = delete;

    // A new registered set of nCount (1..kMaxCounters) stopwatches living until the process ends; null,
    // with a log line, when the registry is full or the count is out of range.
    static CPerfCounterSet* Create(const char* pName, int nCount);
    // The first registered set of that name, null when none.
    static CPerfCounterSet* Find(const char* pName);

    // Timing by step name. The set keeps the caller's pointer (not a copy): the text must outlive the set,
    // as string literals do. A step that finds no stopwatch and no free one is not timed.
    void Start(const char* pStep);
    void Stop(const char* pStep);
    // Stopwatch i's step name, null while free or when i is out of range.
    const char* GetName(int i) const;
    // (stop - start) of stopwatch i in milliseconds; 1.0 when i is out of range.
    float GetMilliseconds(int i) const;

    // Timing by index, for callers that number their steps.
    void Begin(int nCounter);
    void End(int nCounter);
    // Seconds between the stopwatch's start and stop; 0 for an index out of range.
    double GetSeconds(int nCounter) const;

    const char* GetName() const { return m_sName; }
    int GetCount() const { return m_nCount; }
    bool IsRegistered() const { return m_bRegistered; }

private:
    struct SStopwatch
    {
        std::atomic<const char*> m_pStep{nullptr}; // caller's text; null while free
        std::atomic<int64_t> m_nStart{0};          // clock ticks (nanoseconds)
        std::atomic<int64_t> m_nStop{0};
    };

    char m_sName[kNameCapacity] = {};
    std::unique_ptr<SStopwatch[]> m_pStopwatches;
    int32_t m_nCount = 0;
    bool m_bRegistered = false;
};

// The first registered set whose name equals the text, or null.
CPerfCounterSet* FindPerfCounterSet(const char* pName);

// The debug display of a set: one screen-log line per stopwatch in use, in order, "<step>: <ms> ms" (the
// debug menu's screen-log mode and the on-screen debug text read the screen log). Returns the lines written.
int PrintPerfCountersToScreenLog(const CPerfCounterSet& set);

// Frame stopwatch (main thread): Reset makes the last and previous readings the current time; Lap moves
// last to previous, reads the clock into last and returns the seconds between them.
void FrameStopwatchReset();
float FrameStopwatchLap();

// Ticks of the clock the stopwatches read, and ticks per second.
int64_t PerfCounterNow();
constexpr int64_t kPerfCounterFrequency = 1000000000;
