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

// One object whose initialisation sends event 1200 (the well's id, the water source's game type) during
// the level load's script pass.
bool CampScript(CScriptProgramData& out)
{
    CScriptAssembler a;
    a.BeginObject();
    a.Op(e_CampOpPush, {kSetGameTypeEvent})
        .Op(e_CampOpPush, {kCampWellId})
        .Op(e_CampOpPush, {static_cast<uint32_t>(kWellGameType)})
        .Op(e_CampOpSendEvent, {3});
    a.BeginReaction();
    a.EndObject();
    return a.Finish(out) && out.Validate();
}
} // namespace

bool WriteCampWell(const std::filesystem::path& root)
{
    bool bOk = true;
    // A dim blue light on the well's spot.
    SLightFileRecord light;
    light.m_nInstanceId = kCampWellId;
    for (int i = 0; i < 3; ++i)
        light.m_aPosition[i] = kCampWellPosition[i];
    light.m_aColour[0] = 0.3f;
    light.m_aColour[1] = 0.4f;
    light.m_aColour[2] = 0.6f;
    light.m_fRange = 300.0f;
    const std::string sLights = (root / kCampLights).string();
    if (!WriteLightFile(sLights.c_str(), &light, 1))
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
