#pragma once
// What the level editor's tests share: a data folder of their own with a blocks list, the message boxes
// and log lines of the test, a keyboard whose keys the test sets, and an editor on a level object.
#include "../LevelsTestSupport.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/editor/LevelEditor.h"
#include "support/LogCapture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace editortest
{
// A keyboard whose keys the test presses: Press sets the keys down and pressed for the next frame.
class CTestKeyboard : public CKeyboardZozUre
{
public:
    void Poll() override {}
    void Press(std::initializer_list<int32_t> held, std::initializer_list<int32_t> pressed)
    {
        Release();
        for (int32_t nScan : held)
            m_aCurrent[KeyOfScanCode(nScan)] = 1;
        for (int32_t nScan : pressed)
            m_aCurrent[KeyOfScanCode(nScan)] = m_aPressed[KeyOfScanCode(nScan)] = 1;
    }
    void Release()
    {
        for (int i = 0; i < kKeyCount; ++i)
            m_aCurrent[i] = m_aPressed[i] = 0;
    }
};

// A mouse whose buttons and position the test sets.
class CTestMouse : public CMouseZozUre
{
public:
    void Update(float) override {}
    void DestroyAll() override {}
    float GetPressure(int nButton) override { return nButton >= 0 && nButton < 16 && abHeld[nButton] ? 1.0f : 0.0f; }
    void Hold(int nButton, float x, float y)
    {
        Release();
        abHeld[nButton] = true;
        m_Cursor.m_fX = x;
        m_Cursor.m_fY = y;
    }
    void Release()
    {
        for (bool& b : abHeld)
            b = false;
    }
    bool abHeld[16] = {};
};

// A blocks list of ten models "b0".."b9" (files "Blocks/b<n>.p3m"), model 5 with two default groups.
inline std::string BlocksListXml()
{
    std::string xml = "<blocks size=\"10\">";
    for (int i = 0; i < 10; ++i)
    {
        xml += "<mesh file=\"Blocks/b" + std::to_string(i) + ".p3m\" name=\"b" + std::to_string(i) + "\">";
        if (i == 5)
            xml += "<obstacles count=\"2\"><info file=\"g0.xml\" pos=\"0 0 0\"/><info file=\"g1.xml\"/></obstacles>";
        xml += "</mesh>";
    }
    return xml + "</blocks>";
}

class EditorTest : public levelstest::CDataFolderTest
{
protected:
    EditorTest() : levelstest::CDataFolderTest("c8editor_") {}
    void SetUp() override
    {
        levelstest::CDataFolderTest::SetUp();
        m_bBoxes = AreMessageBoxesEnabled();
        SetMessageBoxesEnabled(true);
        if (const SLevelPathBlock* p = GetLevelPathBlock())
            m_SavedBlock = *p;
        DestroyLevelPathBlock();
        CRaidInfo::Get().SetCurrentRaidId(CRaidInfo::kNoRaid);
        Write("Blocks/list.xml", BlocksListXml());
        for (const char* pGroup : {"g0.xml", "g1.xml"})
            Write(pGroup, "<group type=\"mesh\"/>"); // model 5's groups
        m_pLevel = std::make_unique<CGameLevel>();
    }
    void TearDown() override
    {
        m_pEditor.reset();
        m_pLevel.reset();
        DestroyLevelPathBlock();
        if (m_SavedBlock)
            CreateLevelPathBlock() = *m_SavedBlock;
        CRaidInfo::Get().Reset();
        SetMessageBoxesEnabled(m_bBoxes);
        levelstest::CDataFolderTest::TearDown();
    }
    std::string Path(const std::string& relative) const { return (m_folder / relative).string(); }
    // An editor whose blocks list is the fixture's, that has read the level file (when given).
    CLevelEditor& MakeEditor(const char* pLevel = nullptr)
    {
        m_pEditor.reset();
        m_pEditor = std::make_unique<CLevelEditor>(m_pLevel.get());
        m_pEditor->SetDevices(&m_Keyboard, nullptr);
        SLevelPathBlock& block = CreateLevelPathBlock();
        StringCopyBoundedForTest(block.sBlocksFile, Path("WldExportation/../../Data/Blocks/list.xml"));
        m_pEditor->GetBlockList()->LoadBlocksList(Path("Blocks/list.xml").c_str());
        if (pLevel)
            m_pEditor->ReadLevelFile(Path(pLevel).c_str());
        return *m_pEditor;
    }
    static void StringCopyBoundedForTest(char* pField, const std::string& s)
    {
        const size_t n = std::min(s.size(), size_t(SLevelPathBlock::kPathBytes - 1));
        s.copy(pField, n);
        pField[n] = '\0';
    }
    // One editor frame with the keys of the frame.
    void Frame(float fSeconds = 0.1f)
    {
        m_pEditor->BeginFrame();
        m_pEditor->Update(fSeconds);
        m_pEditor->DrawHud(true);
        m_Keyboard.Release();
    }
    bool HudShows(const char* pText) const
    {
        for (const SEditorHudText& t : m_pEditor->GetHudTexts())
            if (t.sText == pText)
                return true;
        return false;
    }

    CTestKeyboard m_Keyboard;
    std::unique_ptr<CGameLevel> m_pLevel;
    std::unique_ptr<CLevelEditor> m_pEditor;
    std::optional<SLevelPathBlock> m_SavedBlock;
    bool m_bBoxes = false;
};
} // namespace editortest
