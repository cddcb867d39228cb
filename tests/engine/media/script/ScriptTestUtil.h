// Fixtures for the script machine tests: program building, the level start sequence and a message catcher.
#pragma once

#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptMessageStack.h"
#include "engine/media/script/ScriptProgram.h"
#include "engine/scene/world/WorldEvent.h"
#include "platform/dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scripttest
{

// Opcodes used by the tests.
enum : uint32_t
{
    NOP = 0, RSV = 1, END = 2, PUSH = 3, PUSHK = 4, LOAD = 5, STORE = 6, ADD = 7, SUB = 8, MUL = 9, DIV = 10,
    NEG = 11, TEST = 12, EQ = 13, GT = 15, JMP = 22, JF = 23, DELAY = 24, DURING = 26, CLOCK = 27, SEND = 28,
    VCOUNT = 33, FOREACH = 34, RPUSH = 35, RPOP = 36, CJMP = 43, CONSEC = 44, ALLLEFT = 50, ALLREL = 53, CUT = 57,
    RAND = 62, NATIVE = 64,
};

class CBoxCatcher : public IMessageBoxHandler
{
public:
    CBoxCatcher() : m_pPrevious(GetMessageBoxHandler()) { SetMessageBoxHandler(this); }
    ~CBoxCatcher() override { SetMessageBoxHandler(m_pPrevious); }
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_Texts.push_back(pText ? pText : "");
        return 1;
    }
    bool Saw(const std::string& part) const
    {
        for (const std::string& s : m_Texts)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> m_Texts;

private:
    IMessageBoxHandler* m_pPrevious;
};

// "v = v * 10 + n": appends a digit to a variable used as an order log.
inline void AppendDigit(CScriptAssembler& a, uint32_t v, uint32_t n)
{
    a.Op(LOAD, {v}).Op(PUSH, {10}).Op(MUL).Op(PUSH, {n}).Op(ADD).Op(STORE, {v});
}

class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptSetNativeCallback(nullptr);
        ScriptNetReset();
        ScriptResetFaults();
        ScriptClearEvents();
        ScriptSetTime(0);
    }
    void TearDown() override
    {
        ScriptFree();
        ScriptSetProgram(nullptr);
        ScriptNetFree();
        ScriptClearEvents();
        ScriptResetFaults();
    }
    // Installs the program and runs the level start: dry pass, then every object's initialisation.
    void Start(CScriptAssembler& a, bool bValidate = true)
    {
        ASSERT_TRUE(a.Finish(m_Data));
        if (bValidate)
        {
            ASSERT_TRUE(m_Data.Validate());
        }
        ScriptSetProgram(m_Data.GetProgram());
        ScriptInit();
        while (ScriptInitNextObject())
            ScriptClearEvents();
    }
    // One tick at clock nTime.
    int32_t TickAt(uint32_t nTime)
    {
        ScriptSetTime(nTime);
        return ScriptTick();
    }

    CScriptProgramData m_Data;
    CBoxCatcher m_Boxes;
};

} // namespace scripttest
