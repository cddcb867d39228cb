// The conversation of a talking NPC: a text said only once, a text that keeps the quests back, and the end
// of the conversation when the player goes; the screens are a recording shell's.
#include "support/TestSessionShell.h"
#include "game/entities/session/GameSession.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "tests/game/entities/EntityFixture.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
// The quest screens: what was opened, which stay open until the test closes them, and their results.
class CScreensShell : public CTestSessionShell
{
public:
    // Opening the same menu twice adds a second entry to opened but leaves a single one in open,
    // so opened is the history of the conversation and open is what is on screen now.
    void OpenQuestScreen(const SQuestScreenRequest& request) override
    {
        opened.push_back(request);
        open.insert(request.nMenu);
    }
    bool IsQuestScreenOpen(int32_t nMenu) const override { return open.count(nMenu) != 0; }
    int32_t GetQuestScreenResult(int32_t nMenu) const override
    {
        // Just the selection menu has a result to give; with nChosenQuest left at -1 it answers
        // the same as any other menu, which stands for nothing chosen.
        return nMenu == kMenuQuestSelection ? nChosenQuest : -1;
    }
    void CloseQuestScreen(int32_t nMenu) override { open.erase(nMenu); }
    std::vector<SQuestScreenRequest> opened;
    std::set<int32_t> open;
    int32_t nChosenQuest = -1;
};

class NpcConversationTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kNpcId = 640;
    static constexpr int32_t kPlayerId = 641;
    static constexpr int32_t kNpcType = 1000;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // SetShell hands back the shell it replaces, and TearDown needs that pointer to put it
        // back.
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        m_pPlayer = Active(kPlayerId, 0, 0);
        // The player gets a logging component before its Reset; the fixture keeps the pointer so
        // that Ends() can read the events the player received.
        m_pPlayerLog = new CTestComponent(43, 0);
        m_pPlayer->AddComponent(m_pPlayerLog);
        m_pPlayer->Reset();
    }
    void TearDown() override
    {
        // The earlier shell goes back first, because m_Shell is a member and must not stay
        // installed once the fixture is destroyed.
        CGameSession::SetShell(m_pPreviousShell);
        EntityLayerTest::TearDown();
    }
    static STalkText Text(int32_t nId, bool bOnlyOnce, bool bBlockQuests)
    {
        STalkText text;
        text.nTextId = nId;
        text.bOnlyOnce = bOnlyOnce ? 1 : 0;
        text.bBlockQuests = bBlockQuests ? 1 : 0;
        return text;
    }
    void MakeNpc(const STalkParams& params)
    {
        CTestEntity* pNpc = Active(kNpcId, 0, kNpcType);
        m_pTalk = new CGameComponent_Talk(params);
        pNpc->AddComponent(m_pTalk);
        pNpc->Reset();
        m_pNpc = pNpc;
    }
    void Talk()
    {
        // The begin message carries the player's id by address and size, so the id needs a
        // variable of its own.
        int32_t nPlayer = kPlayerId;
        m_pNpc->SendDrawMessage(CGameComponent_Talk::kMessageBegin, &nPlayer, sizeof(nPlayer));
    }
    // The text of the last speech screen opened.
    int32_t LastSpeech() const
    {
        // Walks the history from its end, so a selection screen opened after the speech does not
        // hide it; -1 means that no speech was opened.
        for (auto it = m_Shell.opened.rbegin(); it != m_Shell.opened.rend(); ++it)
            if (it->nMenu == kMenuQuestSpeech)
                return it->nTextId;
        return -1;
    }
    int32_t Opened(int32_t nMenu) const
    {
        return int32_t(std::count_if(m_Shell.opened.begin(), m_Shell.opened.end(),
                                     [nMenu](const SQuestScreenRequest& r) { return r.nMenu == nMenu; }));
    }
    int32_t Ends() const
    {
        // The end of a conversation is counted from what reached the player's log, not from the
        // state of the talk component.
        const auto& events = m_pPlayerLog->Gameplay()->log.events;
        return int32_t(std::count(events.begin(), events.end(), CGameComponent_Talk::kEventOver));
    }

    CScreensShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
    CTestEntity* m_pPlayer = nullptr;
    CTestComponent* m_pPlayerLog = nullptr;
    CTestEntity* m_pNpc = nullptr;
    CGameComponent_Talk* m_pTalk = nullptr;
};

TEST_F(NpcConversationTest, AnOnlyOnceTextIsSaidAloneOnceThenTheOthers)
{
    STalkParams params;
    // The once-only text stands between two ordinary ones, so neither being first nor being last
    // explains why 11 is chosen.
    params.AddText(0, -1, Text(10, false, false));
    params.AddText(0, -1, Text(11, true, false));
    params.AddText(0, -1, Text(12, false, false));
    MakeNpc(params);

    Talk();
    EXPECT_EQ(m_pTalk->GetState(), CGameComponent_Talk::e_TalkLine);
    EXPECT_EQ(LastSpeech(), 11);
    Step();
    EXPECT_EQ(Opened(kMenuQuestSelection), 0) << "the speech is still open";
    // Emptying the set closes every screen at once, as the player would, while the history in
    // opened stays for the counts.
    m_Shell.open.clear();
    Step();
    EXPECT_EQ(Opened(kMenuQuestSelection), 1) << "the quests follow the line";
    m_Shell.open.clear(); // nothing chosen
    Step();
    EXPECT_EQ(m_pTalk->GetState(), CGameComponent_Talk::e_TalkIdle);
    EXPECT_EQ(Ends(), 1);

    Talk();
    EXPECT_EQ(LastSpeech(), 12) << "the last of the ordinary texts; the once-only one is gone";
    // Index 1 is text 11: its flag went from 1 to the "said" value in the component's own
    // parameters, which is why the second talk passes it over.
    EXPECT_EQ(m_pTalk->GetParams().texts[1].bOnlyOnce, CGameComponent_Talk::e_OnlyOnceSaid);
}

TEST_F(NpcConversationTest, ABlockingTextKeepsTheQuestsBack)
{
    STalkParams params;
    params.AddText(0, -1, Text(20, false, false));
    params.AddText(0, -1, Text(21, false, true));
    params.AddText(0, -1, Text(22, false, false));
    MakeNpc(params);
    Talk();
    EXPECT_EQ(LastSpeech(), 21);
    m_Shell.open.clear();
    // One step more than the other test needs for its selection screen, so a late opening would be
    // caught too.
    Step(2);
    EXPECT_EQ(Opened(kMenuQuestSelection), 0);
    EXPECT_EQ(m_pTalk->GetState(), CGameComponent_Talk::e_TalkIdle);
    EXPECT_EQ(Ends(), 1);
}

TEST_F(NpcConversationTest, TheConversationEndsWhenThePlayerGoes)
{
    STalkParams params;
    params.AddText(0, -1, Text(30, false, false));
    MakeNpc(params);
    Talk();
    Step();
    ASSERT_EQ(m_pTalk->GetState(), CGameComponent_Talk::e_TalkLine);
    // The speech screen is still open here, so the end of the conversation can come from the
    // player's leaving and not from a closed screen.
    m_pPlayer->Deactivate();
    Step();
    EXPECT_EQ(m_pTalk->GetState(), CGameComponent_Talk::e_TalkIdle);
    EXPECT_EQ(m_pTalk->GetTalkingPlayer(), -1);

    // A player that is not there at all: no conversation starts.
    int32_t nNobody = 9999;
    m_pNpc->SendDrawMessage(CGameComponent_Talk::kMessageBegin, &nNobody, sizeof(nNobody));
    EXPECT_EQ(m_pTalk->GetState(), CGameComponent_Talk::e_TalkIdle);
    // The size counts screens of every menu, so the failed second start opened neither a speech
    // nor a selection.
    EXPECT_TRUE(m_Shell.opened.size() == 1u) << "only the first line was ever shown";
}
} // namespace
