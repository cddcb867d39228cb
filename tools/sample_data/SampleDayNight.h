#pragma once
// The sample's day and night: the tuning values of the dawn and dusk hours, the day's length, the sun's
// heading and inclination, and the keyframes of the sun, moon, ambient and fog colours over the day.

namespace SampleData
{
// Sets the day-and-night entries (0 to 86) of a tuning table of CFileVar::kCount values.
void SetSampleDayNightTuning(float* pValues);
} // namespace SampleData
