// The quest screens of a conversation and of a quest's end: the dialogue's pages and voices, the selection's
// rows, locks and AutoStart, the briefing's level bounds and join list, the results' experience and what
// continuing grants to the local players.
#include "support/TestSessionShell.h"
#include "ui/RecordingDraw.h"
#include "online/account/LevelKinds.h"
#include "ui/TestMenuList.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/hud/MenuQuestResults.h"
#include "ui/hud/MenuQuestSelection.h"
#include "ui/hud/MenuQuestSpeech.h"
#include "ui/hud/MenuQuestSummary.h"
#include "ui/hud/QuestMenuShell.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/StringId.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/game/data/DataTestSupport.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/player/weapons/PersoEquipment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
// The texts: fillers up to 0x102000F, then a dialogue of seven lines ended by "---" (0x1020010-0x1020017)
// with a line after it, a one-line description (0x1020019, "---" at 0x102001A).
constexpr int32_t kDialogue = 0x1020010;
constexpr int32_t kOneLine = 0x1020019;
constexpr int32_t kNoText = 0x1020FF0;

// The rows' status icons in the language bank: plain 32 x 32 textures at their ids.
bool LoadStatusIcons()
{
    RegisterStandardResourceHandlers(0);
    CResourceFileWriter w(0);
    for (const uint32_t nId : {0x103E7u, 0x103E8u, 0x104ACu, 0x104ADu, 0x104AEu, 0x104AFu, 0x104B0u})
        if (!w.AddTextureAt(nId & 0xFFFFu, 32, 32, 0, std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu)))
            return false;
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

bool LoadQuestTexts()
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    w.AddDataBlock("A", 2);
    std::vector<uint16_t> page(256);
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + FontTestBank::kCodeOffset);
    w.AddGlyphTable(page);
    for (int32_t id = 0x1020002; id < kDialogue; ++id)
        w.AddDataBlock("Z", 2);
    for (const char* pLine : {"L1", "L2", "L3", "L4", "L5", "L6", "L7"})
        w.AddDataBlock(pLine, 3);
    w.AddDataBlock("---", 4);
    w.AddDataBlock("AFTER", 6);
    w.AddDataBlock("D1", 3);
    w.AddDataBlock("---", 4);
    w.AddFont(FontTestBank::MakeFont());
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

struct SHookLog
{
    std::vector<std::string> voices;
    int32_t nStops = 0;
    std::vector<std::string> calls;
    bool bSessionOk = true;
    int32_t nPenalty = 0;
    int32_t nLevelKind = 2;
    std::vector<int32_t> completed; // the quests recorded as completed, in order
    std::vector<QuestMenus::SRaidOnQuest> raids;
};
SHookLog* s_pLog = nullptr;

QuestMenus::SHooks TestHooks()
{
    QuestMenus::SHooks h;
    h.pfnPlayVoice = [](const char* p) { s_pLog->voices.emplace_back(p); };
    h.pfnStopVoice = [] { ++s_pLog->nStops; };
    h.pfnIsKeyboardMouse = [] { return true; };
    h.pfnCreateSession = [](uint32_t, int32_t nLevel, int32_t nPlayers) {
        s_pLog->calls.push_back("create " + std::to_string(nLevel) + " " + std::to_string(nPlayers));
        return s_pLog->bSessionOk;
    };
    h.pfnStartQuestSession = [](int32_t nOwner, uint32_t, int32_t nLevel, int32_t) {
        s_pLog->calls.push_back("start " + std::to_string(nOwner) + " " + std::to_string(nLevel));
        return s_pLog->bSessionOk;
    };
    h.pfnShowConnection = [](int32_t, void (*pfnDone)()) { s_pLog->calls.push_back(pfnDone ? "connect+grant" : "connect"); };
    h.pfnSetRaidLevel = [](int32_t n) { s_pLog->calls.push_back("raid level " + std::to_string(n)); };
    h.pfnAddCompletedQuest = [](int32_t nQuestIndex) { s_pLog->completed.push_back(nQuestIndex); };
    h.pfnGetLevelKind = [] { return s_pLog->nLevelKind; };
    h.pfnGetPenaltyPercent = [] { return s_pLog->nPenalty; };
    h.pfnGetRaidsOnQuest = [](uint32_t, QuestMenus::SRaidOnQuest* pOut, int32_t nMax) {
        int32_t n = 0;
        for (const auto& raid : s_pLog->raids)
            if (n < nMax)
                pOut[n++] = raid;
        return n;
    };
    return h;
}

// An entity standing nowhere in particular.
class CPlainEntity : public CGameEntity
{
public:
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }
};

// A player entity whose level component answers the level query.
class CLevelAnswer : public CGC_DrawInterface
{
public:
    explicit CLevelAnswer(int32_t nLevel) : m_nLevel(nLevel) {}
    void HandleMessage(int32_t nId, void* p, int32_t nLength, bool*) override
    {
        if (nId == CPersoEquipment::kMessagePlayerLevel && nLength >= 4)
            static_cast<int32_t*>(p)[0] = m_nLevel;
    }

private:
    int32_t m_nLevel;
};

class QuestMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadQuestTexts());
        m_pPreviousMenus = SetMenuList(&m_menus);
        ASSERT_TRUE(m_menus.Register(CMenuQuestSelection::kMenuIndex, CMenuQuestSelection::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuQuestSpeech::kMenuIndex, CMenuQuestSpeech::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuQuestSummary::kMenuIndex, CMenuQuestSummary::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuQuestResults::kMenuIndex, CMenuQuestResults::CreateScreen()));
        s_pLog = &m_log;
        m_PreviousHooks = QuestMenus::SetHooks(TestHooks());
        m_pData = std::make_unique<CGameDataXML>();
    }
    void TearDown() override
    {
        m_pData.reset();
        m_pNpcs.reset();
        SetQuestRaidCheck(nullptr);
        CDataChecksum::Reset();
        QuestMenus::SetHooks(m_PreviousHooks);
        s_pLog = nullptr;
        SetMenuList(m_pPreviousMenus);
        FontTestBank::UnloadAll();
    }
    // A player entity answering the level query with that level.
    CGameEntity& Player(int32_t nLevel)
    {
        m_pPlayer = std::make_unique<CPlainEntity>();
        m_pPlayer->AddComponent(new CGameComponent(1, nullptr, new CLevelAnswer(nLevel)));
        return *m_pPlayer;
    }
    int32_t AddQuest(const char* pId, int32_t nMinLevel, int32_t nSummary = kOneLine)
    {
        SQuestRecord quest(HashStringId(pId), false, 77);
        std::snprintf(quest.szQuestId, sizeof(quest.szQuestId), "%s", pId);
        quest.nSummaryTextId = nSummary;
        quest.nObjectiveCount = 2;
        quest.aObjectives[0].nKind = e_QuestTalk;
        quest.aObjectives[0].nExperience = 111;
        quest.aObjectives[1].nKind = e_QuestTrigger;
        quest.aObjectives[1].nExperience = 222;
        quest.nRewardCount = 2;
        quest.aRewards[0].nItemId = int32_t(HashStringId("ITEM_A"));
        quest.aRewards[0].nNumber = 3;
        quest.aRewards[1].nItemId = int32_t(HashStringId("ITEM_B"));
        quest.aRewards[1].nNumber = 1;
        quest.aRewards[1].nObjective = 1;
        if (nMinLevel > 0)
        {
            quest.nConditionCount = 1;
            quest.aConditions[0].m_nKind = e_ConditionPlayerLevel;
            quest.aConditions[0].m_nMin = uint16_t(nMinLevel);
        }
        return m_pData->AddQuest(quest);
    }
    // The NPCs "giver" (70 quests: the second hidden by its QuestOver condition, the fourth locked at
    // level 10), "auto" (the second of three quests starts by itself) and "idle" (none); the quests list
    // replaces the quests added before.
    void LoadGivers()
    {
        const std::string npcs = m_folder.File(CNpcDescriptionTable::kFileName);
        ASSERT_TRUE(WriteNpcDescriptions(npcs.c_str(), {{"giver", 0}, {"auto", 0}, {"idle", 0}}, {}, {}));
        m_pNpcs = std::make_unique<CNpcDescriptionTable>(npcs.c_str());
        using E = SQuestElementData;
        std::vector<E> many;
        for (int32_t i = 0; i < 70; ++i)
        {
            E quest{"Quests", {{"QuestID", "QUEST_ID_Q" + std::to_string(i)}, {"RaidID", "RAID_A"}}, "", {}};
            if (i == 1)
                quest.children.push_back(E{"Conditions", {}, "", {E{"QuestOver", {{"ID", "QUEST_ID_Q0"}}, "", {}}}});
            if (i == 3)
                quest.children.push_back(E{"Conditions", {}, "", {E{"PlayerLevel", {{"Min", "10"}}, "", {}}}});
            many.push_back(quest);
        }
        std::vector<E> autoStart = {E{"Quests", {{"QuestID", "QUEST_ID_A0"}, {"RaidID", "RAID_A"}}, "", {}},
                                    E{"Quests", {{"QuestID", "QUEST_ID_A1"}, {"RaidID", "RAID_A"}, {"AutoStart", "true"}}, "", {}},
                                    E{"Quests", {{"QuestID", "QUEST_ID_A2"}, {"RaidID", "RAID_A"}}, "", {}}};
        const std::string quests = m_folder.File("QuestsList.xml");
        ASSERT_TRUE(WriteQuestsList(quests.c_str(), {{"giver", many}, {"auto", autoStart}}));
        SetQuestRaidCheck([](int32_t) { return true; });
        ASSERT_TRUE(m_pData->LoadQuests(quests.c_str()));
    }
    void Push(int32_t nMenu)
    {
        ASSERT_EQ(m_menus.PushMenu(nMenu, 1, 1), CEIHM_MenuList::kDone);
    }

    menutest::CTestMenuList m_menus;
    SHookLog m_log;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CNpcDescriptionTable> m_pNpcs;
    std::unique_ptr<CPlainEntity> m_pPlayer;
    datatest::CTempFolder m_folder{"quest_menus"};

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    QuestMenus::SHooks m_PreviousHooks;
};

// ---- dialogue -----------------------------------------------------------------------------------------

TEST_F(QuestMenusTest, SevenLinesMakeThreePagesEachWithItsVoice)
{
    m_pData->RegisterTextName(kDialogue, "TEXT_CAMP_TALK_07_01");
    CMenuQuestSpeech& speech = *CMenuQuestSpeech::Get();
    Push(CMenuQuestSpeech::kMenuIndex);
    speech.SetSpeech(kDialogue, -1);
    ASSERT_EQ(speech.GetPageCount(), 3) << "\"---\" ends the run; the line after it is never shown";
    EXPECT_EQ(speech.GetPage(0).anLines[2], kDialogue + 2);
    EXPECT_EQ(speech.GetPage(2).anLines[0], kDialogue + 6);
    EXPECT_EQ(speech.GetPage(2).anLines[1], -1) << "the last page holds one line";

    m_menus.Settle();
    EXPECT_EQ(speech.GetCurrentPage(), 0);
    speech.SelectMenu(CMenuQuestSpeech::kCodeNext);
    m_menus.Settle();
    speech.SelectMenu(CMenuQuestSpeech::kCodeNext);
    m_menus.Settle();
    EXPECT_EQ(speech.GetCurrentPage(), 2);
    const std::vector<std::string> kVoices = {"Voices/TEXT_CAMP_TALK_07_01.ogg", "Voices/TEXT_CAMP_TALK_08_01.ogg",
                                              "Voices/TEXT_CAMP_TALK_09_01.ogg"};
    EXPECT_EQ(m_log.voices, kVoices);

    // Passing the last page closes with 1 and plays nothing more.
    speech.SelectMenu(CMenuQuestSpeech::kCodeNext);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSpeech::kMenuIndex));
    EXPECT_EQ(speech.GetNextMenu(), CMenuQuestSpeech::kCodeSkip);
    EXPECT_EQ(m_log.voices.size(), 3u);
    EXPECT_GE(m_log.nStops, 1);
}

// The page's lines in the box, 40 apart from (170, 880); the last page shows its one line.
TEST_F(QuestMenusTest, ThePageShowsItsLinesInTheBox)
{
    CMenuQuestSpeech& speech = *CMenuQuestSpeech::Get();
    Push(CMenuQuestSpeech::kMenuIndex);
    speech.SetSpeech(kDialogue, -1);
    m_menus.Settle();
    const auto LinesAt = [&]() {
        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        speech.DrawMain();
        std::vector<float> ys;
        for (const auto& t : draw.texts)
            if (t.x == 170.0f && !t.bCentred)
                ys.push_back(t.y);
        EXPECT_NE(draw.QuadAt(65.0f, 820.0f), nullptr) << "the outer box";
        return ys;
    };
    EXPECT_EQ(LinesAt(), (std::vector<float>{880.0f, 920.0f, 960.0f}));
    speech.SelectMenu(CMenuQuestSpeech::kCodeNext);
    m_menus.Settle();
    speech.SelectMenu(CMenuQuestSpeech::kCodeNext);
    m_menus.Settle();
    EXPECT_EQ(LinesAt(), (std::vector<float>{880.0f}));
}

TEST_F(QuestMenusTest, ADialogueWithoutLinesClosesAtOnceAndSkipStopsTheVoice)
{
    CMenuQuestSpeech& speech = *CMenuQuestSpeech::Get();
    Push(CMenuQuestSpeech::kMenuIndex);
    speech.SetSpeech(kNoText, -1);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSpeech::kMenuIndex));
    EXPECT_EQ(speech.GetNextMenu(), 1);
    EXPECT_TRUE(m_log.voices.empty());

    // No name for the first text: no key, "Voices/.ogg"; skip closes at once.
    Push(CMenuQuestSpeech::kMenuIndex);
    speech.SetSpeech(kDialogue, -1);
    m_menus.Settle();
    ASSERT_EQ(m_log.voices.size(), 1u);
    EXPECT_EQ(m_log.voices[0], "Voices/.ogg");
    const int32_t nStops = m_log.nStops;
    speech.SelectMenu(CMenuQuestSpeech::kCodeSkip);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSpeech::kMenuIndex));
    EXPECT_EQ(m_log.nStops, nStops + 1);
}

TEST(QuestSpeechVoiceKey, TheKeyCountsFromTheNamesPageNumber)
{
    struct SCase
    {
        const char* pName;
        int32_t nPage;
        const char* pKey; // null: no key
    } kCases[] = {{"TEXT_A_07_01", 0, "TEXT_A_07_01"}, {"TEXT_A_07_01", 3, "TEXT_A_10_01"},
                  {"07_01", 1, "08_01"},               {"7_01", 0, nullptr},
                  {"TEXT_AB_01", 0, nullptr},          {"", 0, nullptr},
                  {nullptr, 0, nullptr}};
    for (const SCase& c : kCases)
    {
        char szKey[CMenuQuestSpeech::kVoiceKeyCapacity];
        const bool bMade = CMenuQuestSpeech::MakeVoiceKey(c.pName, c.nPage, szKey, int32_t(sizeof(szKey)));
        EXPECT_EQ(bMade, c.pKey != nullptr) << (c.pName ? c.pName : "(null)");
        EXPECT_EQ(std::string(szKey), c.pKey ? c.pKey : "") << (c.pName ? c.pName : "(null)");
    }
    const std::string sLong(140, 'A');
    char szKey[CMenuQuestSpeech::kVoiceKeyCapacity];
    EXPECT_FALSE(CMenuQuestSpeech::MakeVoiceKey((sLong + "07_01").c_str(), 0, szKey, int32_t(sizeof(szKey))))
        << "a name longer than 132 characters gives no key";
}

// ---- selection ----------------------------------------------------------------------------------------

// A locked row's line under its caption: the level asked for follows the reason on the same line; a
// building the game data does not know gives no line at all.
TEST_F(QuestMenusTest, ALockedRowsLineNamesTheLevelAskedForAndNothingForAnUnknownBuilding)
{
    CButtonQuestSelection row(0.0f, 0.0f, 450.0f, 90.0f);
    const auto Line = [&](int32_t nKind, int32_t nValue, bool* pShown) {
        row.SetLock(nKind, nValue);
        GlyphCode aLine[CButtonQuestSelection::kLockLineCapacity];
        *pShown = row.ComposeLockLine(aLine);
        std::string text;
        for (const GlyphCode* p = aLine; *p; ++p)
            text += *p >= FontTestBank::kCodeOffset ? char(*p - FontTestBank::kCodeOffset) : char(*p);
        return text;
    };
    bool bShown = false;
    EXPECT_EQ(Line(CButtonQuestSelection::e_LockPlayerLevel, 7, &bShown), " 7");
    EXPECT_TRUE(bShown);
    EXPECT_EQ(Line(CButtonQuestSelection::e_LockCampLevel, 12, &bShown), " 12");
    EXPECT_TRUE(bShown);
    EXPECT_EQ(Line(CButtonQuestSelection::e_LockBuilding, int32_t(HashStringId("ID_NO_SUCH_BUILDING")), &bShown), "");
    EXPECT_FALSE(bShown);
}

TEST_F(QuestMenusTest, TheListTakesSixtyFourQuestsHiddenOnesLeaveNoGap)
{
    ASSERT_NO_FATAL_FAILURE(LoadGivers());
    const int32_t nFirst = QuestMenus::FindQuestIndex(HashStringId("QUEST_ID_Q0"));
    ASSERT_GE(nFirst, 0);
    CMenuQuestSelection& selection = *CMenuQuestSelection::Get();
    selection.SetPlayer(&Player(5));
    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(0);
    EXPECT_EQ(selection.GetRowCount(), 63) << "the 64 first quests of the 70, less the hidden one";
    EXPECT_EQ(selection.GetRow(0)->m_nQuestIndex, nFirst);
    EXPECT_EQ(selection.GetRow(1)->m_nQuestIndex, nFirst + 2) << "the hidden quest takes no row";
    EXPECT_EQ(selection.GetRow(62)->m_nQuestIndex, nFirst + 63);
    EXPECT_EQ(selection.GetRow(63)->m_nQuestIndex, -1) << "quests past the 64th are not looked at";
    EXPECT_EQ(selection.GetRow(2)->GetLockKind(), CButtonQuestSelection::e_LockPlayerLevel);
    EXPECT_EQ(selection.GetRow(2)->GetLockValue(), 10);
    EXPECT_EQ(selection.GetRowIcon(2), 0x104AFu) << "a locked quest's icon";
    EXPECT_EQ(selection.GetRowIcon(0), 0x104AEu);

    selection.SelectMenu(2);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuQuestSelection::kMenuIndex)) << "a locked row cannot be chosen";
    selection.SelectMenu(1);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSelection::kMenuIndex));
    EXPECT_EQ(selection.GetSelectedQuest(), nFirst + 2);

    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(0);
    selection.SelectMenu(-2);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(selection.GetSelectedQuest(), -1) << "back chooses nothing";
}

// The detail panel lists the quest under the cursor's rewards as entries of its own matrix (1380, 550 + 85 j,
// cut to 1360-1820 x 550-970), hidden again for a new giver; the rows' status icons are buttons of the list
// beside their rows, untinted in every state, and only an Elite quest's icon has its explanation.
TEST_F(QuestMenusTest, TheDetailsRewardsAreListEntriesAndOnlyAnEliteIconExplainsItself)
{
    ASSERT_TRUE(LoadStatusIcons());
    const std::string npcs = m_folder.File(CNpcDescriptionTable::kFileName);
    ASSERT_TRUE(WriteNpcDescriptions(npcs.c_str(), {{"giver", 0}}, {}, {}));
    m_pNpcs = std::make_unique<CNpcDescriptionTable>(npcs.c_str());
    using E = SQuestElementData;
    E plain{"Quests", {{"QuestID", "QUEST_ID_PLAIN"}, {"RaidID", "RAID_A"}}, "", {}};
    plain.children.push_back(E{"Talk", {{"ID", "1"}}, "", {E{"Reward", {{"ResourceID", "ID_A"}, {"Number", "3"}}, "", {}},
                                                          E{"Reward", {{"ResourceID", "ID_B"}, {"Number", "1"}}, "", {}}}});
    const E elite{"Quests", {{"QuestID", "QUEST_ID_ELITE"}, {"RaidID", "RAID_A"}, {"Elite", "true"}}, "", {}};
    const std::string quests = m_folder.File("QuestsList.xml");
    ASSERT_TRUE(WriteQuestsList(quests.c_str(), {{"giver", {plain, elite}}}));
    SetQuestRaidCheck([](int32_t) { return true; });
    ASSERT_TRUE(m_pData->LoadQuests(quests.c_str()));
    CMenuQuestSelection& selection = *CMenuQuestSelection::Get();
    selection.SetPlayer(&Player(5));
    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(0);
    ASSERT_EQ(selection.GetRowCount(), 2);
    for (int32_t r = 0; r < 2; ++r)
    {
        const CButtonSprite* pIcon = selection.GetRowIconButton(r);
        ASSERT_NE(pIcon, nullptr);
        EXPECT_TRUE(pIcon->IsVisible());
        EXPECT_EQ(pIcon->GetPopUp() != nullptr, r == 1) << "row " << r;
        for (int32_t nState = 0; nState < e_ButtonState_All; ++nState)
            for (const CEIHM_Button::SIcon& icon : const_cast<CButtonSprite*>(pIcon)->GetIcons(nState))
            {
                EXPECT_EQ(icon.nSprite, int32_t(selection.GetRowIcon(r)));
                EXPECT_EQ(icon.nColour, CMenuQuestSelection::kIconColour) << "state " << nState;
            }
    }
    EXPECT_FALSE(selection.GetRowIconButton(2)->IsVisible());
    // The first row is under the cursor: its two rewards in the detail panel's list.
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        selection.DrawMain();
    }
    const CEIHM_ButtonMatrix* pRewards = selection.GetMatrix(1);
    ASSERT_NE(pRewards, nullptr);
    for (int32_t j = 0; j < CMenuQuestSelection::kRewardEntries; ++j)
    {
        const CButtonListInventory* pEntry = selection.GetRewardEntry(j);
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(pEntry->IsVisible(), j < 2) << j;
        EXPECT_EQ(pEntry->GetRect().fX, CMenuQuestSelection::kRewardX);
        EXPECT_EQ(pEntry->GetRect().fY, CMenuQuestSelection::kRewardY + CMenuQuestSelection::kRewardStep * float(j));
        if (j < 2)
        {
            EXPECT_NE(pEntry->GetName()[0], 0) << "\"<count>x <name>\"";
        }
    }
    EXPECT_EQ(pRewards->GetScrollView().content.fBottom, CMenuQuestSelection::kRewardY + 2.0f * CMenuQuestSelection::kRewardStep);
    SClipZoneRect zone;
    ASSERT_TRUE(CEIHM_ClipZone::GetZone(pRewards->GetScrollView().nZone, &zone));
    EXPECT_EQ(zone.m_fTop, CMenuQuestSelection::kRewardY);
    EXPECT_EQ(zone.m_fBottom, CMenuQuestSelection::kRewardZoneBottom);
    // A new giver: nothing in the panel until a row is under the cursor again.
    selection.SetNpc(0);
    EXPECT_FALSE(selection.GetRewardEntry(0)->IsVisible());
    EXPECT_EQ(pRewards->GetScrollView().content.fBottom, CMenuQuestSelection::kRewardY);
}

// A list longer than the panel scrolls inside it: its content ends below the last listed row, the rows'
// backgrounds and status icons move with the scroll and are cut to the list's zone, and the list is back
// at its top when the screen opens again.
// The giver's name tab shows his icon (his description's, a texture); the list's matrix holds a row's button
// and its status icon in each of its 65 columns; a pad's pointer opens on the panel's middle, one and a half
// rows under its top.
TEST_F(QuestMenusTest, TheNameTabShowsTheGiversIconAndAPadsPointerOpensOneAndAHalfRowsDown)
{
    ASSERT_NO_FATAL_FAILURE(LoadGivers());
    ASSERT_TRUE(LoadStatusIcons());
    constexpr int32_t kIcon = 0x104AE; // one of the status textures stands for the giver's icon
    const int32_t nGiver = m_pNpcs->AddDescription("giver", -1, kIcon, -1, -1, 0, kNpcCategoryUnknown);
    ASSERT_GE(nGiver, 0);
    QuestMenus::SHooks hooks = TestHooks();
    hooks.pfnIsKeyboardMouse = [] { return false; };
    QuestMenus::SetHooks(hooks);
    float fWasX = 0.0f, fWasY = 0.0f;
    const bool bHadPointer = CGameMenu::GetCursorPosition(0, fWasX, fWasY);
    CGameMenu::SetCursorPosition(0.0f, 0.0f);
    CMenuQuestSelection& selection = *CMenuQuestSelection::Get();
    selection.SetPlayer(&Player(5));
    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(nGiver);
    m_menus.Settle();
    EXPECT_EQ(selection.GetNpcIcon(), kIcon);
    const CEIHM_ButtonMatrix* pList = selection.GetMatrix(0);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->GetRows(), 2);
    EXPECT_EQ(pList->GetColumns(), 65);
    float x = 0.0f, y = 0.0f;
    const bool bPointer = CGameMenu::GetCursorPosition(0, x, y);
    if (bHadPointer)
        CGameMenu::SetCursorPosition(fWasX, fWasY);
    ASSERT_TRUE(bPointer);
    EXPECT_FLOAT_EQ(x, 350.0f);
    EXPECT_FLOAT_EQ(y, 292.5f);

    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(draw);
        selection.DrawMain();
    }
    const menutest::CRecordingDraw::SQuad* pIcon = nullptr;
    for (const auto& quad : draw.quads)
        if (quad.nTexture == uint32_t(kIcon) && quad.y + quad.h < 150.0f) // above the panel: on the tab
            pIcon = &quad;
    ASSERT_NE(pIcon, nullptr) << "the giver's icon on his name tab";
    EXPECT_NEAR(pIcon->x + pIcon->w * 0.5f, 50.0f + 60.0f, 0.01f);
}

TEST_F(QuestMenusTest, TheQuestListScrollsInsideItsPanel)
{
    ASSERT_NO_FATAL_FAILURE(LoadGivers());
    ASSERT_TRUE(LoadStatusIcons());
    CMenuQuestSelection& selection = *CMenuQuestSelection::Get();
    selection.SetPlayer(&Player(5));
    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(0);
    ASSERT_EQ(selection.GetRowCount(), 63);
    CEIHM_ButtonMatrix* pList = selection.GetMatrix(0);
    ASSERT_NE(pList, nullptr);
    const float fContentBottom = CMenuQuestSelection::kRowStep * 63.0f + CMenuQuestSelection::kRowY;
    EXPECT_EQ(pList->GetScrollView().content.fBottom, fContentBottom);
    SClipZoneRect zone;
    ASSERT_TRUE(CEIHM_ClipZone::GetZone(pList->GetScrollView().nZone, &zone));
    EXPECT_EQ(zone.m_fTop, CMenuQuestSelection::kListTop);
    EXPECT_EQ(zone.m_fBottom, CMenuQuestSelection::kListBottom);

    pList->ScrollBy(0.0f, -100000.0f);
    const float fScroll = CMenuQuestSelection::kListBottom - fContentBottom;
    EXPECT_FLOAT_EQ(pList->GetScrollY(), fScroll);
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(draw);
        selection.DrawMain();
    }
    // The last row's icon and background stand at their scrolled places, in the list's zone.
    const float fLastRowY = CMenuQuestSelection::kRowY + CMenuQuestSelection::kRowStep * 62.0f + fScroll;
    const auto* pIcon = draw.QuadAt(CMenuQuestSelection::kIconX, fLastRowY);
    ASSERT_NE(pIcon, nullptr) << "the status icon scrolls with its row";
    EXPECT_EQ(pIcon->nClipZone, pList->GetScrollView().nZone);
    EXPECT_NE(draw.QuadAt(CMenuQuestSelection::kRowX, fLastRowY), nullptr) << "the row's background scrolls";
    EXPECT_EQ(draw.QuadAt(CMenuQuestSelection::kIconX, CMenuQuestSelection::kRowY + CMenuQuestSelection::kRowStep * 62.0f),
              nullptr);

    selection.SelectMenu(-2);
    m_menus.Settle();
    m_menus.Settle();
    Push(CMenuQuestSelection::kMenuIndex);
    EXPECT_EQ(pList->GetScrollY(), 0.0f) << "a new opening starts at the top";
}

TEST_F(QuestMenusTest, AnAutoStartQuestIsTakenAtOnceAndAGiverWithoutQuestsCloses)
{
    ASSERT_NO_FATAL_FAILURE(LoadGivers());
    CMenuQuestSelection& selection = *CMenuQuestSelection::Get();
    selection.SetPlayer(&Player(5));
    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(1);
    EXPECT_EQ(selection.GetRowCount(), 2) << "the quests after the AutoStart one are not listed";
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSelection::kMenuIndex));
    EXPECT_EQ(selection.GetSelectedQuest(), QuestMenus::FindQuestIndex(HashStringId("QUEST_ID_A1")));

    Push(CMenuQuestSelection::kMenuIndex);
    selection.SetNpc(2);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSelection::kMenuIndex));
    EXPECT_EQ(selection.GetSelectedQuest(), -1);
}

// ---- briefing -----------------------------------------------------------------------------------------

TEST_F(QuestMenusTest, TheRaidLevelStaysWithinItsBounds)
{
    const int32_t nQuest = AddQuest("QUEST_ID_BOUNDS", 45);
    ASSERT_GE(nQuest, 0);
    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    struct SCase
    {
        int32_t nPlayer;
        int32_t nRaises;
        int32_t nHighest;
        int32_t nLowest;
    } kCases[] = {{48, 5, 50, 45}, {52, 8, 57, 47}, {20, 8, 25, 45}};
    for (const SCase& c : kCases)
    {
        Push(CMenuQuestSummary::kMenuIndex);
        briefing.SetQuest(nQuest, 0, &Player(c.nPlayer));
        EXPECT_EQ(briefing.GetRaidLevel(), c.nPlayer);
        EXPECT_EQ(briefing.GetMinLevel(), 45);
        for (int32_t i = 0; i < c.nRaises; ++i)
            briefing.SelectMenu(CMenuQuestSummary::kCodeRaise);
        EXPECT_EQ(briefing.GetRaidLevel(), c.nHighest) << "player " << c.nPlayer;
        for (int32_t i = 0; i < 20; ++i)
            briefing.SelectMenu(CMenuQuestSummary::kCodeLower);
        EXPECT_EQ(briefing.GetRaidLevel(), c.nLowest) << "player " << c.nPlayer;
        m_menus.ClearStack();
    }
    // Without a PlayerLevel condition the minimum is 1; a review takes the loaded level and offers no choice.
    const int32_t nFree = AddQuest("QUEST_ID_FREE", 0);
    Push(CMenuQuestSummary::kMenuIndex);
    briefing.SetQuest(nFree, 1, &Player(3));
    EXPECT_EQ(briefing.GetMinLevel(), 1);
    EXPECT_FALSE(briefing.IsLevelChoiceShown());
    EXPECT_EQ(briefing.GetDescriptionLines(), 1) << "the second text is \"---\"";
}

TEST_F(QuestMenusTest, LaunchCreatesTheSessionAndBackReturnsMinusTwo)
{
    const int32_t nQuest = AddQuest("QUEST_ID_LAUNCH", 0);
    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    Push(CMenuQuestSummary::kMenuIndex);
    briefing.SetQuest(nQuest, 0, &Player(12));
    briefing.SelectMenu(CMenuQuestSummary::kCodeRaise);
    briefing.SelectMenu(CMenuQuestSummary::kCodeLaunch);
    const std::vector<std::string> kCalls = {"create 13 4", "connect", "raid level 13"};
    EXPECT_EQ(m_log.calls, kCalls);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestSummary::kMenuIndex));
    EXPECT_EQ(briefing.GetNextMenu(), 0);

    // A refused session opens nothing and still closes; back closes with -2.
    m_log.calls.clear();
    m_log.bSessionOk = false;
    Push(CMenuQuestSummary::kMenuIndex);
    briefing.SetQuest(nQuest, 0, &Player(12));
    briefing.SelectMenu(CMenuQuestSummary::kCodeLaunch);
    EXPECT_EQ(m_log.calls, std::vector<std::string>{"create 12 4"});
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(briefing.GetNextMenu(), 0);
    Push(CMenuQuestSummary::kMenuIndex);
    briefing.SetQuest(nQuest, 0, &Player(12));
    briefing.SelectMenu(CMenuQuestSummary::kCodeBack);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_EQ(briefing.GetNextMenu(), -2);
}

TEST_F(QuestMenusTest, TheJoinListHoldsSixteenOpenRaidsInTheCampOnly)
{
    const int32_t nQuest = AddQuest("QUEST_ID_JOIN", 0);
    for (int32_t i = 0; i < 20; ++i)
    {
        QuestMenus::SRaidOnQuest raid;
        raid.nOwner = i;
        raid.nLevel = 10 + i;
        raid.nPlayers = i == 1 ? 4 : 1; // the second raid is full
        raid.nMaxPlayers = 4;
        std::snprintf(raid.szName, sizeof(raid.szName), "P%d", i);
        m_log.raids.push_back(raid);
    }
    m_log.raids[3].nOwner = 254; // a peer that is not in the game
    CMenuQuestSummary& briefing = *CMenuQuestSummary::Get();
    Push(CMenuQuestSummary::kMenuIndex);
    briefing.SetQuest(nQuest, 0, &Player(12));
    briefing.RefreshJoinList();
    EXPECT_EQ(briefing.GetJoinCount(), 0) << "only on the camp level";
    m_log.nLevelKind = e_LevelKind_Camp;
    briefing.RefreshJoinList();
    EXPECT_EQ(briefing.GetJoinCount(), 14) << "16 places, the full and the absent ones left empty";
    EXPECT_EQ(briefing.GetJoinOwner(1), -1);
    EXPECT_EQ(briefing.GetJoinOwner(15), 15);
    briefing.SelectMenu(CMenuQuestSummary::kCodeJoin + 2);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"start 2 12", "connect"}));
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuQuestSummary::kMenuIndex)) << "a join leaves the briefing open";
}

// ---- results ------------------------------------------------------------------------------------------

TEST(QuestResultsExperience, ThePenaltyTakesItsShareAndIsClamped)
{
    EXPECT_EQ(CMenuQuestResults::ApplyPenalty(333, 10), 300);
    EXPECT_NEAR(CMenuQuestResults::PenaltyShown(333, 300), 9.9f, 0.05f);
    EXPECT_EQ(CMenuQuestResults::ApplyPenalty(333, 150), 0) << "above 100 % is clamped";
    EXPECT_EQ(CMenuQuestResults::ApplyPenalty(333, -5), 333);
    EXPECT_EQ(CMenuQuestResults::PenaltyShown(0, 0), 0.0f) << "no base experience shows no penalty";
}

TEST_F(QuestMenusTest, OnlyASucceededQuestEarnsItsCompletedObjectivesExperience)
{
    // The raid reward factor: 1 at every level.
    SWorldDescriptionData world;
    world.aCurves[e_CurveRaidRewardFactorXP] = GlobalCurve{1.0f, 0.0f, 0.0f};
    const std::string path = m_folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    const int32_t nQuest = AddQuest("QUEST_ID_DONE", 0);
    CMenuQuestResults& results = *CMenuQuestResults::Get();
    SQuestTrackerState state{};
    state.nQuestId = int32_t(HashStringId("QUEST_ID_DONE"));
    state.nQuestState = CMenuQuestResults::kStateSucceeded;
    state.aObjectives[0].nState = 2;
    state.aObjectives[1].nState = 1;
    Push(CMenuQuestResults::kMenuIndex);
    results.SetResult(7, nQuest, 0, state);
    EXPECT_EQ(results.GetBaseExperience(), 111) << "the unfinished objective earns nothing";
    m_log.nPenalty = 10;
    EXPECT_EQ(results.GetFinalExperience(), 100);
    EXPECT_TRUE(results.IsContinueShown());

    state.nQuestState = 1; // failed
    results.SetResult(7, -1, 0, state);
    EXPECT_EQ(results.GetQuestIndex(), nQuest) << "-1 keeps the quest";
    EXPECT_EQ(results.GetBaseExperience(), 0);
    EXPECT_EQ(results.GetFinalExperience(), 0);
}

TEST_F(QuestMenusTest, ContinueHeadsForTheCampAndGrantsOnceTheChangeIsAccepted)
{
    const int32_t nQuest = AddQuest("QUEST_ID_BACK", 0);
    CMenuQuestResults& results = *CMenuQuestResults::Get();
    SQuestTrackerState state{};
    state.nQuestState = CMenuQuestResults::kStateSucceeded;
    Push(CMenuQuestResults::kMenuIndex);
    results.SetResult(7, nQuest, 0, state);
    results.SelectMenu(CMenuQuestResults::kCodeContinue);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"start 255 -1", "connect+grant"}));
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestResults::kMenuIndex));

    // In the camp continue does nothing; close leaves.
    m_log.calls.clear();
    m_log.nLevelKind = e_LevelKind_Camp;
    Push(CMenuQuestResults::kMenuIndex);
    results.SetResult(7, nQuest, 0, state);
    results.SelectMenu(CMenuQuestResults::kCodeContinue);
    EXPECT_TRUE(m_log.calls.empty());
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuQuestResults::kMenuIndex));
    results.SelectMenu(CMenuQuestResults::kCodeClose);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestResults::kMenuIndex));
}
// Continuing heads for the camp and records the quest as completed whether it succeeded or failed; in the
// camp continuing does nothing and records nothing.
TEST_F(QuestMenusTest, ContinuingRecordsTheQuestCompletedEvenAfterAFailure)
{
    const int32_t nQuest = AddQuest("QUEST_ID_RECORDED", 0);
    CMenuQuestResults& results = *CMenuQuestResults::Get();
    struct SCase
    {
        const char* pName;
        int32_t nState;
        int32_t nLevelKind;
        std::vector<std::string> calls;
        std::vector<int32_t> completed;
    };
    const SCase cases[] = {
        {"succeeded", CMenuQuestResults::kStateSucceeded, 2, {"start 255 -1", "connect+grant"}, {nQuest}},
        {"failed", 1, 2, {"start 255 -1", "connect+grant"}, {nQuest}},
        {"failed in the camp", 1, e_LevelKind_Camp, {}, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        m_log.calls.clear();
        m_log.completed.clear();
        m_log.nLevelKind = c.nLevelKind;
        SQuestTrackerState state{};
        state.nQuestState = c.nState;
        Push(CMenuQuestResults::kMenuIndex);
        results.SetResult(7, nQuest, 0, state);
        EXPECT_TRUE(results.IsContinueShown());
        results.SelectMenu(CMenuQuestResults::kCodeContinue);
        EXPECT_EQ(m_log.calls, c.calls);
        EXPECT_EQ(m_log.completed, c.completed);
        if (m_menus.IsMenuInStack(CMenuQuestResults::kMenuIndex))
            results.SelectMenu(CMenuQuestResults::kCodeClose);
        m_menus.Settle();
        m_menus.Settle();
        EXPECT_FALSE(m_menus.IsMenuInStack(CMenuQuestResults::kMenuIndex));
    }
}
} // namespace

// ---- the grant over a session of four local players ----------------------------------------------------

namespace
{
// What one player's entity heard, in order: its network events and its tutorial messages ("tutorial").
class CHeardEvents : public CGC_GameplayInterface
{
public:
    explicit CHeardEvents(std::vector<std::string>* pHeard) : m_pHeard(pHeard) {}
    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t) override { m_pHeard->push_back(std::to_string(nEventId)); }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        int32_t nTutorial = 0;
        if (nId == CPersoComponent_Tutorials::kMessageRequest && nLength == 4)
        {
            std::memcpy(&nTutorial, pPayload, 4);
            m_pHeard->push_back("tutorial " + std::to_string(nTutorial));
        }
    }

private:
    std::vector<std::string>* m_pHeard;
};

// The four pads' slots in use, every start position ready.
class CFourPadsShell : public CTestSessionShell
{
public:
    bool IsPlayerSlotUsed(int32_t nPad) const override { return nPad >= 0 && nPad < 4; }
    int32_t GetPlayerSlotProfile(int32_t nPad) const override { return nPad; }
};

class CPlayLevel : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return 2; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
};
} // namespace

// Once the session change is accepted, each of four local players hears the experience (309), each earned
// reward (295, once per reward), the quest's result (310) and then the finished quest's tutorial, in that
// order; a reward whose objective was not done is not granted.
TEST_F(QuestMenusTest, FourLocalPlayersEachGetExperienceRewardsResultAndTutorialInOrder)
{
    const int32_t nQuest = AddQuest("QUEST_ID_FOUR", 0);
    // The session of the four players, with its shell and level; all taken back at the end.
    struct SFourPlayerSession
    {
        CFourPadsShell shell;
        CPlayLevel values;
        ISessionShell* pPreviousShell = CGameSession::SetShell(&shell);
        IMainGameValues* pPreviousValues = SetMainGameValues(&values);
        CGameSession* pSession = CGameSession::Create();
        ~SFourPlayerSession()
        {
            CGameSession::Destroy();
            SetMainGameValues(pPreviousValues);
            CGameSession::SetShell(pPreviousShell);
        }
    } session;
    CGameSession* pSession = session.pSession;
    std::vector<std::string> aHeard[4];
    for (std::vector<std::string>& heard : aHeard)
    {
        auto* pPlayer = new CPersonnage; // owned by the entity registry
        pPlayer->AddComponent(new CGameComponent(1, new CHeardEvents(&heard), nullptr));
        CEntityPool::Get()->AddEntity(pPlayer);
    }
    pSession->RequestStart();
    for (int32_t i = 0; i < 100 && pSession->GetStartState() != CGameSession::e_StartStarted; ++i)
        pSession->Update(0.02f);
    ASSERT_EQ(pSession->GetStartState(), CGameSession::e_StartStarted);
    ASSERT_EQ(pSession->GetPlayerCount(), 4);

    CMenuQuestResults& results = *CMenuQuestResults::Get();
    SQuestTrackerState state{};
    state.nQuestState = CMenuQuestResults::kStateSucceeded;
    state.aObjectives[0].nState = 2; // the first reward's objective done, the second's not
    Push(CMenuQuestResults::kMenuIndex);
    results.SetResult(7, nQuest, 0, state);
    CMenuQuestResults::GrantRewards();
    for (int32_t i = 0; i < 4; ++i)
        pSession->Update(0.02f);
    for (const std::vector<std::string>& heard : aHeard)
        EXPECT_EQ(heard, (std::vector<std::string>{"309", "295", "310", "tutorial 21"}));
}
