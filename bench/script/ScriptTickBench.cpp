// One machine tick of 1,000 objects that each wake every tick and run 20 instructions, against a plain
// switch loop over the same code words without the machine's checks, wakes or timers.
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/script/ScriptProgram.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr uint32_t kObjects = 1000;

// Every object depends on volume 0, which an occupant keeps waking; its reaction code is 20 instructions.
CScriptProgramData& Program()
{
    static CScriptProgramData s_Data;
    static bool s_bBuilt = false;
    if (s_bBuilt)
        return s_Data;
    CScriptAssembler a;
    std::vector<uint32_t> all(kObjects);
    for (uint32_t i = 0; i < kObjects; ++i)
    {
        all[i] = i;
        a.AddVariable(0);
    }
    const uint32_t tmp = a.AddVariable(0);
    a.AddVolume(all);
    for (uint32_t i = 0; i < kObjects; ++i)
    {
        a.BeginObject();
        a.BeginReaction();
        a.Op(5, {i}).Op(3, {1}).Op(7).Op(6, {i});                       // v[i] += 1
        a.Op(3, {3}).Op(3, {4}).Op(9).Op(3, {5}).Op(7).Op(3, {2}).Op(10); // (3 * 4 + 5) / 2
        a.Op(3, {7}).Op(15);                                            // > 7
        a.Op(23, {a.Here() + 9});                                       // when false, skip the store
        a.Op(5, {i}).Op(3, {1}).Op(8).Op(6, {tmp});                     // tmp = v[i] - 1
        a.Op(0);
        a.EndObject(); // END: the 20th instruction
    }
    a.Finish(s_Data);
    s_bBuilt = true;
    return s_Data;
}

void BM_ScriptTick(benchmark::State& state)
{
    CScriptProgramData& data = Program();
    ScriptSetProgram(data.GetProgram());
    ScriptInit();
    while (ScriptInitNextObject())
        ScriptClearEvents();
    ScriptPostMessageId(101, 0, 0, 1); // an occupant: the volume wakes its objects every tick
    uint32_t nTime = 0;
    int64_t nObjects = 0;
    for (auto _ : state)
    {
        ScriptSetTime(nTime += 20);
        nObjects += ScriptTick();
    }
    if (nObjects != int64_t(state.iterations()) * kObjects || ScriptGetCounters().m_nFaults != 0 ||
        ScriptGetVariable(kObjects) != ScriptGetVariable(kObjects - 1) - 1)
        state.SkipWithError("not every object ran its code in every tick");
    state.SetItemsProcessed(nObjects * 20);
    ScriptFree();
    ScriptSetProgram(nullptr);
}
BENCHMARK(BM_ScriptTick);

// The same code words through one switch, objects in index order, with stacks and no checks.
void BM_PlainSwitchLoop(benchmark::State& state)
{
    CScriptProgramData& data = Program();
    std::vector<uint32_t> code = data.m_Code;
    std::vector<int32_t> vars(data.m_VariableValues);
    uint64_t values[100];
    uint8_t bools[100];
    for (auto _ : state)
    {
        for (uint32_t o = 0; o < kObjects; ++o)
        {
            uint32_t ip = code[data.m_ObjectEntries[o] + 1];
            uint32_t vt = 0, bt = 0;
            for (bool bDone = false; !bDone;)
            {
                switch (code[ip])
                {
                case 0: ip += 1; break;
                case 3: values[vt++] = uint64_t(int64_t(int32_t(code[ip + 1]))); ip += 2; break;
                case 5: values[vt++] = uint64_t(int64_t(vars[code[ip + 1]])); ip += 2; break;
                case 6: vars[code[ip + 1]] = int32_t(values[--vt]); ip += 2; break;
                case 7: --vt; values[vt - 1] += values[vt]; ip += 1; break;
                case 8: --vt; values[vt - 1] -= values[vt]; ip += 1; break;
                case 9: --vt; values[vt - 1] *= values[vt]; ip += 1; break;
                case 10: --vt; values[vt - 1] = values[vt] ? values[vt - 1] / values[vt] : 0; ip += 1; break;
                case 15: vt -= 2; bools[bt++] = values[vt] > values[vt + 1]; ip += 1; break;
                case 23: ip = bools[--bt] ? ip + 2 : code[ip + 1]; break;
                default: bDone = true; break;
                }
            }
        }
        benchmark::DoNotOptimize(vars.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * 20);
}
BENCHMARK(BM_PlainSwitchLoop);
} // namespace
