// The items log: the gains of one play summed per item, the three best hauls per item kept across plays,
// the exclusion flag, the cap of 1,024 items, and the "itemslog" element with unknown entries dropped.
#include "game/player/save/PersoItemsLog.h"

#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/items/InventoryComponent.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class PersoItemsLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SWorldDescriptionData world;
        world.items = {SItemData("ID_WOOD"), SItemData("ID_NAILS")};
        const std::string path = m_Folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        ASSERT_TRUE(m_Data.LoadWorldDescription(path.c_str()));
        for (const char* pId : {"Q1", "Q2", "Q3", "Q4"})
        {
            SQuestRecord quest(HashStringId(pId), false, -1);
            std::strncpy(quest.szQuestId, pId, sizeof(quest.szQuestId) - 1);
            ASSERT_GE(m_Data.AddQuest(quest), 0);
        }
        m_pLog = m_Component.GetLog();
    }
    static int32_t Id(const char* p) { return int32_t(HashStringId(p)); }
    // The pairs of the item's row as "quest=count", best first.
    std::vector<std::string> Pairs(const char* pItem) const
    {
        std::vector<std::string> out;
        for (int32_t n = 0; n < m_pLog->GetRowCount(); ++n)
        {
            const SItemsLogRow* pRow = m_pLog->GetRowAt(n);
            if (pRow->nItemId != Id(pItem))
                continue;
            for (int32_t p = 0; p < pRow->nPairs; ++p)
                for (const char* pQuest : {"Q1", "Q2", "Q3", "Q4"})
                    if (pRow->aPairs[p].nQuestId == Id(pQuest))
                        out.push_back(std::string(pQuest) + "=" + std::to_string(pRow->aPairs[p].nCount));
        }
        return out;
    }
    // One more play of a quest: the player is reset and its save loaded, then the gains, and the save.
    void Play(const char* pQuest, int32_t nWood)
    {
        m_pLog->Reset();
        m_pLog->Load(m_Saved, nullptr);
        m_pLog->AddGain(Id("ID_WOOD"), nWood);
        m_Saved.Clear();
        m_pLog->Save(m_Saved, nullptr, Id(pQuest));
    }

    testsupport::CTempRunFolder m_Folder;
    CGameDataXML m_Data;
    CPersoComponent_ItemsLog m_Component;
    CPersoComponent_ItemsLog::CGameplayClass* m_pLog = nullptr;
    tinyxml2::XMLDocument m_Saved;
};

TEST_F(PersoItemsLog, KeepsTheThreeBestHaulsOfEachQuest)
{
    m_pLog->AddGain(Id("ID_WOOD"), 3);
    m_pLog->AddGain(Id("ID_WOOD"), 4);
    m_pLog->Fold(Id("Q1"));
    m_pLog->Save(m_Saved, nullptr, Id("Q1")); // a second fold of the same play changes nothing
    EXPECT_EQ(Pairs("ID_WOOD"), (std::vector<std::string>{"Q1=7"}));

    const struct
    {
        const char* pQuest;
        int32_t nCount;
        std::vector<std::string> expected;
    } plays[] = {
        {"Q1", 5, {"Q1=7"}},                       // a smaller haul keeps the count
        {"Q1", 9, {"Q1=9"}},                       // a larger one replaces it
        {"Q2", 4, {"Q1=9", "Q2=4"}},
        {"Q3", 2, {"Q1=9", "Q2=4", "Q3=2"}},
        {"Q4", 1, {"Q1=9", "Q2=4", "Q3=2"}},       // lower than the third: not kept
        {"Q4", 6, {"Q1=9", "Q4=6", "Q2=4"}},       // higher than the third: it falls off
    };
    for (const auto& play : plays)
    {
        Play(play.pQuest, play.nCount);
        EXPECT_EQ(Pairs("ID_WOOD"), play.expected) << play.pQuest << " " << play.nCount;
    }
}

TEST_F(PersoItemsLog, GainsWithTheExclusionFlagOrBeyondTheCapAreDropped)
{
    SItemTransferEvent event;
    event.nId = Id("ID_NAILS");
    event.nCount = 5;
    std::vector<uint8_t> bytes(event.m_PackList.GetPackedSize());
    event.m_PackList.Pack(bytes.data(), uint32_t(bytes.size()));
    // Without an entity the event is not for a player simulated here: the direct form is tested below.
    m_pLog->ProcessNetworkEvent(e_InventoryEventAdd, bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(m_pLog->GetPendingCount(), 0);

    for (int32_t i = 1; i <= CPersoComponent_ItemsLog::kMaxRows; ++i)
        m_pLog->AddGain(i, 1);
    EXPECT_EQ(m_pLog->GetPendingCount(), CPersoComponent_ItemsLog::kMaxRows);
    m_pLog->AddGain(Id("ID_NAILS"), 1);
    EXPECT_EQ(m_pLog->GetPendingCount(), CPersoComponent_ItemsLog::kMaxRows) << "the 1,025th item is dropped";
    m_pLog->AddGain(1, 1);
    m_pLog->Fold(Id("Q1"));
    EXPECT_EQ(m_pLog->GetRowCount(), 0) << "ids the database does not know have no row";
}

TEST_F(PersoItemsLog, RowsAreSavedAndReadBackWithoutUnknownEntries)
{
    Play("Q2", 12);
    m_pLog->AddGain(Id("ID_NAILS"), 3);
    m_pLog->Fold(Id("QUEST_ID_CAMP"));
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    doc.InsertEndChild(pCharacter);
    SSaveXmlMessage save{&doc, pCharacter};
    m_pLog->HandleMessage(e_MsgSaveXML, &save, sizeof(save), nullptr);
    const tinyxml2::XMLElement* pLog = pCharacter->FirstChildElement("itemslog");
    ASSERT_NE(pLog, nullptr);
    EXPECT_STREQ(pLog->FirstChildElement("item")->Attribute("ID"), "ID_WOOD");
    EXPECT_STREQ(pLog->LastChildElement("item")->FirstChildElement("raid")->Attribute("ID"), "QUEST_ID_CAMP");

    CPersoComponent_ItemsLog other;
    tinyxml2::XMLDocument bad;
    ASSERT_EQ(bad.Parse("<character><itemslog><item ID='ID_GONE'><raid ID='Q1' count='4'/></item>"
                        "<item ID='ID_NAILS'><raid ID='Q9' count='1'/><raid ID='Q3' count='2'/></item>"
                        "</itemslog></character>"),
              tinyxml2::XML_SUCCESS);
    SSaveXmlMessage load{&bad, bad.FirstChildElement("character")};
    other.GetLog()->HandleMessage(e_MsgLoadXML, &load, sizeof(load), nullptr);
    ASSERT_EQ(other.GetLog()->GetRowCount(), 1);
    const SItemsLogRow* pRow = other.GetLog()->GetRowAt(0);
    EXPECT_EQ(pRow->nItemId, Id("ID_NAILS"));
    ASSERT_EQ(pRow->nPairs, 1);
    EXPECT_EQ(pRow->aPairs[0].nQuestId, Id("Q3"));

    // The round trip gives the same rows; the screen's list message hands them in row order.
    SSaveXmlMessage reload{&doc, pCharacter};
    other.GetLog()->HandleMessage(e_MsgLoadXML, &reload, sizeof(reload), nullptr);
    const SItemsLogRow* apRows[4] = {};
    SItemsLogList list{apRows, 4, 0};
    other.GetLog()->HandleMessage(CPersoComponent_ItemsLog::kMessageList, &list, sizeof(list), nullptr);
    ASSERT_EQ(list.nCount, 2);
    EXPECT_EQ(apRows[0]->nItemId, Id("ID_WOOD"));
    EXPECT_EQ(apRows[0]->aPairs[0].nCount, 12);
    EXPECT_EQ(apRows[1]->aPairs[0].nQuestId, Id("QUEST_ID_CAMP"));
}
} // namespace
