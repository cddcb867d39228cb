#pragma once
// A horizontal slider holding an integer value between a minimum and a maximum. Screens set it from a
// fraction of its width (a pointer's place on it), or step its value themselves, and read the value or its
// fraction back. Main thread only.
#include <cstdint>

class CButtonQuantitySelection
{
public:
    // Fractions this close to an end are taken as the end.
    static constexpr float kSnapLow = 0.04f;
    static constexpr float kSnapHigh = 0.96f;

    void SetMinimum(int32_t nMinimum);
    void SetMaximum(int32_t nMaximum);
    // The value, kept between the minimum and the maximum.
    void SetValue(int32_t nValue);
    // A fraction below 0.04 is 0 and one above 0.96 is 1; the value is the nearest whole step.
    void SetFromFraction(float fFraction);
    int32_t GetValue() const { return m_nValue; }
    // (value - minimum) / (maximum - minimum); 0 for an empty range.
    float GetFraction() const;

private:
    int32_t m_nMinimum = 0;
    int32_t m_nMaximum = 100;
    int32_t m_nValue = 0;
};
