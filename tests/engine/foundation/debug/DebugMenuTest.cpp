// The debug overlay: console ring, menu entries and modes, drawing with the debug font.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/DebugText.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/ZorvFont.h"
#include "tests/engine/foundation/text/FontTestBank.h"

namespace
{
// Returns the text of the lines the current mode shows. BuildLines reports how many of the 100
// slots it filled and only those are copied, so an empty vector means that the mode shows nothing.
std::vector<std::string> Lines(CDebugMenu& menu)
{
    std::vector<CDebugMenu::SLine> aLines(100);
    const int n = menu.BuildLines(aLines.data(), 100);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(aLines[size_t(i)].m_sText);
    return out;
}
} // namespace

TEST(DebugMenu, ConsoleRingKeepsTheLast100AndShowsTheLast30)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    EXPECT_EQ(pMenu->GetMode(), CDebugMenu::e_ModeScreenLog);
    for (int i = 1; i <= 105; ++i)
        DebugConsolePrintf(pMenu.get(), "line %d", i);
    EXPECT_EQ(pMenu->GetConsoleCount(), 100);
    char sLine[CDebugMenu::kConsoleLineLength];
    ASSERT_TRUE(pMenu->GetConsoleLine(0, sLine, sizeof(sLine)));
    EXPECT_STREQ(sLine, "line 6");
    ASSERT_TRUE(pMenu->GetConsoleLine(99, sLine, sizeof(sLine)));
    EXPECT_STREQ(sLine, "line 105");
    EXPECT_FALSE(pMenu->GetConsoleLine(100, sLine, sizeof(sLine)));

    pMenu->SetMode(CDebugMenu::e_ModeConsole);
    const std::vector<std::string> shown = Lines(*pMenu);
    // The console view starts at 105 - 30 + 1 = 76.
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown.front(), "line 76");
    EXPECT_EQ(shown.back(), "line 105");

    // A line of 201 characters keeps 199 and its terminator.
    const std::string sLong(201, 'x');
    DebugConsolePrintf(pMenu.get(), "%s", sLong.c_str());
    // The long line pushed out the oldest one, so the newest is again at index 99.
    ASSERT_TRUE(pMenu->GetConsoleLine(99, sLine, sizeof(sLine)));
    EXPECT_EQ(std::string(sLine), sLong.substr(0, 199));

    pMenu->SetMode(CDebugMenu::e_ModeOff);
    EXPECT_TRUE(Lines(*pMenu).empty());
}

// Each printed line repeats a single letter, so a line put together from two prints would show a
// second letter. Reading goes on while the other thread overwrites the ring.
TEST(DebugMenu, ConcurrentPrinterNeverTearsADrawnLine)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    pMenu->SetMode(CDebugMenu::e_ModeConsole);
    std::atomic<bool> bDone{false};
    std::thread printer([&] {
        for (int i = 0; i < 3000; ++i)
        {
            // Lengths run from 20 to 169, below the 199 characters a line can keep, and the letter
            // changes with each print, so neighbouring lines never look alike.
            const std::string s(size_t(20 + i % 150), char('a' + i % 26));
            pMenu->ConsolePrint(s.c_str());
        }
        bDone = true;
    });
    int nChecked = 0;
    // The second condition keeps the loop running until at least one line was checked, even if the
    // printer finishes before the first read.
    while (!bDone || nChecked == 0)
    {
        for (const std::string& line : Lines(*pMenu))
        {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << line;
            ++nChecked;
        }
    }
    printer.join();
}

TEST(DebugMenu, EntriesSelectionAndSteps)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    int32_t nA = 5, nFlags = 0x1F;
    float fSpeed = 1.5f;
    // The menu works through the addresses it is given, so a step changes these locals directly.
    // The third argument is the step, and the last one selects hexadecimal output: 0x1F is shown
    // as "1f".
    pMenu->AddToggle(&nA, "Count", 2, false);
    pMenu->AddToggle(&nFlags, "Flags", 1, true);
    pMenu->AddValue(&fSpeed, "Speed", 0.5f);

    // Outside mode 3 nothing moves or changes.
    pMenu->SelectNext();
    pMenu->Increase();
    EXPECT_EQ(pMenu->GetSelected(), 0);
    EXPECT_EQ(nA, 5);

    pMenu->SetMode(CDebugMenu::e_ModeMenu);
    // The first entry is selected and its step is 2, so 5 becomes 7.
    pMenu->Increase();
    EXPECT_EQ(nA, 7);
    // Integers and floats share one selection index, integers first: 0 is Count, 1 is Flags, 2 is
    // Speed. Two moves reach Speed, and one step down takes it from 1.5 to 1.0.
    pMenu->SelectNext();
    pMenu->SelectNext(); // the float entry
    pMenu->Decrease();
    EXPECT_FLOAT_EQ(fSpeed, 1.0f);
    pMenu->SelectNext(); // wraps from the last float to the first integer
    EXPECT_EQ(pMenu->GetSelected(), 0);
    // Going back from index 0 wraps to the last entry, which leaves Speed selected for the colour
    // check below.
    pMenu->SelectPrevious();
    EXPECT_EQ(pMenu->GetSelected(), 2);

    const std::vector<std::string> lines = Lines(*pMenu);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Count : 7");
    EXPECT_EQ(lines[1], "Flags : 1f");
    EXPECT_EQ(lines[2], "Speed : 1.000000");
    std::vector<CDebugMenu::SLine> raw(3);
    // Lines() keeps only the text, so the lines are built once more to read their colours.
    pMenu->BuildLines(raw.data(), 3);
    EXPECT_EQ(raw[2].m_nColour, 0xFFFF00FFu); // selected
    EXPECT_EQ(raw[0].m_nColour, 0xFF00FFFFu);
}

TEST(DebugMenu, RemovedValuesLeaveTheOthersInOrderAndTheSelectionInRange)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    float fA = 1.0f, fB = 2.0f, fC = 3.0f;
    pMenu->AddValue(&fA, "A", 1.0f);
    pMenu->AddValue(&fB, "B", 1.0f);
    pMenu->AddValue(&fC, "C", 1.0f);
    pMenu->AddValue(&fB, "B again", 1.0f);
    pMenu->SetMode(CDebugMenu::e_ModeMenu);
    pMenu->SelectPrevious(); // the last entry
    EXPECT_EQ(pMenu->GetSelected(), 3);
    // fB was registered twice and one call takes out both entries, so four become two.
    pMenu->RemoveValue(&fB);
    EXPECT_EQ(pMenu->GetFloatCount(), 2);
    // Index 3 no longer exists, so the selection falls back to the last entry left, C at index 1.
    // The Increase below therefore changes fC.
    EXPECT_EQ(pMenu->GetSelected(), 1);
    EXPECT_EQ(Lines(*pMenu), (std::vector<std::string>{"A : 1.000000", "C : 3.000000"}));
    pMenu->Increase();
    EXPECT_FLOAT_EQ(fC, 4.0f);
    EXPECT_FLOAT_EQ(fB, 2.0f) << "a withdrawn variable is no longer touched";
    pMenu->RemoveValue(&fA);
    pMenu->RemoveValue(&fC);
    // The second removal finds nothing to take out and must leave the empty table as it is.
    pMenu->RemoveValue(&fC);
    EXPECT_EQ(pMenu->GetFloatCount(), 0);
    pMenu->Increase(); // nothing left to change
    EXPECT_EQ(pMenu->GetSelected(), 0);
}

// Set aside, the menu gives a run its whole room; put back, the earlier entries come first, then those the run
// registered and kept, as far as the table goes; one it withdrew stays out.
TEST(DebugMenu, EntriesSetAsideComeBackFirstWithThoseRegisteredMeanwhile)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    // 38 of the 40 float slots, so just two more entries fit when these come back. The vector
    // never grows after this, which keeps the addresses given to the menu valid.
    std::vector<float> aEarlier(38);
    for (float& f : aEarlier)
        pMenu->AddValue(&f, "earlier", 1.0f);
    int32_t nToggle = 0;
    pMenu->AddToggle(&nToggle, "toggle", 1, false);
    // Taking the entries empties both tables, so the registrations that follow start from index 0.
    const CDebugMenu::SEntries saved = pMenu->TakeEntries();
    EXPECT_EQ(pMenu->GetFloatCount(), 0);
    EXPECT_EQ(pMenu->GetIntegerCount(), 0);
    float fKept = 5.0f, fGone = 6.0f, fLate = 7.0f;
    pMenu->AddValue(&fGone, "gone", 1.0f);
    pMenu->AddValue(&fKept, "kept", 1.0f);
    pMenu->AddValue(&aEarlier[0], "earlier", 1.0f); // registered again: one entry when put back
    pMenu->AddValue(&fLate, "late", 1.0f);
    pMenu->AddToggle(&nToggle, "toggle", 1, false);
    pMenu->RemoveValue(&fGone);
    // 38 earlier floats plus kept and late make 40. aEarlier[0] and the toggle were registered
    // again but appear once; a second entry for aEarlier[0] would use up the last slot and push
    // late out.
    pMenu->PutBackEntries(saved);
    EXPECT_EQ(pMenu->GetIntegerCount(), 1);
    ASSERT_EQ(pMenu->GetFloatCount(), 40);
    pMenu->SetMode(CDebugMenu::e_ModeMenu);
    const std::vector<std::string> lines = Lines(*pMenu);
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[1], "earlier : 0.000000");
    EXPECT_EQ(lines[39], "kept : 5.000000");
    EXPECT_EQ(lines[40], "late : 7.000000");
}

TEST(DebugMenu, FullTablesRefuseAndLabelsAreCut)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    std::vector<int32_t> aInts(41);
    std::vector<float> aFloats(41);
    const std::string sLabel(60, 'L');
    // One registration more than each table holds: the 41st is dropped and 40 + 40 = 80 entries
    // remain.
    for (int i = 0; i < 41; ++i)
    {
        pMenu->AddToggle(&aInts[size_t(i)], sLabel.c_str(), 1, false);
        pMenu->AddValue(&aFloats[size_t(i)], "f", 1.0f);
    }
    EXPECT_EQ(pMenu->GetIntegerCount(), 40);
    EXPECT_EQ(pMenu->GetFloatCount(), 40);
    pMenu->SetMode(CDebugMenu::e_ModeMenu);
    const std::vector<std::string> lines = Lines(*pMenu);
    ASSERT_EQ(lines.size(), 80u);
    EXPECT_EQ(lines[0], std::string(49, 'L') + " : 0"); // the label is terminated within its field
    // Going back from the first entry selects the last float.
    pMenu->SelectPrevious();
    EXPECT_EQ(pMenu->GetSelected(), 79);
}

TEST(DebugMenu, ModesCycleBothWays)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    pMenu->SetMode(0);
    // From 0, three steps reach mode 3 and the fourth wraps to 0; one step back from there wraps
    // to 3.
    const int aNext[] = {1, 2, 3, 0};
    for (int n : aNext)
    {
        pMenu->NextMode();
        EXPECT_EQ(pMenu->GetMode(), n);
    }
    pMenu->PreviousMode();
    EXPECT_EQ(pMenu->GetMode(), 3);
    pMenu->SetMode(7); // not a mode
    EXPECT_EQ(pMenu->GetMode(), 3);
}

TEST(DebugMenu, ScreenLogModeReadsAtMost60Lines)
{
    // The screen log belongs to the whole process, so it is emptied before and after; lines left
    // over from elsewhere would shift those read here.
    ScreenLogReset(true);
    for (int i = 0; i < 70; ++i)
        ScreenPrintf("log %d", i);
    // A new menu starts in screen log mode, so no SetMode is needed.
    auto pMenu = std::make_unique<CDebugMenu>();
    const std::vector<std::string> lines = Lines(*pMenu);
    ASSERT_EQ(lines.size(), 60u);
    // rfind with position 0 is a prefix test, so anything after the message text on that line does
    // not matter.
    EXPECT_EQ(lines[0].rfind("log 0", 0), 0u);
    ScreenLogReset(true);
}

TEST(DebugMenu, TextureRowsComeFromTheTableInReverse)
{
    auto pMenu = std::make_unique<CDebugMenu>();
    ASSERT_TRUE(pMenu->CreateTexture());
    const SResourceTexture* pTexture = pMenu->GetTexture();
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_nWidth, 128);
    EXPECT_EQ(pTexture->m_nHeight, 128);
    ASSERT_EQ(pTexture->m_aTexels.size(), size_t(128 * 128 * 4));
    // Reads the four bytes of a texel as one 32-bit value; memcpy avoids reading the byte array
    // through a pointer of another type.
    auto texel = [&](int x, int y) {
        uint32_t n;
        std::memcpy(&n, &pTexture->m_aTexels[(size_t(y) * 128 + size_t(x)) * 4], 4);
        return n;
    };
    EXPECT_EQ(texel(0, 0), 0xFFFFFF00u + 0xFF); // frame of the left half
    EXPECT_EQ(texel(64, 5), 0u);                 // the right half stays empty
    EXPECT_EQ(texel(127, 127), 0u);
    EXPECT_TRUE(pMenu->CreateTexture()); // once
    EXPECT_EQ(pMenu->GetTexture(), pTexture);
    pMenu->DestroyTexture();
    EXPECT_EQ(pMenu->GetTexture(), nullptr);
    EXPECT_TRUE(pMenu->CreateTexture()); // made again after a release
}

namespace
{
// Bank 4 with the debug code page (0x4020001) and the debug font (0x4030000).
bool LoadDebugBank()
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(4);
    CResourceFileWriter w(4);
    w.AddDataBlock("none", 4);
    std::vector<uint16_t> page(256);
    // Shifts each byte value b to b + kCodeOffset, so one-byte text leads to the codes the test
    // font uses.
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + FontTestBank::kCodeOffset);
    w.AddGlyphTable(page);
    w.AddFont(FontTestBank::MakeFont(1));
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}
} // namespace

TEST(DebugText, DrawsWithTheDebugFontAndRestoresTheSettings)
{
    CFontDrawRecorder recorder;
    // From here on draw commands are collected in the recorder, which makes "nothing drawn" a
    // check for an empty list.
    SetFontDrawTarget(&recorder);
    InitResourceBanks();
    ResetDebugTextCounters();
    DrawDebugConsoleText(0.1f, 0.1f, 8.0f, 0xFFFFFFFF, "none yet"); // no font: nothing drawn
    EXPECT_TRUE(recorder.Commands().empty());
    EXPECT_EQ(GetDebugTextLineCount(), 0) << "a line not drawn is not counted";

    ASSERT_TRUE(LoadDebugBank());
    ASSERT_NE(GetResourceFont(kDebugFontId), nullptr);
    // Sets known values before drawing; reading the same values back afterwards shows that Draw
    // leaves the caller's settings as it found them.
    SetInlineTagEscape(77);
    SetGlyphWidthFactor(1.0f);
    auto pMenu = std::make_unique<CDebugMenu>();
    int32_t n = 3;
    pMenu->AddToggle(&n, "Value", 1, false);
    pMenu->SetMode(CDebugMenu::e_ModeMenu);
    pMenu->Draw();
    EXPECT_FALSE(recorder.Commands().empty());
    EXPECT_EQ(GetDebugTextLineCount(), 1) << "the menu's one entry";
    ResetDebugTextCounters();
    EXPECT_EQ(GetDebugTextLineCount(), 0);
    EXPECT_EQ(GetInlineTagEscape(), 77);
    EXPECT_FLOAT_EQ(GetGlyphWidthFactor(), 1.0f);
    bool bSelectedColour = false;
    // Searches the vertices of each command for the selection colour. The menu's single entry is
    // the selected one, so the colour must turn up.
    for (const SFontDrawCommand& cmd : recorder.Commands())
        for (int32_t v = 0; v < cmd.m_nVertexCount; ++v)
            bSelectedColour |= recorder.Vertices(cmd)[v].m_nColour == 0xFFFF00FFu;
    EXPECT_TRUE(bSelectedColour);

    SetInlineTagEscape(-1);
    // The recorder is a local, so the global target has to be cleared before this function
    // returns.
    SetFontDrawTarget(nullptr);
    FontTestBank::UnloadAll();
}
