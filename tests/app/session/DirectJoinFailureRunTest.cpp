// A direct join that finds no game, in the built game on the sample data in stepped game time: the joining game
// is told to join a loopback address where nothing listens. Its connection fails; before the game plays alone
// the log says so, and once its level is in play the error screen shows the sentence naming the address and
// that the game plays alone. The game then plays its level alone and closes as asked (exit code 0).
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/text/GlyphText.h"
#include "online/account/LevelKinds.h"
#include "ui/frontend/title/MenuError.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
// Whether the glyphs an error screen shows hold the glyphs of a plain text.
bool ScreenGlyphsHold(const std::vector<GlyphCode>& shown, const std::string& part)
{
    std::vector<GlyphCode> glyphs(part.size() + 1);
    const int nPart = TextToGlyphs(glyphs.data(), part.c_str(), int(glyphs.size()));
    return nPart > 0 && std::search(shown.begin(), shown.end(), glyphs.begin(), glyphs.begin() + nPart) != shown.end();
}
} // namespace

TEST(DirectJoinFailureRun, AJoinThatFindsNoGameSaysSoOnScreenAndInTheLogBeforeTheGamePlaysAlone)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // A loopback address beside this process's own ("127.<a>.<b>.7", where the joining game itself listens):
    // nothing listens there.
    std::string sAddress = OwnLoopbackAddress();
    sAddress.back() = '9';
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = {"-device", "memory", "+direct_join", sAddress, "+level", "Raids/Camp/Camp/save.xml"};
    std::vector<GlyphCode> shown;
    int32_t nInPlay = 0;
    run.SetFrameHook(1.0 / 30.0, 1800, [&](CMainGame& game) {
        if (const CMenuError* pError = CMenuError::Get(); pError && pError->GetState() != e_MenuState_Closed &&
                                                          pError->GetText() && shown.empty())
            for (const GlyphCode* p = pError->GetText(); *p != kGlyphEnd; ++p)
                shown.push_back(*p);
        if (!PlayerInLevel(game, e_LevelKind_Editor))
            return;
        if (++nInPlay == 30)
            game.RequestQuit(); // the game plays alone a second, then is closed
    });
    const int nResult = run.Play();
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    run.Restore();
    EXPECT_EQ(nResult, 0) << "the game ran and closed as asked";
    const std::string sSentence = "Joining the game at " + sAddress + " failed: no game answered there.";
    EXPECT_TRUE(ScreenGlyphsHold(shown, sSentence)) << "the error screen shows " << shown.size() << " glyphs";
    EXPECT_TRUE(ScreenGlyphsHold(shown, "This game plays alone."));
    const size_t nSaid = log.find(sSentence);
    ASSERT_NE(nSaid, std::string::npos) << log;
    const size_t nSpawn = log.find("Player spawn");
    EXPECT_TRUE(nSpawn == std::string::npos || nSaid < nSpawn) << "said before the game plays alone";
    EXPECT_GE(nInPlay, 30) << "the game then plays its level alone";
}
