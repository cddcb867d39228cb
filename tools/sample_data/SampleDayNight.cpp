#include "tools/sample_data/SampleDayNight.h"

#include <utility>
#include <vector>

namespace SampleData
{
void SetSampleDayNightTuning(float* pValues)
{
    // {first entry, values from it on}: hours, seconds, degrees, colours 0-255 with an intensity after
    // each, fog groups of start and end distance then colour.
    const std::pair<int, std::vector<float>> aEntries[] = {
        {0, {6.0f, 20.0f, 1200.0f, 8.0f, 20.0f, 30.0f}},  // dawn, dusk, day length, start hour, inclination, heading
        {6, {23.0f, 1.0f}},                                // night ambient hour, middle of the night
        {8, {90, 110, 160, 0.6f}},                         // moon
        {12, {40, 50, 80, 1.0f}},                          // night ambient
        {16, {4.5f, 7.0f}},                                // dawn starts, pink dawn
        {18, {120, 120, 160, 0.6f}},                       // dawn moon
        {22, {200, 150, 150, 0.8f}},                       // pink dawn ambient
        {26, {255, 180, 120, 1.0f}},                       // dawn sun
        {30, {110, 100, 120, 1.0f}},                       // dawn ambient
        {34, {10.0f}},                                     // full day
        {35, {255, 245, 225, 1.0f}},                       // day sun
        {39, {150, 160, 180, 1.0f}},                       // day ambient
        {43, {13.0f, 1.2f}},                               // the sun's strongest hour and intensity
        {45, {17.0f}},                                     // dusk starts
        {46, {255, 160, 90, 1.0f}},                        // dusk sun
        {50, {100, 100, 150, 0.6f}},                       // dusk moon
        {54, {110, 90, 100, 1.0f}},                        // dusk ambient
        {58, {18.5f, 200, 130, 90, 0.9f}},                 // orange dusk hour and ambient
        {63, {1500, 6000, 30, 35, 55, 160}},               // night fog
        {69, {2500, 9000, 200, 170, 160, 120}},            // dawn fog
        {75, {4000, 12000, 173, 196, 255, 100}},           // day fog
        {81, {2500, 9000, 200, 150, 120, 120}},            // dusk fog
    };
    for (const auto& [nFirst, values] : aEntries)
    {
        int n = nFirst;
        for (float f : values)
            pValues[n++] = f;
    }
}
} // namespace SampleData
