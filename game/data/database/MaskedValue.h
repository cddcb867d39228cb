#pragma once
// Small values held masked in memory: item, building and camp levels are kept as value XOR one fixed
// 16-bit mask, and every read unmasks. The mask never leaves the process; it only keeps the plain values
// out of simple memory searches.
#include <cstdint>

constexpr uint16_t kLevelMask = 0x6B3D;

class CMaskedLevel
{
public:
    CMaskedLevel() = default;
    explicit CMaskedLevel(int32_t nValue) { Set(nValue); }
    // The value is truncated to 16 bits.
    void Set(int32_t nValue) { m_nMasked = static_cast<uint16_t>(static_cast<uint16_t>(nValue) ^ kLevelMask); }
    int32_t Get() const { return static_cast<uint16_t>(m_nMasked ^ kLevelMask); }
    uint16_t GetMasked() const { return m_nMasked; }

private:
    uint16_t m_nMasked = kLevelMask; // level 0
};

// A level range held masked; both bounds 0 until set.
struct SMaskedLevelRange
{
    CMaskedLevel min;
    CMaskedLevel max;
};
