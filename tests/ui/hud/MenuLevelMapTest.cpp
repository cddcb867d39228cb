// The level map: its view over a level at each zoom level, its quest markers, bunker travel and the bunker
// list it collects at each level load, over a scripted game (player, camera, level area, fog, tracker).
#include "ui/hud/MenuLevelMap.h"

#include "game/data/config/TuningFile.h"
#include "online/account/LevelKinds.h"
#include "ui/RecordingDraw.h"
#include "ui/WhiteMenuAtlas.h"
#include "ui/TestMenuList.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "tests/engine/foundation/text/FontTestBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace level_map_test
{
// The game as the map sees it.
struct SScriptedGame
{
    float afPlayer[3] = {0.0f, 0.0f, 0.0f};
    int32_t nLevelKind = 2;
    float fWidth = 4000.0f, fHeight = 2000.0f, fCentreX = 0.0f, fCentreZ = 0.0f;
    std::vector<std::vector<float>> bunkers; // what the level holds
    std::set<int32_t> revealed;              // bunkers (by x / 1000) the fog shows
    bool bTracker = true;
    int32_t aStates[10] = {1, 0, 2, 1, 1, 1, 1, 1, 1, 1};
    std::set<int32_t> entities;
    std::vector<std::vector<float>> travels;
    std::vector<int32_t> states;
    std::set<int32_t> pressed; // input actions pressed this frame
    int nFogRebuilds = 0;
};
SScriptedGame* s_pGame = nullptr;

CMenuLevelMap::SSources ScriptedSources()
{
    CMenuLevelMap::SSources s;
    s.pfnGetFirstPlayer = [](float* p, float* f) {
        std::copy(s_pGame->afPlayer, s_pGame->afPlayer + 3, p);
        f[0] = 0.0f, f[1] = 0.0f, f[2] = 1.0f;
        return true;
    };
    s.pfnGetCameraAxes = [](float* r, float* f) {
        r[0] = 1.0f, r[1] = 0.0f, r[2] = 0.0f;
        f[0] = 0.0f, f[1] = 0.0f, f[2] = 1.0f;
        return true;
    };
    s.pfnGetLevelKind = [] { return s_pGame->nLevelKind; };
    s.pfnGetLevelArea = [](float* w, float* h, float* x, float* z) {
        *w = s_pGame->fWidth, *h = s_pGame->fHeight, *x = s_pGame->fCentreX, *z = s_pGame->fCentreZ;
        return true;
    };
    s.pfnIsRevealed = [](const float* p) { return s_pGame->revealed.count(int32_t(p[0] / 1000.0f)) > 0; };
    s.pfnCollectBunkers = [](float* pOut, int32_t nCapacity) {
        int32_t n = 0;
        for (; n < nCapacity && n < int32_t(s_pGame->bunkers.size()); ++n)
            std::copy(s_pGame->bunkers[size_t(n)].begin(), s_pGame->bunkers[size_t(n)].end(), pOut + 3 * n);
        return n;
    };
    s.pfnGetObjectiveStates = [](int32_t* p, int32_t n) {
        std::copy(s_pGame->aStates, s_pGame->aStates + n, p);
        return s_pGame->bTracker;
    };
    s.pfnEntityExists = [](int32_t n) { return s_pGame->entities.count(n) > 0; };
    s.pfnTravelToBunker = [](const float* p) { s_pGame->travels.push_back({p[0], p[1], p[2]}); };
    s.pfnSetMainGameState = [](int32_t n) { s_pGame->states.push_back(n); };
    s.pfnRebuildFog = [] { ++s_pGame->nFogRebuilds; };
    s.pfnActionPressed = [](int32_t nPad, int32_t nAction) { return nPad == 0 && s_pGame->pressed.count(nAction) > 0; };
    return s;
}

class MenuLevelMapTest : public ::testing::Test
{
protected:
    static constexpr float kFrame = 0.02f;
    void SetUp() override
    {
        s_pGame = &m_game;
        m_previous = CMenuLevelMap::SetSources(ScriptedSources());
        ASSERT_TRUE(m_menus.Register(CMenuLevelMap::kMenuIndex, CMenuLevelMap::CreateScreen()));
    }
    void TearDown() override
    {
        CMenuLevelMap::SetSources(m_previous);
        s_pGame = nullptr;
    }
    static CMenuLevelMap& Map() { return *CMenuLevelMap::Get(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus.Update(kFrame);
    }
    void Open(int32_t nMode)
    {
        Map().SetOpening(nMode, 0);
        m_menus.PushMenu(CMenuLevelMap::kMenuIndex, 1, 1);
        Frames(30);
    }
    // One frame with the action pressed.
    void Press(int32_t nAction)
    {
        m_game.pressed = {nAction};
        Frames(1);
        m_game.pressed.clear();
    }
    bool IsOpen() const { return m_menus.IsMenuInStack(CMenuLevelMap::kMenuIndex); }
    void SetZoomLevel(int32_t nLevel)
    {
        while (Map().GetZoomLevel() != nLevel)
            Press(CMenuLevelMap::kActionZoom);
        Frames(200); // the zoom eases to its level
    }

    SScriptedGame m_game;
    CMenuLevelMap::SSources m_previous;
    menutest::CTestMenuList m_menus;
};

float U(float fWorld)
{
    return (fWorld + 32000.0f) / 64000.0f;
}

TEST_F(MenuLevelMapTest, ZoomLevelTwoCentresASmallLevelTheOthersFollowThePlayer)
{
    // A level 4,000 x 2,000 around (1000, -500); the player far from its middle.
    m_game.fCentreX = 1000.0f;
    m_game.fCentreZ = -500.0f;
    m_game.afPlayer[0] = 2500.0f;
    m_game.afPlayer[2] = 9000.0f;
    Open(CMenuLevelMap::e_Mode_Map);
    const float fNear = CFileVar::GetValue(CMenuLevelMap::kTuningZoomNear);
    EXPECT_FLOAT_EQ(Map().GetZoomLevelRecord(2).fZoom, 20.0f) << "max(4000, 2000) / 2 / 100";
    EXPECT_FLOAT_EQ(Map().GetZoomLevelRecord(1).fZoom, (fNear + 20.0f) / 2.0f);
    SetZoomLevel(2);
    float v[4];
    Map().GetView(v);
    // The window (40 x 100 units each way) is wider than the level: centred on the level's middle.
    EXPECT_NEAR((v[0] + v[2]) / 2.0f, U(1000.0f), 1e-5f);
    EXPECT_NEAR((v[1] + v[3]) / 2.0f, U(-500.0f), 1e-5f);
    EXPECT_NEAR(v[2] - v[0], 2.0f * Map().GetZoom() * 100.0f / 64000.0f, 1e-6f);
    // The player's icon lies off the centre, where the projection puts it.
    float x = 0.0f, y = 0.0f;
    Map().ProjectToScreen(m_game.afPlayer, &x, &y);
    EXPECT_GT(x, 960.0f);
    for (const int32_t nLevel : {3, 0, 1})
    {
        SetZoomLevel(nLevel);
        Map().GetView(v);
        EXPECT_NEAR((v[0] + v[2]) / 2.0f, U(2500.0f), 1e-5f) << "zoom level " << nLevel << " follows the player";
        EXPECT_NEAR((v[1] + v[3]) / 2.0f, U(9000.0f), 1e-5f) << "zoom level " << nLevel;
    }
}

TEST_F(MenuLevelMapTest, ZoomLevelTwoKeepsTheWindowInsideALargeLevel)
{
    // A 40,000-unit level with a small zoom: the window is shifted to the level's edge, not centred.
    m_game.fWidth = m_game.fHeight = 40000.0f;
    m_game.afPlayer[0] = 19900.0f;
    Open(CMenuLevelMap::e_Mode_Map);
    SetZoomLevel(2);
    float v[4];
    Map().GetView(v);
    EXPECT_NEAR(v[2], U(20000.0f), 1e-5f) << "right edge on the level's";
    EXPECT_NEAR(v[1], U(-20000.0f), 1e-5f) << "a window as tall as the level sits on it";
}

TEST_F(MenuLevelMapTest, TheMapActionClosesButNotInTheFirstFrameAndZoomWrapsInMapModeOnly)
{
    Map().SetOpening(CMenuLevelMap::e_Mode_Map, 0);
    m_menus.PushMenu(CMenuLevelMap::kMenuIndex, 1, 1);
    Press(CMenuLevelMap::kActionMap);
    EXPECT_TRUE(IsOpen()) << "the press that opened the map does not close it";
    Frames(30);
    EXPECT_FALSE(Map().IsBlocking()) << "the map is a view over the running game";
    for (int32_t n = 1; n <= 4; ++n)
    {
        Press(CMenuLevelMap::kActionZoom);
        EXPECT_EQ(Map().GetZoomLevel(), n % 4);
    }
    Press(CMenuLevelMap::kActionMap);
    Frames(5);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(m_game.states.back(), CMenuLevelMap::kMainStatePlay);
}

TEST_F(MenuLevelMapTest, MarkersOutsideTheCamp)
{
    Open(CMenuLevelMap::e_Mode_Map);
    m_game.entities = {7};
    CMenuLevelMap::SMapMarker marker;
    marker.nObjective = -1; // no objective: removed at the first drawing
    EXPECT_TRUE(Map().AddMarker(marker));
    marker.nObjective = 1; // not started: kept, not drawn
    EXPECT_TRUE(Map().AddMarker(marker));
    marker.nObjective = 2; // done: removed
    EXPECT_TRUE(Map().AddMarker(marker));
    marker.nObjective = 0;
    marker.nNetworkId = 7; // its entity exists: kept
    EXPECT_TRUE(Map().AddMarker(marker));
    marker.nNetworkId = 8; // its entity is gone: removed
    EXPECT_TRUE(Map().AddMarker(marker));
    Map().DrawMain();
    ASSERT_EQ(Map().GetMarkerCount(), 2);
    std::set<int32_t> objectives = {Map().GetMarker(0).nObjective, Map().GetMarker(1).nObjective};
    EXPECT_EQ(objectives, (std::set<int32_t>{0, 1}));
    // No tracker: every marker goes.
    m_game.bTracker = false;
    Map().DrawMain();
    EXPECT_EQ(Map().GetMarkerCount(), 0);
    // The 51st marker is ignored.
    for (int32_t n = 0; n < CMenuLevelMap::kMaxMarkers; ++n)
        EXPECT_TRUE(Map().AddMarker(marker));
    EXPECT_FALSE(Map().AddMarker(marker));
    EXPECT_EQ(Map().GetMarkerCount(), CMenuLevelMap::kMaxMarkers);
    CMenuLevelMap::ClearLevelMarkers();
    EXPECT_EQ(Map().GetMarkerCount(), 0);
}

TEST_F(MenuLevelMapTest, TheBunkerListIsRefilledAtEachLevelNotAppended)
{
    m_game.nLevelKind = e_LevelKind_Camp;
    m_game.bunkers = {{1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}};
    CMenuLevelMap::CollectLevelBunkers();
    EXPECT_EQ(Map().GetBunkerCount(), 3);
    m_game.bunkers = {{5000, 0, 0}};
    CMenuLevelMap::CollectLevelBunkers();
    ASSERT_EQ(Map().GetBunkerCount(), 1) << "the second level's list holds its own entrance only";
    EXPECT_EQ(Map().GetBunkerPosition(0)[0], 5000.0f);
    // At most 32; none outside the camp.
    m_game.bunkers.assign(40, {1000, 0, 0});
    CMenuLevelMap::CollectLevelBunkers();
    EXPECT_EQ(Map().GetBunkerCount(), CMenuLevelMap::kMaxBunkers);
    m_game.nLevelKind = 2;
    CMenuLevelMap::CollectLevelBunkers();
    EXPECT_EQ(Map().GetBunkerCount(), 0);
}

TEST_F(MenuLevelMapTest, BunkerTravelRestoresTheZoomOnBackAndKeepsItAfterATravel)
{
    m_game.nLevelKind = e_LevelKind_Camp;
    m_game.bunkers = {{1000, 0, 500}, {2000, 0, -500}, {3000, 0, 0}};
    m_game.revealed = {1, 3};
    CMenuLevelMap::CollectLevelBunkers();
    EXPECT_EQ(Map().CountRevealedBunkers(), 2);
    Open(CMenuLevelMap::e_Mode_Map);
    SetZoomLevel(1);
    Press(CMenuLevelMap::kActionMap);
    Frames(5);
    ASSERT_FALSE(IsOpen());

    // Bunker travel: zoom level 2, the game in its menu state, the revealed entrances as buttons.
    Open(CMenuLevelMap::e_Mode_BunkerTravel);
    EXPECT_TRUE(Map().IsBlocking());
    EXPECT_EQ(Map().GetZoomLevel(), 2);
    EXPECT_EQ(m_game.states.back(), CMenuLevelMap::kMainStateMenu);
    EXPECT_TRUE(Map().IsBunkerButtonShown(0));
    EXPECT_FALSE(Map().IsBunkerButtonShown(1)) << "a bunker the fog hides";
    EXPECT_TRUE(Map().IsBunkerButtonShown(2));
    Press(CMenuLevelMap::kActionZoom);
    EXPECT_EQ(Map().GetZoomLevel(), 2) << "the zoom does not step in bunker travel";
    Map().SelectMenu(7);
    EXPECT_TRUE(m_game.travels.empty()) << "a code outside the list does nothing";
    Map().SelectMenu(1000);
    Frames(5);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Map().GetZoomLevel(), 1) << "back restores the zoom level in use before";
    EXPECT_EQ(Map().GetMode(), CMenuLevelMap::e_Mode_Map);

    Open(CMenuLevelMap::e_Mode_BunkerTravel);
    Map().SelectMenu(2);
    Frames(5);
    EXPECT_FALSE(IsOpen());
    ASSERT_EQ(m_game.travels.size(), 1u);
    EXPECT_EQ(m_game.travels[0], (std::vector<float>{3000, 0, 0}));
    EXPECT_EQ(m_game.states.back(), CMenuLevelMap::kMainStatePlay);
    Open(CMenuLevelMap::e_Mode_Map);
    EXPECT_EQ(Map().GetZoomLevel(), 2) << "a travel leaves zoom level 2 for the next opening";
}
} // namespace level_map_test

namespace level_map_test
{
// The first player's arrow: facing -z (the map's up) it stands straight, turning with the heading and the
// map's own turn.
TEST(MenuLevelMapArrow, TheArrowTurnsWithTheHeadingAndTheMap)
{
    constexpr float kPi = 3.14159265f;
    struct SCase
    {
        float afForward[3];
        float fMapRotation;
        float fAngle;
    };
    const SCase cases[] = {
        {{0.0f, 0.0f, -1.0f}, 0.0f, 0.0f},
        {{0.0f, 0.0f, 1.0f}, 0.0f, kPi},
        {{-1.0f, 0.0f, 0.0f}, 0.0f, kPi * 0.5f},
        {{1.0f, 0.0f, 0.0f}, 0.0f, -kPi * 0.5f},
        {{-2.0f, 5.0f, 0.0f}, 0.25f, kPi * 0.5f + 0.25f}, // only the ground direction counts
        {{0.0f, 1.0f, 0.0f}, 0.3f, 0.3f},                 // straight up: no heading
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(CMenuLevelMap::ArrowAngle(c.afForward, c.fMapRotation), c.fAngle, 1e-5f)
            << c.afForward[0] << " " << c.afForward[2];
}

// In the camp the buildings that show stand on the map with their map icons, each at its projection.
TEST_F(MenuLevelMapTest, TheCampsBuildingsShowTheirMapIcons)
{
    ASSERT_TRUE(FontTestBank::LoadCommon()); // its texture stands for the icons
    constexpr int32_t kIconTexture = 0x01010000;
    static const CMenuLevelMap::SMapIcon s_aIcons[2] = {{{100.0f, 0.0f, 200.0f}, kIconTexture},
                                                        {{-300.0f, 0.0f, 50.0f}, kIconTexture}};
    CMenuLevelMap::SSources sources = ScriptedSources();
    sources.pfnCollectBuildingIcons = [](CMenuLevelMap::SMapIcon* pOut, int32_t nCapacity) {
        const int32_t n = std::min(nCapacity, 2);
        std::copy(s_aIcons, s_aIcons + n, pOut);
        return n;
    };
    CMenuLevelMap::SetSources(sources);
    m_game.nLevelKind = e_LevelKind_Camp;
    Open(CMenuLevelMap::e_Mode_Map);
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(draw);
        Map().DrawMain();
    }
    std::vector<std::pair<float, float>> centres;
    for (const auto& quad : draw.quads)
        if (quad.nTexture == uint32_t(kIconTexture))
            centres.push_back({quad.x + quad.w * 0.5f, quad.y + quad.h * 0.5f});
    ASSERT_EQ(centres.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        float x = 0.0f, y = 0.0f;
        Map().ProjectToScreen(s_aIcons[i].afPosition, &x, &y);
        EXPECT_NEAR(centres[i].first, x, 0.01f) << i;
        EXPECT_NEAR(centres[i].second, y, 0.01f) << i;
    }
    // Outside the camp no building is drawn.
    m_game.nLevelKind = 2;
    draw.quads.clear();
    {
        menutest::CRecordingDrawScope scope(draw);
        Map().DrawMain();
    }
    EXPECT_TRUE(std::none_of(draw.quads.begin(), draw.quads.end(),
                             [](const auto& q) { return q.nTexture == uint32_t(kIconTexture); }));
    FontTestBank::UnloadAll();
}

// The listed characters: in the camp a quest giver shows wherever he stands, with the quest-available mark;
// the other talkers only where the fog is revealed; elsewhere every listed one shows, without the mark.
TEST_F(MenuLevelMapTest, NpcIconsFollowTheLevelKindTheQuestOfferAndTheFog)
{
    ASSERT_TRUE(FontTestBank::LoadCommon()); // its texture stands for the icons
    // The menu atlas in the language bank, for the quest-available mark.
    RegisterStandardResourceHandlers(0);
    ASSERT_TRUE(uitest::LoadWhiteMenuAtlas());
    constexpr int32_t kIconTexture = 0x01010000;
    static const CMenuLevelMap::SNpcIcon s_aNpcs[3] = {{{5000.0f, 0.0f, 0.0f}, kIconTexture, true},
                                                       {{6000.0f, 0.0f, 0.0f}, kIconTexture, false},
                                                       {{7000.0f, 0.0f, 0.0f}, kIconTexture, false}};
    static bool s_bCampAsked = false;
    CMenuLevelMap::SSources sources = ScriptedSources();
    sources.pfnCollectNpcIcons = [](bool bCamp, CMenuLevelMap::SNpcIcon* pOut, int32_t nCapacity) {
        s_bCampAsked = bCamp;
        const int32_t n = std::min(nCapacity, 3);
        std::copy(s_aNpcs, s_aNpcs + n, pOut);
        // Outside the camp the source never says a quest is offered.
        for (int32_t i = 0; i < n && !bCamp; ++i)
            pOut[i].bOffersQuest = false;
        return n;
    };
    CMenuLevelMap::SetSources(sources);
    m_game.revealed = {7}; // the third one stands where the players have been
    m_game.nLevelKind = e_LevelKind_Camp;
    m_game.fWidth = m_game.fHeight = 30000.0f;
    Open(CMenuLevelMap::e_Mode_Map);
    SetZoomLevel(2);
    const SSpriteRecord& mark = GetMenuSprite(CMenuLevelMap::kSpriteQuestAvailable);
    const auto Drawn = [&](std::vector<float>* pIcons, std::vector<float>* pMarks) {
        menutest::CRecordingDraw draw;
        draw.bSprites = true;
        {
            menutest::CRecordingDrawScope scope(draw);
            Map().DrawMain();
        }
        for (const auto& quad : draw.quads)
            if (quad.nTexture == uint32_t(kIconTexture))
                pIcons->push_back(quad.x + quad.w * 0.5f);
            else if (quad.nTexture == uint32_t(mark.m_nResourceId) && quad.aUv[0] == mark.m_fLeft &&
                     quad.aUv[1] == mark.m_fTop)
                pMarks->push_back(quad.x + quad.w * 0.5f);
    };
    const auto X = [&](int32_t i) {
        float x = 0.0f, y = 0.0f;
        Map().ProjectToScreen(s_aNpcs[i].afPosition, &x, &y);
        return x;
    };
    std::vector<float> icons, marks;
    Drawn(&icons, &marks);
    EXPECT_TRUE(s_bCampAsked);
    ASSERT_EQ(icons.size(), 2u) << "the giver anywhere, the unrevealed talker not";
    EXPECT_NEAR(icons[0], X(0), 0.01f);
    EXPECT_NEAR(icons[1], X(2), 0.01f);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NEAR(marks[0], X(0), 0.01f);
    // Elsewhere: each listed one, no mark, no fog test.
    m_game.nLevelKind = 2;
    icons.clear(), marks.clear();
    Drawn(&icons, &marks);
    EXPECT_FALSE(s_bCampAsked);
    EXPECT_EQ(icons.size(), 3u);
    EXPECT_TRUE(marks.empty());
    FontTestBank::UnloadAll();
}
} // namespace level_map_test

namespace level_map_test
{
// The map opens in a layer of its own, but stands in the first player's HUD's layer while that HUD is
// stacked (the HUD's overlays draw over it, its own screens above it).
TEST_F(MenuLevelMapTest, TheMapTakesTheFirstHudsLayerWhileItIsStacked)
{
    ASSERT_EQ(m_menus.PushMenu(kMenuHudFirst, 0, 0), CEIHM_MenuList::kDone);
    ASSERT_EQ(m_menus.PushMenu(kMenuPause, 1, 1), CEIHM_MenuList::kDone); // a screen in a layer above it
    Frames(5);
    const int32_t nHud = m_menus.GetMenu(kMenuHudFirst)->GetLayer();
    ASSERT_NE(nHud, m_menus.GetMenu(kMenuPause)->GetLayer());
    Open(CMenuLevelMap::e_Mode_Map);
    EXPECT_EQ(Map().GetLayer(), nHud);
}
} // namespace level_map_test

namespace level_map_test
{
// With the entity debug display on, every entity is a small square at its place in its owner's colour (owners
// past the seventh all grey), alpha 0xBF, and an entity that carries an item shows that item's icon (untinted,
// the same alpha) instead; one whose icon is not loaded falls back to its square; off, none.
TEST_F(MenuLevelMapTest, TheEntityDebugDisplayDrawsEachEntityInItsOwnersColour)
{
    static bool s_bOn = true;
    constexpr int32_t kItemIcon = int32_t(MenuSprites::kAtlasTexture); // a loaded texture as the item's icon
    static const CMenuLevelMap::SDebugEntity s_aEntities[4] = {{{100.0f, 0.0f, 200.0f}, 1},
                                                               {{-400.0f, 0.0f, 50.0f}, 9},
                                                               {{300.0f, 0.0f, -100.0f}, 2, kItemIcon},
                                                               {{-200.0f, 0.0f, -300.0f}, 3, 0x1FFFF}};
    CMenuLevelMap::SSources sources = ScriptedSources();
    sources.pfnIsEntityDebugDisplay = [] { return s_bOn; };
    sources.pfnCollectDebugEntities = [](CMenuLevelMap::SDebugEntity* pOut, int32_t nCapacity) {
        const int32_t n = std::min(nCapacity, 4);
        std::copy(s_aEntities, s_aEntities + n, pOut);
        return n;
    };
    CMenuLevelMap::SetSources(sources);
    RegisterStandardResourceHandlers(0);
    ASSERT_TRUE(uitest::LoadWhiteMenuAtlas());
    Open(CMenuLevelMap::e_Mode_Map);
    const auto Squares = [&] {
        menutest::CRecordingDraw draw;
        draw.bSprites = true;
        {
            menutest::CRecordingDrawScope scope(draw);
            Map().DrawMain();
        }
        std::vector<menutest::CRecordingDraw::SQuad> squares;
        for (const auto& quad : draw.quads)
            if ((quad.nColour >> 24) == 0xBF)
                squares.push_back(quad);
        return squares;
    };
    const std::vector<menutest::CRecordingDraw::SQuad> squares = Squares();
    ASSERT_EQ(squares.size(), 4u);
    const uint32_t aColours[4] = {0xBF008080u, 0xBF404040u, 0xBF808080u, 0xBF808000u};
    const float aSizes[4] = {CMenuLevelMap::kDebugSquareSize, CMenuLevelMap::kDebugSquareSize,
                             CMenuLevelMap::kDebugItemIconSize, CMenuLevelMap::kDebugSquareSize};
    for (size_t i = 0; i < 4; ++i)
    {
        float x = 0.0f, y = 0.0f;
        Map().ProjectToScreen(s_aEntities[i].afPosition, &x, &y);
        EXPECT_NEAR(squares[i].x + squares[i].w * 0.5f, x, 0.01f) << i;
        EXPECT_NEAR(squares[i].y + squares[i].h * 0.5f, y, 0.01f) << i;
        EXPECT_NEAR(squares[i].w, aSizes[i], 0.01f) << i;
        EXPECT_EQ(squares[i].nColour, aColours[i]) << i;
        EXPECT_EQ(squares[i].nTexture == MenuSprites::kAtlasTexture, i == 2) << i;
    }
    s_bOn = false;
    EXPECT_TRUE(Squares().empty());
    s_bOn = true;
}
} // namespace level_map_test
