// The showcase's scenery: the swamp pool of the flat block, the fish zone's scripted water sound and the
// scripted lamp (ShowcaseLevel.h).
#include "tools/sample_data/ShowcaseLevel.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include <tinyxml2.h>

#include "engine/media/script/ScriptProgram.h"
#include "game/data/database/EncipheredFiles.h"

namespace SampleData
{
void WriteSwampPool(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pPlacements, bool* pOk)
{
    bool bOk = true;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "mesh");
    pRoot->SetAttribute("random", false);
    pRoot->InsertNewChildElement("mesh")->SetAttribute("file", kSwampMesh);
    const std::string sGroup = (root / kSwampGroup).string();
    if (!SaveCipheredXML(sGroup.c_str(), doc))
    {
        std::fprintf(stderr, "sample data: cannot write the group file (%s)\n", sGroup.c_str());
        bOk = false;
    }
    const std::string sLod = (root / kSwampMesh).string();
    if (!WriteLodFile(sLod.c_str(), {}))
    {
        std::fprintf(stderr, "sample data: cannot write the LOD file (%s)\n", sLod.c_str());
        bOk = false;
    }
    if (!bOk && pOk)
        *pOk = false;
    SLodGroupPlacement& placement = pPlacements->emplace_back();
    placement.sGroupFile = kSwampGroup;
    placement.instances.resize(1);
    std::copy(kSwampPosition, kSwampPosition + 3, placement.instances[0].aPosition);
}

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
constexpr uint32_t kAllocEvent = 1701, kListenerMaskEvent = 1702, kVolumeEvent = 1703, kPanEvent = 1704,
                   kKeyEvent = 1705, kSpeedEvent = 1706, kPlayLengthEvent = 1708, kFadeInEvent = 1709,
                   kFadeOutEvent = 1710, kMinDistanceEvent = 1712, kMaxDistanceEvent = 1713,
                   kAudibleRadiusEvent = 1714, kLoopEvent = 1715, kAtInstanceEvent = 1717, kContextEvent = 1718,
                   kStartEvent = 1750, kEndEvent = 1751;

// A world event: its id, then each argument, an immediate or a variable's value.
struct SSoundWord
{
    uint32_t nValue;
    bool bVariable = false;
};
void SendSoundEvent(CScriptAssembler& a, std::initializer_list<SSoundWord> words)
{
    for (const SSoundWord& w : words)
        a.Op(w.bVariable ? e_SoundOpPushVariable : e_SoundOpPush, {w.nValue});
    a.Op(e_SoundOpSendEvent, {static_cast<uint32_t>(words.size())});
}

// The lamp's hum: asked for at the level's load, set up for the first listener alone and ended by the
// script a few seconds into the level.
void LampHumObject(CScriptAssembler& a)
{
    const uint32_t nObject = a.BeginObject();
    const uint32_t nHandle = a.AddVariable(0, {nObject});
    SendSoundEvent(a, {{kAllocEvent}, {nHandle}});
    a.BeginReaction();
    a.Op(e_SoundOpPushVariable, {nHandle});
    a.Op(e_SoundOpPush, {0});
    a.Op(e_SoundOpNotEqual);
    a.OpLabel(e_SoundOpJumpIfFalse, {}, "lamp hum: none");
    SendSoundEvent(a, {{kListenerMaskEvent}, {nHandle, true}, {kShowcaseHumListeners}});
    SendSoundEvent(a, {{kPanEvent}, {nHandle, true}, {kShowcaseHumListeners}, {uint32_t(kShowcaseHumPan)}});
    SendSoundEvent(a, {{kKeyEvent}, {nHandle, true}, {kShowcaseHumListeners}, {kShowcaseHumKey}});
    SendSoundEvent(a, {{kSpeedEvent}, {nHandle, true}, {kShowcaseHumSpeed}});
    SendSoundEvent(a, {{kPlayLengthEvent}, {nHandle, true}, {kShowcaseHumPlayLength}});
    SendSoundEvent(a, {{kFadeOutEvent}, {nHandle, true}, {kShowcaseHumFadeOut}});
    SendSoundEvent(a, {{kContextEvent}, {nHandle, true}, {kShowcaseHumContext}});
    SendSoundEvent(a, {{kLoopEvent}, {nHandle, true}});
    SendSoundEvent(a, {{kStartEvent}, {nHandle, true}, {kShowcaseHumSound}});
    a.OpLabel(e_SoundOpDelay, {kShowcaseHumEndDelay}, "lamp hum: end");
    a.Label("lamp hum: none");
    a.Op(e_SoundOpEnd);
    a.Label("lamp hum: end");
    SendSoundEvent(a, {{kEndEvent}, {nHandle, true}});
    a.EndObject();
}
} // namespace

void ShowcaseSoundObjects(CScriptAssembler& a, uint32_t nInstanceId)
{
    const uint32_t nObject = a.BeginObject();
    const uint32_t nHandle = a.AddVariable(0, {nObject}); // the sound's handle, 0 while none
    SendSoundEvent(a, {{kAllocEvent}, {nHandle}});
    a.BeginReaction();
    // Woken when the handle is stored: nothing to do while it is none (a refused allocation stores 0).
    a.Op(e_SoundOpPushVariable, {nHandle});
    a.Op(e_SoundOpPush, {0});
    a.Op(e_SoundOpNotEqual);
    a.OpLabel(e_SoundOpJumpIfFalse, {}, "showcase sound: none");
    SendSoundEvent(a, {{kLoopEvent}, {nHandle, true}});
    SendSoundEvent(a, {{kVolumeEvent}, {nHandle, true}, {kShowcaseWaterListeners}, {kShowcaseWaterVolume}});
    SendSoundEvent(a, {{kFadeInEvent}, {nHandle, true}, {kShowcaseWaterFadeIn}});
    SendSoundEvent(a, {{kMinDistanceEvent}, {nHandle, true}, {kShowcaseWaterMinDistance}});
    SendSoundEvent(a, {{kMaxDistanceEvent}, {nHandle, true}, {kShowcaseWaterMaxDistance}});
    SendSoundEvent(a, {{kAudibleRadiusEvent}, {nHandle, true}, {kShowcaseWaterAudibleRadius}});
    SendSoundEvent(a, {{kAtInstanceEvent}, {nHandle, true}, {nInstanceId}});
    SendSoundEvent(a, {{kStartEvent}, {nHandle, true}, {kShowcaseWaterSound}});
    a.Label("showcase sound: none");
    a.EndObject();
    LampHumObject(a);
}

namespace
{
enum : uint32_t
{
    e_LampOpPush = 3,
    e_LampOpSendEvent = 28,
};
constexpr uint32_t kColourRangeEvent = 70, kLayerMaskEvent = 71, kDrawFlagsEvent = 60;

void SendLampEvent(CScriptAssembler& a, std::initializer_list<uint32_t> words)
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
    SendLampEvent(a, {kColourRangeEvent, kShowcaseLampId, uint32_t(kShowcaseLampColour[2]), uint32_t(kShowcaseLampColour[1]),
             uint32_t(kShowcaseLampColour[0]), uint32_t(kShowcaseLampRange)});
    SendLampEvent(a, {kLayerMaskEvent, kShowcaseLampId, kShowcaseLampLayers});
    // The fire asks for its static lights every frame: the lamp within its reach lights the ground about it.
    SendLampEvent(a, {kDrawFlagsEvent, kShowcaseFireId, kShowcaseLitDrawFlags});
    a.BeginReaction();
    a.EndObject();
}
} // namespace SampleData
