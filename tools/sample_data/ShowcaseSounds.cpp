#include "tools/sample_data/ShowcaseSounds.h"

#include <initializer_list>

#include "engine/media/script/ScriptProgram.h"

namespace SampleData
{
namespace
{
// The script opcodes the sound's object uses.
enum : uint32_t
{
    e_SoundOpEnd = 2,
    e_SoundOpPush = 3,
    e_SoundOpPushVariable = 5,
    e_SoundOpNotEqual = 14,
    e_SoundOpJumpIfFalse = 23,
    e_SoundOpDelay = 24,
    e_SoundOpSendEvent = 28,
};
// The sound manager's world events.
constexpr uint32_t kAllocEvent = 1701, kVolumeEvent = 1703, kFadeInEvent = 1709, kMinDistanceEvent = 1712,
                   kMaxDistanceEvent = 1713, kAudibleRadiusEvent = 1714, kLoopEvent = 1715, kAtInstanceEvent = 1717,
                   kStartEvent = 1750;
// The sound is asked for a second into play (script time, hundredths of a second): the level's load releases
// every sound record after the script's initialisation.
constexpr uint32_t kAllocDelay = 100;

// A world event: its id, then each argument, an immediate or a variable's value.
struct SSoundWord
{
    uint32_t nValue;
    bool bVariable = false;
};
void Send(CScriptAssembler& a, std::initializer_list<SSoundWord> words)
{
    for (const SSoundWord& w : words)
        a.Op(w.bVariable ? e_SoundOpPushVariable : e_SoundOpPush, {w.nValue});
    a.Op(e_SoundOpSendEvent, {static_cast<uint32_t>(words.size())});
}
} // namespace

void ShowcaseSoundObjects(CScriptAssembler& a, uint32_t nInstanceId)
{
    const uint32_t nObject = a.BeginObject();
    const uint32_t nHandle = a.AddVariable(0, {nObject}); // the sound's handle, 0 while none
    a.OpLabel(e_SoundOpDelay, {kAllocDelay}, "showcase sound: alloc");
    a.BeginReaction();
    // Woken when the handle is stored: nothing to do while it is none (a refused allocation stores 0).
    a.Op(e_SoundOpPushVariable, {nHandle});
    a.Op(e_SoundOpPush, {0});
    a.Op(e_SoundOpNotEqual);
    a.OpLabel(e_SoundOpJumpIfFalse, {}, "showcase sound: none");
    Send(a, {{kLoopEvent}, {nHandle, true}});
    Send(a, {{kVolumeEvent}, {nHandle, true}, {kShowcaseWaterListeners}, {kShowcaseWaterVolume}});
    Send(a, {{kFadeInEvent}, {nHandle, true}, {kShowcaseWaterFadeIn}});
    Send(a, {{kMinDistanceEvent}, {nHandle, true}, {kShowcaseWaterMinDistance}});
    Send(a, {{kMaxDistanceEvent}, {nHandle, true}, {kShowcaseWaterMaxDistance}});
    Send(a, {{kAudibleRadiusEvent}, {nHandle, true}, {kShowcaseWaterAudibleRadius}});
    Send(a, {{kAtInstanceEvent}, {nHandle, true}, {nInstanceId}});
    Send(a, {{kStartEvent}, {nHandle, true}, {kShowcaseWaterSound}});
    a.Label("showcase sound: none");
    a.Op(e_SoundOpEnd);
    a.Label("showcase sound: alloc");
    Send(a, {{kAllocEvent}, {nHandle}});
    a.EndObject();
}
} // namespace SampleData
