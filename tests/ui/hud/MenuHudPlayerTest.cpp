// The player HUD's own elements: the life bar (its place in the single and split layouts, the fill by the
// life ratio, red right after a loss and back to untinted in 0.2 s), the stamina bar (only below full) and
// the quick inventory's cycling by actions 31 and 32.
#include "ui/RecordingDraw.h"
#include "online/account/LevelKinds.h"
#include "ui/TestMenuList.h"
#include "ui/hud/MenuHud.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "game/entities/session/MainGameValues.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' code page and font
#include "tests/game/entities/EntityFixture.h" // the test values
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <string>
#include <vector>

namespace
{
class CHudPlayerValues : public CTestValues
{
public:
    CHudPlayerValues() { nState = 1; }
};

struct SHudPlayerRecord
{
    CMenu_HUD::SPlayerView views[CMenu_HUD::kHudCount];
    std::vector<int32_t> quickTypes;
    int32_t nSelected = -1;
    bool bBlocked = false;
    int32_t nPressed = -1; // the goal pressed this frame
    std::vector<int32_t> sounds;
    CMenu_HUD::SPartyView party;
    bool bElite = false;
};
SHudPlayerRecord* s_pHudPlayer = nullptr;
int32_t s_aHudPlayers[CMenu_HUD::kHudCount] = {}; // the players' stand-ins, only their addresses are used

CPersonnage* HudPlayer(int32_t n)
{
    return reinterpret_cast<CPersonnage*>(&s_aHudPlayers[n]);
}

class MenuHudPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pHudPlayer = &m_record;
        m_pPreviousMenus = SetMenuList(&m_menus);
        for (int32_t n = 0; n < CMenu_HUD::kHudCount; ++n)
        {
            ASSERT_TRUE(m_menus.Register(CMenu_HUD::kFirstMenuIndex + n, CMenu_HUD::CreateScreen()));
            m_record.views[n].nLocalIndex = n;
            m_record.views[n].fLife = m_record.views[n].fMaxLife = 100.0f;
        }
        m_pPreviousValues = SetMainGameValues(&m_values);
        m_fFrameTime = GetGameFrameTime();
        CMenu_HUD::SPlayerSources sources;
        sources.pfnReadView = [](const CPersonnage* p, CMenu_HUD::SPlayerView& out) {
            for (int32_t n = 0; n < CMenu_HUD::kHudCount; ++n)
                if (p == HudPlayer(n))
                {
                    out = s_pHudPlayer->views[n];
                    return true;
                }
            return false;
        };
        sources.pfnReadQuickTypes = [](const CPersonnage*, int32_t* pTypes, int32_t* pHandles, int32_t nCapacity) {
            int32_t n = 0;
            for (; n < nCapacity && n < int32_t(s_pHudPlayer->quickTypes.size()); ++n)
            {
                pTypes[n] = s_pHudPlayer->quickTypes[size_t(n)];
                if (pHandles)
                    pHandles[n] = 100 + n; // the entry's handle: 100 + its position
            }
            return n;
        };
        sources.pfnGetQuickType = [](const CPersonnage*) { return s_pHudPlayer->nSelected; };
        sources.pfnSetQuickType = [](CPersonnage*, int32_t nType) { s_pHudPlayer->nSelected = nType; };
        sources.pfnIsGoalJustPressed = [](int32_t, int32_t nGoal) { return nGoal == s_pHudPlayer->nPressed; };
        sources.pfnIsGameplayBlocked = [] { return s_pHudPlayer->bBlocked; };
        sources.pfnGetItemIcon = [](int32_t) { return int32_t(CGameMenu::kBlankTexture); };
        sources.pfnReadParty = [](const CPersonnage*, CMenu_HUD::SPartyView& out) {
            out = s_pHudPlayer->party;
            return true;
        };
        m_previousSources = CMenu_HUD::SetPlayerSources(sources);
        CMenu_HUD::SShellHooks hooks;
        hooks.pfnIsEliteQuest = [] { return s_pHudPlayer->bElite; };
        m_previousHooks = CMenu_HUD::SetShellHooks(hooks);
        m_previousSound = CGameMenu::SetSoundPlayer([](int32_t n) { s_pHudPlayer->sounds.push_back(n); });
    }
    void TearDown() override
    {
        for (int32_t n = 0; n < CMenu_HUD::kHudCount; ++n)
            Hud(n).SetPlayer(nullptr);
        CGameMenu::SetSoundPlayer(m_previousSound);
        CMenu_HUD::SetShellHooks(m_previousHooks);
        CMenu_HUD::SetPlayerSources(m_previousSources);
        SetGameFrameTime(m_fFrameTime);
        SetMainGameValues(m_pPreviousValues);
        SetMenuList(m_pPreviousMenus);
        s_pHudPlayer = nullptr;
    }
    static CMenu_HUD& Hud(int32_t n) { return *CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex + n); }
    void Show(int32_t n)
    {
        Hud(n).SetPlayer(HudPlayer(n));
        ASSERT_EQ(m_menus.PushMenu(CMenu_HUD::kFirstMenuIndex + n, 0, 1), CEIHM_MenuList::kPushDone);
    }
    // One update and draw of the menus with that game frame time; what was drawn.
    void Frame(float fSeconds = 0.02f)
    {
        SetGameFrameTime(fSeconds);
        m_menus.Update(fSeconds);
        m_draw.quads.clear();
        m_draw.texts.clear();
        menutest::CRecordingDrawScope scope(m_draw);
        m_menus.Draw();
    }

    menutest::CTestMenuList m_menus;
    CHudPlayerValues m_values;
    menutest::CRecordingDraw m_draw;
    SHudPlayerRecord m_record;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    IMainGameValues* m_pPreviousValues = nullptr;
    float m_fFrameTime = 0.0f;
    CMenu_HUD::SPlayerSources m_previousSources;
    CMenu_HUD::SShellHooks m_previousHooks;
    CGameMenu::SoundPlayer m_previousSound = nullptr;
};

// The test font (glyph = byte + 100) in bank 1, and the plain 16 x 16 texture and the menu atlas in bank 0,
// for the scope.
class CHudResources
{
public:
    CHudResources()
    {
        // The font's bank with the HUD's texts at their ids.
        InitResourceBanks();
        RegisterStandardResourceHandlers(1);
        CResourceFileWriter common = FontTestBank::MakeCommonWriter(1);
        const std::pair<int32_t, const char*> texts[] = {
            {CMenu_HUD::kTextQuestPenalty, "Quest"},    {CMenu_HUD::kTextCampPenalty, "Camp"},
            {CMenu_HUD::kTextCampLost, "Lost"},         {CMenu_HUD::kTextJoinPad, "Pad joins"},
            {CMenu_HUD::kTextDeathCountdown, "Back in"}, {CMenu_HUD::kTextDeathElite, "Elite"},
            {CMenu_HUD::kTextJoinKeyboard, "Keys join"}, {CMenu_HUD::kTextXpPad, "Xp"},
            {CMenu_HUD::kTextXpPad2, "Xp pad"},         {CMenu_HUD::kTextXpKeyboard, "Xp"},
            {CMenu_HUD::kTextXpKeyboard2, "Xp keys"}};
        bLoaded = true;
        for (const auto& [nId, pText] : texts)
            bLoaded = common.AddDataBlockAt(uint32_t(nId) & 0xFFFFu, pText, uint32_t(std::strlen(pText) + 1)) && bLoaded;
        const std::vector<uint8_t> commonBytes = common.Build();
        CMemoryResourceStream commonStream(commonBytes.data(), commonBytes.size());
        bLoaded = LoadResourceStream(&commonStream, -1, -1) && bLoaded;
        CResourceFileWriter w(0);
        w.AddTexture(16, 16, 0, std::vector<uint32_t>(256, 0xFFFFFFFFu));
        bLoaded = w.AddTextureAt(0x440, int16_t(MenuSprites::kAtlasSize), int16_t(MenuSprites::kAtlasSize), 0,
                                 std::vector<uint32_t>(size_t(MenuSprites::kAtlasSize) * MenuSprites::kAtlasSize,
                                                       0xFFFFFFFFu)) &&
                  bLoaded;
        RegisterStandardResourceHandlers(0);
        const std::vector<uint8_t> bytes = w.Build();
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        bLoaded = LoadResourceStream(&stream, -1, -1) && bLoaded;
    }
    ~CHudResources() { FontTestBank::UnloadAll(); }
    CHudResources(const CHudResources&) = delete;
    CHudResources& operator=(const CHudResources&) = delete;
    bool bLoaded = false;
};

std::string TextOf(const GlyphCode* pText)
{
    std::string s;
    for (const GlyphCode* p = pText; p && *p; ++p)
        s += char(*p - FontTestBank::kCodeOffset);
    return s;
}
std::vector<GlyphCode> Glyphs(const char* p)
{
    std::vector<GlyphCode> v;
    for (; *p; ++p)
        v.push_back(FontTestBank::Glyph(*p));
    v.push_back(0);
    return v;
}

// The texts drawn in that colour, with their places.
struct SDrawnText
{
    float x, y;
    std::string s;
    uint32_t nColour;
};
std::vector<SDrawnText> TextsIn(const menutest::CRecordingDraw& draw, uint32_t nColour, uint32_t nMask = 0xFFFFFFFFu)
{
    std::vector<SDrawnText> out;
    for (const auto& t : draw.texts)
        if ((t.nColour & nMask) == (nColour & nMask))
            out.push_back({t.x, t.y, TextOf(t.pText), t.nColour});
    return out;
}

// The quads drawn with a sprite of the menu table.
std::vector<menutest::CRecordingDraw::SQuad> SpriteQuads(const menutest::CRecordingDraw& draw, int32_t nSprite)
{
    const SSpriteRecord& r = GetMenuSprite(nSprite);
    std::vector<menutest::CRecordingDraw::SQuad> out;
    for (const auto& q : draw.quads)
        if (q.nTexture == uint32_t(r.m_nResourceId) && std::fabs(std::min(q.aUv[0], q.aUv[2]) - r.m_fLeft) < 1e-5f &&
            std::fabs(std::min(q.aUv[1], q.aUv[3]) - r.m_fTop) < 1e-5f)
            out.push_back(q);
    return out;
}

// Alone, the first player's life bar is the 300 x 14 panel at (130, 66) with the 292 x ratio fill 4 inside;
// with two local players the second player's bar hangs mirrored from the top-right corner.
TEST_F(MenuHudPlayerTest, TheLifeBarSitsTopLeftAloneAndMirroredTopRightForTheSecondPlayer)
{
    m_record.views[0].fLife = 50.0f;
    Show(0);
    Frame();
    const auto* pPanel = m_draw.QuadAt(130.0f, 66.0f);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_FLOAT_EQ(pPanel->w, 300.0f);
    EXPECT_FLOAT_EQ(pPanel->h, 14.0f);
    const auto* pFill = m_draw.QuadAt(134.0f, 70.0f);
    ASSERT_NE(pFill, nullptr);
    EXPECT_FLOAT_EQ(pFill->w, 146.0f);
    EXPECT_FLOAT_EQ(pFill->h, 6.0f);
    EXPECT_EQ(m_draw.QuadAt(130.0f, 84.0f), nullptr) << "full stamina: no stamina bar";

    for (int32_t n = 0; n < 2; ++n)
        m_record.views[n].nLocalPlayers = 2;
    m_record.views[1].fLife = 100.0f;
    Show(1);
    Frame();
    // The corner (1870, 50): the bar starts 30 in from it and grows to the left.
    const auto* pMirrored = m_draw.QuadAt(1840.0f - 300.0f, 70.0f);
    ASSERT_NE(pMirrored, nullptr);
    EXPECT_FLOAT_EQ(pMirrored->w, 300.0f);
    EXPECT_NE(m_draw.QuadAt(1836.0f - 292.0f, 74.0f), nullptr) << "the full fill, mirrored";
    EXPECT_NE(m_draw.QuadAt(80.0f, 70.0f), nullptr) << "the first player's bar from the top-left corner";
}

// While its player's HUD is not to be shown (the level's first second, spawning, a menu over the game) the
// player's bars stay away; they come back with it.
TEST_F(MenuHudPlayerTest, APlayerWhoseHudIsNotShownGetsNoBars)
{
    m_record.views[0].bShown = false;
    Show(0);
    Frame();
    EXPECT_EQ(m_draw.QuadAt(130.0f, 66.0f), nullptr) << "no life bar";
    EXPECT_TRUE(m_draw.texts.empty());
    m_record.views[0].bShown = true;
    Frame();
    EXPECT_NE(m_draw.QuadAt(130.0f, 66.0f), nullptr) << "the life bar again";
}

// A loss of life turns the fill red, back to untinted over 0.2 s; the stamina bar shows only below full.
TEST_F(MenuHudPlayerTest, ALossFlashesTheFillRedAndStaminaBelowFullShowsItsBar)
{
    Show(0);
    Frame();
    m_record.views[0].fLife = 80.0f;
    Frame(0.0f);
    const auto* pFill = m_draw.QuadAt(134.0f, 70.0f);
    ASSERT_NE(pFill, nullptr);
    EXPECT_EQ(pFill->nColour, CMenu_HUD::kLifeDamageColour);
    Frame(0.1f);
    EXPECT_NEAR(Hud(0).GetDamageFlash(), 0.5f, 1e-4f);
    Frame(0.1f);
    EXPECT_EQ(m_draw.QuadAt(134.0f, 70.0f)->nColour, 0xFF808080u);
    EXPECT_EQ(CMenu_HUD::LerpColour(0xFF800000u, 0xFF808080u, 0.5f), 0xFF804040u);

    m_record.views[0].fStamina = 0.5f;
    Frame();
    const auto* pStamina = m_draw.QuadAt(130.0f, 84.0f);
    ASSERT_NE(pStamina, nullptr);
    EXPECT_FLOAT_EQ(pStamina->w, 200.0f);
    const auto* pStaminaFill = m_draw.QuadAt(134.0f, 88.0f);
    ASSERT_NE(pStaminaFill, nullptr);
    EXPECT_FLOAT_EQ(pStaminaFill->w, 96.0f);
    EXPECT_EQ(pStaminaFill->nColour, CMenu_HUD::kStaminaColour);
}

// The selection starts at the first entry; 31 goes to the next and 32 to the previous entry, wrapping,
// each with sound 509 and the item's name shown 3 s; nothing changes while gameplay is blocked or the player
// cannot use items; a selection no longer in the list is unset.
TEST_F(MenuHudPlayerTest, TheQuickItemCyclesByActions31And32WrappingWithSound509)
{
    m_record.quickTypes = {5, 7, 9};
    Show(0);
    Frame();
    EXPECT_EQ(m_record.nSelected, 5);
    struct SStep
    {
        int32_t nGoal;
        bool bBlocked, bCanUse;
        int32_t nSelected;
    };
    const SStep steps[] = {
        {CMenu_HUD::kGoalQuickNext, false, true, 7},     {CMenu_HUD::kGoalQuickPrevious, false, true, 5},
        {CMenu_HUD::kGoalQuickPrevious, false, true, 9}, {CMenu_HUD::kGoalQuickNext, false, true, 5},
        {CMenu_HUD::kGoalQuickNext, true, true, 5},      {CMenu_HUD::kGoalQuickNext, false, false, 5},
    };
    int32_t nSounds = 0;
    for (const SStep& s : steps)
    {
        m_record.nPressed = s.nGoal;
        m_record.bBlocked = s.bBlocked;
        m_record.views[0].bCanUseItems = s.bCanUse;
        Frame();
        m_record.nPressed = -1;
        EXPECT_EQ(m_record.nSelected, s.nSelected) << s.nGoal << s.bBlocked << s.bCanUse;
        if (!s.bBlocked && s.bCanUse)
        {
            ++nSounds;
            EXPECT_NEAR(Hud(0).GetItemNameTime(), 3.0f - 0.02f, 1e-4f);
        }
    }
    EXPECT_EQ(m_record.sounds, std::vector<int32_t>(size_t(nSounds), CMenu_HUD::kSoundQuickChange));
    m_record.bBlocked = false;
    m_record.quickTypes = {7, 9};
    Frame();
    EXPECT_EQ(m_record.nSelected, -1) << "5 left the list";
    EXPECT_EQ(Hud(0).GetQuickCount(), 2);
}

// The strip: the previous, current and next entries 90 apart around (236, 961), 80 wide, the neighbours at
// half alpha; after a change to the next entry the strip starts one entry to the right and slides back in
// 0.25 s.
// With two local players only the current entry shows, beside the second player's corner.
TEST_F(MenuHudPlayerTest, TheQuickStripShowsThreeEntriesAroundTheSelectionAndSlidesAfterAChange)
{
    m_draw.bSprites = true;
    Frame();
    EXPECT_EQ(Hud(0).GetQuickSelection(), -1);
    m_record.quickTypes = {5, 7, 9};
    Show(0);
    Frame();
    const auto IconAlpha = [this](float x) -> int {
        const auto* q = m_draw.QuadAt(x - 40.0f, 961.0f - 40.0f);
        return q && q->w == 80.0f && q->h == 80.0f ? int(q->nColour >> 24) : -1;
    };
    EXPECT_EQ(IconAlpha(236.0f), 255);
    EXPECT_EQ(IconAlpha(146.0f), 127);
    EXPECT_EQ(IconAlpha(326.0f), 127);

    m_record.nPressed = CMenu_HUD::kGoalQuickNext;
    Frame();
    m_record.nPressed = -1;
    EXPECT_FLOAT_EQ(Hud(0).GetQuickSlide(), 1.0f);
    EXPECT_EQ(IconAlpha(326.0f), 127) << "the new entry starts where the next one stood";
    EXPECT_EQ(IconAlpha(236.0f), 255) << "the old one, still in the middle";
    Frame(0.1f);
    EXPECT_NEAR(Hud(0).GetQuickSlide(), 0.6f, 1e-4f);
    Frame(0.2f);
    EXPECT_FLOAT_EQ(Hud(0).GetQuickSlide(), 0.0f);
    EXPECT_EQ(IconAlpha(236.0f), 255);

    for (int32_t n = 0; n < 2; ++n)
        m_record.views[n].nLocalPlayers = 2;
    m_record.views[1].fLife = 100.0f;
    Show(1);
    Frame();
    // The second player's corner (1870, 50): the entry 38 in from it, 180 below.
    const auto* pSplit = m_draw.QuadAt(1832.0f - 40.0f, 230.0f - 40.0f);
    ASSERT_NE(pSplit, nullptr);
    EXPECT_EQ(pSplit->nColour >> 24, uint32_t(0.7f * 255.0f));
    EXPECT_EQ(m_draw.QuadAt(1832.0f + 90.0f - 40.0f, 230.0f - 40.0f), nullptr) << "only the current entry";
}

// Around the strip: the arrows 48 to each side (the right one turned by pi), the unavailable mark over an
// entry the player cannot use now, the current entry's count (above 1) right of its icon, and its name under
// the strip for 3 s after a change, fading over the last 1.5 s.
TEST_F(MenuHudPlayerTest, TheQuickStripShowsItsArrowsTheUnavailableMarkTheCountAndTheName)
{
    // The menu atlas (and the plain texture) as the sprites' textures.
    CResourceFileWriter w(0);
    w.AddTexture(16, 16, 0, std::vector<uint32_t>(256, 0xFFFFFFFFu));
    ASSERT_TRUE(w.AddTextureAt(0x440, int16_t(MenuSprites::kAtlasSize), int16_t(MenuSprites::kAtlasSize), 0,
                               std::vector<uint32_t>(size_t(MenuSprites::kAtlasSize) * MenuSprites::kAtlasSize, 0xFFFFFFFFu)));
    RegisterStandardResourceHandlers(0);
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));
    struct SUnload
    {
        ~SUnload() { UnloadResourceTypes(0, 0xF); }
    } unload;

    CMenu_HUD::SPlayerSources sources = CMenu_HUD::SetPlayerSources({});
    sources.pfnIsQuickUsable = [](const CPersonnage*, int32_t nHandle) { return nHandle != 101; };
    sources.pfnGetStackCount = [](const CPersonnage*, int32_t nHandle) { return nHandle == 100 ? 4 : 1; };
    sources.pfnGetItemName = [](int32_t nType) -> const GlyphCode* {
        static const GlyphCode s_aName[] = {'K', 'i', 't', 0};
        return nType == 9 ? nullptr : s_aName;
    };
    CMenu_HUD::SetPlayerSources(sources);
    m_draw.bSprites = true;
    m_record.quickTypes = {7, 5, 9}; // handles 100, 101, 102
    Show(0);
    Frame();
    const auto Atlas = [this](float x, float y) -> const menutest::CRecordingDraw::SQuad* {
        for (const auto& q : m_draw.quads)
            if (q.nTexture == MenuSprites::kAtlasTexture && std::fabs(q.x - x) < 0.01f && std::fabs(q.y - y) < 0.01f)
                return &q;
        return nullptr;
    };
    // The arrows: 32 texels at 0.75, centred on (236 -+ 48, 961).
    const auto* pLeft = Atlas(188.0f - 12.0f, 961.0f - 12.0f);
    const auto* pRight = Atlas(284.0f - 12.0f, 961.0f - 12.0f);
    ASSERT_NE(pLeft, nullptr);
    ASSERT_NE(pRight, nullptr);
    EXPECT_FLOAT_EQ(pLeft->w, 24.0f);
    EXPECT_LT(pLeft->aUv[0], pLeft->aUv[2]);
    EXPECT_GT(pRight->aUv[0], pRight->aUv[2]) << "turned by pi";
    EXPECT_GT(pRight->aUv[1], pRight->aUv[3]);
    // The mark over the next entry (handle 101) only, at the icon's size.
    const auto* pMark = Atlas(326.0f - 40.0f, 961.0f - 40.0f);
    ASSERT_NE(pMark, nullptr);
    EXPECT_FLOAT_EQ(pMark->w, 80.0f);
    EXPECT_FLOAT_EQ(pMark->h, 80.0f);
    EXPECT_EQ(Atlas(236.0f - 40.0f, 961.0f - 40.0f), nullptr);
    EXPECT_EQ(Atlas(146.0f - 40.0f, 961.0f - 40.0f), nullptr);
    // The count of 4 right of the current icon; no name before a change.
    const auto TextsNear = [this](float x, float y) {
        int32_t n = 0;
        for (const auto& t : m_draw.texts)
            n += std::fabs(t.x - x) < 1.0f && std::fabs(t.y - y) < 30.0f ? 1 : 0;
        return n;
    };
    EXPECT_EQ(TextsNear(280.0f, 961.0f - 25.0f), 1) << "the count";
    const auto NameAlpha = [this]() -> int {
        for (const auto& t : m_draw.texts)
            if (t.pText && t.pText[0] == 'K' && t.y > 961.0f)
                return int(t.nColour >> 24);
        return -1;
    };
    EXPECT_EQ(NameAlpha(), -1);
    // The next entry: one of its kind (no count), its name at full alpha, then fading, then gone.
    m_record.nPressed = CMenu_HUD::kGoalQuickNext;
    Frame();
    m_record.nPressed = -1;
    EXPECT_EQ(TextsNear(280.0f, 961.0f - 25.0f), 0) << "a single item shows no count";
    EXPECT_EQ(NameAlpha(), 255);
    Frame(2.0f);
    EXPECT_NEAR(NameAlpha(), int(255.0f * (3.0f - 2.02f) / 1.5f), 2);
    Frame(1.5f);
    EXPECT_EQ(NameAlpha(), -1);
}
// A dead player sees only the death lines from its corner: the countdown, then in the camp the difficulty's
// penalty and the experience lost, elsewhere the quest's penalty; in an Elite quest its own line alone;
// nothing while the game-over screen is on top. The other players' markers and the join hints remain.
TEST_F(MenuHudPlayerTest, ADeadPlayerSeesOnlyTheDeathLinesWhileMarkersAndJoinHintsRemain)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_draw.bSprites = true;
    CMenu_HUD::SPlayerView& view = m_record.views[0];
    view.nActionState = CMenu_HUD::kStateDead;
    view.fDeathCountdown = 7.6f;
    view.nCampPenaltyPercent = 10;
    view.nQuestPenaltyPercent = 20;
    view.nLostExperience = 350;
    view.bQuestTutorialSeen = true;
    view.fStamina = 0.5f;
    m_record.party.nSessionPlayers = 2;
    m_record.party.nTeammates = 1;
    m_record.party.aTeammates[0].bProjected = true;
    m_record.party.aTeammates[0].fX = 900.0f;
    m_record.party.aTeammates[0].fY = 400.0f;
    Show(0);
    struct SCase
    {
        int32_t nKind;
        bool bElite, bGameOver;
        std::vector<std::pair<float, std::string>> lines; // y and the line
    };
    const SCase cases[] = {
        {e_LevelKind_Raid, false, false, {{50.0f, "Back in 07"}, {125.0f, "Quest -20%"}}},
        {e_LevelKind_Camp, false, false, {{50.0f, "Back in 07"}, {85.0f, "Camp -10%"}, {110.0f, "Lost 350"}}},
        {e_LevelKind_Raid, true, false, {{50.0f, "Elite"}}},
        {e_LevelKind_Camp, true, false, {{50.0f, "Back in 07"}, {85.0f, "Camp -10%"}, {110.0f, "Lost 350"}}},
        {e_LevelKind_Raid, false, true, {}},
    };
    for (const SCase& c : cases)
    {
        m_values.nKind = c.nKind;
        m_record.bElite = c.bElite;
        if (c.bGameOver)
        {
            // A screen of its own at the game-over index, on top.
            ASSERT_TRUE(m_menus.Register(kMenuGameOver, CMenu_HUD::CreateScreen()));
            ASSERT_EQ(m_menus.PushMenu(kMenuGameOver, 0, 1), CEIHM_MenuList::kPushDone);
        }
        Frame();
        std::vector<std::pair<float, std::string>> lines;
        for (const SDrawnText& t : TextsIn(m_draw, CMenu_HUD::kTextColour))
            if (t.x == 50.0f && t.y < 200.0f)
                lines.emplace_back(t.y, t.s);
        EXPECT_EQ(lines, c.lines) << c.nKind << c.bElite;
        EXPECT_EQ(m_draw.QuadAt(130.0f, 66.0f), nullptr) << "no life bar";
        EXPECT_EQ(m_draw.QuadAt(130.0f, 84.0f), nullptr) << "no stamina bar";
        EXPECT_EQ(SpriteQuads(m_draw, CMenu_HUD::kSpriteMateUp).size(), 1u) << "the other player's marker";
        const auto hints = TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu);
        EXPECT_EQ(hints.size(), 3u) << "the free pads' join hints";
    }
    // Back up: the bars are back.
    m_menus.RemoveFromStack(kMenuGameOver);
    view.nActionState = 0;
    Frame();
    EXPECT_NE(m_draw.QuadAt(130.0f, 66.0f), nullptr);
    EXPECT_NE(m_draw.QuadAt(130.0f, 84.0f), nullptr);
}

// With several local players no game-over screen covers a dead player's HUD (the others play on): its
// death lines stand at its own corner, right-aligned to a right corner, 50 higher for the bottom row, while
// the living players keep their bars.
TEST_F(MenuHudPlayerTest, InASplitGameADeadPlayersLinesStandAtItsCornerWhileTheOthersKeepTheirBars)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_values.nKind = e_LevelKind_Camp;
    for (int32_t n = 0; n < 3; ++n)
    {
        CMenu_HUD::SPlayerView& view = m_record.views[n];
        view.nLocalPlayers = 3;
        view.fDeathCountdown = 4.2f;
        view.nCampPenaltyPercent = 10;
        view.nLostExperience = 350;
        Show(n);
    }
    const struct
    {
        int32_t nDead;
        float x, y; // the lines' anchor: their right end for a right corner, else their start
        bool bRight;
    } cases[] = {{1, 1870.0f, 50.0f, true}, {2, 50.0f, 930.0f, false}};
    for (const auto& c : cases)
    {
        for (int32_t n = 0; n < 3; ++n)
            m_record.views[n].nActionState = n == c.nDead ? CMenu_HUD::kStateDead : 0;
        Frame();
        std::vector<std::pair<float, std::string>> lines;
        for (const SDrawnText& t : TextsIn(m_draw, CMenu_HUD::kTextColour))
        {
            float w = 0.0f, h = 0.0f;
            const std::vector<GlyphCode> glyphs = Glyphs(t.s.c_str());
            ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(glyphs.data(), kDefaultFontId, CMenu_HUD::kTextSize, &w, &h));
            if (std::fabs((c.bRight ? t.x + w : t.x) - c.x) < 0.01f)
                lines.emplace_back(t.y, t.s);
        }
        const std::vector<std::pair<float, std::string>> expected = {
            {c.y, "Back in 04"}, {c.y + 35.0f, "Camp -10%"}, {c.y + 60.0f, "Lost 350"}};
        EXPECT_EQ(lines, expected) << c.nDead;
        EXPECT_NE(m_draw.QuadAt(80.0f, 70.0f), nullptr) << "the first player's bar";
        EXPECT_EQ(m_draw.QuadAt(c.bRight ? 1540.0f : 80.0f, c.bRight ? 70.0f : 1000.0f), nullptr) << "no bar for the dead";
    }
}

// The HUD takes the layer of the first stacked overlay drawn over the game (the quest tracker, the
// camp-attack overlay, the camp objectives), so it updates with it on top; without one, the first HUD's
// layer (its own for the first).
TEST_F(MenuHudPlayerTest, TheHudTakesTheLayerOfTheOverlaysOverTheGame)
{
    for (const int32_t nIndex : {27, 56, 28})
        ASSERT_TRUE(m_menus.Register(nIndex, CMenu_HUD::CreateScreen()));
    Show(0);
    const int32_t nOwn = Hud(0).GetLayer();
    EXPECT_EQ(Hud(0).GetOwnLayer(), nOwn);
    const auto Push = [this](int32_t nIndex) {
        EXPECT_EQ(m_menus.PushMenu(nIndex, 0, 1), CEIHM_MenuList::kPushDone);
        return m_menus.GetMenu(nIndex)->GetLayer();
    };
    const int32_t nObjectives = Push(28);
    Frame();
    EXPECT_EQ(Hud(0).GetLayer(), nObjectives);
    const int32_t nAttack = Push(56);
    Frame();
    EXPECT_EQ(Hud(0).GetLayer(), nAttack) << "the camp-attack overlay before the objectives";
    const int32_t nTracker = Push(27);
    Frame();
    EXPECT_EQ(Hud(0).GetLayer(), nTracker) << "the quest tracker first";
    // In the top layer it updates: its opening runs out.
    for (int32_t i = 0; i < 100 && Hud(0).IsOpening(); ++i)
        Frame(0.1f);
    EXPECT_EQ(Hud(0).GetState(), e_MenuState_Open);
    for (const int32_t nIndex : {27, 56, 28})
        m_menus.RemoveFromStack(nIndex);
    Show(1);
    Frame();
    EXPECT_EQ(Hud(0).GetLayer(), nOwn);
    EXPECT_EQ(Hud(1).GetLayer(), nOwn) << "the second HUD takes the first one's";
}

// The ammunition's counts by the weapon in hands: loaded and reserve for a gun, the reserve alone for bows
// and thrown weapons (a javelin and a grenade count their own stack), the icon alone without ammunition.
TEST_F(MenuHudPlayerTest, TheAmmunitionShowsTheCountsEachWeaponKindHas)
{
    struct SCase
    {
        CMenu_HUD::SAmmoSource in;
        int32_t nIcon, nLoaded, nReserve;
    };
    // slot, kind, icon, weapon stack, ammunition stack, loaded
    const SCase cases[] = {
        {{9, 6, 500, 1, 30, 5}, 500, 5, 30},    // rifle
        {{10, 9, 501, 1, 12, 1}, 501, -1, 12},  // longbow: no loaded count
        {{10, 8, 502, 1, 12, 1}, 502, -1, 12},  // crossbow
        {{9, 16, 503, 4, -1, 0}, 503, -1, 4},   // javelin without ammunition: its own stack
        {{11, 13, 504, 3, 9, 0}, 504, -1, 3},   // grenade: its own stack
        {{9, 0, 505, 1, -1, 0}, 505, -1, -1},   // bat: the icon alone
        {{9, 6, 506, 1, -1, 2}, 506, -1, -1},   // rifle without ammunition
        {{9, -1, 507, 1, 30, 5}, -1, -1, -1},   // no weapon record
        {{8, 6, 508, 1, 30, 5}, -1, -1, -1},    // not a weapon slot
    };
    for (const SCase& c : cases)
    {
        CMenu_HUD::SPlayerView view;
        CMenu_HUD::FillAmmunition(c.in, view);
        EXPECT_EQ(view.nWeaponIcon, c.nIcon) << c.in.nWeaponIcon;
        EXPECT_EQ(view.nLoaded, c.nLoaded) << c.in.nWeaponIcon;
        EXPECT_EQ(view.nReserve, c.nReserve) << c.in.nWeaponIcon;
    }

    // Drawn: the icon at half size tinted at (98, 110), the boxes beside it, the loaded count untinted in
    // the first, the reserve in black in the second.
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_draw.bSprites = true;
    CMenu_HUD::FillAmmunition({9, 6, int32_t(CGameMenu::kBlankTexture), 1, 30, 5}, m_record.views[0]);
    Show(0);
    Frame();
    const auto* pIcon = m_draw.QuadAt(98.0f, 110.0f);
    ASSERT_NE(pIcon, nullptr);
    EXPECT_FLOAT_EQ(pIcon->w, 8.0f);
    EXPECT_EQ(pIcon->nColour, CMenu_HUD::kAmmoIconColour);
    const auto* pLoaded = m_draw.QuadAt(106.0f, 110.0f);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_FLOAT_EQ(pLoaded->w, 75.0f);
    EXPECT_FLOAT_EQ(pLoaded->h, 8.0f * 0.4f);
    EXPECT_EQ(pLoaded->nColour, CMenu_HUD::kLoadedBoxColour);
    const auto* pReserve = m_draw.QuadAt(106.0f, 110.0f + 8.0f * 0.4f);
    ASSERT_NE(pReserve, nullptr);
    EXPECT_FLOAT_EQ(pReserve->h, 8.0f * 0.6f);
    EXPECT_EQ(pReserve->nColour, CMenu_HUD::kReserveBoxColour);
    std::vector<std::string> counts;
    for (const auto& t : m_draw.texts)
        if (t.bCentred && std::fabs(t.x - (106.0f + 37.5f)) < 0.01f)
            counts.push_back(TextOf(t.pText) + (t.nColour == CMenu_HUD::kTextColour ? " untinted" : " black"));
    EXPECT_EQ(counts, (std::vector<std::string>{"5 untinted", "30 black"}));
}

// The first three buffs from (490, 55), 80 apart, untinted while active and red otherwise, with their
// time left under them; a "+" tells of more. They fade in with the screen's opening.
TEST_F(MenuHudPlayerTest, TheFirstThreeBuffsShowWithTheirTimeLeftAndAPlusForMore)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_draw.bSprites = true;
    CMenu_HUD::SPlayerView& view = m_record.views[0];
    view.nBuffCount = 4;
    const float times[3] = {65.5f, 5.0f, 600.0f};
    for (int32_t n = 0; n < 3; ++n)
        view.aBuffs[n] = {int32_t(CGameMenu::kBlankTexture), times[n], n != 1};
    Show(0);
    Frame(1.0f); // opened: the buffs fade in with the screen
    Frame();
    for (int32_t n = 0; n < 3; ++n)
    {
        const float x = 490.0f + 80.0f * float(n);
        const auto* pIcon = m_draw.QuadAt(x - 30.0f, 55.0f - 30.0f);
        ASSERT_NE(pIcon, nullptr) << n;
        EXPECT_FLOAT_EQ(pIcon->w, 60.0f);
        EXPECT_EQ(pIcon->nColour, n == 1 ? 0xFF800000u : 0xFF808080u) << n;
    }
    std::vector<std::string> under;
    for (const auto& t : m_draw.texts)
        if (t.bCentred && t.y == 95.0f)
            under.push_back(TextOf(t.pText));
    EXPECT_EQ(under, (std::vector<std::string>{"01:05", "00:05", "10:00"}));
    const auto plus = TextsIn(m_draw, CMenu_HUD::kBuffMoreColour);
    ASSERT_EQ(plus.size(), 1u);
    EXPECT_EQ(plus[0].s, "+");
    EXPECT_FLOAT_EQ(plus[0].x, 490.0f + 240.0f - 35.0f);
    view.nBuffCount = 3;
    Frame();
    EXPECT_TRUE(TextsIn(m_draw, CMenu_HUD::kBuffMoreColour).empty());
}

// The gauges' edges: at the top of the warning zone (threshold + 0.25) a gauge is not warned about; below,
// sound 347 and the icon beats; at the threshold it is critical: sound 348 and the overlay. The encumbrance
// warns from 0.9 and is overloaded only above 1.0.
TEST_F(MenuHudPlayerTest, TheGaugesWarnBelowTheirZoneAndTurnCriticalAtTheThreshold)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_draw.bSprites = true;
    CMenu_HUD::SPlayerView& view = m_record.views[0];
    view.fGaugeWarning = 0.25f;
    Show(0);
    Frame();
    struct SStep
    {
        float fHunger, fEncumbrance;
        std::vector<int32_t> sounds;
        bool bHungerIcon, bHungerOverlay, bEncumbranceIcon, bEncumbranceOverlay;
    };
    const SStep steps[] = {
        {0.5f, 0.5f, {}, true, false, true, false},      // both changed (the load past 0.25): shown for 3 s
        {0.49f, 0.89f, {347}, true, false, true, false},  // into the hunger's zone; the load still shows
        {0.25f, 0.9f, {348, 347}, true, true, true, false},
        {0.2f, 1.0f, {}, true, true, true, false},
        {0.2f, 1.01f, {348}, true, true, true, true},
        {0.6f, 0.2f, {}, true, false, true, false},      // back above: the change shows the gauge
    };
    for (const SStep& step : steps)
    {
        view.afGauges[0] = step.fHunger;
        view.fEncumbrance = step.fEncumbrance;
        m_record.sounds.clear();
        Frame(0.0f);
        EXPECT_EQ(m_record.sounds, step.sounds) << step.fHunger << " " << step.fEncumbrance;
        EXPECT_EQ(!SpriteQuads(m_draw, CMenu_HUD::kSpriteHunger).empty(), step.bHungerIcon) << step.fHunger;
        EXPECT_EQ(!SpriteQuads(m_draw, CMenu_HUD::kSpriteHungerOverlay).empty(), step.bHungerOverlay) << step.fHunger;
        EXPECT_EQ(!SpriteQuads(m_draw, CMenu_HUD::kSpriteEncumbrance).empty(), step.bEncumbranceIcon)
            << step.fEncumbrance;
        EXPECT_EQ(!SpriteQuads(m_draw, CMenu_HUD::kSpriteEncumbranceOverlay).empty(), step.bEncumbranceOverlay)
            << step.fEncumbrance;
    }
    // The hunger at 0.2 of a 0.25 threshold: an empty gauge's red with a little green.
    view.afGauges[0] = 0.0f;
    Frame(0.0f);
    const auto hunger = SpriteQuads(m_draw, CMenu_HUD::kSpriteHunger);
    ASSERT_FALSE(hunger.empty());
    // Centred on (160, 20) at 1.1 of its 32 texels.
    EXPECT_NEAR(hunger[0].x, 160.0f - 17.6f, 1e-3f);
    EXPECT_NEAR(hunger[0].w, 35.2f, 1e-3f);
    // A gauge shown after a change fades out after 3 s.
    view.afGauges[1] = 0.7f;
    Frame(0.0f);
    EXPECT_FALSE(SpriteQuads(m_draw, CMenu_HUD::kSpriteThirst).empty());
    Frame(3.1f);
    Frame(0.0f);
    EXPECT_TRUE(SpriteQuads(m_draw, CMenu_HUD::kSpriteThirst).empty());
}

// The other players' markers, on the first HUD only: held inside the screen, the standing marker turned at
// the left edge to point off it, the down and chatting ones by their sprites, each with its name under it.
TEST_F(MenuHudPlayerTest, TheOtherPlayersMarkersAreHeldOnScreenWithTheirNames)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_draw.bSprites = true;
    CMenu_HUD::SPartyView& party = m_record.party;
    party.nSessionPlayers = 4;
    party.nTeammates = 3;
    const struct
    {
        const char* pName;
        int32_t nIcon;
        float x, y;
    } mates[3] = {{"Ann", CMenu_HUD::kSpriteMateUp, -300.0f, 400.0f},
                  {"Bo", CMenu_HUD::kSpriteMateDown, 900.0f, 5000.0f},
                  {"Cy", CMenu_HUD::kSpriteMateChat, 1000.0f, 300.0f}};
    for (int32_t n = 0; n < 3; ++n)
    {
        std::snprintf(party.aTeammates[n].szName, sizeof(party.aTeammates[n].szName), "%s", mates[n].pName);
        party.aTeammates[n].nIcon = mates[n].nIcon;
        party.aTeammates[n].bProjected = true;
        party.aTeammates[n].fX = mates[n].x;
        party.aTeammates[n].fY = mates[n].y;
    }
    for (int32_t n = 0; n < 2; ++n)
        m_record.views[n].nLocalPlayers = 2;
    Show(0);
    Show(1);
    Frame();
    const auto up = SpriteQuads(m_draw, CMenu_HUD::kSpriteMateUp);
    ASSERT_EQ(up.size(), 1u) << "the first HUD's only";
    EXPECT_FLOAT_EQ(up[0].x, 0.0f);
    EXPECT_NEAR(up[0].fAngle, 3.14159265f, 1e-5f) << "turned to point off the left edge";
    const auto down = SpriteQuads(m_draw, CMenu_HUD::kSpriteMateDown);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_FLOAT_EQ(down[0].y, 1080.0f - 100.0f) << "held 100 above the bottom";
    const auto chat = SpriteQuads(m_draw, CMenu_HUD::kSpriteMateChat);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_FLOAT_EQ(chat[0].x, 1000.0f);
    EXPECT_FLOAT_EQ(chat[0].fAngle, 0.0f) << "only the standing marker turns";
    std::vector<std::string> names;
    for (const SDrawnText& t : TextsIn(m_draw, CMenu_HUD::kTextColour))
        if (t.y == 300.0f + 32.0f + 5.0f || t.y == 1080.0f - 100.0f + 32.0f + 5.0f || t.y == 400.0f + 32.0f + 5.0f)
            names.push_back(t.s);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo", "Cy"}));
    struct SEdge
    {
        float x, y, fAngle;
    };
    const SEdge edges[] = {{0.0f, 500.0f, 3.14159265f}, {1888.0f, 500.0f, 0.0f}, {500.0f, 0.0f, 1.5707963f},
                           {500.0f, 980.0f, -1.5707963f}, {500.0f, 500.0f, 0.0f}};
    for (const SEdge& e : edges)
        EXPECT_NEAR(CMenu_HUD::MarkerAngle(e.x, e.y, 0.0f, 1888.0f, 0.0f, 980.0f), e.fAngle, 1e-5f) << e.x << "," << e.y;
    party.nSessionPlayers = 1;
    Frame();
    EXPECT_TRUE(SpriteQuads(m_draw, CMenu_HUD::kSpriteMateChat).empty()) << "alone in the session: no markers";
}

// The join hints of the pads no local player uses, for 30 s of a level once the quest tutorial was seen:
// pad 1 top right, pad 2 bottom left, pad 3 bottom right; the keyboard's text for a pad set to it; they beat
// with the session's time.
TEST_F(MenuHudPlayerTest, TheFreePadsJoinHintsShowForThirtySecondsOfALevel)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_record.views[0].bQuestTutorialSeen = true;
    m_record.party.abPadUsed[2] = true;
    m_record.party.anPadController[3] = CMenu_HUD::kKeyboardController;
    Show(0);
    Frame();
    const auto hints = TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu);
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_FLOAT_EQ(hints[0].y, 125.0f);
    EXPECT_LE(hints[0].x, 1870.0f) << "ends at 1870";
    EXPECT_GT(hints[1].x, 50.0f) << "pad 3's, right-aligned; pad 2 is used";
    EXPECT_FLOAT_EQ(hints[1].y, 830.0f);
    EXPECT_EQ(hints[0].nColour >> 24, 255u) << "the beat starts full";
    m_record.party.fSessionTime = 3.14159265f / 6.0f;
    Frame();
    EXPECT_EQ(TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu)[0].nColour >> 24, 0u)
        << "half a beat of the session's time later";
    m_record.party.fSessionTime = 0.0f;
    Frame(29.0f);
    EXPECT_EQ(TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu).size(), 2u);
    Frame(1.0f);
    Frame();
    EXPECT_TRUE(TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu).empty()) << "30 s are over";
    CMenu_HUD::ResetLevelTimers();
    Frame();
    EXPECT_EQ(TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu).size(), 2u) << "the next level shows them again";
    m_values.nKind = e_LevelKind_Menu;
    Frame();
    EXPECT_TRUE(TextsIn(m_draw, CMenu_HUD::kJoinHintColour, 0xFFFFFFu).empty()) << "not in the menu level";
}
// The experience hint in the camp once its tutorial was seen: two lines ending at x 1881.6 from y 918, the
// keyboard's texts in keyboard-and-mouse mode, fading over the last 2.5 s of its 10 s; none in a raid or
// with two local players.
TEST_F(MenuHudPlayerTest, TheExperienceHintShowsInTheCampForTenSecondsAfterItsTutorial)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_values.nKind = e_LevelKind_Camp;
    m_record.views[0].bXpTutorialSeen = true;
    Show(0);
    CMenu_HUD::ResetLevelTimers();
    const auto Hint = [this]() {
        std::vector<SDrawnText> out;
        for (const SDrawnText& t : TextsIn(m_draw, CMenu_HUD::kTextColour, 0xFFFFFFu))
            if (t.s.rfind("Xp", 0) == 0)
                out.push_back(t);
        return out;
    };
    Frame();
    auto hint = Hint();
    ASSERT_EQ(hint.size(), 2u);
    EXPECT_EQ(hint[0].s, "Xp");
    EXPECT_EQ(hint[1].s, "Xp keys");
    EXPECT_FLOAT_EQ(hint[0].y, 918.0f);
    float w = 0.0f, h = 0.0f;
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(CTextTable::GetText(CMenu_HUD::kTextXpKeyboard2), kDefaultFontId,
                                                 CMenu_HUD::kTextSize, &w, &h));
    EXPECT_FLOAT_EQ(hint[1].y, 918.0f + h + 10.0f);
    EXPECT_FLOAT_EQ(hint[1].x, 1881.6f - w);
    EXPECT_EQ(hint[0].nColour >> 24, 255u);
    Frame(8.5f);
    EXPECT_NEAR(int(Hint()[0].nColour >> 24), int((10.0f - 8.52f) / 2.5f * 255.0f), 2);
    m_record.views[0].bKeyboardMouse = false;
    Frame();
    EXPECT_EQ(Hint()[1].s, "Xp pad");
    Frame(1.5f);
    EXPECT_TRUE(Hint().empty()) << "10 s are over";
    CMenu_HUD::ResetLevelTimers();
    m_values.nKind = e_LevelKind_Raid;
    Frame();
    EXPECT_TRUE(Hint().empty()) << "the camp's only";
    m_values.nKind = e_LevelKind_Camp;
    m_record.views[0].nLocalPlayers = 2;
    Frame();
    EXPECT_TRUE(Hint().empty()) << "not with two players here";
}

// With two or more local players the ammunition, buffs and gauges hang from each player's corner, mirrored
// for the right corners and moved up for the bottom row.
TEST_F(MenuHudPlayerTest, TheStatusElementsHangFromEachPlayersCornerInTheSplitLayout)
{
    CHudResources resources;
    ASSERT_TRUE(resources.bLoaded);
    m_draw.bSprites = true;
    struct SCase
    {
        int32_t nLocal;
        float fAmmoX, fAmmoY, fBoxX; // the icon's top-left and the count boxes' left edge
        float fBuffX, fBuffStep, fBuffY;
        float fGaugeX, fGaugeY;
    };
    const SCase cases[] = {
        {1, 1810.0f, 110.0f, 1735.0f, 1495.0f, -70.0f, 59.0f, 1620.0f, 30.0f},
        {2, 50.0f, 880.0f, 58.0f, 425.0f, 70.0f, 989.0f, 110.0f, 960.0f},
    };
    for (const SCase& c : cases)
    {
        CMenu_HUD::SPlayerView& view = m_record.views[c.nLocal];
        view.nLocalPlayers = 2;
        CMenu_HUD::FillAmmunition({9, 6, int32_t(CGameMenu::kBlankTexture), 1, 30, 5}, view);
        view.nBuffCount = 2;
        for (int32_t n = 0; n < 2; ++n)
            view.aBuffs[n] = {int32_t(CGameMenu::kBlankTexture), 10.0f, true};
        view.afGauges[0] = 0.1f; // critical: always drawn
        Show(c.nLocal);
        Frame(1.0f); // opened
        Frame();
        EXPECT_NE(m_draw.QuadAt(c.fAmmoX, c.fAmmoY), nullptr) << c.nLocal << " ammunition icon";
        const auto* pBox = m_draw.QuadAt(c.fBoxX, c.fAmmoY);
        ASSERT_NE(pBox, nullptr) << c.nLocal << " loaded box";
        EXPECT_EQ(pBox->nColour, CMenu_HUD::kLoadedBoxColour);
        for (int32_t n = 0; n < 2; ++n)
        {
            const auto* pBuff = m_draw.QuadAt(c.fBuffX + c.fBuffStep * float(n) - 25.0f, c.fBuffY - 25.0f);
            ASSERT_NE(pBuff, nullptr) << c.nLocal << " buff " << n;
            EXPECT_EQ(pBuff->nColour >> 24, uint32_t(0.7f * 255.0f));
        }
        bool bGauge = false;
        for (const auto& q : SpriteQuads(m_draw, CMenu_HUD::kSpriteHunger))
            bGauge = bGauge || (std::fabs(q.x + q.w * 0.5f - c.fGaugeX) < 0.01f && std::fabs(q.y + q.h * 0.5f - c.fGaugeY) < 0.01f);
        EXPECT_TRUE(bGauge) << c.nLocal << " hunger gauge";
        m_menus.RemoveFromStack(CMenu_HUD::kFirstMenuIndex + c.nLocal);
        Hud(c.nLocal).SetPlayer(nullptr);
    }
}
} // namespace
