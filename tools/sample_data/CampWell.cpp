#include "tools/sample_data/CampWell.h"

#include <cstdio>
#include <string>

#include "engine/media/script/ScriptProgram.h"
#include "engine/render/lights/LightFile.h"

namespace SampleData
{
namespace
{
// The script opcodes the camp's program uses.
enum : uint32_t
{
    e_CampOpPush = 3,
    e_CampOpSendEvent = 28,
};
constexpr uint32_t kSetGameTypeEvent = 1200;
constexpr uint32_t kLifeEvent = 476; // a physic object's life
constexpr uint32_t kGeneratorConfigureEvent = 1550; // texture, alpha mode, rate, life, speed, sizes, spread
constexpr uint32_t kGeneratorFadesEvent = 1551;     // alpha, fade in, fade out
constexpr uint32_t kGeneratorColourEvent = 1552;    // red, green, blue
constexpr uint32_t kGeneratorDebugMenuEvent = 1553; // its settings in the debug menu for live tuning
constexpr uint32_t kSteamTexture = 0x10025;         // a soft grey puff of the effect textures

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
    a.BeginObject();
    SendEvent(a, {kSetGameTypeEvent, kCampWellId, static_cast<uint32_t>(kWellGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampSteamId, static_cast<uint32_t>(kSteamGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampBramblesId, static_cast<uint32_t>(kBramblesGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampBarricadeId, static_cast<uint32_t>(kBarricadeGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampGasTankId, static_cast<uint32_t>(kGasTankGameType)});
    SendEvent(a, {kSetGameTypeEvent, kCampLeakingTankId, static_cast<uint32_t>(kGasTankGameType)});
    SendEvent(a, {kLifeEvent, kCampLeakingTankId, kLeakingTankLife});
    SendEvent(a, {kGeneratorConfigureEvent, kCampSteamId, kSteamTexture, 1, 6, 160, 150, 40, 140, 15});
    SendEvent(a, {kGeneratorFadesEvent, kCampSteamId, 70, 15, 50});
    SendEvent(a, {kGeneratorColourEvent, kCampSteamId, 235, 235, 240});
    SendEvent(a, {kGeneratorDebugMenuEvent, kCampSteamId});
    a.BeginReaction();
    a.EndObject();
    return a.Finish(out) && out.Validate();
}
} // namespace

bool WriteCampWell(const std::filesystem::path& root)
{
    bool bOk = true;
    // A dim blue light on the well's spot, a faint warm one on the steam vent's and fainter ones on the
    // bramble patch's, the barricade's and the gas tanks'.
    SLightFileRecord aLights[6];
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
    if (!WriteLightFile(sLights.c_str(), aLights, 6))
    {
        std::fprintf(stderr, "sample data: cannot write the light file (%s)\n", sLights.c_str());
        bOk = false;
    }
    CScriptProgramData script;
    const std::string sScript = (root / kCampScript).string();
    if (!CampScript(script) || !script.SaveFile(sScript.c_str()))
    {
        std::fprintf(stderr, "sample data: cannot write the level script (%s)\n", sScript.c_str());
        bOk = false;
    }
    return bOk;
}
} // namespace SampleData
