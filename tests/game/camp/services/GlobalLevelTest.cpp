// A level that grows in steps of four on its owner, by request with the values the requester saw.
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace
{
using CampRecords::SLevelUpRequest;

// Drives a level component with network requests, entity messages, replicated blocks and XML, then
// reads the outcome back from the component and from two recording components. Make() has to run
// first in each test, since it builds the two entities and fills the pointers the other helpers
// use. A test then sets the held level, sends something, and compares the level, the answers
// logged on the requester and the step messages logged on the station. Levels are written here as
// {level, progression}, with progression running from 0 to 3.
class GlobalLevelTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kStationId = 10000;
    static constexpr int32_t kRequesterId = 10001;

    // Builds the station with the level component and a recorder, and a second entity with a
    // recorder of its own, so that answers to the requester stay apart from messages within the
    // station. The type matters to the rules: the camp manager stops at level 20, while the 2001
    // cases go as far as the level byte's 255.
    void Make(int32_t nType)
    {
        m_pEntity = Active(kStationId, 0, nType);
        m_pLevel = new CGameComponent_GlobalLevel;
        m_pEntity->AddComponent(m_pLevel);
        m_pMessages = new CTestComponent(43, 0);
        m_pEntity->AddComponent(m_pMessages);
        m_pRequester = Active(kRequesterId, 0);
        m_pAnswers = new CTestComponent(43, 0);
        m_pRequester->AddComponent(m_pAnswers);
    }
    // Packs the level and progression the requester claims to have seen; the owner compares them
    // with what it holds. Passing -1 as requester asks for no answer.
    static std::vector<uint8_t> Request(int32_t nLevel, int32_t nProgression, int32_t nRequester = kRequesterId)
    {
        SLevelUpRequest request;
        request.nLevelSeen = uint8_t(nLevel);
        request.nProgressionSeen = uint8_t(nProgression);
        request.nRequester = nRequester;
        return Bytes(request);
    }
    // The answers (event 326) the requester got, in order.
    std::vector<int32_t> Answers() const
    {
        std::vector<int32_t> answers;
        const SHalfLog& log = m_pAnswers->Gameplay()->log;
        // Only one-byte payloads count as answers: 1 for an accepted step, 0 for a refused one. An
        // answer of another size would be missing from the list and so fail the comparison.
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == CampRecords::e_CampEvent_LevelUpAnswer && log.eventPayloads[i].size() == 1)
                answers.push_back(log.eventPayloads[i][0]);
        return answers;
    }
    // Counts on the station's recorder, not the requester's: a gained step is announced to the
    // components of the entity that holds the level.
    int32_t StepMessages() const
    {
        const auto& messages = m_pMessages->Gameplay()->log.messages;
        return int32_t(std::count(messages.begin(), messages.end(), CGameComponent_GlobalLevel::kMessageStepGained));
    }

    CTestEntity* m_pEntity = nullptr;
    CGameComponent_GlobalLevel* m_pLevel = nullptr;
    CTestComponent* m_pMessages = nullptr;
    CTestEntity* m_pRequester = nullptr;
    CTestComponent* m_pAnswers = nullptr;
};

TEST_F(GlobalLevelTest, TwoRequestsSeeingTheSameLevelCountOnce)
{
    Make(kEntityTypeCampManager);
    // Progression 3 is the last of the four steps, so one accepted request carries over: {1, 3}
    // becomes {2, 0}.
    m_pLevel->Gameplay()->Set(1, 3);
    SendHere(kStationId, SLevelUpRequest::kId, Request(1, 3));
    // By now the station holds {2, 0}, so the seen {1, 3} no longer matches. Without that
    // comparison, two players pressing at the same moment would pay for two steps.
    ASSERT_TRUE(SendFromOtherPeer(kStationId, SLevelUpRequest::kId, Request(1, 3)));

    EXPECT_EQ(m_pLevel->Gameplay()->GetLevel(), 2);
    EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), 0);
    EXPECT_EQ(Answers(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(StepMessages(), 1) << "one accepted step";
    // Every peer reads the level through message 125, on either half.
    CGameComponent_GlobalLevel::SLevelQuery query;
    m_pEntity->SendDrawMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &query, int32_t(sizeof(query)));
    EXPECT_EQ(query.nLevel, 2);
    EXPECT_EQ(query.nProgression, 0);
    // The block travels masked: neither byte shows the level as it is.
    const auto* pBlock = static_cast<const uint8_t*>(m_pLevel->GetGameplay()->GetNetworkData());
    // The mask is applied by XOR, so applying it again gives the level back.
    EXPECT_EQ(pBlock[0], uint8_t(2 ^ CGameComponent_GlobalLevel::kMask));
}

TEST_F(GlobalLevelTest, RefusedRequestsChangeNothingAndAnswerZero)
{
    struct SCase
    {
        const char* pName;
        int32_t nType;
        int32_t nLevel, nProgression;
        int32_t nSeenLevel, nSeenProgression;
        bool bWithoutRight;
    };
    // Each row gives the held values first, then the seen ones. In the first row {2, 1} is held
    // but {2, 0} was seen; in the others both agree, so something other than stale values has to
    // refuse them.
    const SCase cases[] = {
        {"stale values", 2001, 2, 1, 2, 0, false},
        {"level byte at 255", 2001, 255, 3, 255, 3, false},
        {"highest camp level", kEntityTypeCampManager, 20, 0, 20, 0, false},
        {"sender without CanLevelUpCamp", kEntityTypeCampManager, 1, 0, 1, 0, true},
        // The requester is this peer's player: another peer may not ask for it.
        {"requester owned by another peer", kEntityTypeCampManager, 1, 0, 1, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Starts every row with new entities and empty logs; otherwise Make() would reuse ids
        // already taken and Answers() would still hold the previous row's 0. The pair also stays
        // balanced with the SetUp and TearDown that gtest itself runs around the test.
        TearDown();
        SetUp();
        Make(c.nType);
        m_pLevel->Gameplay()->Set(c.nLevel, c.nProgression);
        // Clears bit 5 alone and leaves the sender's other rights in place.
        if (c.bWithoutRight)
            Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights & ~(1u << 5));
        // A true result means only that the event was delivered; the refusal itself shows in the
        // answer of 0 below.
        ASSERT_TRUE(SendFromOtherPeer(kStationId, SLevelUpRequest::kId, Request(c.nSeenLevel, c.nSeenProgression)));
        EXPECT_EQ(m_pLevel->Gameplay()->GetLevel(), c.nLevel);
        EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), c.nProgression);
        EXPECT_EQ(Answers(), std::vector<int32_t>{0});
        EXPECT_EQ(StepMessages(), 0);
    }
}

TEST_F(GlobalLevelTest, APlayersOwnUnansweredRequestComesFromItsOwnPeerOnly)
{
    Make(2001);
    m_pLevel->Gameplay()->Set(4, 1);
    ASSERT_TRUE(SendFromOtherPeer(kStationId, SLevelUpRequest::kId, Request(4, 1, -1)));
    EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), 1) << "another peer may not raise this player's level";
    // The bytes are the same as before and only the sender differs, so {4, 1} now moves on to {4,
    // 2}.
    SendHere(kStationId, SLevelUpRequest::kId, Request(4, 1, -1));
    EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), 2);
    EXPECT_TRUE(Answers().empty()) << "no answer wanted";
}

TEST_F(GlobalLevelTest, AReplicatedBlockNeverLowersTheLevel)
{
    Make(2001);
    m_pLevel->Gameplay()->Set(2, 1);
    CGameComponent_GlobalLevel::CDrawClass incoming;
    // The rows build on each other, because the held level is not set again between them. Level is
    // compared before progression: {1, 3} loses to the held {2, 1}, {2, 2} is taken, and {3, 0}
    // then beats {2, 2} despite its lower progression.
    const struct
    {
        int32_t nLevel, nProgression;
        int32_t nExpectedLevel, nExpectedProgression;
    } cases[] = {{2, 0, 2, 1}, {1, 3, 2, 1}, {2, 1, 2, 1}, {2, 2, 2, 2}, {3, 0, 3, 0}};
    for (const auto& c : cases)
    {
        // The block has to be masked as it is on the wire, since the copy takes the mask off
        // again.
        incoming.SetBlock({uint8_t(c.nLevel ^ CGameComponent_GlobalLevel::kMask),
                           uint8_t(c.nProgression ^ CGameComponent_GlobalLevel::kMask)});
        m_pLevel->GetGameplay()->CopyStateFrom(&incoming);
        EXPECT_EQ(m_pLevel->Gameplay()->GetLevel(), c.nExpectedLevel) << c.nLevel << "," << c.nProgression;
        EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), c.nExpectedProgression) << c.nLevel << "," << c.nProgression;
    }
}

TEST_F(GlobalLevelTest, ShortOrLongRequestsAreDropped)
{
    Make(2001);
    m_pLevel->Gameplay()->Set(1, 0);
    std::vector<uint8_t> request = Request(1, 0);
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>(request.begin(), request.end() - 1),
                                       std::vector<uint8_t>(request.begin(), request.end())})
    {
        // The first copy is already one byte short; the full one gets an extra byte here, so both
        // sizes next to the right one are tried.
        if (bytes.size() == request.size())
            bytes.push_back(0);
        ASSERT_TRUE(SendFromOtherPeer(kStationId, SLevelUpRequest::kId, bytes));
    }
    EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), 0);
    // A request of the wrong size gets no answer at all, unlike a well-formed one that is refused,
    // which gets 0.
    EXPECT_TRUE(Answers().empty());
}

TEST_F(GlobalLevelTest, TheSavedLevelLoadsOnlyUpwardsAndWithinTheHighest)
{
    Make(kEntityTypeCampManager);
    m_pLevel->Gameplay()->Set(3, 2);
    tinyxml2::XMLDocument document;
    // The level is written below the root element, so the document needs a root before the save
    // message is sent.
    document.InsertEndChild(document.NewElement("camp"));
    SSaveXmlMessage message{&document, nullptr};
    m_pEntity->SendGameplayMessage(e_MsgSaveXML, &message, int32_t(sizeof(message)));
    const tinyxml2::XMLElement* pSaved = document.RootElement()->FirstChildElement("globalLevel");
    ASSERT_NE(pSaved, nullptr);
    EXPECT_EQ(pSaved->IntAttribute("level"), 3);
    EXPECT_EQ(pSaved->IntAttribute("nextLevelProgression"), 2);

    struct SCase
    {
        const char* pXml;
        int32_t nLevel, nProgression; // held before the load
        int32_t nExpectedLevel, nExpectedProgression;
    };
    // A save is taken only where it is above the held value, again level first: {2, 3} does not
    // replace {3, 1}, but {3, 2} does. Level 99 is cut to the highest, 20, and its progression
    // drops to 0. Unreadable numbers or a missing element leave the held values alone.
    const SCase cases[] = {
        {"<camp><globalLevel level='3' nextLevelProgression='2'/></camp>", 1, 0, 3, 2},
        {"<camp><globalLevel level='2' nextLevelProgression='3'/></camp>", 3, 1, 3, 1},
        {"<camp><globalLevel level='3' nextLevelProgression='2'/></camp>", 3, 1, 3, 2},
        {"<camp><globalLevel level='99' nextLevelProgression='2'/></camp>", 1, 0, 20, 0},
        {"<camp><globalLevel level='x' nextLevelProgression='y'/></camp>", 4, 1, 4, 1},
        {"<camp/>", 5, 3, 5, 3},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pXml);
        m_pLevel->Gameplay()->Set(c.nLevel, c.nProgression);
        tinyxml2::XMLDocument loaded;
        ASSERT_EQ(loaded.Parse(c.pXml), tinyxml2::XML_SUCCESS);
        SSaveXmlMessage load{&loaded, nullptr};
        m_pEntity->SendGameplayMessage(e_MsgLoadXML, &load, int32_t(sizeof(load)));
        EXPECT_EQ(m_pLevel->Gameplay()->GetLevel(), c.nExpectedLevel);
        EXPECT_EQ(m_pLevel->Gameplay()->GetProgression(), c.nExpectedProgression);
        EXPECT_EQ(m_pLevel->Draw()->GetLevel(), c.nExpectedLevel) << "the load reaches the presentation half";
    }
}
} // namespace
