// The notification feed: messages stack upwards from 648, at most six shown, each five seconds of menu
// time, sliding in and out at the left edge; the boxes move by the game's frame time only.
#include "ui/TestMenuList.h"
#include "online/account/LevelKinds.h"
#include "ui/RecordingDraw.h"
#include "ui/hud/HudNotifications.h"
#include "ui/hud/QuestMenuShell.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/database/StringId.h"
#include "game/data/quests/QuestRecords.h"

#include "game/entities/session/MainGameValues.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/game/entities/EntityFixture.h" // the test values

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<int32_t>* s_pFeedSounds = nullptr;

class CFeedValues : public CTestValues
{
public:
    CFeedValues() { nState = 1; } // play
};

class HudNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        m_pPreviousMenus = SetMenuList(&m_menus);
        ASSERT_TRUE(m_menus.Register(CHUDNotifications::kMenuIndex, CHUDNotifications::CreateScreen()));
        m_pPreviousValues = SetMainGameValues(&m_values);
        m_fFrameTime = GetGameFrameTime();
        s_pFeedSounds = &m_sounds;
        m_pPreviousSounds = CGameMenu::SetSoundPlayer([](int32_t n) { s_pFeedSounds->push_back(n); });
        ASSERT_EQ(m_menus.PushMenu(CHUDNotifications::kMenuIndex, 0, 0), CEIHM_MenuList::kDone);
        m_menus.Settle();
    }
    void TearDown() override
    {
        CGameMenu::SetSoundPlayer(m_pPreviousSounds);
        s_pFeedSounds = nullptr;
        SetGameFrameTime(m_fFrameTime);
        SetMainGameValues(m_pPreviousValues);
        SetMenuList(m_pPreviousMenus);
        FontTestBank::UnloadAll();
    }
    static CHUDNotifications& Feed() { return *CHUDNotifications::Get(); }
    static std::vector<GlyphCode> Glyphs(const char* p)
    {
        std::vector<GlyphCode> v;
        for (; *p; ++p)
            v.push_back(FontTestBank::Glyph(*p));
        v.push_back(0);
        return v;
    }
    void Add(const char* pText, int32_t nKind = -1) { Feed().AddNotification(Glyphs(pText).data(), nullptr, nKind); }
    // One frame of the menus' drawing with that game frame time: the boxes drawn.
    std::vector<menutest::CRecordingDraw::SQuad> DrawFrame(float fFrameTime)
    {
        SetGameFrameTime(fFrameTime);
        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        m_menus.Draw();
        return draw.quads;
    }

    menutest::CTestMenuList m_menus;
    CFeedValues m_values;
    std::vector<int32_t> m_sounds;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    IMainGameValues* m_pPreviousValues = nullptr;
    CGameMenu::SoundPlayer m_pPreviousSounds = nullptr;
    float m_fFrameTime = 0.0f;
};

TEST_F(HudNotificationsTest, TheFeedNeverBlocksAndSitsInSlot45)
{
    EXPECT_FALSE(Feed().IsBlocking());
    EXPECT_FALSE(m_menus.IsAnyOpenMenuBlocking());
}

// Seven messages in one frame: the seventh cuts the first to 0.25 s; six stay counted; each new one
// pushes every record up by its box height; the newest starts at 648.
TEST_F(HudNotificationsTest, SevenMessagesInOneFrameCutTheOldestAndKeepSixShown)
{
    for (int32_t n = 0; n < 7; ++n)
        Add("Hello");
    EXPECT_EQ(Feed().GetShownCount(), CHUDNotifications::kMaxShown);
    EXPECT_EQ(Feed().GetWriteIndex(), 7);
    EXPECT_FLOAT_EQ(Feed().GetRecord(0).m_fTimeLeft, CHUDNotifications::kShortenedSeconds);
    for (int32_t n = 1; n < 7; ++n)
        EXPECT_FLOAT_EQ(Feed().GetRecord(n).m_fTimeLeft, CHUDNotifications::kShowSeconds) << n;
    EXPECT_FLOAT_EQ(Feed().GetRecord(6).m_fTargetY, CHUDNotifications::kStartY);
    const float fStep = Feed().GetRecord(5).m_fTargetY - Feed().GetRecord(6).m_fTargetY;
    EXPECT_LT(fStep, -CHUDNotifications::kBoxPadding) << "a box height: the text's height + 20";
    EXPECT_FLOAT_EQ(Feed().GetRecord(0).m_fTargetY, CHUDNotifications::kStartY + 6.0f * fStep);

    // The eighth and ninth reuse the records in turn: the ninth overwrites the first.
    Add("Eight");
    Add("Nine");
    EXPECT_EQ(Feed().GetWriteIndex(), 1);
    EXPECT_EQ(Feed().GetRecord(0).m_szText[0], FontTestBank::Glyph('N'));
    EXPECT_EQ(Feed().GetShownCount(), CHUDNotifications::kMaxShown);

    // The cut one leaves first, the others after their five seconds.
    m_menus.Update(0.3f);
    m_menus.Update(0.01f);
    EXPECT_FALSE(Feed().GetRecord(1).m_bActive) << "the second was cut when the eighth came";
    m_menus.Update(5.0f);
    m_menus.Update(0.01f);
    for (int32_t n = 0; n < CHUDNotifications::kRecordCount; ++n)
        EXPECT_FALSE(Feed().GetRecord(n).m_bActive) << n;
    EXPECT_EQ(Feed().GetShownCount(), 0);
}

// While the game is paused (frame time 0) a new box stays at 648 while the older ones stand where they
// were; its five seconds count down with the menus' updates all the same. Running again, the older boxes
// rise at 500 units a second to their targets, never past them.
TEST_F(HudNotificationsTest, AMessageAddedWhilePausedStaysPutButItsTimeStillRuns)
{
    Add("First");
    DrawFrame(1.0f);
    EXPECT_FLOAT_EQ(Feed().GetRecord(0).m_fY, CHUDNotifications::kStartY);
    Add("Second");
    m_menus.Update(1.0f);
    const std::vector<menutest::CRecordingDraw::SQuad> paused = DrawFrame(0.0f);
    ASSERT_EQ(paused.size(), 2u);
    EXPECT_FLOAT_EQ(paused[0].y, CHUDNotifications::kStartY) << "the older one has not moved up";
    EXPECT_FLOAT_EQ(paused[1].y, CHUDNotifications::kStartY);
    EXPECT_FLOAT_EQ(Feed().GetRecord(1).m_fTimeLeft, CHUDNotifications::kShowSeconds - 1.0f);

    const float fTarget = Feed().GetRecord(0).m_fTargetY;
    DrawFrame(0.01f);
    EXPECT_FLOAT_EQ(Feed().GetRecord(0).m_fY, std::max(fTarget, CHUDNotifications::kStartY - 5.0f));
    DrawFrame(1.0f);
    EXPECT_FLOAT_EQ(Feed().GetRecord(0).m_fY, fTarget);
    EXPECT_FLOAT_EQ(Feed().GetRecord(1).m_fY, CHUDNotifications::kStartY);
}

// The box slides in from the left edge over its first quarter second and out over its last; it is the
// text's size plus 20, black at alpha 150.
TEST_F(HudNotificationsTest, TheBoxSlidesInAndOutAtTheLeftEdge)
{
    Add("Slide");
    const std::vector<menutest::CRecordingDraw::SQuad> start = DrawFrame(0.0f);
    ASSERT_EQ(start.size(), 1u);
    const float w = start[0].w;
    EXPECT_GT(w, CHUDNotifications::kBoxPadding);
    EXPECT_FLOAT_EQ(start[0].x, -w) << "fully outside at its first frame";
    EXPECT_EQ(start[0].nTexture, CGameMenu::kBlankTexture);
    EXPECT_EQ(start[0].nColour, 150u << 24);

    const struct
    {
        float fElapsed, fX;
    } kCases[] = {{0.125f, -0.5f * w}, {0.125f, 0.0f}, {4.625f, -0.5f * w}};
    for (const auto& c : kCases)
    {
        m_menus.Update(c.fElapsed);
        const std::vector<menutest::CRecordingDraw::SQuad> quads = DrawFrame(0.0f);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_NEAR(quads[0].x, c.fX, 0.01f) << "time left " << Feed().GetRecord(0).m_fTimeLeft;
    }
}

TEST_F(HudNotificationsTest, NothingIsDrawnOutsidePlay)
{
    Add("Menu");
    m_values.nState = 0;
    EXPECT_TRUE(DrawFrame(0.1f).empty());
}

// Each kind plays its sound once; any other kind adds the message silently.
TEST_F(HudNotificationsTest, EachSoundKindPlaysItsSound)
{
    const struct
    {
        int32_t nKind;
        std::vector<int32_t> sounds;
    } kCases[] = {{0, {349}}, {1, {351}}, {2, {350}}, {3, {352}}, {4, {}}, {-1, {}}};
    for (const auto& c : kCases)
    {
        m_sounds.clear();
        Add("Ping", c.nKind);
        EXPECT_EQ(m_sounds, c.sounds) << "kind " << c.nKind;
    }
    EXPECT_EQ(Feed().GetShownCount(), CHUDNotifications::kMaxShown);
}

// A record holds 127 glyphs and a terminator: a longer text is cut, a null one is an empty box.
TEST_F(HudNotificationsTest, ALongTextIsCutTo127Glyphs)
{
    std::vector<GlyphCode> text(300, FontTestBank::Glyph('x'));
    text.push_back(0);
    Feed().AddNotification(text.data(), nullptr, -1);
    const CHUDNotifications::SNotification& r = Feed().GetRecord(0);
    EXPECT_EQ(r.m_szText[CHUDNotifications::kTextCapacity - 2], FontTestBank::Glyph('x'));
    EXPECT_EQ(r.m_szText[CHUDNotifications::kTextCapacity - 1], 0);

    Feed().AddNotification(nullptr, nullptr, -1);
    EXPECT_EQ(Feed().GetRecord(1).m_szText[0], 0);
    EXPECT_TRUE(Feed().GetRecord(1).m_bActive);
}

// A player's Steam id is kept with the record; ClearFeed (every level load) hides everything but keeps the
// write index.
TEST_F(HudNotificationsTest, ClearFeedHidesEveryRecordAndKeepsTheWriteIndex)
{
    const uint64_t nSteamId = 76561198000000001ull;
    Feed().AddNotification(Glyphs("Arrived").data(), &nSteamId, 0);
    Add("Other");
    EXPECT_TRUE(Feed().GetRecord(0).m_bHasPlayer);
    EXPECT_EQ(Feed().GetRecord(0).m_nSteamId, nSteamId);
    EXPECT_FALSE(Feed().GetRecord(1).m_bHasPlayer);

    CHUDNotifications::ClearFeed();
    EXPECT_EQ(Feed().GetShownCount(), 0);
    EXPECT_EQ(Feed().GetWriteIndex(), 2);
    for (int32_t n = 0; n < CHUDNotifications::kRecordCount; ++n)
    {
        EXPECT_FALSE(Feed().GetRecord(n).m_bActive) << n;
        EXPECT_EQ(Feed().GetRecord(n).m_fTimeLeft, 0.0f) << n;
    }
    EXPECT_TRUE(DrawFrame(0.1f).empty());
}
} // namespace

namespace
{
struct SPresence
{
    std::vector<uint8_t> owners;
    uint8_t nLocal = 0;
    std::vector<int32_t> sessions = std::vector<int32_t>(32, 1); // by owner; all in session 1 at first
    uint64_t nUnnamed = 0; // a user whose name the platform still fetches
};
SPresence* s_pPresence = nullptr;

// The present players of the session: arrivals and departures are announced with the player's Steam id.
class HudNotificationsPresenceTest : public HudNotificationsTest
{
protected:
    void SetUp() override
    {
        s_pPresence = &m_presence;
        CHUDNotifications::SPresenceHooks hooks;
        hooks.pfnGetPresentOwners = [](uint8_t* pOut, int32_t nCapacity) {
            int32_t n = 0;
            for (const uint8_t o : s_pPresence->owners)
                if (n < nCapacity)
                    pOut[n++] = o;
            return n;
        };
        hooks.pfnGetPlayerSteamId = [](uint8_t nOwner, uint64_t* pId) {
            if (nOwner == 9)
                return false; // the connection has no record (owner id 255)
            *pId = 1000u + nOwner;
            return true;
        };
        hooks.pfnGetLocalPeer = [] { return s_pPresence->nLocal; };
        hooks.pfnGetPlayerSession = [](uint8_t nOwner) { return nOwner < 32 ? s_pPresence->sessions[nOwner] : -1; };
        // The platform names user n "P<n>".
        hooks.pfnGetPlayerName = [](uint64_t nSteamId, GlyphCode* pOut, int32_t nCapacity) {
            if (nSteamId == s_pPresence->nUnnamed)
                return false;
            const std::string name = "P" + std::to_string(nSteamId);
            int32_t n = 0;
            for (; n < int32_t(name.size()) && n + 1 < nCapacity; ++n)
                pOut[n] = FontTestBank::Glyph(name[size_t(n)]);
            pOut[n] = 0;
            return true;
        };
        m_previousHooks = CHUDNotifications::SetPresenceHooks(hooks);
        m_presence.owners = {0, 1}; // present when the feed opens: no message
        HudNotificationsTest::SetUp();
    }
    void TearDown() override
    {
        HudNotificationsTest::TearDown();
        CHUDNotifications::SetPresenceHooks(m_previousHooks);
        s_pPresence = nullptr;
    }
    SPresence m_presence;
    CHUDNotifications::SPresenceHooks m_previousHooks;
};

TEST_F(HudNotificationsPresenceTest, ArrivalsAndDeparturesAreAnnouncedOnce)
{
    EXPECT_EQ(Feed().GetShownCount(), 0) << "the players present at the opening";
    const struct
    {
        std::vector<uint8_t> owners;
        int32_t nShown;       // after the frame
        uint64_t nSteamId;    // of the newest record when one was added
    } kFrames[] = {
        {{0, 1, 4}, 1, 1004},  // 4 arrives
        {{0, 1, 4}, 1, 1004},  // nothing changed
        {{0, 4}, 2, 1001},     // 1 leaves
        {{0, 5}, 2, 1001},     // 4 leaves and 5 arrives in the same frame: the counts are equal
        {{0, 5, 9}, 2, 1001},  // 9 has no record: no message
        {{5, 9}, 2, 1001},     // the local peer leaves: no message
        {{5, 9, 0}, 2, 1001},  // the local peer comes back: no message
    };
    for (const auto& f : kFrames)
    {
        m_presence.owners = f.owners;
        m_menus.Update(0.01f);
        EXPECT_EQ(Feed().GetShownCount(), f.nShown);
        const CHUDNotifications::SNotification& newest = Feed().GetRecord(Feed().GetWriteIndex() - 1);
        EXPECT_TRUE(newest.m_bHasPlayer);
        EXPECT_EQ(newest.m_nSteamId, f.nSteamId);
    }
    EXPECT_EQ(m_sounds, (std::vector<int32_t>{349, 349}));
}

TEST_F(HudNotificationsPresenceTest, MovesIntoAndOutOfTheLocalSessionAreAnnounced)
{
    const uint64_t kNone = 0;
    const struct
    {
        std::vector<int32_t> moves; // owner, session pairs this frame
        int32_t nText;              // of the newest record when one was added, else -1
        uint64_t nSteamId;
    } kFrames[] = {
        {{1, 2}, CHUDNotifications::kTextPlayerLeftSession, 1001},   // 1 leaves the local session 1
        {{1, 3}, -1, kNone},                                         // between two other sessions
        {{1, 1}, CHUDNotifications::kTextPlayerJoinedSession, 1001}, // back to the local one
        {{0, 2}, -1, kNone},                                         // the local player moves: no message
    };
    for (const auto& f : kFrames)
    {
        const size_t n = size_t(&f - kFrames);
        for (size_t i = 0; i + 1 < f.moves.size(); i += 2)
            m_presence.sessions[size_t(f.moves[i])] = f.moves[i + 1];
        const int32_t nBefore = Feed().GetWriteIndex();
        m_menus.Update(0.01f);
        if (f.nText == -1)
        {
            EXPECT_EQ(Feed().GetWriteIndex(), nBefore) << n;
            continue;
        }
        ASSERT_EQ(Feed().GetWriteIndex(), nBefore + 1) << n;
        const CHUDNotifications::SNotification& newest = Feed().GetRecord(nBefore);
        EXPECT_EQ(newest.m_nSteamId, f.nSteamId) << n;
        EXPECT_EQ(newest.m_szText[0], CTextTable::GetText(f.nText) ? CTextTable::GetText(f.nText)[0] : GlyphCode(0)) << n;
    }
}

// The font's bank with the player-name tag "who", standing for the player-name text, installed as the
// game's inline tags; the tags are off again at the end.
class CPlayerNameTag
{
public:
    CPlayerNameTag()
    {
        InitResourceBanks();
        RegisterStandardResourceHandlers(1);
        CResourceFileWriter w = FontTestBank::MakeCommonWriter();
        constexpr uint32_t kNameBlock = 0x10258E3;
        std::vector<uint8_t> list;
        for (const uint32_t nId : {kNameBlock, uint32_t(CHUDNotifications::kTextPlayerName)})
            for (int b = 0; b < 4; ++b)
                list.push_back(uint8_t(nId >> (8 * b)));
        bReady = w.AddDataBlockAt(kInlineTagNestedList & 0xFFFF, list.data(), uint32_t(list.size())) &&
                 w.AddDataBlockAt(CHUDNotifications::kTextPlayerName & 0xFFFF, "?", 2) &&
                 w.AddGlyphTableAt(kNameBlock & 0xFFFF, {FontTestBank::Glyph('w'), FontTestBank::Glyph('h'),
                                                         FontTestBank::Glyph('o'), 0});
        const std::vector<uint8_t> bytes = w.Build();
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        bReady = bReady && LoadResourceStream(&stream, -1, -1) && FillInlineTagTable() > 0;
    }
    ~CPlayerNameTag()
    {
        SetInlineTagEscape(-1);
        SetInlineTagTable(nullptr);
    }
    bool bReady = false;
};

// A text as the font shows it: each nested tag replaced by the text it stands for now.
std::string ShownText(const GlyphCode* pText)
{
    std::string shown;
    const STextTag* pRows = GetInlineTagTable();
    for (const GlyphCode* p = pText; p && *p; ++p)
    {
        if (*p != FontTestBank::kEscape || !pRows)
        {
            shown += char(*p - FontTestBank::kCodeOffset);
            continue;
        }
        for (const STextTag* pRow = pRows; pRow->m_nKind != e_TagEnd; ++pRow)
        {
            size_t n = 0;
            while (pRow->m_pName[n] && p[1 + n] == pRow->m_pName[n])
                ++n;
            if (pRow->m_nKind != e_TagNested || pRow->m_pName[n])
                continue;
            shown += ShownText(pRow->m_pNested);
            p += n;
            break;
        }
    }
    return shown;
}
std::vector<std::string>* s_pShown = nullptr;

// Each record naming a player shows its own player: the feed writes the player's name into the
// player-name text right before drawing the record; a record whose name is still fetched writes nothing.
TEST_F(HudNotificationsPresenceTest, EachRecordShowsItsOwnPlayersNameThroughThePlayerNameText)
{
    CPlayerNameTag tag;
    ASSERT_TRUE(tag.bReady);
    std::vector<GlyphCode> text = {FontTestBank::kEscape};
    for (const char c : std::string("who arrived"))
        text.push_back(FontTestBank::Glyph(c));
    text.push_back(0);
    m_presence.nUnnamed = 1006;
    for (const uint64_t nSteamId : {uint64_t(1004), uint64_t(1005), uint64_t(1006)})
        Feed().AddNotification(text.data(), &nSteamId, -1);
    std::vector<std::string> shown;
    s_pShown = &shown;
    SetGameFrameTime(0.1f);
    menutest::CRecordingDraw draw;
    draw.pfnOnText = [](const GlyphCode* pText) { s_pShown->push_back(ShownText(pText)); };
    {
        menutest::CRecordingDrawScope scope(draw);
        m_menus.Draw();
    }
    s_pShown = nullptr;
    // Each box's shadow and text.
    EXPECT_EQ(shown, (std::vector<std::string>{"P1004 arrived", "P1004 arrived", "P1005 arrived", "P1005 arrived"}));
}

TEST_F(HudNotificationsPresenceTest, ARecordWaitsHiddenAndFrozenUntilItsPlayersNameArrives)
{
    m_presence.nUnnamed = 1004;
    m_presence.owners = {0, 1, 4};
    m_menus.Update(0.01f);
    ASSERT_EQ(Feed().GetShownCount(), 1);
    for (int32_t i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(DrawFrame(0.1f).empty()) << "no box while the name is fetched";
        m_menus.Update(1.0f);
    }
    EXPECT_TRUE(Feed().GetRecord(0).m_bActive);
    EXPECT_FLOAT_EQ(Feed().GetRecord(0).m_fTimeLeft, CHUDNotifications::kShowSeconds - 0.01f) << "its time waits too";
    m_presence.nUnnamed = 0;
    EXPECT_FALSE(DrawFrame(0.1f).empty()) << "the name came: the box shows";
    m_menus.Update(1.0f);
    EXPECT_LT(Feed().GetRecord(0).m_fTimeLeft, CHUDNotifications::kShowSeconds - 0.5f);
}
} // namespace

namespace
{
// The camp's invitation to a raid another present player started.
struct SInvitation
{
    std::vector<CHUDNotifications::SPresentRaid> raids;
    bool bHeld = false, bReleased = false;
    int32_t nLevelKind = e_LevelKind_Camp;
    std::vector<std::string> calls;
};
SInvitation* s_pInvitation = nullptr;

class HudNotificationsInvitationTest : public HudNotificationsTest
{
protected:
    static constexpr int32_t kRaidId = 4321;
    void SetUp() override
    {
        s_pInvitation = &m_invitation;
        m_pData = std::make_unique<CGameDataXML>();
        SQuestRecord quest(HashStringId("QUEST_ID_RAID"), false, kRaidId);
        std::snprintf(quest.szQuestId, sizeof(quest.szQuestId), "QUEST_ID_RAID");
        m_nQuest = m_pData->AddQuest(quest);
        CHUDNotifications::SPresenceHooks hooks;
        hooks.pfnGetPresentRaids = [](CHUDNotifications::SPresentRaid* pOut, int32_t nCapacity) {
            int32_t n = 0;
            for (const auto& r : s_pInvitation->raids)
                if (n < nCapacity)
                    pOut[n++] = r;
            return n;
        };
        hooks.pfnIsInvitationHeld = [] { return s_pInvitation->bHeld; };
        hooks.pfnIsInvitationReleased = [] { return s_pInvitation->bReleased; };
        m_previousHooks = CHUDNotifications::SetPresenceHooks(hooks);
        QuestMenus::SHooks quests;
        quests.pfnGetLevelKind = [] { return s_pInvitation->nLevelKind; };
        quests.pfnIsKeyboardMouse = [] { return false; };
        quests.pfnStartQuestSession = [](int32_t nOwner, uint32_t nQuestId, int32_t nLevel, int32_t nSession) {
            s_pInvitation->calls.push_back("start " + std::to_string(nOwner) + " " +
                                           std::to_string(nQuestId == HashStringId("QUEST_ID_RAID")) + " " +
                                           std::to_string(nLevel) + " " + std::to_string(nSession));
            return true;
        };
        quests.pfnShowConnection = [](int32_t nRaid, void (*)()) {
            s_pInvitation->calls.push_back("connect " + std::to_string(nRaid));
        };
        m_previousQuestHooks = QuestMenus::SetHooks(quests);
        // In the camp when the feed opens: the camp session (no limit) and a raid already running.
        m_invitation.raids = {Camp(0), Raid(3, 2)};
        HudNotificationsTest::SetUp();
    }
    void TearDown() override
    {
        HudNotificationsTest::TearDown();
        QuestMenus::SetHooks(m_previousQuestHooks);
        CHUDNotifications::SetPresenceHooks(m_previousHooks);
        m_pData.reset();
        s_pInvitation = nullptr;
    }
    static CHUDNotifications::SPresentRaid Camp(uint8_t nOwner) { return {nOwner, int32_t(HashStringId("QUEST_ID_CAMP")), 1, 3, -1}; }
    static CHUDNotifications::SPresentRaid Raid(uint8_t nOwner, int32_t nPlayers)
    {
        return {nOwner, int32_t(HashStringId("QUEST_ID_RAID")), 7, nPlayers, 4};
    }
    // Frames of 0.1 s of menu time.
    void Run(int32_t nFrames)
    {
        for (int32_t i = 0; i < nFrames; ++i)
            m_menus.Update(0.1f);
    }
    SInvitation m_invitation;
    std::unique_ptr<CGameDataXML> m_pData;
    int32_t m_nQuest = -1;
    CHUDNotifications::SPresenceHooks m_previousHooks;
    QuestMenus::SHooks m_previousQuestHooks;
};

TEST_F(HudNotificationsInvitationTest, ARaidStartedInTheCampIsOfferedAndHoldingTheActionJoinsIt)
{
    const auto InvitationBox = [this] {
        const std::vector<menutest::CRecordingDraw::SQuad> quads = DrawFrame(0.0f);
        return std::any_of(quads.begin(), quads.end(), [](const auto& q) {
            return q.x == 0.0f && q.y == CHUDNotifications::kInvitationY && q.h >= CHUDNotifications::kBoxPadding;
        });
    };
    Run(1);
    EXPECT_FALSE(Feed().IsInvitationShown()) << "the raid running when the feed opened";
    EXPECT_FALSE(InvitationBox());
    // The camp player starts the raid: offered for 5 s, its prompt drawn in a box at y 324.
    m_invitation.raids = {Raid(0, 1), Raid(3, 2)};
    Run(1);
    ASSERT_TRUE(Feed().IsInvitationShown());
    EXPECT_EQ(Feed().GetInvitedQuest(), m_nQuest);
    EXPECT_TRUE(InvitationBox());
    // Held 2 s, released, held again: nothing joined; the offer waits while the action is held.
    m_invitation.bHeld = true;
    Run(20);
    m_invitation.bHeld = false;
    m_invitation.bReleased = true;
    Run(1);
    m_invitation.bReleased = false;
    EXPECT_EQ(Feed().GetHoldTime(), 0.0f);
    EXPECT_TRUE(m_invitation.calls.empty());
    m_invitation.bHeld = true;
    Run(26);
    EXPECT_EQ(m_invitation.calls, (std::vector<std::string>{"start 0 1 7 -1", "connect 4321"}));
    EXPECT_FALSE(Feed().IsInvitationShown());
}

TEST_F(HudNotificationsInvitationTest, OnlyANewRaidWithRoomInTheCampIsOffered)
{
    const struct
    {
        std::vector<CHUDNotifications::SPresentRaid> raids;
        int32_t nLevelKind;
        bool bOffered;
    } kCases[] = {
        {{Camp(0), Raid(3, 2)}, e_LevelKind_Camp, false}, // nothing changed
        {{Raid(0, 4), Raid(3, 2)}, e_LevelKind_Camp, false}, // its session is full
        {{Camp(0), Camp(3)}, e_LevelKind_Camp, false},       // back to the camp
        {{Raid(0, 1), Camp(3)}, 2, false},                            // in a raid: no offer
        {{Camp(0), Raid(3, 1)}, e_LevelKind_Camp, true},     // a new raid with room
    };
    for (const auto& c : kCases)
    {
        m_invitation.raids = c.raids;
        m_invitation.nLevelKind = c.nLevelKind;
        Run(1);
        EXPECT_EQ(Feed().IsInvitationShown(), c.bOffered) << &c - kCases;
    }
    // Not taken, it runs out after 5 s.
    Run(49);
    EXPECT_TRUE(Feed().IsInvitationShown());
    Run(2);
    EXPECT_FALSE(Feed().IsInvitationShown());
    EXPECT_TRUE(m_invitation.calls.empty());
}

TEST_F(HudNotificationsInvitationTest, ARaidWhosePlayerLeftIsNotJoinedAndStaysOffered)
{
    m_invitation.raids = {Raid(0, 1), Raid(3, 2)};
    Run(1);
    ASSERT_TRUE(Feed().IsInvitationShown());
    m_invitation.raids = {};
    m_invitation.bHeld = true;
    Run(30);
    EXPECT_TRUE(m_invitation.calls.empty());
    EXPECT_TRUE(Feed().IsInvitationShown());
}
} // namespace
