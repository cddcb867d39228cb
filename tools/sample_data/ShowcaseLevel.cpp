#include "tools/sample_data/ShowcaseLevel.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/media/script/ScriptProgram.h"
#include "engine/render/lights/LightFile.h"

namespace SampleData
{
namespace
{
// The script opcodes the showcase's program uses.
enum : uint32_t
{
    e_ShowcaseOpPush = 3,
    e_ShowcaseOpSendEvent = 28,
};
constexpr uint32_t kSetGameTypeEvent = 1200;

void SendEvent(CScriptAssembler& a, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        a.Op(e_ShowcaseOpPush, {w});
    a.Op(e_ShowcaseOpSendEvent, {static_cast<uint32_t>(words.size())});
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
    return a.Finish(out) && out.Validate();
}
} // namespace

bool WriteShowcaseObjects(const std::filesystem::path& root)
{
    bool bOk = true;
    // A faint light, 50 units about, on each object's spot.
    std::vector<SLightFileRecord> lights;
    for (const SShowcaseObject& object : kShowcaseObjects)
    {
        SLightFileRecord& light = lights.emplace_back();
        light.m_nInstanceId = object.nId;
        for (int i = 0; i < 3; ++i)
            light.m_aPosition[i] = object.aPosition[i];
        light.m_aColour[0] = light.m_aColour[1] = light.m_aColour[2] = 0.05f;
        light.m_fRange = 50.0f;
    }
    const std::string sLights = (root / kShowcaseLights).string();
    if (!WriteLightFile(sLights.c_str(), lights.data(), static_cast<uint32_t>(lights.size())))
    {
        std::fprintf(stderr, "sample data: cannot write the light file (%s)\n", sLights.c_str());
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
