/*
 * Makes the lamp's faint light record and the script object that brightens it. The shared instance
 * id ties the two together, so the events reach this light.
 */
#include "tools/sample_data/ShowcaseLamp.h"

#include <initializer_list>

#include "engine/media/script/ScriptProgram.h"

namespace SampleData
{
namespace
{
enum : uint32_t
{
    e_LampOpPush = 3,
    e_LampOpSendEvent = 28,
};
constexpr uint32_t kColourRangeEvent = 70, kLayerMaskEvent = 71;

// The event number goes first and counts as a word: the colour event pushes 70, 4010, 0, 1, 1,
// 600, then sends with a count of 6.
void Send(CScriptAssembler& a, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        a.Op(e_LampOpPush, {w});
    a.Op(e_LampOpSendEvent, {static_cast<uint32_t>(words.size())});
}
} // namespace

SLightFileRecord ShowcaseLampLight()
{
    SLightFileRecord light;
    light.m_nInstanceId = kShowcaseLampId;
    for (int i = 0; i < 3; ++i)
    {
        light.m_aPosition[i] = kShowcaseLampPosition[i];
        light.m_aColour[i] = 0.05f;
    }
    light.m_fRange = 50.0f;
    return light;
}

void ShowcaseLampObject(CScriptAssembler& a)
{
    a.BeginObject();
    // Event 70's arguments after the light: colour components 2, 1, 0, then the range.
    Send(a, {kColourRangeEvent, kShowcaseLampId, uint32_t(kShowcaseLampColour[2]), uint32_t(kShowcaseLampColour[1]),
             uint32_t(kShowcaseLampColour[0]), uint32_t(kShowcaseLampRange)});
    Send(a, {kLayerMaskEvent, kShowcaseLampId, kShowcaseLampLayers});
    // Both sends come before this call, which keeps them in the object's initialisation.
    a.BeginReaction();
    a.EndObject();
}
} // namespace SampleData
