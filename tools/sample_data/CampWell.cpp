/*
 * Writes the files that make up the camp's interactive objects: lights, level script, plate
 * meshes, placed meshes and paths. Instance ids tie them together: a light record claims an id,
 * the script's events address that id, and the path file gives points to two of them. The plates
 * are tied by collision number instead, which the mesh placement names and the script tests.
 * WriteCampWell drives it all, and the lookout's helpers add their share to the same light list,
 * script and placed-mesh file.
 */
#include "tools/sample_data/CampWell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/media/script/ScriptProgram.h"
#include "engine/render/lights/LightFile.h"
#include "game/levels/instances/LevelPlacedMeshes.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "game/levels/instances/LevelPolylines.h"
#include "tools/sample_data/SampleData.h"

namespace SampleData
{
namespace
{
// The script opcodes the camp's program uses.
enum : uint32_t
{
    e_CampOpPush = 3,
    e_CampOpJumpIfFalse = 23,
    e_CampOpSendEvent = 28,
    e_CampOpCollisionPlayerPressed = 39,
    e_CampOpCollisionPlayerReleased = 41,
};
constexpr uint32_t kSetGameTypeEvent = 1200;
constexpr uint32_t kLifeEvent = 476; // a physic object's life
constexpr uint32_t kGeneratorConfigureEvent = 1550; // texture, alpha mode, rate, life, speed, sizes, spread
constexpr uint32_t kGeneratorFadesEvent = 1551;     // alpha, fade in, fade out
constexpr uint32_t kGeneratorColourEvent = 1552;    // red, green, blue
constexpr uint32_t kGeneratorDebugMenuEvent = 1553; // its settings in the debug menu for live tuning
constexpr uint32_t kSteamTexture = 0x10025;         // a soft grey puff of the effect textures

// The words are pushed in the order given, event number first, and the send opcode then carries
// their count. For example {476, 4005, 400} becomes three pushes followed by a send of 3.
void SendEvent(CScriptAssembler& a, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        a.Op(e_CampOpPush, {w});
    a.Op(e_CampOpSendEvent, {static_cast<uint32_t>(words.size())});
}

// One object whose initialisation, during the level load's script pass, sends event 1200 for the well (the
// water source's game type), the steam vent (the particle generator's), the bramble patch, the barricade and
// the two gas tanks, gives the second tank its life, then configures the vent: a
// stream of soft grey puffs, six a second, rising 120 units a second and growing from 40 to 140 over 1.6 s;
// the vent's settings then join the debug menu for tuning.
bool CampScript(CScriptProgramData& out)
{
    CScriptAssembler a;
    // What is emitted from here to BeginReaction is the object's initialisation. The reaction part
    // is left empty, since this object only sets things up.
    a.BeginObject();
    SendEvent(a, {kSetGameTypeEvent, kCampWellId, static_cast<uint32_t>(kWellGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampSteamId, static_cast<uint32_t>(kSteamGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampBramblesId, static_cast<uint32_t>(kBramblesGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampBarricadeId, static_cast<uint32_t>(kBarricadeGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampGasTankId, static_cast<uint32_t>(kGasTankGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampLeakingTankId, static_cast<uint32_t>(kGasTankGameType)});
    // Sent after the tank's type event, so that the message meets a gas tank in the slot and not
    // the light that held it.
    SendEvent(a, {kLifeEvent, kCampLeakingTankId, kLeakingTankLife});
    // In the order listed at the event's constant: alpha mode 1, 6 puffs a second, life 160 in
    // hundredths of a second, speed 150, sizes 40 to 140, spread 15. At 6 a second for 1.6 s,
    // about ten puffs are alive at once.
    SendEvent(a, {kGeneratorConfigureEvent, kCampSteamId, kSteamTexture, 1, 6, 160, 150, 40, 140, 15});
    SendEvent(a, {kGeneratorFadesEvent, kCampSteamId, 70, 15, 50});
    SendEvent(a, {kGeneratorColourEvent, kCampSteamId, kCampSteamColour[0], kCampSteamColour[1], kCampSteamColour[2]});
    SendEvent(a, {kGeneratorDebugMenuEvent, kCampSteamId});
    // Has to stay ahead of BeginReaction, because it adds type events that belong to this object's
    // initialisation.
    TypeCampLookoutRail(a);
    a.BeginReaction();
    a.EndObject();
    // The plate's object, woken by its trigger collision: a player pressing it turns the vent's steam red, a
    // player stepping off turns it grey again.
    const uint32_t nPlate = a.BeginObject();
    // As the first collision added to the program it takes index 0, the value of
    // kCampPlateCollision that the plate's placement carries. Adding another one before it would
    // shift the numbers of both plates.
    a.AddCollision({nPlate});
    a.BeginReaction();
    a.Op(e_CampOpCollisionPlayerPressed, {kCampPlateCollision});
    // A false test skips only its own event and lands on the next test, so each run of the
    // reaction checks pressed and then released.
    a.OpLabel(e_CampOpJumpIfFalse, {}, "not pressed");
    SendEvent(a, {kGeneratorColourEvent, kCampSteamId, kCampSteamPressedColour[0], kCampSteamPressedColour[1],
                  kCampSteamPressedColour[2]});
    a.Label("not pressed");
    a.Op(e_CampOpCollisionPlayerReleased, {kCampPlateCollision});
    a.OpLabel(e_CampOpJumpIfFalse, {}, "not released");
    SendEvent(a, {kGeneratorColourEvent, kCampSteamId, kCampSteamColour[0], kCampSteamColour[1], kCampSteamColour[2]});
    a.Label("not released");
    a.EndObject();
    // Comes after the plate's object because the lookout's collision must be the second one, index
    // 1. On a mismatch the program is given up before it is assembled.
    if (!AddCampLookoutScript(a))
        return false;
    return a.Finish(out) && out.Validate();
}

// The plate: a drawn slab of the crate's material and its hull, the polygon collision script volume.
CMeshFileWriter PlateMesh(bool bSwapped)
{
    return CrateSlabMesh("plate", kCampPlateHalf, kCampPlateHeight, "poly_col_script_plate", bSwapped);
}

bool WriteCampPlate(const std::filesystem::path& root)
{
    bool bOk = true;
    std::error_code error;
    std::filesystem::create_directories(root / kCampPlateFolder, error);
    const std::string sBase = (root / kCampPlateMesh).replace_extension().string();
    for (const bool bSwapped : {true, false})
    {
        const std::string sPath = sBase + (bSwapped ? ".p3m" : ".cmh");
        if (!PlateMesh(bSwapped).Save(sPath.c_str()))
        {
            std::fprintf(stderr, "sample data: cannot write the plate's mesh (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    SPlacedMesh plate;
    plate.sMesh = kCampPlateMesh;
    std::copy(kCampPlatePosition, kCampPlatePosition + 3, plate.aPosition);
    // One entry per CPU-mesh node of the slab, and CrateSlabMesh adds a single node, the hull.
    plate.aNodeScripts = {int32_t(kCampPlateCollision)}; // its one node
    const std::string sPlaced = (root / kCampPlacedMeshes).string();
    // Both plates use the mesh saved above; their placements differ in position and in the
    // collision number they name.
    if (!WritePlacedMeshes(sPlaced.c_str(), {plate, CampLookoutPlate()}))
    {
        std::fprintf(stderr, "sample data: cannot write the placed-mesh file (%s)\n", sPlaced.c_str());
        bOk = false;
    }
    return bOk;
}
} // namespace

CMeshFileWriter CrateSlabMesh(const char* szName, float fHalf, float fHeight, const char* szHullNode, bool bSwapped)
{
    // The centre is raised by half the height, so the slab's underside lies level with the bone.
    // The camp's plate, half side 60 and height 3, gets centre y 1.5 and half extents 60, 1.5, 60.
    const float h = fHalf, y = fHeight / 2;
    const float c[3] = {0.0f, y, 0.0f}, e[3] = {h, y, h};
    CMeshFileWriter w;
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 1);
    w.NodeNames({szName}, {-1});
    w.BoneNames({szName});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    w.MaterialPaths({{"crate", kCrateFolder}});
    // The range of 2 * h is meant to lie beyond every corner, 120 against 60 for the plate. It
    // ignores the height, so fHeight has to stay below twice fHalf.
    w.SubMesh(MeshSamples::QuadSubMesh(MeshSamples::BoxQuads(c, e), 0, 2.0f * h, 1.0f, bSwapped));
    std::vector<MeshSamples::SVertex> corners;
    for (const float* k : MeshSamples::kBoxCorners)
        corners.push_back({c[0] + k[0] * e[0], c[1] + k[1] * e[1], c[2] + k[2] * e[2]});
    std::vector<MeshSamples::SQuad> faces;
    for (const uint16_t* f : MeshSamples::kBoxFaces)
        faces.push_back({f[0], f[1], f[2], f[3]});
    // The hull reuses the drawn box's centre and extents, so what is seen and what is stepped on
    // coincide. The caller's node name tells what kind of collision it is.
    MeshSamples::AddQuadNode(w, 0, szHullNode, corners, faces);
    w.End();
    return w;
}

bool WriteCampWell(const std::filesystem::path& root)
{
    bool bOk = true;
    // A dim blue light on the well's spot, a faint warm one on the steam vent's and fainter ones on the
    // bramble patch's, the barricade's and the gas tanks'.
    std::vector<SLightFileRecord> aLights(6);
    // This reference and those below point into the vector's storage. They must not be used after
    // AddCampLookoutLights, whose push_back calls may move the records.
    SLightFileRecord& light = aLights[0];
    light.m_nInstanceId = kCampWellId;
    for (int i = 0; i < 3; ++i)
        light.m_aPosition[i] = kCampWellPosition[i];
    light.m_aColour[0] = 0.3f;
    light.m_aColour[1] = 0.4f;
    light.m_aColour[2] = 0.6f;
    light.m_fRange = 300.0f;
    SLightFileRecord& vent = aLights[1];
    vent.m_nInstanceId = kCampSteamId;
    for (int i = 0; i < 3; ++i)
        vent.m_aPosition[i] = kCampSteamPosition[i];
    vent.m_aColour[0] = 0.2f;
    vent.m_aColour[1] = 0.15f;
    vent.m_aColour[2] = 0.1f;
    vent.m_fRange = 100.0f;
    SLightFileRecord& brambles = aLights[2];
    brambles.m_nInstanceId = kCampBramblesId;
    for (int i = 0; i < 3; ++i)
        brambles.m_aPosition[i] = kCampBramblesPosition[i];
    brambles.m_aColour[0] = brambles.m_aColour[1] = brambles.m_aColour[2] = 0.05f;
    brambles.m_fRange = 50.0f;
    SLightFileRecord& barricade = aLights[3];
    barricade.m_nInstanceId = kCampBarricadeId;
    for (int i = 0; i < 3; ++i)
        barricade.m_aPosition[i] = kCampBarricadePosition[i];
    barricade.m_aColour[0] = barricade.m_aColour[1] = barricade.m_aColour[2] = 0.05f;
    barricade.m_fRange = 50.0f;
    SLightFileRecord& tank = aLights[4];
    SLightFileRecord& leaking = aLights[5];
    tank.m_nInstanceId = kCampGasTankId;
    leaking.m_nInstanceId = kCampLeakingTankId;
    for (int i = 0; i < 3; ++i)
    {
        tank.m_aPosition[i] = kCampGasTankPosition[i];
        leaking.m_aPosition[i] = kCampLeakingTankPosition[i];
    }
    for (SLightFileRecord* pTank : {&tank, &leaking})
    {
        pTank->m_aColour[0] = pTank->m_aColour[1] = pTank->m_aColour[2] = 0.05f;
        pTank->m_fRange = 50.0f;
    }
    const std::string sLights = (root / kCampLights).string();
    // Appends the records for ids 4006 to 4008, making nine in all. It must run before the file is
    // written, or the rail, the mark and the spawner would have no slots.
    AddCampLookoutLights(aLights);
    if (!WriteLightFile(sLights.c_str(), aLights.data(), static_cast<uint32_t>(aLights.size())))
    {
        std::fprintf(stderr, "sample data: cannot write the light file (%s)\n", sLights.c_str());
        bOk = false;
    }
    CScriptProgramData script;
    const std::string sScript = (root / kCampScript).string();
    // SaveFile runs only once the program has been assembled and validated, so a bad script never
    // replaces the file on disk. Either failure gives the message below.
    if (!CampScript(script) || !script.SaveFile(sScript.c_str()))
    {
        std::fprintf(stderr, "sample data: cannot write the level script (%s)\n", sScript.c_str());
        bOk = false;
    }
    // bOk is tested last so that a failed light file or script does not keep the plate and the
    // paths from being written. A failed plate does skip the path file.
    return WriteCampPlate(root) && WriteCampLookoutPaths(root) && bOk;
}

// ---- the lookout ----

namespace
{
// The camera commands (slot first).
constexpr uint32_t kCameraModeEvent = 500;       // 0 free camera, 1 target camera
constexpr uint32_t kCameraTransitionEvent = 503; // curve, time
constexpr uint32_t kCameraRailEvent = 522;       // target instance, path instance, speed
constexpr uint32_t kCameraSmoothRailEvent = 531; // 1: along the spline through the rail's points
constexpr uint32_t kLookoutSlot = 0;
constexpr uint32_t kLookoutFreeMode = 0, kLookoutTargetMode = 1;
constexpr uint32_t kLookoutCurve = 2;

// pPosition must point to at least three floats. The light is kept dim and short because the
// record serves mainly to claim the slot and give it a position.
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
    // The light sits at the rail's middle point only; the full path comes from the path file under
    // the same id.
    lights.push_back(LookoutLight(kCampLookoutRailId, kCampLookoutRail[1]));
    lights.push_back(LookoutLight(kCampLookoutMarkId, kCampLookoutPlatePosition));
    // Halfway along the spawner's path: (-1700 + -1200) / 2 = -1450. Height and z are taken from
    // the first point, which is enough while both points share them.
    const float aSpawner[3] = {(kCampSpawnerPath[0][0] + kCampSpawnerPath[1][0]) / 2, kCampSpawnerPath[0][1],
                               kCampSpawnerPath[0][2]};
    lights.push_back(LookoutLight(kCampSpawnerPathId, aSpawner));
}

void TypeCampLookoutRail(CScriptAssembler& a)
{
    // The mark's slot, 4007, gets no type event: it stays a light, and the rail motion needs only
    // its position.
    SendEvent(a, {kSetGameTypeEvent, kCampLookoutRailId, static_cast<uint32_t>(kNpcPathGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampSpawnerPathId, static_cast<uint32_t>(kSpawnerPolylineGameType)});
}

bool AddCampLookoutScript(CScriptAssembler& a)
{
    const uint32_t nLookout = a.BeginObject();
    // The index is kept for the check at the end, because the plate's placement names its
    // collision by a fixed constant and not by this result.
    const uint32_t nCollision = a.AddCollision({nLookout});
    a.BeginReaction();
    a.Op(e_CampOpCollisionPlayerPressed, {kCampLookoutCollision});
    a.OpLabel(e_CampOpJumpIfFalse, {}, "lookout not pressed");
    // Slot 0 goes to the free camera, which then gets rail 4006 with mark 4007 as its target at
    // speed 400, the smooth path, and a glide of 150 hundredths, 1.5 s.
    SendEvent(a, {kCameraModeEvent, kLookoutSlot, kLookoutFreeMode});
    SendEvent(a, {kCameraRailEvent, kLookoutSlot, kCampLookoutMarkId, kCampLookoutRailId, kCampLookoutRailSpeed});
    SendEvent(a, {kCameraSmoothRailEvent, kLookoutSlot, 1});
    SendEvent(a, {kCameraTransitionEvent, kLookoutSlot, kLookoutCurve, kCampLookoutGlideIn});
    a.Label("lookout not pressed");
    a.Op(e_CampOpCollisionPlayerReleased, {kCampLookoutCollision});
    a.OpLabel(e_CampOpJumpIfFalse, {}, "lookout not released");
    // Stepping off needs just the mode and a new transition: the target camera takes the slot back
    // over 100 hundredths, one second.
    SendEvent(a, {kCameraModeEvent, kLookoutSlot, kLookoutTargetMode});
    SendEvent(a, {kCameraTransitionEvent, kLookoutSlot, kLookoutCurve, kCampLookoutGlideBack});
    a.Label("lookout not released");
    a.EndObject();
    // A different index would leave the plate naming another object's collision, so the mismatch
    // is reported and CampScript fails, which leaves the script file unwritten.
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
    // Points are stored flat as x, y, z in path order, so the rail's three points become nine
    // floats and the spawner's two become six.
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
