/*
 * Produces the parts of a camera viewpoint worked by a pressure plate: light records, script code,
 * the plate's placed mesh and a file of polylines. The parts refer to one another by number only:
 * the lights create the instance ids 4006 to 4008, the script and the path file use them, and the
 * plate's node names the script collision. TypeCampLookoutRail and AddCampLookoutScript write into
 * the same assembler, the first into an object the caller has open, the second into an object of
 * its own.
 */
#include "tools/sample_data/CampLookout.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/media/script/ScriptProgram.h"
#include "game/levels/instances/LevelPolylines.h"
#include "tools/sample_data/CampWell.h"

namespace SampleData
{
namespace
{
// The script opcodes the lookout uses.
enum : uint32_t
{
    e_LookoutOpPush = 3,
    e_LookoutOpJumpIfFalse = 23,
    e_LookoutOpSendEvent = 28,
    e_LookoutOpCollisionPlayerPressed = 39,
    e_LookoutOpCollisionPlayerReleased = 41,
};
constexpr uint32_t kLookoutSetGameTypeEvent = 1200;
// The camera commands (slot first).
constexpr uint32_t kCameraModeEvent = 500;       // 0 free camera, 1 target camera
constexpr uint32_t kCameraTransitionEvent = 503; // curve, time
constexpr uint32_t kCameraRailEvent = 522;       // target instance, path instance, speed
constexpr uint32_t kCameraSmoothRailEvent = 531; // 1: along the spline through the rail's points
constexpr uint32_t kLookoutSlot = 0;
constexpr uint32_t kLookoutFreeMode = 0, kLookoutTargetMode = 1;
constexpr uint32_t kLookoutCurve = 2;

// Pushes the words in the order given, then sends with their count, so the operand matches what
// was pushed: {500, 0, 0} becomes three pushes and a send of 3. The event's number comes first,
// its arguments after it.
void LookoutSendEvent(CScriptAssembler& a, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        a.Op(e_LookoutOpPush, {w});
    a.Op(e_LookoutOpSendEvent, {static_cast<uint32_t>(words.size())});
}

SLightFileRecord LookoutLight(uint32_t nId, const float* pPosition)
{
    SLightFileRecord light;
    light.m_nInstanceId = nId;
    std::copy(pPosition, pPosition + 3, light.m_aPosition);
    light.m_aColour[0] = light.m_aColour[1] = light.m_aColour[2] = 0.05f;
    light.m_fRange = 50.0f;
    return light;
}
} // namespace

void AddCampLookoutLights(std::vector<SLightFileRecord>& lights)
{
    // The rail's light sits at its middle point, (-1200, 150, -1900).
    lights.push_back(LookoutLight(kCampLookoutRailId, kCampLookoutRail[1]));
    lights.push_back(LookoutLight(kCampLookoutMarkId, kCampLookoutPlatePosition));
    // Halfway between the two ends: x is (-1700 + -1200) / 2 = -1450, with the first point's
    // height 50 and z -1550.
    const float aSpawner[3] = {(kCampSpawnerPath[0][0] + kCampSpawnerPath[1][0]) / 2, kCampSpawnerPath[0][1],
                               kCampSpawnerPath[0][2]};
    lights.push_back(LookoutLight(kCampSpawnerPathId, aSpawner));
}

void TypeCampLookoutRail(CScriptAssembler& a)
{
    LookoutSendEvent(a, {kLookoutSetGameTypeEvent, kCampLookoutRailId, static_cast<uint32_t>(kNpcPathGameType)});
    LookoutSendEvent(a, {kLookoutSetGameTypeEvent, kCampSpawnerPathId, static_cast<uint32_t>(kSpawnerPolylineGameType)});
}

bool AddCampLookoutScript(CScriptAssembler& a)
{
    const uint32_t nLookout = a.BeginObject();
    // The reaction below tests the constant kCampLookoutCollision, not this returned index, hence
    // the comparison at the end.
    const uint32_t nCollision = a.AddCollision({nLookout});
    a.BeginReaction();
    a.Op(e_LookoutOpCollisionPlayerPressed, {kCampLookoutCollision});
    a.OpLabel(e_LookoutOpJumpIfFalse, {}, "lookout not pressed");
    LookoutSendEvent(a, {kCameraModeEvent, kLookoutSlot, kLookoutFreeMode});
    // The mark has the middle rail point's x, -1200, so the nearest place on this straight rail is
    // that point, 750 units south of the mark.
    LookoutSendEvent(a, {kCameraRailEvent, kLookoutSlot, kCampLookoutMarkId, kCampLookoutRailId, kCampLookoutRailSpeed});
    LookoutSendEvent(a, {kCameraSmoothRailEvent, kLookoutSlot, 1});
    LookoutSendEvent(a, {kCameraTransitionEvent, kLookoutSlot, kLookoutCurve, kCampLookoutGlideIn});
    // The press branch runs on into the release test, so both are tested each time the reaction
    // runs.
    a.Label("lookout not pressed");
    a.Op(e_LookoutOpCollisionPlayerReleased, {kCampLookoutCollision});
    a.OpLabel(e_LookoutOpJumpIfFalse, {}, "lookout not released");
    LookoutSendEvent(a, {kCameraModeEvent, kLookoutSlot, kLookoutTargetMode});
    LookoutSendEvent(a, {kCameraTransitionEvent, kLookoutSlot, kLookoutCurve, kCampLookoutGlideBack});
    a.Label("lookout not released");
    a.EndObject();
    // By now the object is already in the assembler; false does not take it out again.
    if (nCollision != kCampLookoutCollision)
    {
        std::fprintf(stderr, "sample data: the lookout's trigger collision is %u, not %u\n", nCollision,
                     kCampLookoutCollision);
        return false;
    }
    return true;
}

SPlacedMesh CampLookoutPlate()
{
    SPlacedMesh plate;
    plate.sMesh = kCampPlateMesh;
    std::copy(kCampLookoutPlatePosition, kCampLookoutPlatePosition + 3, plate.aPosition);
    plate.aNodeScripts = {int32_t(kCampLookoutCollision)}; // its one node
    return plate;
}

bool WriteCampLookoutPaths(const std::filesystem::path& root)
{
    SLevelPolyline rail;
    rail.nInstanceId = int32_t(kCampLookoutRailId);
    // Flattens the points to x, y, z runs: nine floats for the rail, six for the spawner's path.
    for (const auto& point : kCampLookoutRail)
        rail.aPoints.insert(rail.aPoints.end(), point, point + 3);
    SLevelPolyline spawner;
    spawner.nInstanceId = int32_t(kCampSpawnerPathId);
    for (const auto& point : kCampSpawnerPath)
        spawner.aPoints.insert(spawner.aPoints.end(), point, point + 3);
    const std::string sPath = (root / kCampPaths).string();
    if (!WriteLevelPolylines(sPath.c_str(), {rail, spawner}))
    {
        std::fprintf(stderr, "sample data: cannot write the path file (%s)\n", sPath.c_str());
        return false;
    }
    return true;
}
} // namespace SampleData
