// The chat wheel: its entries around the centre, what a pointer picks, and what releasing sends (the
// packet of event 259 to each recipient of the chosen option; nothing for the centre or without a player).
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/WhiteMenuAtlas.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/hud/HudRadialChat.h"
#include "ui/hud/ButtonRadialChat.h"

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "game/entities/session/MainGameValues.h"
#include "tests/game/entities/EntityFixture.h" // the test values

#include "engine/foundation/math/MathConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct SSent
{
    uint8_t nOwner;
    std::vector<uint8_t> packet;
};
struct SChatRecord
{
    std::vector<uint8_t> present = {0, 3, 7};
    std::vector<int32_t> options;
    std::vector<SSent> sent;
    bool bHeld = true;
    bool bKeyboard = false;
    std::vector<int32_t> pressed;  // input actions pressed this frame
    float afPressure[8] = {};      // stick actions 4-7
    std::vector<CHUDRadialChat::SCompanion> companions;
    std::vector<int32_t> highlighted;
    struct SOrder
    {
        int32_t nTarget;
        uint16_t nEvent;
        bool bWithSender;
        int32_t nSender;
        bool operator==(const SOrder&) const = default;
    };
    std::vector<SOrder> orders;
};
SChatRecord* s_pChat = nullptr;

class HudRadialChatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousMenus = SetMenuList(&m_menus);
        ASSERT_TRUE(m_menus.Register(CHUDRadialChat::kMenuIndex, CHUDRadialChat::CreateScreen()));
        s_pChat = &m_record;
        CHUDRadialChat::SShellHooks hooks;
        hooks.pfnRecipients = [](int32_t nOption, uint8_t, uint8_t* pOut, int32_t nCapacity) {
            s_pChat->options.push_back(nOption);
            int32_t n = 0;
            for (const uint8_t o : s_pChat->present)
                if (n < nCapacity)
                    pOut[n++] = o;
            return n;
        };
        hooks.pfnSendChat = [](uint8_t nOwner, int32_t, const uint8_t* p, int32_t nLength) {
            s_pChat->sent.push_back({nOwner, std::vector<uint8_t>(p, p + nLength)});
        };
        hooks.pfnIsChatHeld = [] { return s_pChat->bHeld; };
        hooks.pfnIsKeyboardMouse = [] { return s_pChat->bKeyboard; };
        hooks.pfnActionPressed = [](int32_t nAction) {
            return std::find(s_pChat->pressed.begin(), s_pChat->pressed.end(), nAction) != s_pChat->pressed.end();
        };
        hooks.pfnActionPressure = [](int32_t nAction) {
            return nAction >= 0 && nAction < 8 ? s_pChat->afPressure[nAction] : 0.0f;
        };
        hooks.pfnCompanions = [](int32_t, CHUDRadialChat::SCompanion* pOut, int32_t nCapacity) {
            const int32_t n = std::min(nCapacity, int32_t(s_pChat->companions.size()));
            std::copy(s_pChat->companions.begin(), s_pChat->companions.begin() + n, pOut);
            return n;
        };
        hooks.pfnHighlightCompanion = [](int32_t nId) { s_pChat->highlighted.push_back(nId); };
        hooks.pfnSendCompanionEvent = [](int32_t nId, uint16_t nEvent, bool bWithSender, int32_t nSender) {
            s_pChat->orders.push_back({nId, nEvent, bWithSender, nSender});
        };
        m_previousHooks = CHUDRadialChat::SetShellHooks(hooks);
    }
    void TearDown() override
    {
        CHUDRadialChat::SetShellHooks(m_previousHooks);
        s_pChat = nullptr;
        SetMenuList(m_pPreviousMenus);
    }
    static CHUDRadialChat& Wheel() { return *CHUDRadialChat::Get(); }

    menutest::CTestMenuList m_menus;
    SChatRecord m_record;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    CHUDRadialChat::SShellHooks m_previousHooks;
};

// Entries start at the right and turn counter-clockwise on the screen (y down): 30 degrees apart with
// twelve, 45 with eight.
TEST_F(HudRadialChatTest, EntriesGoCounterClockwiseFromTheRight)
{
    for (const int32_t nCount : {12, 8})
        for (int32_t i = 0; i < nCount; ++i)
        {
            float x = 0.0f, y = 0.0f;
            CHUDRadialChat::EntryDirection(i, nCount, &x, &y);
            const float fAngle = 2.0f * kPi * float(i) / float(nCount);
            EXPECT_NEAR(x, std::cos(fAngle), 1e-4f) << nCount << " entry " << i;
            EXPECT_NEAR(y, -std::sin(fAngle), 1e-4f) << nCount << " entry " << i;
            // A pointer along the entry's direction picks it.
            EXPECT_EQ(CHUDRadialChat::PickEntry(250.0f * x, 250.0f * y, nCount), i) << nCount << " entry " << i;
        }
}

TEST_F(HudRadialChatTest, APointerNearTheCentrePicksTheCentreButton)
{
    const struct
    {
        float x, y;
        int32_t nPicked;
    } kCases[] = {{0.0f, 0.0f, 12},     {100.0f, -100.0f, 12}, {101.0f, 0.0f, 0},
                  {0.0f, -101.0f, 3},   {-200.0f, 0.0f, 6},    {NAN, 0.0f, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(CHUDRadialChat::PickEntry(c.x, c.y, 12), c.nPicked) << c.x << ", " << c.y;
}

// Releasing the action over phrase 2 of category 0 with recipients option 2 sends one event per present
// owner, the sender included: owner id, network id, text id, little-endian.
TEST_F(HudRadialChatTest, ReleasingOverAPhraseSendsOneEventPerRecipient)
{
    Wheel().SetPlayer(3, 0x01020304);
    Wheel().SetRecipientOption(2);
    m_record.bKeyboard = true; // the mouse, not yet known, leaves the pointed phrase as set
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    Wheel().SetPointedEntry(2);
    m_record.bHeld = false;
    m_menus.Settle(); // the release starts the closing
    EXPECT_TRUE(m_record.sent.empty()) << "sent once the wheel has closed";
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CHUDRadialChat::kMenuIndex));
    ASSERT_EQ(m_record.sent.size(), 3u);
    EXPECT_EQ(m_record.options, std::vector<int32_t>{2});
    const std::vector<uint8_t> kPacket = {3, 0, 0x04, 0x03, 0x02, 0x01, 0x86, 0x37, 0x02, 0x01}; // 0x1023786
    for (size_t i = 0; i < m_record.sent.size(); ++i)
    {
        EXPECT_EQ(m_record.sent[i].nOwner, m_record.present[i]);
        EXPECT_EQ(m_record.sent[i].packet, kPacket);
    }
}

TEST_F(HudRadialChatTest, TheCentreNothingPointedOrNoPlayerSendNothing)
{
    const struct
    {
        bool bPlayer;
        int32_t nPointed;
    } kCases[] = {{true, CHUDRadialChat::kCentreButton}, {true, -1}, {false, 0}, {true, 8}};
    for (const auto& c : kCases)
    {
        if (c.bPlayer)
            Wheel().SetPlayer(3, 42);
        else
            Wheel().ClearPlayer();
        Wheel().SetCategory(3); // eight phrases: entry 8 is none of them
        EXPECT_EQ(Wheel().SendEntry(c.nPointed), 0) << c.nPointed;
    }
    EXPECT_TRUE(m_record.sent.empty());
}

// The previous category of 0 is 4 while the companions' category is disabled; enabled, it is 5.
TEST_F(HudRadialChatTest, CategoriesStepOverTheDisabledOne)
{
    Wheel().SetCategory(0);
    Wheel().StepCategory(-1);
    EXPECT_EQ(Wheel().GetCategory(), 4);
    Wheel().StepCategory(+1);
    EXPECT_EQ(Wheel().GetCategory(), 0);
    Wheel().SetCategoryEnabled(CHUDRadialChat::kCommandCategory, true);
    Wheel().StepCategory(-1);
    EXPECT_EQ(Wheel().GetCategory(), 5);
}

// While the wheel is up its player switches the category and the option: keys 18/19/36 with keyboard and
// mouse, pad actions 24/43 otherwise; the option cycles through the current category's list.
TEST_F(HudRadialChatTest, TheKeysAndThePadSwitchTheCategoryAndTheOption)
{
    Wheel().SetCategory(0);
    Wheel().SetRecipientOption(0);
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    auto press = [&](int32_t nAction) {
        m_record.pressed = {nAction};
        m_menus.Update(0.02f);
        m_record.pressed.clear();
    };
    m_record.bKeyboard = true;
    press(CHUDRadialChat::kActionPreviousCategoryKeys);
    EXPECT_EQ(Wheel().GetCategory(), 4) << "category 5 is off without a companion";
    press(CHUDRadialChat::kActionNextCategoryKeys);
    EXPECT_EQ(Wheel().GetCategory(), 0);
    press(CHUDRadialChat::kActionOptionKeys);
    EXPECT_EQ(Wheel().GetRecipientOption(), 1);
    press(CHUDRadialChat::kActionNextCategoryPad);
    EXPECT_EQ(Wheel().GetCategory(), 0) << "a pad action means nothing to a keyboard player";

    m_record.bKeyboard = false;
    press(CHUDRadialChat::kActionNextCategoryPad);
    EXPECT_EQ(Wheel().GetCategory(), 1);
    press(CHUDRadialChat::kActionOptionPad);
    press(CHUDRadialChat::kActionOptionPad);
    EXPECT_EQ(Wheel().GetRecipientOption(), 0) << "three recipients options: 1, 2, then back to 0";
    press(CHUDRadialChat::kActionNextCategoryKeys);
    EXPECT_EQ(Wheel().GetCategory(), 1);
}

// A pad points with its stick: inside the dead zone at the centre, else at the entry in its direction
// (y up on the stick is up on the screen); releasing sends that phrase.
TEST_F(HudRadialChatTest, APadsStickPointsAtAPhraseAndReleasingSendsIt)
{
    struct SCase
    {
        float afPressure[8];
        int32_t nEntry; // the entry the stick points at (12 the centre)
    };
    const SCase cases[] = {
        {{0, 0, 0, 0, 0, 0, 1, 0}, 0},   // full right
        {{0, 0, 0, 0, 1, 0, 0, 0}, 3},   // full up: a quarter turn counter-clockwise
        {{0, 0, 0, 0, 0, 0, 0, 1}, 6},   // full left
        {{0, 0, 0, 0, 0, 0.9f, 0, 0}, 9}, // down
        {{0, 0, 0, 0, 0, 0, 0.5f, 0}, 12}, // inside the dead zone: the centre
    };
    Wheel().SetCategory(0);
    Wheel().SetPlayer(3, 7);
    for (const SCase& c : cases)
    {
        m_record.sent.clear();
        m_record.bHeld = true;
        std::copy(c.afPressure, c.afPressure + 8, m_record.afPressure);
        ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
        m_record.bHeld = false;
        m_menus.Settle();
        m_menus.Settle();
        ASSERT_FALSE(m_menus.IsMenuInStack(CHUDRadialChat::kMenuIndex));
        if (c.nEntry == CHUDRadialChat::kCentreButton)
        {
            EXPECT_TRUE(m_record.sent.empty());
            continue;
        }
        ASSERT_FALSE(m_record.sent.empty()) << c.nEntry;
        const std::vector<uint8_t>& packet = m_record.sent.front().packet;
        const int32_t nText = int32_t(packet[6] | packet[7] << 8 | packet[8] << 16 | packet[9] << 24);
        EXPECT_EQ(nText, CHUDRadialChat::kCategories[0].nFirstPhrase + c.nEntry);
    }
}
} // namespace

namespace
{
// Opening: a listed companion offers the command category, one within 900 shows it; without companions a
// wheel last left on it shows the first category.
TEST_F(HudRadialChatTest, CompanionsOfferTheCommandCategoryAndOneInRangeShowsIt)
{
    const struct
    {
        std::vector<CHUDRadialChat::SCompanion> companions;
        int32_t nBefore;
        bool bEnabled;
        int32_t nShown;
    } kCases[] = {
        {{}, 2, false, 2},
        {{{11, 1000.0f * 1000.0f}}, 2, true, 2},                  // listed, out of range: the last one stays
        {{{11, 1000.0f * 1000.0f}, {12, 899.0f * 899.0f}}, 2, true, 5}, // one in range
        {{{12, 900.0f * 900.0f}}, 1, true, 1},                    // 900 itself is out of range
        {{}, CHUDRadialChat::kCommandCategory, false, 0},         // left on the orders, no companion now
    };
    Wheel().SetPlayer(3, 42);
    for (const auto& c : kCases)
    {
        Wheel().SetCategoryEnabled(CHUDRadialChat::kCommandCategory, true);
        Wheel().SetCategory(c.nBefore);
        m_record.companions = c.companions;
        ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
        EXPECT_EQ(Wheel().IsCategoryEnabled(CHUDRadialChat::kCommandCategory), c.bEnabled) << c.nBefore;
        EXPECT_EQ(Wheel().GetCategory(), c.nShown) << c.companions.size();
        m_record.bHeld = false;
        m_menus.Settle();
        m_menus.Settle();
        ASSERT_FALSE(m_menus.IsMenuInStack(CHUDRadialChat::kMenuIndex));
        m_record.bHeld = true;
    }
}

// An order: its phrase goes to the sender's session as chat (recipients option 0 whatever the chat option),
// the follow order (283, with the sender's network id) to the nearest companion in range or, with the
// second target option, to every one in range; stay (284) carries nothing. The targets are highlighted
// every update while the wheel is up.
TEST_F(HudRadialChatTest, OrdersReachTheNearestOrEveryCompanionInRangeAndShowTheirTargets)
{
    using SOrder = SChatRecord::SOrder;
    m_record.companions = {{21, 500.0f * 500.0f}, {22, 200.0f * 200.0f}, {23, 950.0f * 950.0f}};
    Wheel().SetPlayer(3, 42);
    Wheel().SetRecipientOption(2);
    m_record.bKeyboard = true; // the mouse, not yet known, leaves the pointed phrase as set
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    ASSERT_EQ(Wheel().GetCategory(), CHUDRadialChat::kCommandCategory);
    ASSERT_FALSE(m_record.highlighted.empty());
    EXPECT_TRUE(std::all_of(m_record.highlighted.begin(), m_record.highlighted.end(), [](int32_t n) { return n == 22; }))
        << "the nearest in range only";
    Wheel().SetPointedEntry(0);
    m_record.bHeld = false;
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(m_record.options, std::vector<int32_t>{0}) << "the sender's session";
    ASSERT_EQ(m_record.sent.size(), m_record.present.size());
    EXPECT_EQ(m_record.sent[0].packet[6], 0x98); // 0x1023E98
    EXPECT_EQ(m_record.orders, (std::vector<SOrder>{{22, CHUDRadialChat::kEventFollow, true, 42}}));
    // Every companion in range, told to stay.
    m_record.orders.clear();
    m_record.highlighted.clear();
    m_record.bHeld = true;
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    Wheel().AdvanceOption();
    EXPECT_EQ(Wheel().GetTargetOption(), 1);
    m_record.highlighted.clear();
    m_menus.Settle();
    EXPECT_NE(std::find(m_record.highlighted.begin(), m_record.highlighted.end(), 21), m_record.highlighted.end());
    EXPECT_EQ(std::find(m_record.highlighted.begin(), m_record.highlighted.end(), 23), m_record.highlighted.end());
    Wheel().SetPointedEntry(1);
    m_record.bHeld = false;
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(m_record.orders, (std::vector<SOrder>{{21, CHUDRadialChat::kEventStay, false, 42},
                                                    {22, CHUDRadialChat::kEventStay, false, 42}}));
    // Out of range everywhere: the phrase still goes as chat, the order reaches nobody.
    m_record.companions = {{23, 950.0f * 950.0f}};
    m_record.orders.clear();
    m_record.sent.clear();
    Wheel().SetCategory(CHUDRadialChat::kCommandCategory);
    EXPECT_EQ(Wheel().SendEntry(0), int32_t(m_record.present.size()));
    EXPECT_TRUE(m_record.orders.empty());
}
} // namespace

namespace
{
// The phrases are buttons beside their dots (eight of them: the other four hidden), the centre a button
// over the centre; the pad's stick lights the phrase it points at, which its hit test answers too, and
// left alone lights the centre.
TEST_F(HudRadialChatTest, ThePhrasesAreButtonsBesideTheirDotsAndThePointedOneIsLit)
{
    Wheel().SetPlayer(3, 42);
    Wheel().SetCategory(3);
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    for (int32_t i = 0; i < CHUDRadialChat::kMaxEntries; ++i)
    {
        const CButtonRadialChat* pButton = Wheel().GetButton(i);
        ASSERT_NE(pButton, nullptr);
        ASSERT_EQ(pButton->IsVisible(), i < 8) << i;
        if (i >= 8)
            continue;
        float dx = 0.0f, dy = 0.0f, ox = 0.0f, oy = 0.0f;
        CHUDRadialChat::EntryDirection(i, 8, &dx, &dy);
        CHUDRadialChat::ButtonOffset(dx, dy, &ox, &oy);
        EXPECT_NEAR(pButton->GetRect().fX, CGameMenu::kCentreX + CHUDRadialChat::kRadius * dx + ox, 0.01f) << i;
        EXPECT_NEAR(pButton->GetRect().fY, CGameMenu::kCentreY + CHUDRadialChat::kRadius * dy + oy, 0.01f) << i;
        EXPECT_EQ(pButton->GetRect().fWidth, CHUDRadialChat::kButtonWidth);
    }
    // Entry 2 of eight points straight up: its button above the dot, centred on it.
    EXPECT_NEAR(Wheel().GetButton(2)->GetRect().fX, CGameMenu::kCentreX - 300.0f, 0.01f);
    EXPECT_NEAR(Wheel().GetButton(2)->GetRect().fY, CGameMenu::kCentreY - 300.0f - 90.0f, 0.01f);
    const CButtonRadialChat* pCentre = Wheel().GetButton(CHUDRadialChat::kCentreButton);
    EXPECT_EQ(pCentre->GetRect().fX, CGameMenu::kCentreX - 300.0f);
    EXPECT_EQ(pCentre->GetRect().fY, CGameMenu::kCentreY - 30.0f);

    m_record.bKeyboard = false;
    m_record.afPressure[CHUDRadialChat::kActionStickXPlus] = 1.0f; // full right: entry 0
    m_menus.Settle();
    for (int32_t i = 0; i <= CHUDRadialChat::kCentreButton; ++i)
    {
        const CButtonRadialChat* pButton = Wheel().GetButton(i);
        if (!pButton->IsVisible())
            continue;
        EXPECT_EQ(pButton->GetState(), i == 0 ? e_ButtonState_Highlighted : e_ButtonState_Normal) << i;
        EXPECT_EQ(pButton->HitTest(0.0f, 0.0f), i == 0) << i;
    }
    m_record.afPressure[CHUDRadialChat::kActionStickXPlus] = 0.0f;
    m_menus.Settle();
    EXPECT_EQ(pCentre->GetState(), e_ButtonState_Highlighted);
    EXPECT_TRUE(pCentre->HitTest(0.0f, 0.0f));
    EXPECT_EQ(Wheel().GetButton(0)->GetState(), e_ButtonState_Normal);
    // Without a player nothing is hit.
    Wheel().ClearPlayer();
    EXPECT_FALSE(pCentre->HitTest(0.0f, 0.0f));
}
} // namespace

namespace
{
// In play, the open wheel draws its disc a quarter opaque on the centre and a dot on each phrase's direction,
// 300 from the centre: the pointed phrase's dot larger in gold and opaque, the others half opaque, untinted.
TEST_F(HudRadialChatTest, TheDiscLiesOnTheCentreAndEachPhraseHasItsDotThePointedOneLitInGold)
{
    RegisterStandardResourceHandlers(0);
    ASSERT_TRUE(uitest::LoadWhiteMenuAtlas());
    CTestValues values;
    values.nState = IMainGameValues::e_StatePlay;
    IMainGameValues* pPreviousValues = SetMainGameValues(&values);
    Wheel().SetPlayer(3, 42);
    Wheel().SetCategory(3); // eight phrases
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_record.afPressure[CHUDRadialChat::kActionStickYPlus] = 1.0f; // straight up: entry 2
    m_menus.Settle();
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(draw);
        Wheel().DrawMain();
    }
    SetMainGameValues(pPreviousValues);
    const auto Near = [&](float x, float y) {
        std::vector<menutest::CRecordingDraw::SQuad> found;
        for (const auto& quad : draw.quads)
            if (quad.nTexture == MenuSprites::kAtlasTexture && std::fabs(quad.x + quad.w * 0.5f - x) < 0.01f &&
                std::fabs(quad.y + quad.h * 0.5f - y) < 0.01f)
                found.push_back(quad);
        return found;
    };
    const auto disc = Near(CGameMenu::kCentreX, CGameMenu::kCentreY);
    ASSERT_EQ(disc.size(), 1u);
    EXPECT_NEAR(disc[0].w, 112.0f, 0.01f) << "the disc at its own size";
    EXPECT_EQ(disc[0].nColour, 0x40808080u);
    for (int32_t i = 0; i < 8; ++i)
    {
        float dx = 0.0f, dy = 0.0f;
        CHUDRadialChat::EntryDirection(i, 8, &dx, &dy);
        const auto dot = Near(CGameMenu::kCentreX + CHUDRadialChat::kRadius * dx,
                              CGameMenu::kCentreY + CHUDRadialChat::kRadius * dy);
        ASSERT_EQ(dot.size(), 1u) << i;
        EXPECT_NEAR(dot[0].w, i == 2 ? 20.0f : 16.0f, 0.01f) << i; // a 32-texel dot at 0.625 or 0.5
        EXPECT_EQ(dot[0].nColour, i == 2 ? 0xFF725604u : 0x80808080u) << i;
    }
}

// The header shows each category's own icon of the atlas above the centre and the option's icon below it,
// beside the category's title and the option's text.
TEST_F(HudRadialChatTest, TheHeaderShowsEachCategorysOwnIconAboveAndTheOptionsIconBelow)
{
    RegisterStandardResourceHandlers(0);
    ASSERT_TRUE(uitest::LoadWhiteMenuAtlas());
    CTestValues values;
    values.nState = IMainGameValues::e_StatePlay;
    IMainGameValues* pPreviousValues = SetMainGameValues(&values);
    Wheel().SetPlayer(3, 42);
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    Wheel().SetCategoryEnabled(CHUDRadialChat::kCommandCategory, true);
    const auto IconAt = [](const menutest::CRecordingDraw& draw, float x, float y) {
        std::vector<menutest::CRecordingDraw::SQuad> found;
        for (const auto& quad : draw.quads)
            if (quad.nTexture == MenuSprites::kAtlasTexture && std::fabs(quad.x + quad.w * 0.5f - x) < 0.01f &&
                std::fabs(quad.y + quad.h * 0.5f - y) < 0.01f)
                found.push_back(quad);
        return found;
    };
    const auto SameCell = [](const menutest::CRecordingDraw::SQuad& quad, int32_t nEntry) {
        const SSpriteRecord& sprite = GetMenuSprite(nEntry);
        return quad.aUv[0] == sprite.m_fLeft && quad.aUv[1] == sprite.m_fTop && quad.aUv[2] == sprite.m_fRight &&
               quad.aUv[3] == sprite.m_fBottom;
    };
    // Each category's draw: the icons above and below the centre.
    std::vector<std::vector<menutest::CRecordingDraw::SQuad>> above, below;
    for (int32_t c = 0; c < CHUDRadialChat::kCategoryCount; ++c)
    {
        Wheel().SetCategory(c);
        menutest::CRecordingDraw draw;
        draw.bSprites = true;
        {
            menutest::CRecordingDrawScope scope(draw);
            Wheel().DrawMain();
        }
        above.push_back(IconAt(draw, CGameMenu::kCentreX - 100.0f, CGameMenu::kCentreY - 120.0f));
        below.push_back(IconAt(draw, CGameMenu::kCentreX - 100.0f, CGameMenu::kCentreY + 120.0f));
    }
    SetMainGameValues(pPreviousValues);
    std::vector<float> corners; // each category icon's top-left in the atlas
    for (int32_t c = 0; c < CHUDRadialChat::kCategoryCount; ++c)
    {
        ASSERT_EQ(above[size_t(c)].size(), 1u) << "category " << c;
        ASSERT_EQ(below[size_t(c)].size(), 1u) << "category " << c;
        const auto& icon = above[size_t(c)][0];
        EXPECT_TRUE(SameCell(icon, CHUDRadialChat::kCategories[c].nSprite)) << "category " << c;
        EXPECT_NEAR(icon.w, 36.0f, 0.01f) << "at its own size";
        EXPECT_TRUE(SameCell(below[size_t(c)][0], MenuSprites::kChatOptionIcon)) << "category " << c;
        const float fCorner = icon.aUv[1] * 1000.0f + icon.aUv[0];
        EXPECT_EQ(std::find(corners.begin(), corners.end(), fCorner), corners.end()) << "category " << c << "'s own icon";
        corners.push_back(fCorner);
    }
}

// A screen opened in a layer above the wheel takes it off the stack at its next draw, closed and sending
// nothing, whatever it pointed at.
TEST_F(HudRadialChatTest, AScreenInALayerAboveTakesTheWheelAwayWithoutSending)
{
    Wheel().SetPlayer(3, 42);
    ASSERT_EQ(m_menus.PushMenu(CHUDRadialChat::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    Wheel().SetPointedEntry(2);
    ASSERT_EQ(m_menus.PushMenu(kMenuPause, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    ASSERT_NE(Wheel().GetLayer(), m_menus.GetMenu(kMenuPause)->GetLayer());
    m_menus.Draw();
    EXPECT_FALSE(m_menus.IsMenuInStack(CHUDRadialChat::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuPause));
    EXPECT_EQ(Wheel().GetState(), e_MenuState_Closed);
    m_menus.Settle();
    EXPECT_TRUE(m_record.sent.empty());
}
} // namespace
