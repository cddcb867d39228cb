/*
 * Checks the polls without any server: how poll files are read, how votes are counted, when a poll
 * ends and which choices it then runs. Polls are loaded from XML text into a pool, started, and
 * fed with OnMessage and Update directly; the effects of the choices that win write their label
 * and voters to g_Applied, which the tests compare. The shell stands in for the game and supplies
 * the vote duration, the player's frequencies and the poll file. Further tests cover the owner's
 * debug commands, the countdown's timing and poll files that cannot be used.
 */
#include "support/TestTwitchShell.h"
#include "engine/foundation/math/Random.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCBot.h"
#include "online/chat/IRCDebugCommands.h"
#include "online/chat/IRCPollDisplay.h"
#include "online/chat/TwitchManager.h"
#include "online/chat/TwitchShell.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// What the effects of applied choices received: the effect's label and the voters' names.
std::vector<std::pair<std::string, std::vector<std::string>>> g_Applied; // main thread

class CRecordingEffect final : public IEffect
{
public:
    explicit CRecordingEffect(std::string label) : m_sLabel(std::move(label)) {}
    // Names are kept in the order of the records, and the tests compare that order too. Entries
    // add up over polls, so a test that runs several must clear g_Applied in between.
    void Apply(const SPollVoterRecord* pRecords, int32_t nCount) override
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < nCount; ++i)
            names.emplace_back(pRecords[i].sName);
        g_Applied.emplace_back(m_sLabel, names);
    }

private:
    std::string m_sLabel;
};

IEffect* ReadRecordingEffect(const tinyxml2::XMLElement& element)
{
    // Two element names in any case give an effect, labelled with the label attribute or, without
    // one, the element's name. Other elements give null.
    if (strcasecmp(element.Name(), "Spawn") == 0 || strcasecmp(element.Name(), "Use") == 0)
        return new CRecordingEffect(element.Attribute("label") ? element.Attribute("label") : element.Name());
    return nullptr;
}

class CTestShell final : public CTestTwitchShell
{
public:
    STwitchSettings GetSettings() const override { return settings; }
    // A poll missing from the map gets 4, with which it can still be picked. An entry of 0 takes
    // the poll out of the picks whatever frequency its file gives.
    int32_t FindInteraction(const char* pName) const override
    {
        auto it = interactions.find(pName);
        return it == interactions.end() ? 4 : it->second;
    }
    bool IsInGameLevel() const override { return true; }
    bool PostCountdownNotice(int32_t nSeconds) override
    {
        notices.push_back(nSeconds);
        return true;
    }
    bool ReadPollFile(std::string* pText) const override
    {
        // A failed read returns before pText is touched, so the caller gets no text at all.
        if (!bFileReadable)
            return false;
        *pText = fileText;
        return true;
    }
    STwitchSettings settings;
    bool bFileReadable = false;
    std::string fileText;
    std::map<std::string, int32_t> interactions;
    std::vector<int32_t> notices;
};

// Installs the test shell and effect reader; puts the process's back when it goes.
class TwitchPollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path()); // the bot's session writes its log here
        m_pOldShell = SetTwitchShell(&m_Shell);
        m_pOldReader = SetPollEffectReader(&ReadRecordingEffect);
        // Polls without a time limit of their own last this long, which is why the tests end them
        // with Update(10.0f) or a little more.
        m_Shell.settings.nVoteDuration = 10;
        g_Applied.clear();
        // A fixed seed makes the random picks repeat from run to run.
        RandomSeed(1234);
    }
    // The folder must stop being the current directory before m_folder is destroyed, which happens
    // after this method.
    void TearDown() override
    {
        SetTwitchShell(m_pOldShell);
        SetPollEffectReader(m_pOldReader);
        g_Applied.clear();
        std::filesystem::current_path(m_previous);
    }
    CIRCPoll& LoadOne(const std::string& xml)
    {
        // Frees the polls of the previous load, so a reference returned by an earlier LoadOne must
        // not be used after the next one.
        m_Pool.Clear();
        const std::string text = "<Interactions>" + xml + "</Interactions>";
        // EXPECT and not ASSERT, since ASSERT needs a function that returns nothing and this one
        // returns a reference.
        EXPECT_TRUE(m_Pool.Load(text.data(), text.size()));
        EXPECT_EQ(m_Pool.Count(), 1);
        return *static_cast<CIRCPoll*>(m_Pool.Get(0));
    }

    testsupport::CTempRunFolder m_folder;
    std::filesystem::path m_previous;
    CTestShell m_Shell;
    ITwitchShell* m_pOldShell = nullptr;
    FPollEffectReader m_pOldReader = nullptr;
    CIRCActionPool m_Pool;
};

// Factor 2 on #b makes one vote there worth two elsewhere, so the tests can tell a sum of factors
// from a count of voters.
const char* kThreeChoices = R"(<Poll name="p" poll="single" display="value">
      <Choice key="#a" factor="1"><Spawn label="A"/></Choice>
      <Choice key="#b" factor="2"><Use label="B"/></Choice>
      <Choice key="#c" factor="1"><Spawn label="C"/></Choice>
    </Poll>)";
} // namespace

TEST_F(TwitchPollTest, PollFileDefaultsKeywordsInAnyCaseAndLimits)
{
    std::string choices;
    for (int i = 0; i < 11; ++i)
        choices += "<Choice key=\"k" + std::to_string(i) + "\" factor=\"1\"/>";
    const std::string longName(300, 'n');
    // Three polls in one file: one with a name only, one with its keywords in mixed case and a
    // name that is too long, and one with unknown keywords and negative limits.
    const std::string text = "<Interactions>"
                             "<Poll name=\"plain\"/>"
                             "<Poll name=\"" + longName + "\" frequency=\"HIGH\" category=\"trigger\" display=\"RATIO\" "
                             "poll=\"Multiple\"><Score limit=\"5\"/><Time limit=\"2.5\" count=\"3\" action=\"RandOverLimit\"/>" +
                             choices +
                             "</Poll>"
                             "<Poll name=\"odd\" frequency=\"sometimes\" display=\"loud\"><Time limit=\"-3\"/>"
                             "<Score limit=\"-9\" action=\"explode\"/></Poll>"
                             "</Interactions>";
    ASSERT_TRUE(m_Pool.Load(text.data(), text.size()));
    ASSERT_EQ(m_Pool.Count(), 3);

    const SPollDefinition& plain = static_cast<CIRCPoll*>(m_Pool.Get(0))->GetDefinition();
    EXPECT_EQ(plain.nTitle, -1);
    EXPECT_EQ(plain.nFrequency, 2);
    EXPECT_EQ(plain.nCategory, 0);
    EXPECT_EQ(plain.nDisplay, SPollDefinition::e_NoDisplay) << "no numbers unless asked";
    // These defaults hold only without a Time element. The third poll has one that names neither
    // action nor count, and it gets e_NoTimeAction and 0 instead.
    EXPECT_EQ(plain.nTimeAction, SPollDefinition::e_Best);
    EXPECT_EQ(plain.nTimeCount, 1);
    EXPECT_EQ(plain.fTimeFactor, 1.0f);
    EXPECT_EQ(plain.nScoreLimit, 0);
    // Without a Score element the action is e_Keep; with one that names no action, as in the
    // second poll, it is e_End.
    EXPECT_EQ(plain.nScoreAction, SPollDefinition::e_Keep);

    const CIRCPoll& big = *static_cast<CIRCPoll*>(m_Pool.Get(1));
    // Of the 300 characters 127 are kept; a longer name is cut and the poll still loads.
    EXPECT_EQ(std::string(big.GetName()), longName.substr(0, 127));
    EXPECT_EQ(big.GetDefinition().nFrequency, 3);
    EXPECT_EQ(big.GetDefinition().nCategory, 1);
    EXPECT_EQ(big.GetDefinition().nDisplay, SPollDefinition::e_Ratio);
    EXPECT_EQ(big.GetDefinition().nMode, SPollDefinition::e_Multiple);
    EXPECT_EQ(big.GetDefinition().nScoreLimit, 5);
    EXPECT_EQ(big.GetDefinition().nScoreAction, SPollDefinition::e_End) << "a Score element ends by default";
    EXPECT_EQ(big.GetDefinition().fTimeFactor, 2.5f);
    EXPECT_EQ(big.GetDefinition().nTimeCount, 3);
    EXPECT_EQ(big.GetDefinition().nTimeAction, SPollDefinition::e_RandomOverLimit);
    for (int i = 0; i < CIRCPoll::kChoices; ++i)
        EXPECT_EQ(std::string(big.GetChoice(i).sKey), "k" + std::to_string(i));

    const SPollDefinition& odd = static_cast<CIRCPoll*>(m_Pool.Get(2))->GetDefinition();
    // An unknown word falls back to the default: "sometimes" gives 2, the same as no frequency at
    // all.
    EXPECT_EQ(odd.nFrequency, 2);
    EXPECT_EQ(odd.nDisplay, SPollDefinition::e_NoDisplay);
    EXPECT_EQ(odd.fTimeFactor, 1.0f) << "a limit of 0 or below keeps the factor";
    EXPECT_EQ(odd.nTimeAction, SPollDefinition::e_NoTimeAction);
    EXPECT_EQ(odd.nTimeCount, 0);
    EXPECT_EQ(odd.nScoreLimit, 0) << "negative limits are clamped";
    // "explode" is no known action, so it counts like a Score element without one.
    EXPECT_EQ(odd.nScoreAction, SPollDefinition::e_End);

    CIRCActionPool other;
    // The length excludes the terminator: 14 characters for the root tag and 5 for the cut-off
    // poll make 19.
    EXPECT_FALSE(other.Load("<Interactions><Poll", 19));
    EXPECT_FALSE(other.Load("<Other/>", 8));
    EXPECT_EQ(other.Count(), 0);
}

// Traces single mode with factors 1, 2 and 1. Ann's move takes her 1 off #a and puts 2 on #b, Bob
// brings #b to 4, and Cid gives #c 1. An unknown key and a text of 5000 characters change nothing,
// so B wins with Ann and Bob as its voters.
TEST_F(TwitchPollTest, SingleModeVotesMoveAndTheBestChoiceRunsWithItsVoters)
{
    CIRCPoll& poll = LoadOne(kThreeChoices);
    poll.Start();
    // OnMessage returns true only when the vote ends the poll, so false here does not mean that
    // the vote was refused.
    EXPECT_FALSE(poll.OnMessage("ann", "#A"));
    EXPECT_FALSE(poll.OnMessage("ann", "#a")) << "the same key twice counts once";
    EXPECT_EQ(poll.GetChoice(0).fVotes, 1.0f);
    poll.OnMessage("ann", "#b");
    EXPECT_EQ(poll.GetChoice(0).fVotes, 0.0f);
    EXPECT_EQ(poll.GetChoice(1).fVotes, 2.0f) << "the new choice gains its own factor";
    poll.OnMessage("bob", "#b");
    poll.OnMessage("cid", "#c");
    poll.OnMessage("dan", "#zzz");
    poll.OnMessage("eve", std::string(5000, 'x').c_str());
    // The times add up: 9.9 s is short of the 10 s duration, and 0.2 s more passes it. Update
    // returns true on the step that ends the poll.
    EXPECT_FALSE(poll.Update(9.9f));
    EXPECT_TRUE(poll.Update(0.2f));
    ASSERT_EQ(g_Applied.size(), 1u);
    EXPECT_EQ(g_Applied[0].first, "B");
    EXPECT_EQ(g_Applied[0].second, (std::vector<std::string>{"ann", "bob"}));
    EXPECT_FALSE(static_cast<CIRCPollDisplay&>(poll).IsRunning());
}

TEST_F(TwitchPollTest, ScoreLimitsEndOrRemove)
{
    CIRCPoll& poll = LoadOne(R"(<Poll name="p"><Score limit="2" action="end"/>
        <Choice key="x" factor="1"><Spawn label="X"/></Choice><Choice key="y" factor="1"/></Poll>)");
    poll.Start();
    EXPECT_FALSE(poll.OnMessage("a", "x"));
    // The choice runs within this call, at 2 votes for a limit of 2, with no Update needed.
    EXPECT_TRUE(poll.OnMessage("b", "x")) << "the vote reaching the limit ends the poll";
    ASSERT_EQ(g_Applied.size(), 1u);
    EXPECT_EQ(g_Applied[0].second, (std::vector<std::string>{"a", "b"}));

    g_Applied.clear();
    // Frees the poll above, so the first reference is not used from here on.
    CIRCPoll& removing = LoadOne(R"(<Poll name="p"><Score limit="2" action="remove"/>
        <Choice key="x" factor="1"><Spawn label="X"/></Choice><Choice key="y" factor="1"><Spawn label="Y"/></Choice>
        </Poll>)");
    removing.Start();
    removing.OnMessage("a", "x");
    // Reaching the limit removes the choice but lets the poll go on, hence false.
    EXPECT_FALSE(removing.OnMessage("b", "x"));
    EXPECT_TRUE(removing.GetChoice(0).bRemoved);
    // One vote for y is less than the two x had, yet Y runs, because x is out of the running.
    removing.OnMessage("c", "y");
    EXPECT_TRUE(removing.Update(10.0f));
    ASSERT_EQ(g_Applied.size(), 1u) << "a removed choice never runs";
    EXPECT_EQ(g_Applied[0].first, "Y");
}

// Runs the same votes through different time actions. Best with count 2 takes c3 and c5 with 2
// votes each. Worst takes c1 with none, ahead of c4, which also has none. Over a limit of 2
// includes exactly 2 and gives c3 and c5, fewer than the count of 5; under it come c1, c2 and c4,
// and count 1 leaves c1. Without a Score element, overLimit applies nothing.
TEST_F(TwitchPollTest, TimeActionsResolveByTheirRules)
{
    struct SCase
    {
        // XML fragments put into the poll as they are; an empty pScore leaves the Score element
        // out.
        const char* pTime;
        const char* pScore;
        std::vector<std::string> applied;
    };
    // Votes: c1 0, c2 1, c3 2, c4 0, c5 2.
    const SCase cases[] = {
        {R"(<Time count="2" action="best"/>)", "", {"c3", "c5"}},
        {R"(<Time count="1" action="worst"/>)", "", {"c1"}},
        {R"(<Time count="5" action="overLimit"/>)", "", {}},
        {R"(<Time count="5" action="overLimit"/>)", R"(<Score limit="2" action="keep"/>)", {"c3", "c5"}},
        {R"(<Time count="1" action="underLimit"/>)", R"(<Score limit="2" action="keep"/>)", {"c1"}},
        {R"(<Time count="1" action="none"/>)", "", {}},
    };
    for (const SCase& c : cases)
    {
        g_Applied.clear();
        std::string xml = std::string("<Poll name=\"p\">") + c.pTime + c.pScore;
        for (int i = 1; i <= 5; ++i)
            xml += "<Choice key=\"c" + std::to_string(i) + "\" factor=\"1\"><Spawn label=\"c" + std::to_string(i) +
                   "\"/></Choice>";
        CIRCPoll& poll = LoadOne(xml + "</Poll>");
        poll.Start();
        poll.OnMessage("v1", "c2");
        poll.OnMessage("v2", "c3");
        poll.OnMessage("v3", "c3");
        poll.OnMessage("v4", "c5");
        poll.OnMessage("v5", "c5");
        // The keep action does not end a poll at its limit, so every case is still running here
        // and ends by time.
        EXPECT_TRUE(poll.Update(10.0f));
        std::vector<std::string> applied;
        for (const auto& entry : g_Applied)
            applied.push_back(entry.first);
        // Compares the order as well: choices with equal votes run in the order of the file.
        EXPECT_EQ(applied, c.applied) << c.pTime << c.pScore;
    }

    g_Applied.clear();
    CIRCPoll& quiet = LoadOne(kThreeChoices);
    quiet.Start();
    // The default action is best, and a choice without votes does not win by it, whereas worst
    // above did run c1 with no votes.
    EXPECT_TRUE(quiet.Update(10.0f));
    EXPECT_TRUE(g_Applied.empty()) << "nobody voted: nothing applies";
}

TEST_F(TwitchPollTest, The1025thViewerIsIgnored)
{
    CIRCPoll& poll = LoadOne(kThreeChoices);
    poll.Start();
    // Each name is a new voter and adds 1, so kVoters names fill the table and bring #a to 1024.
    for (int i = 0; i < CIRCPoll::kVoters; ++i)
        poll.OnMessage(("viewer" + std::to_string(i)).c_str(), "#a");
    EXPECT_EQ(poll.GetChoice(0).fVotes, 1024.0f);
    poll.OnMessage("latecomer", "#a");
    EXPECT_EQ(poll.GetChoice(0).fVotes, 1024.0f);
    // The limit is on voters, not on messages: viewer7 already has a record, so the full table
    // does not stop the change of choice.
    poll.OnMessage("viewer7", "#c");
    EXPECT_EQ(poll.GetChoice(2).fVotes, 1.0f) << "a known viewer still moves the vote";
}

// "never" has the higher frequency in the file, but the player's 0 overrides it, so all 50 picks
// must give "own". The third poll belongs to another category and never comes up in a scheduled
// pick.
TEST_F(TwitchPollTest, WeightedPickHonoursThePlayersFrequencies)
{
    const std::string text = R"(<Interactions><Poll name="never" frequency="high"/><Poll name="own" frequency="low"/>
        <Poll name="debug" category="debug"/></Interactions>)";
    ASSERT_TRUE(m_Pool.Load(text.data(), text.size()));
    m_Shell.interactions["never"] = 0;
    for (int i = 0; i < 50; ++i)
    {
        CIRCAction* pPick = m_Pool.PickByCategory(CIRCAction::ECategory::Schedule);
        ASSERT_NE(pPick, nullptr);
        EXPECT_STREQ(pPick->GetName(), "own");
    }
    // A pick by name looks past the category, so it finds the poll the scheduled picks leave out.
    EXPECT_STREQ(m_Pool.PickByName("debug")->GetName(), "debug");
    EXPECT_EQ(m_Pool.PickByName("Debug"), nullptr) << "names compare exactly";
    m_Shell.interactions["own"] = 0;
    // With each scheduled poll at 0 the pick gives null, which a caller must be ready for.
    EXPECT_EQ(m_Pool.PickByCategory(CIRCAction::ECategory::Schedule), nullptr);
}

TEST_F(TwitchPollTest, DebugVoteCommandsComeOnlyFromTheChannelOwner)
{
    const std::string text = R"(<Interactions><Poll name="Spawn"><Choice key="a" factor="1"/></Poll></Interactions>)";
    ASSERT_TRUE(m_Pool.Load(text.data(), text.size()));
    CIRC bot;
    IRC::SServer server{"127.0.0.1", 1, nullptr};
    IRC::SUser user{"owner", nullptr, nullptr};
    // No session is stepped here; the call gives the bot the nick "owner", which the commands
    // compare the sender with.
    bot.Connect(server, user, "#owner", nullptr);
    CIRCDebugCommands commands(bot, m_Pool);
    EXPECT_FALSE(commands.OnMessage("viewer", ":vote Spawn"));
    EXPECT_EQ(bot.CountRunning(CIRCAction::ECategory::Schedule), 0) << "only the owner commands";
    // The command word matches in any case, and extra spaces and trailing words are ignored. The
    // return stays false even though the poll starts, so the result shows only in the bot's count.
    EXPECT_FALSE(commands.OnMessage("owner", ":VOTE   Spawn  extra"));
    EXPECT_EQ(bot.CountRunning(CIRCAction::ECategory::Schedule), 1);
    EXPECT_FALSE(commands.OnMessage("owner", "vote Spawn"));
    bot.Disconnect();
}

// Follows a 300 s interval. Notices come each minute up to 240, then each time two thirds of the
// remaining time has passed: 60 s left leads to 280, 20 s left to 293.3, and 6.7 s left to 297.8.
// After that they come a second apart.
TEST(TwitchCountdown, NoticesComeEveryMinuteThenAtThirdsThenEverySecond)
{
    std::vector<float> times;
    float fLast = 0.0f;
    constexpr float kStep = 0.01f;
    for (int i = 1; i * kStep < 300.0f; ++i)
    {
        // Computed from the counter instead of summed up, so rounding errors do not pile up over
        // the 30000 steps.
        const float fTimer = static_cast<float>(i) * kStep;
        if (CTwitchManager::IsCountdownDue(fTimer, fLast, 300.0f))
        {
            times.push_back(fTimer);
            // The time of the last notice feeds the next question; the function is static and
            // keeps no state of its own between calls.
            fLast = fTimer;
        }
    }
    const float expected[] = {0.0f, 60.0f, 120.0f, 180.0f, 240.0f, 280.0f, 293.3f, 297.8f, 298.8f, 299.8f};
    ASSERT_EQ(times.size(), std::size(expected));
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], expected[i], 0.1f) << i;
    // Once the interval is over no notice is due, however long ago the last one was.
    EXPECT_FALSE(CTwitchManager::IsCountdownDue(300.0f, 0.0f, 300.0f));
}

TEST_F(TwitchPollTest, AMissingOrBrokenPollFileGivesNoPollsAndTheBotIdles)
{
    struct SCase
    {
        bool bReadable;
        const char* pText;
        bool bLoaded;
    };
    const SCase cases[] = {
        {false, "", false},                                          // missing or unreadable
        {true, "<Interactions><Poll name=\"p\">", false},            // cut short
        {true, "<Other/>", false},                                   // not the polls' root
        {true, "<Interactions/>", true},                             // read, but no poll
    };
    for (const SCase& c : cases)
    {
        m_Shell.bFileReadable = c.bReadable;
        m_Shell.fileText = c.pText;
        m_Shell.settings.nPollInterval = 5;
        CTwitchManager manager;
        // The result tells whether the text was a valid poll file, not whether it held polls: an
        // empty root loads with true and a count of 0.
        EXPECT_EQ(manager.LoadPolls(), c.bLoaded) << c.pText;
        EXPECT_EQ(manager.GetPool().Count(), 0) << c.pText;
        // Nothing to pick: no poll ever runs, however long the bot waits.
        EXPECT_EQ(manager.GetPool().PickByCategory(CIRCAction::ECategory::Schedule), nullptr);
    }
}

// Feeds format characters and a path as nicks and texts. The first nick must come back unchanged
// as the voter of #c; the second viewer's text matches no key, so that viewer is not among the
// voters.
TEST_F(TwitchPollTest, NicksAndTextsAreKeptAsTheyCameNeverUsedAsFormats)
{
    CIRCPoll& poll = LoadOne(kThreeChoices);
    poll.Start();
    poll.OnMessage("%s%n%x", "#c");
    poll.OnMessage("../../etc", "#%s%n");
    EXPECT_TRUE(poll.Update(10.1f));
    ASSERT_EQ(g_Applied.size(), 1u);
    EXPECT_EQ(g_Applied[0].first, "C");
    EXPECT_EQ(g_Applied[0].second, std::vector<std::string>{"%s%n%x"});
}
