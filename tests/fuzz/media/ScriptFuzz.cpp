// A level's script: the first byte chooses what the rest is. 0: a script program file ("ZSCR"), loaded,
// started and run for a tick as a level start does. 1: the script state image a joining peer receives,
// restored over the sample camp's program and run for a tick.
#include <vector>

#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptMessageStack.h"
#include "engine/media/script/ScriptProgram.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_script
{
const char* const kCampProgram = "Raids/Camp/Camp/save.zsc";

void Start(CScriptProgramData& program)
{
    ScriptClearEvents();
    ScriptSetProgram(program.GetProgram());
    ScriptInit();
    while (ScriptInitNextObject())
        ScriptClearEvents();
}

void Tick()
{
    ScriptSetObjectBits(0, 1);
    ScriptSetTime(20);
    ScriptTick();
}

CScriptProgramData& CampProgram()
{
    static CScriptProgramData s_program;
    static const bool s_bLoaded = [] {
        const std::vector<uint8_t> bytes = fuzzsupport::DataSeed(kCampProgram);
        return s_program.LoadFromMemory(bytes.data(), bytes.size());
    }();
    (void)s_bLoaded;
    return s_program;
}
} // namespace fuzz_script

ROOKFIELD_FUZZ_SEEDS(Script)
{
    using namespace fuzz_script;
    fuzzsupport::FuzzSeeds seeds;
    for (const char* szPath : {kCampProgram, "Raids/Lvl_Menu/save.zsc"})
    {
        std::vector<uint8_t> seed = {0};
        const std::vector<uint8_t> bytes = fuzzsupport::DataSeed(szPath);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back(bytes.empty() ? std::vector<uint8_t>() : seed);
    }
    // The camp program's state image after a tick, as the host sends it.
    Start(CampProgram());
    Tick();
    std::vector<uint8_t> image = {1};
    if (ScriptWriteStateImage())
        image.insert(image.end(), ScriptGetStateImageBuffer(), ScriptGetStateImageBuffer() + ScriptGetStateImageSize());
    ScriptFree();
    seeds.push_back(image.size() > 1 ? image : std::vector<uint8_t>());
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Script)
{
    using namespace fuzz_script;
    if (nSize == 0)
        return 0;
    if (pData[0] % 2 == 0)
    {
        CScriptProgramData program;
        if (!program.LoadFromMemory(pData + 1, nSize - 1))
            return 0;
        Start(program);
        Tick();
        ScriptFree();
        return 0;
    }
    Start(CampProgram());
    if (ScriptRestoreStateImage(pData + 1, uint32_t(nSize - 1)))
        Tick();
    ScriptFree();
    return 0;
}
