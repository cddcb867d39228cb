// Skills grow in steps of four on their owner, by request; the owner sends the whole table to every peer.
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/Skills.h"
#include "game/entities/items/InventoryComponent.h" // the save message

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace
{
using CampRecords::SSkillRequest;
using Entry = CGameComponent_Skills::SEntry;

// Checks a skill table that changes through step requests, received tables and XML, on one entity
// that both holds the skills and acts as the requester. Its recorder therefore logs the answers
// and the tables sent out side by side, and the helpers tell them apart by event id. Entries are
// {step, progress}; the tests set them directly, send an event or message, and read the entries
// and the log back.
class SkillsTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kId = 10000;

    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_pEntity = Active(kId, 0);
        m_pSkills = new CGameComponent_Skills;
        m_pEntity->AddComponent(m_pSkills);
        m_pLog = new CTestComponent(43, 0);
        m_pEntity->AddComponent(m_pLog);
    }
    // The requester is the entity that holds the skills, so the answers arrive in m_pLog. The
    // skill index is signed, which lets a test send -1.
    static std::vector<uint8_t> Request(int32_t nSkill, int32_t nStep, int32_t nProgress)
    {
        SSkillRequest request;
        request.nSkill = int16_t(nSkill);
        request.nStepSeen = uint8_t(nStep);
        request.nProgressSeen = uint8_t(nProgress);
        request.nRequester = kId;
        return Bytes(request);
    }
    std::vector<int32_t> Answers() const
    {
        std::vector<int32_t> answers;
        const SHalfLog& log = m_pLog->Gameplay()->log;
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == CampRecords::e_CampEvent_SkillAnswer)
                answers.push_back(log.eventPayloads[i].at(0));
        return answers;
    }
    // Writes the count first, then the entries. The count is passed separately so that a test can
    // claim more entries than follow, or a negative number.
    static std::vector<uint8_t> Table(int32_t nCount, const std::vector<CampRecords::SSkillListEntry>& entries)
    {
        std::vector<uint8_t> bytes;
        NetworkRecord::Put(bytes, nCount);
        for (const auto& e : entries)
            e.Write(bytes);
        return bytes;
    }

    CTestEntity* m_pEntity = nullptr;
    CGameComponent_Skills* m_pSkills = nullptr;
    CTestComponent* m_pLog = nullptr;
};

TEST_F(SkillsTest, AStepRequestAdvancesTheSkillSeenAndSendsTheTable)
{
    ASSERT_EQ(m_pSkills->Gameplay()->GetCount(), 2) << "one entry per skill of the game data";
    // One step short of the next: progress 3 plus one step gives {1, 0}. The second request below
    // still claims {0, 3} and no longer matches.
    m_pSkills->Gameplay()->SetEntry(1, {0, 3});
    SendHere(kId, SSkillRequest::kId, Request(1, 0, 3));
    ASSERT_TRUE(SendFromOtherPeer(kId, SSkillRequest::kId, Request(1, 0, 3)));
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(1).nStep, 1);
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(1).nProgress, 0);
    EXPECT_EQ(Answers(), (std::vector<int32_t>{1, 0})) << "the second request saw an old value";

    // Each request sends the table with the non-zero entries to every peer.
    const SHalfLog& log = m_pLog->Gameplay()->log;
    // Finds the first table sent, the one that follows the accepted request.
    const auto it = std::find(log.events.begin(), log.events.end(), CampRecords::e_CampEvent_SkillList);
    ASSERT_NE(it, log.events.end());
    // The count is 1, not 2, because skill 0 is still at {0, 0} and is left out; the entry reads
    // skill 1, step 1, progress 0.
    EXPECT_EQ(log.eventPayloads[size_t(it - log.events.begin())], Table(1, {{1, 1, 0}}));
    // Message 123 hands out {step, progress} per skill.
    uint8_t aEntries[4] = {9, 9, 9, 9};
    m_pEntity->SendGameplayMessage(CGameComponent_Skills::kMessageEntries, aEntries, 4);
    EXPECT_EQ(std::vector<uint8_t>(aEntries, aEntries + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
}

TEST_F(SkillsTest, ARequestForAPlayerTheSenderDoesNotOwnIsRefused)
{
    // The request names this peer's entity but comes from the other peer, with the values it holds.
    m_pSkills->Gameplay()->SetEntry(1, {0, 2});
    ASSERT_TRUE(SendFromOtherPeer(kId, SSkillRequest::kId, Request(1, 0, 2)));
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(1).nProgress, 2) << "nothing bought";
    EXPECT_EQ(Answers(), (std::vector<int32_t>{0}));
}

TEST_F(SkillsTest, RequestsOutsideTheTableOrAtTheTopAreRefused)
{
    m_pSkills->Gameplay()->SetEntry(0, {255, 3});
    // Index 2 is the first past the two skills and -1 lies below them. The third request matches
    // the held {255, 3}, but one more step would take the step byte to 256, which wraps to 0.
    for (const auto& request : {Request(2, 0, 0), Request(-1, 0, 0), Request(0, 255, 3)})
        SendHere(kId, SSkillRequest::kId, request);
    EXPECT_EQ(Answers(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nStep, 255) << "the step byte never wraps";
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nProgress, 3);
}

TEST_F(SkillsTest, AReceivedTableReadsOnlyWhatItHolds)
{
    struct SCase
    {
        const char* pName;
        std::vector<uint8_t> payload;
        Entry expected0, expected1;
    };
    // A count of 50 with one entry behind it ends where the payload ends. Indices 7 and -4 are
    // skipped without stopping the read, so the entry for skill 0 after them still arrives. A
    // negative count reads no entries and leaves an empty table.
    const SCase cases[] = {
        {"two entries", Table(2, {{0, 2, 1}, {1, 4, 0}}), {2, 1}, {4, 0}},
        {"count beyond the payload", Table(50, {{1, 3, 2}}), {0, 0}, {3, 2}},
        {"indices outside skipped", Table(3, {{7, 1, 1}, {-4, 1, 1}, {0, 5, 0}}), {5, 0}, {0, 0}},
        {"negative count", Table(-3, {{0, 1, 1}}), {0, 0}, {0, 0}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Both entries start at {9, 1}, so an expected {0, 0} proves that a received table
        // replaces the held one, including skills it does not mention.
        m_pSkills->Gameplay()->SetEntry(0, {9, 1});
        m_pSkills->Gameplay()->SetEntry(1, {9, 1});
        ASSERT_TRUE(SendFromOtherPeer(kId, CampRecords::e_CampEvent_SkillList, c.payload));
        EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nStep, c.expected0.nStep);
        EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nProgress, c.expected0.nProgress);
        EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(1).nStep, c.expected1.nStep);
        EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(1).nProgress, c.expected1.nProgress);
    }
}

TEST_F(SkillsTest, SkillsSaveByNameAndAnUnknownNameIsSkipped)
{
    // Skill 0 stays at {0, 0}, so the save should hold a single element, for skill 1.
    m_pSkills->Gameplay()->SetEntry(1, {2, 3});
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewElement("camp"));
    SSaveXmlMessage message{&document, nullptr};
    m_pEntity->SendGameplayMessage(e_MsgSaveXML, &message, int32_t(sizeof(message)));
    const tinyxml2::XMLElement* pInfo = document.RootElement()->FirstChildElement("Skills_Info");
    ASSERT_NE(pInfo, nullptr);
    const tinyxml2::XMLElement* pSkill = pInfo->FirstChildElement("Skill");
    ASSERT_NE(pSkill, nullptr);
    EXPECT_STREQ(pSkill->Attribute("name"), "ID_SKILL_LATER");
    EXPECT_EQ(pSkill->IntAttribute("step"), 2);
    EXPECT_EQ(pSkill->IntAttribute("nextLevelProgress"), 3);
    EXPECT_EQ(pSkill->NextSiblingElement("Skill"), nullptr) << "a skill at {0, 0} writes nothing";

    datatest::CMessages boxes;
    // The unknown name is reported through a message box, whose text is caught by boxes; it has to
    // be enabled before the load and is turned off again afterwards so that later tests do not
    // inherit the setting.
    SetMessageBoxesEnabled(true);
    tinyxml2::XMLDocument loaded;
    // The unknown name comes first, which shows that the load carries on to the known skill after
    // it. That one is entry 0 and has no progress attribute.
    ASSERT_EQ(loaded.Parse("<camp><Skills_Info><Skill name='ID_NO_SUCH_SKILL' step='4'/>"
                           "<Skill name='ID_SKILL_RIFLE_EXPERT' step='3'/></Skills_Info></camp>"),
              tinyxml2::XML_SUCCESS);
    SSaveXmlMessage load{&loaded, nullptr};
    m_pEntity->SendGameplayMessage(e_MsgLoadXML, &load, int32_t(sizeof(load)));
    SetMessageBoxesEnabled(false);
    EXPECT_EQ(boxes.Last(), "Skill name in save not recognized : ID_NO_SUCH_SKILL");
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nStep, 3);
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nProgress, 0) << "a missing attribute counts as 0";
    // Entry 1 still held {2, 3} from the save above and is not named in the loaded document.
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(1).nStep, 0) << "the loaded table replaces the held one";

    // A camp element without Skills_Info differs from a table that lacks some skills: here nothing
    // is cleared.
    tinyxml2::XMLDocument empty;
    empty.InsertEndChild(empty.NewElement("camp"));
    SSaveXmlMessage none{&empty, nullptr};
    m_pEntity->SendGameplayMessage(e_MsgLoadXML, &none, int32_t(sizeof(none)));
    EXPECT_EQ(m_pSkills->Gameplay()->GetEntry(0).nStep, 3) << "no element keeps the table";
}
} // namespace
