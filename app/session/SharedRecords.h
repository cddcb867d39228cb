#pragma once
// Small records of the main module that other subsystems build on: the header of the game session's
// player slots and the running ids of network instances.
#include <cstdint>

// The beginning of each of the game session's four player slots.
struct SPlayerSlotHeader
{
    SPlayerSlotHeader() = default;
    // The two values to 0; the index is kept.
    void Clear();
    void SetIndex(int32_t nIndex) { m_nIndex = nIndex; }

    uint32_t m_nValue = 0;
    int32_t m_nIndex = -1;  // 0..3 once set
    uint64_t m_nValue64 = 0;
};

// Network instance id: a running number and 0; the invalid id is all ones. Main thread only.
struct NetworkInstanceId
{
    int32_t m_nNumber = -1;
    int32_t m_nZero = -1;

    bool IsValid() const { return !(m_nNumber == -1 && m_nZero == -1); }

    static void Invalidate(NetworkInstanceId* pId);
    // The next running number (then incremented) and 0.
    static void Next(NetworkInstanceId* pId);
    // The running number restarts at 0 (the network instances of a level are destroyed).
    static void ResetCounter();
};
