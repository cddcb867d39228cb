// Script program files: the writer and loader agree, and damaged or inconsistent programs are refused.
#include "ScriptTestUtil.h"
#include "support/RunFolder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace scripttest;

namespace
{
// Builds script programs in memory and checks that the loader gives back what the writer put out
// and turns down input that is cut short, altered or inconsistent. A small sample program goes
// from the assembler through Finish into program data, then to bytes and back. The refusal tests
// start from that sample and spoil one thing at a time. The text test also runs a loaded program,
// following a text from its constant through a sent event to the string. Running needs
// ScriptSetProgram first, then ScriptInit, then ScriptInitNextObject until it returns false.
CScriptProgramData SampleProgram()
{
    CScriptAssembler a;
    const uint32_t v = a.AddVariable(-4, {0});
    a.AddVolume({0});
    a.AddCollision({0});
    // 2 to the power 40 does not fit a 32-bit operand, so it has to travel as a constant. Keeping
    // just its low 32 bits would give back 0, which the comparison of m_Constants would show.
    const uint32_t k = a.AddConstant(int64_t(1) << 40);
    const uint32_t t = a.AddText("Objects/Props/Barrel.p3m");
    a.BeginObject();
    a.Op(PUSH, {1}).Op(STORE, {v});
    // SEND's operand counts the values pushed for it, event number included: 473, 9 and the text
    // reference make 3.
    a.Op(PUSH, {473}).Op(PUSH, {9}).Op(PUSHK, {t}).Op(SEND, {3});
    a.BeginReaction();
    a.Op(PUSHK, {k}).Op(TEST);
    a.OpLabel(JF, {}, "end");
    a.OpLabel(DELAY, {20}, "end");
    a.Label("end");
    a.EndObject();
    CScriptProgramData data;
    EXPECT_TRUE(a.Finish(data));
    return data;
}
} // namespace

TEST(ScriptProgram, WriterAndLoaderAgree)
{
    const CScriptProgramData data = SampleProgram();
    std::vector<uint8_t> bytes;
    data.WriteToMemory(bytes);
    CScriptProgramData loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(loaded.m_Code, data.m_Code);
    EXPECT_EQ(loaded.m_ObjectEntries, data.m_ObjectEntries);
    EXPECT_EQ(loaded.m_VariableValues, data.m_VariableValues);
    EXPECT_EQ(loaded.m_VariableDependents, data.m_VariableDependents);
    EXPECT_EQ(loaded.m_VolumeDependents, data.m_VolumeDependents);
    EXPECT_EQ(loaded.m_CollisionDependents, data.m_CollisionDependents);
    EXPECT_EQ(loaded.m_Constants, data.m_Constants);
    EXPECT_EQ(loaded.m_Texts, data.m_Texts);

    const testsupport::CTempRunFolder folder;
    const std::filesystem::path path = folder.Path() / "script_program_test.zsc";
    ASSERT_TRUE(data.SaveFile(path.c_str()));
    CScriptProgramData fromFile;
    EXPECT_TRUE(fromFile.LoadFile(path.c_str()));
    EXPECT_EQ(fromFile.m_Code, data.m_Code);
    std::filesystem::remove(path);
    EXPECT_FALSE(fromFile.LoadFile(path.c_str()));
    // After a failed load the object may be empty or keep its earlier program, but it must not
    // hold a mix.
    EXPECT_TRUE(fromFile.m_Code.empty() || fromFile.m_Code == data.m_Code);
}

TEST(ScriptProgram, EveryTruncationIsRefused)
{
    std::vector<uint8_t> bytes;
    SampleProgram().WriteToMemory(bytes);
    // Runs from length 0 to one byte short of the full size, which is the one length that has to
    // load.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        CScriptProgramData loaded;
        EXPECT_FALSE(loaded.LoadFromMemory(bytes.data(), n)) << n;
        // A refused load must not leave half-read code behind, wherever the cut fell.
        EXPECT_TRUE(loaded.m_Code.empty()) << n;
    }
}

TEST(ScriptProgram, DamagedWordsNeverCrashTheLoaderOrTheMachine)
{
    CBoxCatcher boxes;
    std::vector<uint8_t> bytes;
    SampleProgram().WriteToMemory(bytes);
    // 64 is the highest opcode the tests name and 65 is one past it. The larger values are far out
    // of range as a count, an offset or an index, and the last reads as -1 when signed.
    const uint32_t aValues[] = {0, 1, 64, 65, 0xFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    for (size_t w = 0; w + 4 <= bytes.size(); w += 4)
        for (uint32_t v : aValues)
        {
            std::vector<uint8_t> damaged = bytes;
            std::memcpy(&damaged[w], &v, 4);
            ScriptClearEvents();
            CScriptProgramData loaded;
            // Some damage still gives a well-formed program, for instance a different start value
            // for the variable, so loading may succeed. What loads must then pass Validate and
            // run.
            if (loaded.LoadFromMemory(damaged.data(), damaged.size()))
            {
                EXPECT_TRUE(loaded.Validate());
                // And the machine runs it to the end of a tick.
                ScriptSetProgram(loaded.GetProgram());
                ScriptInit();
                while (ScriptInitNextObject())
                    ScriptClearEvents();
                ScriptSetObjectBits(0, 1);
                ScriptSetTime(20);
                ScriptTick();
                ScriptFree();
            }
        }
}

TEST(ScriptProgram, InconsistentProgramsAreRefused)
{
    struct Case
    {
        const char* pName;
        void (*damage)(CScriptProgramData&);
    };
    // The indexes follow the sample's code: words 0 and 1 are the object's jump and its target, 2
    // and 3 are PUSH 1, 4 and 5 STORE v, 6 and 7 PUSH 473, 8 and 9 PUSH 9. Writing 4 to word 8
    // thus turns that PUSH into a PUSHK with operand 9, a constant the sample lacks, and a target
    // of 3 lands on the first PUSH's operand. Changing the sample's first instructions moves these
    // indexes.
    const Case cases[] = {
        {"opcode 65", [](CScriptProgramData& d) { d.m_Code[2] = 65; }},
        {"unknown variable", [](CScriptProgramData& d) { d.m_Code[5] = 5; }},
        {"unknown constant", [](CScriptProgramData& d) { d.m_Code[8] = 4; }},
        {"jump outside", [](CScriptProgramData& d) { d.m_Code[1] = 1000; }},
        {"jump into an operand", [](CScriptProgramData& d) { d.m_Code[1] = 3; }},
        {"instruction cut by the end", [](CScriptProgramData& d) { d.m_Code.back() = PUSH; }},
        {"entry not a jump", [](CScriptProgramData& d) { d.m_ObjectEntries[0] = 2; }},
        {"dependent outside", [](CScriptProgramData& d) { d.m_VolumeDependents[0].push_back(3); }},
        {"text reference past the texts", [](CScriptProgramData& d) { d.m_Texts.clear(); }},
        {"empty text", [](CScriptProgramData& d) { d.m_Texts[0].clear(); }},
        {"text with a zero byte", [](CScriptProgramData& d) { d.m_Texts[0][3] = '\0'; }},
        {"text too long", [](CScriptProgramData& d) { d.m_Texts[0].assign(kScriptMaxTextLength + 1, 'a'); }},
    };
    for (const Case& c : cases)
    {
        CScriptProgramData d = SampleProgram();
        // The undamaged sample has to be valid first, so that the refusal below can come from the
        // damage alone.
        ASSERT_TRUE(d.Validate());
        c.damage(d);
        EXPECT_FALSE(d.Validate()) << c.pName;
        std::vector<uint8_t> bytes;
        d.WriteToMemory(bytes);
        CScriptProgramData loaded;
        EXPECT_FALSE(loaded.LoadFromMemory(bytes.data(), bytes.size())) << c.pName;
    }
}

TEST(ScriptProgram, AssemblerRefusesAMissingLabel)
{
    CScriptAssembler a;
    a.BeginObject();
    a.BeginReaction();
    // No Label call gives this name a position, so Finish has no target for the jump and must
    // report failure.
    a.OpLabel(JMP, {}, "nowhere");
    a.EndObject();
    CScriptProgramData d;
    EXPECT_FALSE(a.Finish(d));
}

// A level script names a text (a model path, a helper name) by a constant that refers to it; the event it
// sends carries the reference, which only the running program's texts resolve. Immediates never do.
TEST(ScriptProgram, AnEventsTextArgumentResolvesToTheRunningProgramsText)
{
    CScriptAssembler a;
    const uint32_t nPath = a.AddText("ObjetCommun/Objects/Props/Crate/cart.p3m");
    const uint32_t nHelper = a.AddText("SK_Handle_00");
    EXPECT_EQ(a.AddText("SK_Handle_00"), nHelper) << "one entry per text";
    a.BeginObject();
    // The event number comes first and is not an argument: after 473, the values 4008, path and 0
    // become m_aArgs[0] to m_aArgs[2]. In the next event the helper name is the third value after
    // 432, hence m_aArgs[2] there.
    a.Op(PUSH, {473}).Op(PUSH, {4008}).Op(PUSHK, {nPath}).Op(PUSH, {0}).Op(SEND, {4});
    a.Op(PUSH, {432}).Op(PUSH, {4009}).Op(PUSH, {4008}).Op(PUSHK, {nHelper}).Op(PUSH, {0xFFFFFFFFu}).Op(SEND, {5});
    a.BeginReaction();
    a.EndObject();
    CScriptProgramData written;
    ASSERT_TRUE(a.Finish(written));
    std::vector<uint8_t> bytes;
    written.WriteToMemory(bytes);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[4], 2) << "a program with texts is written as version 2";
    CScriptProgramData loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(bytes.data(), bytes.size()));

    ScriptClearEvents();
    ScriptSetProgram(loaded.GetProgram());
    ScriptInit();
    // The body has to stay empty: both sends sit in the initialisation part, and clearing events
    // here, as other start loops do, would drop the ones read below.
    while (ScriptInitNextObject())
    {
    }
    ASSERT_EQ(ScriptGetEventCount(), 2u);
    const SWorldEvent* pLoad = ScriptGetEvent(0);
    const SWorldEvent* pFollow = ScriptGetEvent(1);
    ASSERT_TRUE(pLoad && pFollow);
    EXPECT_STREQ(ScriptGetText(pLoad->m_aArgs[1]), "ObjetCommun/Objects/Props/Crate/cart.p3m");
    EXPECT_STREQ(ScriptGetText(pFollow->m_aArgs[2]), "SK_Handle_00");
    struct SNotAText
    {
        const char* pName;
        uint64_t nValue;
    };
    // Two texts take indexes 0 and 1, so a reference to 2 is the first past the end. A plain
    // number stays a number even when it equals a valid index.
    const SNotAText notTexts[] = {
        {"an instance id", pLoad->m_aArgs[0]},
        {"the number 0", pLoad->m_aArgs[2]},
        {"an immediate -1", pFollow->m_aArgs[3]},
        {"a text index past the texts", uint64_t(ScriptTextReference(2))},
        {"the text index alone", uint64_t(nHelper)},
    };
    for (const SNotAText& c : notTexts)
        EXPECT_EQ(ScriptGetText(c.nValue), nullptr) << c.pName;
    // Copied out before ScriptClearEvents, since pLoad points at an event that is about to be
    // cleared.
    const uint64_t nPathReference = pLoad->m_aArgs[1];
    ScriptClearEvents();
    ScriptFree();
    ScriptSetProgram(nullptr);
    EXPECT_EQ(ScriptGetText(nPathReference), nullptr) << "no program, no texts";

    // A program without texts keeps the first file version.
    CScriptProgramData plain = written;
    plain.m_Texts.clear();
    plain.m_Constants.clear();
    // 22 is JMP and 2 is END: the object's jump to word 2, then two END words. The old code has to
    // go together with the constants, because its PUSHK instructions would name entries that are
    // gone.
    plain.m_Code = {22, 2, 2, 2};
    plain.m_ObjectEntries = {0};
    ASSERT_TRUE(plain.Validate());
    plain.WriteToMemory(bytes);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_TRUE(loaded.LoadFromMemory(bytes.data(), bytes.size()));
}
