// The player HUD's own elements: the life bar (its place in the single and split layouts, the fill by the
// life ratio, red right after a loss and back to untinted in 0.2 s), the stamina bar (only below full) and
// the quick inventory's cycling by actions 31 and 32.
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/hud/MenuHud.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "tests/game/entities/EntityFixture.h" // the test values
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <cmath>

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
        m_previousSources = CMenu_HUD::SetPlayerSources(sources);
        m_previousSound = CGameMenu::SetSoundPlayer([](int32_t n) { s_pHudPlayer->sounds.push_back(n); });
    }
    void TearDown() override
    {
        for (int32_t n = 0; n < CMenu_HUD::kHudCount; ++n)
            Hud(n).SetPlayer(nullptr);
        CGameMenu::SetSoundPlayer(m_previousSound);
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
    CGameMenu::SoundPlayer m_previousSound = nullptr;
};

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
} // namespace