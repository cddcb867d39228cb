#include "tools/sample_data/ShowcaseLevel.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine/media/script/ScriptProgram.h"
#include "engine/render/lights/LightFile.h"
#include "game/levels/instances/LevelPlacedMeshes.h"
#include "tools/sample_data/CampWell.h"
#include "tools/sample_data/showcase/ShowcaseLift.h"

namespace SampleData
{
namespace
{
// The script opcodes the showcase's program uses.
enum : uint32_t
{
    e_ShowcaseOpPush = 3,
    e_ShowcaseOpPushConstant = 4,
    e_ShowcaseOpJumpIfFalse = 23,
    e_ShowcaseOpSendEvent = 28,
    e_ShowcaseOpCollisionPlayerPressed = 39,
    e_ShowcaseOpCollisionPlayerReleased = 41,
};
constexpr uint32_t kHandCameraEvent = 525;       // hand-held rig behind an instance
constexpr uint32_t kHandParamsEvent = 540;       // distance, height offset, target height
constexpr uint32_t kHandSaveEvent = 541;         // saves the rig's parameters
constexpr uint32_t kHandRestoreEvent = 542;      // restores them
constexpr uint32_t kHandSlot = 0;                // the first player's camera slot
constexpr uint32_t kSetGameTypeEvent = 1200;
constexpr uint32_t kLoadIntactModelEvent = 473; // a physic object's model: path, rows, channels
constexpr uint32_t kLifeEvent = 476;            // a physic object's life
constexpr uint32_t kDynamicEvent = 475;         // a physic object's dynamic and hidden-when-broken flags
constexpr uint32_t kFollowEvent = 432;          // a follower's leader, helper name and volume flag
constexpr uint32_t kLoadBrokenModelEvent = 380; // a physic object's broken model: path
constexpr uint32_t kLoadObstacleModelEvent = 470; // an obstacle's model: path, rows, channels

void SendEvent(CScriptAssembler& a, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        a.Op(e_ShowcaseOpPush, {w});
    a.Op(e_ShowcaseOpSendEvent, {static_cast<uint32_t>(words.size())});
}

// A world event whose arguments are the words, a text's reference in place of each text.
struct SEventWord
{
    uint32_t nValue = 0;
    const char* pText = nullptr;
    SEventWord(uint32_t n) : nValue(n) {}
    SEventWord(const char* p) : pText(p) {}
};
void SendEventWithTexts(CScriptAssembler& a, std::initializer_list<SEventWord> words)
{
    for (const SEventWord& w : words)
    {
        if (w.pText)
            a.Op(e_ShowcaseOpPushConstant, {a.AddText(w.pText)});
        else
            a.Op(e_ShowcaseOpPush, {w.nValue});
    }
    a.Op(e_ShowcaseOpSendEvent, {static_cast<uint32_t>(words.size())});
}

// An object of its own, initialised after the first: types the prop, the follower and the obstacle, makes the
// prop a simulated one (dynamic, shown when broken), loads its model from its path (2 animation rows, 3
// channels) and its broken model from another, gives it its life, glues the follower to its handle and loads the
// obstacle's model from its path.
void ShowcaseScriptedObjects(CScriptAssembler& a)
{
    a.BeginObject();
    for (const SShowcaseObject& object : kShowcaseScriptedObjects)
        SendEvent(a, {kSetGameTypeEvent, object.nId, static_cast<uint32_t>(object.nGameType)});
    SendEvent(a, {kDynamicEvent, kShowcasePropId, 1, 0});
    SendEventWithTexts(a, {kLoadIntactModelEvent, kShowcasePropId, kShowcasePropModel, 2u, 3u});
    SendEventWithTexts(a, {kLoadBrokenModelEvent, kShowcasePropId, kShowcasePropBrokenModel});
    SendEvent(a, {kLifeEvent, kShowcasePropId, static_cast<uint32_t>(kShowcasePropLife)});
    SendEventWithTexts(a, {kFollowEvent, kShowcaseFollowerId, kShowcasePropId, kShowcaseFollowerHelper, 0u});
    SendEventWithTexts(a, {kLoadObstacleModelEvent, kShowcaseObstacleId, kShowcaseObstacleModel, 2u, 3u});
    a.BeginReaction();
    a.EndObject();
}

// The plate's object, woken by its trigger collision: pressed, the slot's view goes to a hand-held rig behind
// the cart with the plate's parameters (the rig's own saved first); stepped off, the saved ones come back.
bool ShowcaseHandCamera(CScriptAssembler& a)
{
    const uint32_t nPlate = a.BeginObject();
    const uint32_t nCollision = a.AddCollision({nPlate});
    a.BeginReaction();
    a.Op(e_ShowcaseOpCollisionPlayerPressed, {kShowcasePlateCollision});
    a.OpLabel(e_ShowcaseOpJumpIfFalse, {}, "hand not pressed");
    SendEvent(a, {kHandSaveEvent, kHandSlot});
    SendEvent(a, {kHandCameraEvent, kHandSlot, kShowcasePropId});
    SendEvent(a, {kHandParamsEvent, kHandSlot, kShowcaseHandDistance, kShowcaseHandHeightOffset,
                  kShowcaseHandTargetHeight});
    a.Label("hand not pressed");
    a.Op(e_ShowcaseOpCollisionPlayerReleased, {kShowcasePlateCollision});
    a.OpLabel(e_ShowcaseOpJumpIfFalse, {}, "hand not released");
    SendEvent(a, {kHandRestoreEvent, kHandSlot});
    a.Label("hand not released");
    a.EndObject();
    if (nCollision != kShowcasePlateCollision)
    {
        std::fprintf(stderr, "sample data: the showcase plate's trigger collision is %u, not %u\n", nCollision,
                     kShowcasePlateCollision);
        return false;
    }
    return true;
}

// One object whose initialisation, during the level load's script pass, sends event 1200 for each placed
// object with its game type.
bool ShowcaseScript(CScriptProgramData& out)
{
    CScriptAssembler a;
    a.BeginObject();
    for (const SShowcaseObject& object : kShowcaseObjects)
        SendEvent(a, {kSetGameTypeEvent, object.nId, static_cast<uint32_t>(object.nGameType)});
    a.BeginReaction();
    a.EndObject();
    ShowcaseScriptedObjects(a);
    ShowcaseSoundObjects(a, kShowcaseFishZoneId);
    ShowcaseLampObject(a);
    if (!ShowcaseHandCamera(a))
        return false;
    return a.Finish(out) && out.Validate();
}
} // namespace

bool WriteShowcaseObjects(const std::filesystem::path& root)
{
    bool bOk = true;
    // A faint light, 50 units about, on each object's spot.
    std::vector<SLightFileRecord> lights;
    std::vector<SShowcaseObject> objects(std::begin(kShowcaseObjects), std::end(kShowcaseObjects));
    objects.insert(objects.end(), std::begin(kShowcaseScriptedObjects), std::end(kShowcaseScriptedObjects));
    for (const SShowcaseObject& object : objects)
    {
        SLightFileRecord& light = lights.emplace_back();
        light.m_nInstanceId = object.nId;
        for (int i = 0; i < 3; ++i)
            light.m_aPosition[i] = object.aPosition[i];
        light.m_aColour[0] = light.m_aColour[1] = light.m_aColour[2] = 0.05f;
        light.m_fRange = 50.0f;
    }
    lights.push_back(ShowcaseLampLight());
    const std::string sLights = (root / kShowcaseLights).string();
    if (!WriteLightFile(sLights.c_str(), lights.data(), static_cast<uint32_t>(lights.size())))
    {
        std::fprintf(stderr, "sample data: cannot write the light file (%s)\n", sLights.c_str());
        bOk = false;
    }
    SPlacedMesh plate;
    plate.sMesh = kCampPlateMesh;
    std::copy(kShowcasePlatePosition, kShowcasePlatePosition + 3, plate.aPosition);
    plate.aNodeScripts = {int32_t(kShowcasePlateCollision)}; // its one node
    const std::string sPlaced = (root / kShowcasePlacedMeshes).string();
    if (!WriteShowcaseLift(root))
        bOk = false;
    if (!WritePlacedMeshes(sPlaced.c_str(), {plate, ShowcaseLift(), ShowcaseRope()}))
    {
        std::fprintf(stderr, "sample data: cannot write the placed-mesh file (%s)\n", sPlaced.c_str());
        bOk = false;
    }
    CScriptProgramData script;
    const std::string sScript = (root / kShowcaseScript).string();
    if (!ShowcaseScript(script) || !script.SaveFile(sScript.c_str()))
    {
        std::fprintf(stderr, "sample data: cannot write the level script (%s)\n", sScript.c_str());
        bOk = false;
    }
    return bOk;
}
} // namespace SampleData
