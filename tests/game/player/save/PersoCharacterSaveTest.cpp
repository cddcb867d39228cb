// The character save: a full round trip, the life and counter rules, bad values, the quest map with its
// sharing, the slot checks; and the player's lifecycle: the starting kit, the reward items granted into
// the private chest once, and the queries and hooks of the entity operations.
#include "support/TestPersoShell.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/save/PersoItemsLog.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/save/PersoSaveServices.h"
#include "../PlayerEntityFixture.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The save services of a test: requests recorded, the rest as the defaults.
class CTestSaveServices : public CUnmanagedCharacterSaves
{
public:
    // Keeps the slot of each request instead of saving anything. A repeated slot is added again,
    // so the size of the list is the number of requests made.
    void RequestSaveCharacter(int32_t nSlot) override { requests.push_back(nSlot); }
    std::vector<int32_t> requests;
};

// What a private chest's building component answers: its building id and level.
class CChestBuildingHalf : public CGC_GameplayInterface
{
public:
    // Copies the whole struct out for the query and in for the set message. A message is answered
    // only when its length is exactly that of SBuildingInfo; other ids and lengths leave both the
    // payload and info as they were.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgBuildingInfo && nLength == int32_t(sizeof(SBuildingInfo)))
            std::memcpy(pPayload, &info, sizeof(info));
        else if (nId == e_MsgBuildingSetInfo && nLength == int32_t(sizeof(SBuildingInfo)))
            std::memcpy(&info, pPayload, sizeof(info));
    }
    // Public so that a test can choose the building id directly, without sending the set message
    // first.
    SBuildingInfo info;
};

// A private chest made of just two components: a real inventory and the building half above. The
// tests create it on the stack and lend it to a player through SetPrivateChest, so it has to be
// detached again before the test returns.
class CTestChest : public CTestEntity
{
public:
    CTestChest() : CTestEntity(kEntityTypePrivateChest)
    {
        m_pInventory = new CGameComponent_Inventory(64, 0);
        AddComponent(m_pInventory);
        m_pBuilding = new CChestBuildingHalf;
        // The building half is wrapped in a component, while m_pBuilding still points to the same
        // object. A test can thus change the answers after the chest has been built.
        AddComponent(new CGameComponent(29, m_pBuilding, nullptr));
    }
    SInventory& Items() { return m_pInventory->GetInventory(); }
    CChestBuildingHalf* m_pBuilding;

private:
    CGameComponent_Inventory* m_pInventory;
};

// Gives each test a small database of its own, the recording save services, and players of this
// peer. The items and the chest building go through a written and reloaded world description, and
// the quests are added directly; an id named in neither place counts as unknown, which several
// tests rely on.
class PersoCharacterSave : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        // The services are set for the whole process, and m_Services lives only as long as this
        // fixture. The previous pointer is kept for TearDown, since leaving this one installed
        // would leave it dangling for the next test.
        m_pPreviousServices = SetCharacterSaveServices(&m_Services);
        SWorldDescriptionData world;
        for (const char* pId : {"ID_BACKPACK_01_01", "ID_TOOL_FLASHLIGHT", "ID_PET_CROW", "ID_ARMOR_TANK_GRADE_A_ARM",
                                "ID_APPLE"})
            world.items.emplace_back(pId);
        // The bat is the one item that needs more than an id: it also gets a type, a weapon slot
        // and a level range of 0 to 1.
        SItemData bat{"ID_WEAPON_BASEBALL_BAT", "", "Weapon"};
        bat.slots = {"SLOT_WEAPON_01"};
        bat.nLevelMin = 0;
        bat.nLevelMax = 1;
        world.items.push_back(bat);
        // Registers the building under the id that the player class itself uses for its private
        // chest.
        world.workshops.emplace_back(CPersonnage::kPrivateChestBuilding);
        const std::string path = m_Folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        ASSERT_TRUE(m_Data.LoadWorldDescription(path.c_str()));
        for (const char* pId : {"QUEST_ID_S01E02", "QUEST_A", "QUEST_B"})
        {
            // Quest states are set and asked for by hash, while the save names quests in text, so
            // the record carries both forms.
            SQuestRecord quest(HashStringId(pId), false, -1);
            // strncpy fills the rest of the array with zeros when the id is shorter than the
            // limit, which also terminates the text.
            std::strncpy(quest.szQuestId, pId, sizeof(quest.szQuestId) - 1);
            ASSERT_GE(m_Data.AddQuest(quest), 0);
        }
    }
    void TearDown() override
    {
        SetCharacterSaveServices(m_pPreviousServices);
        CPlayerEntityTest::TearDown();
    }
    // A player of this peer with its save slot the current one.
    CPersonnage* SavedPlayer(int32_t nId)
    {
        // A player fresh from Player() has save slot -1 and an empty quest map. With that slot the
        // save and the load would both pass him over, so he gets the current slot first.
        CPersonnage* p = Player(nId);
        p->SetSaveSlot(m_Services.GetCurrentSaveSlot());
        // Enters the quests of the database as not started. Before this call a known quest answers
        // -1, like an unknown one; after it, 0. The quests must therefore already be in the
        // database, as SetUp ensures.
        p->ResetQuestMap();
        return p;
    }
    int32_t Def(const char* pId) const { return m_Data.FindObjectIndexByName(pId); }
    // Adds up the pieces over the stacks of one definition, so four apples count as 4 however they
    // are stacked. It has room for 8 stacks, plenty for the handful of pieces used here; an item
    // that is not there gives 0.
    static int32_t CountOf(const SInventory& inventory, int32_t nDefinition)
    {
        int32_t aHandles[8];
        const int32_t n = inventory.GetItems(nDefinition, aHandles, 8);
        int32_t nTotal = 0;
        for (int32_t i = 0; i < n; ++i)
            nTotal += int32_t(inventory.GetItem(aHandles[i])->GetCount());
        return nTotal;
    }
    // Turns a document into text for the failure messages.
    static std::string Print(const tinyxml2::XMLDocument& doc)
    {
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        return printer.CStr();
    }

    testsupport::CTempRunFolder m_Folder;
    CGameDataXML m_Data;
    CTestSaveServices m_Services;
    ICharacterSaveServices* m_pPreviousServices = nullptr;
};

TEST_F(PersoCharacterSave, AFullCharacterComesBackEqual)
{
    CPersonnage* pPlayer = SavedPlayer(5);
    pPlayer->AddPoints(1234);
    pPlayer->AddLife(-pPlayer->GetMaxLife() * 0.5f, false);
    // QUEST_A ends in state 1, in progress, and QUEST_B in state 2, completed. QUEST_ID_S01E02
    // stays at 0, to show that an untouched quest is left out of the file.
    pPlayer->SetQuestState(HashStringId("QUEST_A"), false, true, false);
    pPlayer->SetQuestState(HashStringId("QUEST_B"), true, true, false);
    pPlayer->SetQuickItem(Def("ID_APPLE"));
    // The cast returns null if component 1 is no longer the gauges, and the assertion then stops
    // the test before the pointer is used.
    auto* pGauges = dynamic_cast<CPersoComponent_Jauges*>(pPlayer->GetComponent(1));
    ASSERT_NE(pGauges, nullptr);
    // 0.375 is 3/8, which a float holds exactly, so the way through text and back cannot blur the
    // comparison.
    pGauges->GetGauges()->SetValue(e_Jauge_Thirst, 0.375f);
    // The save steps the counter before writing it. Starting from the maximum of 2,000,000,000,
    // this save has to write 1000 rather than 2,000,000,001.
    pPlayer->SetSaveCounter(CPersonnage::kMaxSaveCounter);

    tinyxml2::XMLDocument doc;
    pPlayer->SaveCharacter(doc);
    const tinyxml2::XMLElement* pCharacter = doc.FirstChildElement("character");
    ASSERT_NE(pCharacter, nullptr) << Print(doc);
    EXPECT_EQ(pCharacter->FirstChildElement("XP")->IntAttribute("value"), 1234);
    EXPECT_FLOAT_EQ(pCharacter->FirstChildElement("life")->FloatAttribute("percent"), 0.5f);
    EXPECT_NE(pCharacter->FirstChildElement("carry_slots"), nullptr);
    EXPECT_EQ(pCharacter->FirstChildElement("saveId")->IntAttribute("value"), CPersonnage::kSaveCounterRestart)
        << "past 2,000,000,000 the counter starts again at 1000";
    // Only quests that were started are written.
    std::vector<std::string> quests;
    for (const tinyxml2::XMLElement* q = pCharacter->FirstChildElement("quests")->FirstChildElement("q"); q;
         q = q->NextSiblingElement("q"))
        quests.push_back(std::string(q->Attribute("ID")) + "=" + q->Attribute("s"));
    EXPECT_EQ(quests, (std::vector<std::string>{"QUEST_A=1", "QUEST_B=2"}));
    // The achievement statistics stand beside "character" at the top of the document, not inside
    // it.
    EXPECT_NE(doc.FirstChildElement("achievementStats"), nullptr);
    EXPECT_EQ(m_Services.GetCharactersSaved(), 1);

    // Another player loads it.
    CPersonnage* pOther = SavedPlayer(6);
    // The second player shares the slot but starts with default values, so whatever matches below
    // must have come from the document.
    pOther->LoadCharacter(doc);
    EXPECT_EQ(pOther->GetPoints(), 1234);
    // The file holds life as a fraction, so it is checked against the loading player's own
    // maximum.
    EXPECT_FLOAT_EQ(pOther->GetLife(), pOther->GetMaxLife() * 0.5f);
    EXPECT_EQ(pOther->GetQuestState(HashStringId("QUEST_A")), 1);
    EXPECT_EQ(pOther->GetQuestState(HashStringId("QUEST_B")), 2);
    // A quest missing from the file but known to the database reads 0, and one the database does
    // not know reads -1.
    EXPECT_EQ(pOther->GetQuestState(HashStringId("QUEST_ID_S01E02")), 0);
    EXPECT_EQ(pOther->GetQuestState(HashStringId("QUEST_UNKNOWN")), -1);
    EXPECT_EQ(pOther->GetQuickItem(), Def("ID_APPLE"));
    // Loading takes the counter over without stepping it: the 1000 that was written is still 1000
    // here.
    EXPECT_EQ(pOther->GetSaveCounter(), CPersonnage::kSaveCounterRestart);
    auto* pOtherGauges = dynamic_cast<CPersoComponent_Jauges*>(pOther->GetComponent(1));
    EXPECT_FLOAT_EQ(pOtherGauges->GetGauges()->GetValue(e_Jauge_Thirst), 0.375f);
}

TEST_F(PersoCharacterSave, LoadedValuesFollowTheirRulesAndBadOnesAreIgnored)
{
    CPersonnage* pPlayer = SavedPlayer(5);
    const float fMax = pPlayer->GetMaxLife();
    // The rows run in order on one player, so their order matters. Experience carries over: the 40
    // set by the sixth row is expected in the rows after it. The quest states and the counter
    // start afresh with each load, so they return to 0 where the file does not mention them.
    const struct
    {
        const char* pXml;
        // Low values are raised to a quarter of the maximum: 0.1 and 0 both give 0.25. A missing,
        // out-of-range or non-numeric percent gives full life. The 0.4 of the later rows is the
        // life set before each load, left untouched.
        float fLife;  // fraction of the maximum
        int32_t nXp;  // after the load
        // It is 1 only for the row that lists the quest, and there without an "s" attribute, so a
        // bare entry counts as in progress.
        int32_t nQuestA;
        int32_t nCounter;
    } rows[] = {
        {"<character><life percent='0.1'/></character>", 0.25f, 0, 0, 0},
        {"<character><life percent='0'/></character>", 0.25f, 0, 0, 0},
        {"<character><life/></character>", 1.0f, 0, 0, 0},
        {"<character><life percent='7'/></character>", 1.0f, 0, 0, 0},
        {"<character><life percent='nan'/><XP value='x'/></character>", 1.0f, 0, 0, 0},
        // Without "life" the life stays.
        {"<character><XP value='40'/><quests><q ID='QUEST_A'/><q ID='QUEST_GONE' s='2'/></quests>"
         "<saveId value='17'/></character>",
         0.4f, 40, 1, 17},
        {"<character><charinfo m_Pos_X='inf' m_Pos_Y='0' m_Pos_Z='0'/></character>", 0.4f, 40, 0, 0},
        // The save counter keeps to 0 .. 2,000,000,000: above, it restarts; below, it starts at 0.
        {"<character><saveId value='2000000000'/></character>", 0.4f, 40, 0, 2000000000},
        {"<character><saveId value='2000000001'/></character>", 0.4f, 40, 0, 1000},
        {"<character><saveId value='2147483647'/></character>", 0.4f, 40, 0, 1000},
        {"<character><saveId value='2147483648'/></character>", 0.4f, 40, 0, 0},
        {"<character><saveId value='-2147483648'/></character>", 0.4f, 40, 0, 0},
    };
    for (const auto& r : rows)
    {
        // Brings life to 0.4 of the maximum before each load: full, then minus 0.6. Without the
        // refill, the result of the row before would shift the starting point.
        pPlayer->RefillLife();
        pPlayer->AddLife(-fMax * 0.6f, false);
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(r.pXml), tinyxml2::XML_SUCCESS);
        // Taken before the load so that the row with an infinite x can be seen to leave the player
        // where he was.
        const SVec3 vBefore = pPlayer->GetLogicalPosition();
        pPlayer->LoadCharacter(doc);
        EXPECT_FLOAT_EQ(pPlayer->GetLife(), fMax * r.fLife) << r.pXml;
        EXPECT_EQ(pPlayer->GetPoints(), r.nXp) << r.pXml;
        EXPECT_EQ(pPlayer->GetQuestState(HashStringId("QUEST_A")), r.nQuestA) << r.pXml;
        // One row gives this quest state 2, but the database does not know it, so the entry is
        // dropped instead of being added to the map.
        EXPECT_EQ(pPlayer->GetQuestState(HashStringId("QUEST_GONE")), -1) << r.pXml;
        EXPECT_EQ(pPlayer->GetSaveCounter(), r.nCounter) << r.pXml;
        EXPECT_FLOAT_EQ(pPlayer->GetLogicalPosition().x, vBefore.x) << r.pXml;
    }
}

// A counter at the largest int, as a forged or worn save may hold, is read back within the range, and
// the saves after it count on from there without overflowing into a negative id.
TEST_F(PersoCharacterSave, TheSaveCounterNeverCountsPastItsMaximum)
{
    CPersonnage* pPlayer = SavedPlayer(5);
    // Each row is one load followed by one save, and two rules act in turn. 2147483647 is read
    // back as 1000 and saved as 1001. 1999999999 is in range and steps to the maximum. 2000000000
    // is kept by the load and restarts at 1000 in the save. -7 is read as 0 and saved as 1.
    const struct
    {
        const char* pXml;
        int32_t nSaved; // "saveId" of the next save
    } rows[] = {
        {"<character><saveId value='2147483647'/></character>", 1001},
        {"<character><saveId value='1999999999'/></character>", 2000000000},
        {"<character><saveId value='2000000000'/></character>", 1000},
        {"<character><saveId value='-7'/></character>", 1},
    };
    for (const auto& r : rows)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(r.pXml), tinyxml2::XML_SUCCESS);
        pPlayer->LoadCharacter(doc);
        // A separate document, so the "saveId" read below can only be the one this save wrote.
        tinyxml2::XMLDocument saved;
        pPlayer->SaveCharacter(saved);
        const tinyxml2::XMLElement* pCharacter = saved.FirstChildElement("character");
        ASSERT_NE(pCharacter, nullptr) << r.pXml;
        EXPECT_EQ(pCharacter->FirstChildElement("saveId")->IntAttribute("value"), r.nSaved) << r.pXml;
    }
    // Set directly (not read from a file), the largest int still restarts.
    pPlayer->SetSaveCounter(INT32_MAX);
    tinyxml2::XMLDocument saved;
    pPlayer->SaveCharacter(saved);
    // The limit has to be tested before the step, because adding 1 to INT32_MAX overflows a signed
    // integer.
    EXPECT_EQ(pPlayer->GetSaveCounter(), CPersonnage::kSaveCounterRestart);
}

TEST_F(PersoCharacterSave, OnlyThePlayerOfTheCurrentSlotIsSavedOrLoaded)
{
    CPersonnage* pPlayer = SavedPlayer(5);
    pPlayer->AddPoints(10);
    pPlayer->SetSaveSlot(2); // the current slot is 0
    tinyxml2::XMLDocument doc;
    pPlayer->SaveCharacter(doc);
    // A save for another slot writes nothing at all, and the counter does not move either.
    EXPECT_EQ(doc.FirstChild(), nullptr) << Print(doc);
    EXPECT_EQ(pPlayer->GetSaveCounter(), 0);

    // Parse replaces the former content of the document, so the one from the refused save can be
    // used again.
    ASSERT_EQ(doc.Parse("<character><XP value='99'/></character>"), tinyxml2::XML_SUCCESS);
    pPlayer->LoadCharacter(doc);
    // Still the 10 points from before: the file's 99 neither replaced them nor was added.
    EXPECT_EQ(pPlayer->GetPoints(), 10);

    // A chest whose building is not in the database fails the save after the character was written.
    pPlayer->SetSaveSlot(0);
    CTestChest chest;
    // This id was not put into the world description, so the lookup of the chest's building fails.
    chest.m_pBuilding->info.nBuildingId = int32_t(HashStringId("ID_BUILDING_GONE"));
    pPlayer->SetPrivateChest(&chest);
    tinyxml2::XMLDocument failed;
    pPlayer->SaveCharacter(failed);
    EXPECT_NE(failed.FirstChildElement("character"), nullptr);
    EXPECT_EQ(failed.FirstChildElement("chest"), nullptr);
    EXPECT_FALSE(m_Services.HasSaveSucceeded());
    // The "character" element was written, yet the character is not counted as saved: the count
    // goes up only when the whole save succeeds.
    EXPECT_EQ(m_Services.GetCharactersSaved(), 0);
    // The player outlives the local chest, so he must let go of it before it is destroyed.
    pPlayer->SetPrivateChest(nullptr);
}

TEST_F(PersoCharacterSave, ACompletedQuestIsSharedWithTeammatesWhoHaveItInProgress)
{
    // The session has to exist before the players are created, because they join it as they are
    // taken from the pool.
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    CPersonnage* pFirst = SavedPlayer(5);
    CPersonnage* pBusy = SavedPlayer(6);
    CPersonnage* pIdle = SavedPlayer(7);
    ASSERT_EQ(pSession->GetPlayerCount(), 3) << "a player taken from the pool joins the session";
    const uint32_t nQuest = HashStringId("QUEST_A");
    pFirst->SetQuestState(nQuest, false, true, false);
    pBusy->SetQuestState(nQuest, false, true, false);

    // The last argument asks for sharing, which the calls above left off. The teammate in progress
    // goes from 1 to 2, while the one at 0 stays there.
    pFirst->SetQuestState(nQuest, true, false, true);
    EXPECT_EQ(pFirst->GetQuestState(nQuest), 2);
    EXPECT_EQ(pBusy->GetQuestState(nQuest), 2);
    EXPECT_EQ(pIdle->GetQuestState(nQuest), 0) << "never started: not completed";
    // The request list is never cleared in this test, so exactly 2 also shows that starting the
    // quest asked for no save.
    EXPECT_EQ(m_Services.requests.size(), 2u) << "each completion asks its own save";
    m_Players.clear(); // before the session, which deletes the entities still registered
    CGameSession::Destroy();
}

TEST_F(PersoCharacterSave, AResetPlayerOwnsExactlyTheStartingKit)
{
    // Uses Player() and not SavedPlayer(), since the slot and the quest map are checked here as
    // the reset leaves them.
    CPersonnage* pPlayer = Player(5);
    const SInventory& items = pPlayer->GetInventory()->GetInventory();
    // The total is needed beside the loop: the loop proves that each kit item is there once, the
    // total that nothing else is.
    EXPECT_EQ(items.GetCount(), 3);
    for (const char* pId : CPersonnage::kStartingKit)
        EXPECT_EQ(CountOf(items, Def(pId)), 1) << pId;
    EXPECT_EQ(pPlayer->GetSaveSlot(), -1);
    EXPECT_EQ(pPlayer->GetQuestState(HashStringId("QUEST_A")), -1) << "the quest map is emptied";
    EXPECT_TRUE(pPlayer->IsActivePlayer());
    EXPECT_FLOAT_EQ(pPlayer->GetFocusPoint().y, pPlayer->GetLogicalPosition().y + 200.0f);
    // The 3 seconds asked for are expected to come back as kMaxSyncInterval.
    float fInterval = 3.0f;
    pPlayer->AdjustSyncInterval(&fInterval, nullptr, 0);
    EXPECT_FLOAT_EQ(fInterval, CPersonnage::kMaxSyncInterval);
}

TEST_F(PersoCharacterSave, RewardItemsAreGrantedIntoTheChestOnlyWhenMissing)
{
    CPersonnage* pPlayer = SavedPlayer(5);
    CTestChest chest;
    // The document has no "character" element, so nothing is loaded from it; the reward check
    // still runs with each of these loads.
    tinyxml2::XMLDocument empty;
    pPlayer->LoadCharacter(empty); // without a chest nothing is granted
    pPlayer->SetPrivateChest(&chest);
    // Puts one reward into the inventory beforehand, to show that the check looks there as well as
    // in the chest.
    pPlayer->GetInventory()->GetInventory().Add(MakeItemStack(Def("ID_PET_CROW"), 1), false);

    pPlayer->LoadCharacter(empty);
    // This reward consists of 2 pieces. Repeating the load below must leave it at 2, not raise it
    // to 4.
    EXPECT_EQ(CountOf(chest.Items(), Def("ID_ARMOR_TANK_GRADE_A_ARM")), 2);
    EXPECT_EQ(CountOf(chest.Items(), Def("ID_PET_CROW")), 0) << "already in the inventory";
    EXPECT_EQ(CountOf(chest.Items(), Def("ID_TOOL_FLASHLIGHT")), 0) << "the starting kit's one is in the inventory";
    pPlayer->LoadCharacter(empty);
    EXPECT_EQ(CountOf(chest.Items(), Def("ID_ARMOR_TANK_GRADE_A_ARM")), 2) << "already in the chest";

    // Thrown away, it comes back with the next load.
    int32_t nHandle = kNoItemHandle;
    ASSERT_EQ(chest.Items().GetItems(Def("ID_ARMOR_TANK_GRADE_A_ARM"), &nHandle, 1), 1);
    // Now neither the inventory nor the chest has the armour. The next load grants 2 again, so
    // what counts is what the player holds at that moment, not a record of earlier grants.
    chest.Items().Remove(nHandle, -1);
    pPlayer->LoadCharacter(empty);
    EXPECT_EQ(CountOf(chest.Items(), Def("ID_ARMOR_TANK_GRADE_A_ARM")), 2);
    pPlayer->SetPrivateChest(nullptr);
}
TEST_F(PersoCharacterSave, TheItemsEventIsLoggedUnlessExcluded)
{
    CPersonnage* pPlayer = Player(5);
    // The log is found by its type among all components, so the test does not depend on its
    // position.
    CPersoComponent_ItemsLog::CGameplayClass* pLog = nullptr;
    for (int32_t i = 0; i < pPlayer->GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<CPersoComponent_ItemsLog*>(pPlayer->GetComponent(i)))
            pLog = p->GetLog();
    ASSERT_NE(pLog, nullptr);
    // Clears what was logged before, so that the count below comes from the three events alone.
    pLog->Reset();
    // Three gains of 2 with the middle one excluded: 2 + 2 = 4. The last one shows that the flag
    // holds for its own event and not for those after it.
    for (uint8_t nExcluded : {0, 1, 0})
    {
        SItemTransferEvent event;
        event.nId = int32_t(HashStringId("ID_APPLE"));
        event.nCount = 2;
        event.nExtraFlag = nExcluded;
        // The event is packed into bytes and handed to the player as it would arrive from the
        // network, so the unpacking of the flag is tested too.
        std::vector<uint8_t> bytes(event.m_PackList.GetPackedSize());
        ASSERT_GT(event.m_PackList.Pack(bytes.data(), uint32_t(bytes.size())), 0);
        pPlayer->ProcessNetworkEvent(e_InventoryEventAdd, bytes.data(), int32_t(bytes.size()));
    }
    // Gains stay pending until they are folded into rows under a quest, so without this call there
    // would be no row to look at.
    pLog->Fold(int32_t(HashStringId("QUEST_A")));
    ASSERT_EQ(pLog->GetRowCount(), 1);
    EXPECT_EQ(pLog->GetRowAt(0)->aPairs[0].nCount, 4) << "the excluded gain is not counted";
}

constexpr const char* kCharacterSaveFlag = "--character-save=";

// The character save this process was started for, empty when it was not.
std::string CharacterSaveArgument()
{
    const size_t nFlag = std::strlen(kCharacterSaveFlag);
    // Searches googletest's own copy of the command line, so the option reaches the test without a
    // special main function.
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kCharacterSaveFlag) == 0)
            return arg.substr(nFlag);
    return {};
}

// The character across a restart: this process gives the player four apples and saves him to a file; a
// second run of this test binary loads the file into a fresh player of its own, who comes back with the
// apples and his experience (its exit code carries the result).
TEST_F(PersoCharacterSave, AnotherProcessLoadsTheCharacterWithHisInventory)
{
    CPersonnage* pPlayer = SavedPlayer(5);
    pPlayer->AddPoints(321);
    SInventory& inventory = pPlayer->GetInventory()->GetInventory();
    // A negative result means the stack was not added, and the other process would then look for
    // apples that were never saved.
    ASSERT_GE(inventory.Add(MakeItemStack(Def("ID_APPLE"), 4), false), 0);
    tinyxml2::XMLDocument doc;
    pPlayer->SaveCharacter(doc);
    const std::string sPath = m_Folder.File("character.xml");
    ASSERT_EQ(doc.SaveFile(sPath.c_str()), tinyxml2::XML_SUCCESS);

    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    // The name is appended directly, so the folder must come back with its separator at the end,
    // and "test_player" must match the name of the built test program.
    const std::string sProgram = std::string(sFolder) + "test_player";
    // Kept in a variable because the argument array stores only a pointer to its text, which must
    // stay valid during the call.
    const std::string sSave = kCharacterSaveFlag + sPath;
    // The filter spells out the name of the test below, so the two must be renamed together. The
    // second option is needed because googletest leaves out tests whose names start with
    // DISABLED_.
    const char* aArgs[] = {"--gtest_filter=PersoCharacterSave.DISABLED_RestartedProcessLoadsTheCharacter",
                           "--gtest_also_run_disabled_tests", sSave.c_str()};
    EXPECT_EQ(RunProgramAndWait(sProgram.c_str(), aArgs, 3), 0) << "the restarted process's checks";
}

// The restarted side, run only by the test above in a process of its own.
TEST_F(PersoCharacterSave, DISABLED_RestartedProcessLoadsTheCharacter)
{
    const std::string sPath = CharacterSaveArgument();
    // Without the option, for instance when someone runs all disabled tests by hand, there is no
    // file to load and the test is skipped.
    if (sPath.empty())
        GTEST_SKIP() << "started by the two-process test only";
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(sPath.c_str()), tinyxml2::XML_SUCCESS);
    CPersonnage* pPlayer = SavedPlayer(7);
    // The fresh player has no apples, so the 4 found after the load can only come from the file.
    ASSERT_EQ(CountOf(pPlayer->GetInventory()->GetInventory(), Def("ID_APPLE")), 0);
    pPlayer->LoadCharacter(doc);
    const SInventory& inventory = pPlayer->GetInventory()->GetInventory();
    EXPECT_EQ(CountOf(inventory, Def("ID_APPLE")), 4);
    EXPECT_EQ(pPlayer->GetPoints(), 321);
}
} // namespace
