#pragma once
// Named sets of timing counters. A set is created once by name and found again by that name; each
// counter measures the time between its Begin and End.
#include <cstdint>

class CPerfCounterSet
{
public:
    static constexpr int kMaxSets = 16;
    static constexpr int kMaxCounters = 64;
    static constexpr int kNameCapacity = 64;

    // A new set of nCount counters (1..kMaxSets); null, with a log line, when the table of sets is full
    // or the count is out of range. Sets live until the process ends.
    static CPerfCounterSet* Create(const char* pName, int nCount);
    // The set of that name, null when none.
    static CPerfCounterSet* Find(const char* pName);

    void Begin(int nCounter);
    void End(int nCounter);
    // Seconds between the counter's last Begin and End; 0 for an index out of range.
    double GetSeconds(int nCounter) const;

    const char* GetName() const { return m_sName; }
    int GetCount() const { return m_nCount; }

private:
    char m_sName[kNameCapacity] = {};
    int m_nCount = 0;
    int64_t m_nStart[kMaxCounters] = {};  // nanoseconds of the steady clock
    int64_t m_nElapsed[kMaxCounters] = {}; // nanoseconds
};
