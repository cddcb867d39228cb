// A level that cannot be loaded in play, in the built game on the sample data in stepped game time: the
// game started straight in the sample camp's level goes to the camp level as the session flow does, while
// that level's file has been cut in half, or removed. Instead of an empty dark level, the game returns to the
// menu level in the menu state, and the title shows the error screen whose text names the level's file and
// the cause (damaged, missing); the log says why. The frames are kept beside the test binary as
// LevelLoadFailure.png (cut) and LevelLoadMissing.png (removed).
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/render/device/Display.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/MenuError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kCampLevelFile = "Data/Raids/Camp/Camp/save.ynm"; // under the run folder
constexpr const char* kCampLevelName = "Raids/Camp/Camp/save.xml";

// Cuts a file to its first half; false when it cannot be read or written.
bool CutInHalf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size() / 2));
    return bool(out);
}

bool RemoveLevelFile(const fs::path& path)
{
    std::error_code error;
    return fs::remove(path, error);
}

// Whether a glyph text holds the glyphs of a plain text.
bool GlyphsHold(const GlyphCode* pText, const char* szPart)
{
    GlyphCode aPart[128];
    const int nPart = TextToGlyphs(aPart, szPart, 128);
    if (!pText || nPart <= 0)
        return false;
    std::vector<GlyphCode> text;
    for (const GlyphCode* p = pText; *p != kGlyphEnd; ++p)
        text.push_back(*p);
    return std::search(text.begin(), text.end(), aPart, aPart + nPart) != text.end();
}

// One run: the camp level's file damaged (damage), the camp entered; the error screen's text names the file
// and says the cause.
void PlayLevelLoadFailure(const char* szData, bool (*damage)(const fs::path&), const char* szCause,
                          const char* szPicture)
{
    SCOPED_TRACE(szCause);
    const fs::path keep = fs::current_path() / szPicture; // beside the test binary
    CSampleCampRun run(szData, 640, 360);
    ASSERT_TRUE(run.IsReady());
    bool bCut = false, bEntered = false, bTitle = false, bNamed = false, bSaved = false;
    int32_t nOnTitle = 0, nKindAfter = -1;
    run.SetFrameHook(1.0 / 30.0, 1800, [&](CMainGame& game) {
        CloseTutorial();
        if (!bEntered)
        {
            if (!PlayerInLevel(game, e_LevelKind_Editor))
                return;
            // The camp level's file is cut in half or removed, then the camp is entered as the session flow enters it.
            bCut = damage(run.Root() / kCampLevelFile);
            EnterTheCamp(game);
            bEntered = true;
            return;
        }
        if (!game.IsLevelLoaded() || game.IsClosing())
            return;
        nKindAfter = game.GetLevelKind();
        CMenuError* pError = CMenuError::Get();
        CEIHM_MenuList* pMenus = GetMenuList();
        bTitle = nKindAfter == e_LevelKind_Menu && game.GetState() == IMainGameValues::e_StateMenu && pError &&
                 pMenus && pMenus->IsMenuInStack(CMainGame::kStartMenuErrorPage);
        if (!bTitle)
        {
            if (nKindAfter != e_LevelKind_Menu)
                game.RequestQuit(); // an empty level is played: the fault
            return;
        }
        bNamed = GlyphsHold(pError->GetText(), kCampLevelName) && GlyphsHold(pError->GetText(), szCause);
        // A few frames for the screen's opening, then its picture.
        if (++nOnTitle == 30)
        {
            bSaved = game.GetDisplay() && game.GetDisplay()->SaveLastFramePng(keep.string().c_str());
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bCut) << "the camp level's file could not be damaged";
    ASSERT_TRUE(bEntered) << "the direct start never came into play";
    EXPECT_EQ(nKindAfter, e_LevelKind_Menu) << "the game went back to the menu level";
    EXPECT_TRUE(bTitle) << "the title with the error screen";
    EXPECT_TRUE(bNamed) << "the error screen names " << kCampLevelName << " and says " << szCause;
    EXPECT_TRUE(bSaved) << keep;
    EXPECT_NE(log.find("cannot be loaded: back to the title screen"), std::string::npos) << log;
}
} // namespace

TEST(LevelLoadFailureRun, ACutOrMissingLevelInPlayReturnsToTheTitleWithTheCauseOnScreen)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const struct
    {
        bool (*damage)(const fs::path&);
        const char* szCause;
        const char* szPicture;
    } cases[] = {
        {CutInHalf, "its file is damaged", "LevelLoadFailure.png"},
        {RemoveLevelFile, "its file is missing", "LevelLoadMissing.png"},
    };
    for (const auto& c : cases)
        PlayLevelLoadFailure(szData, c.damage, c.szCause, c.szPicture);
}
