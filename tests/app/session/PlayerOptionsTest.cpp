#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
class CTargetRecorder final : public IPlayerOptionsTarget
{
public:
    void SetUserInterfaceScale(float f) override { m_fScale = f; }
    void SetBrightness(float f) override
    {
        m_fBrightness = f;
        ++m_nBrightnessCalls;
    }
    void SetVolumes(int m, int s, int v) override
    {
        m_nMusic = m;
        m_nSound = s;
        m_nVoice = v;
    }
    float m_fScale = -1.0f, m_fBrightness = -1.0f;
    int m_nBrightnessCalls = 0;
    int m_nMusic = -1, m_nSound = -1, m_nVoice = -1;
};

class PlayerOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { CPlayerOptions::SetTarget(&m_target); }
    void TearDown() override { CPlayerOptions::SetTarget(nullptr); }
    std::string SaveText(const CPlayerOptions& options)
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pRoot = doc.NewElement("profile");
        doc.InsertEndChild(pRoot);
        options.Save(doc, pRoot);
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        return printer.CStr();
    }
    CTargetRecorder m_target;
    CPlayerOptions m_options;
};
} // namespace

TEST_F(PlayerOptionsTest, SettersClampAndApplyAtOnce)
{
    struct SCase
    {
        int nIn, nStored;
    };
    for (const SCase c : {SCase{150, 100}, SCase{-3, 0}, SCase{42, 42}})
    {
        m_options.SetMusicVolume(c.nIn);
        EXPECT_EQ(m_options.m_nMusicVolume, c.nStored);
        EXPECT_EQ(m_target.m_nMusic, c.nStored);
        m_options.SetSoundVolume(c.nIn);
        EXPECT_EQ(m_target.m_nSound, c.nStored);
        m_options.SetVoiceVolume(c.nIn);
        EXPECT_EQ(m_target.m_nVoice, c.nStored);
    }
    m_options.SetInterfaceScale(0.0f);
    EXPECT_FLOAT_EQ(m_target.m_fScale, 0.7f);
    m_options.SetInterfaceScale(-2.0f);
    EXPECT_EQ(m_options.GetInterfaceScale(), 0.0f);
    m_options.SetInterfaceScale(3.0f);
    EXPECT_EQ(m_options.GetInterfaceScale(), 1.0f);
    EXPECT_FLOAT_EQ(m_target.m_fScale, 1.0f);
    m_options.SetBrightness(0.25f);
    EXPECT_FLOAT_EQ(m_target.m_fBrightness, 0.25f);
}

TEST_F(PlayerOptionsTest, InteractionsAreFoundAddedClampedAndRefusedWhenFull)
{
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 4);
    EXPECT_EQ(m_options.GetInteractionLevel(""), 4);
    EXPECT_EQ(m_options.FindOrAddInteraction(""), nullptr);
    m_options.SetInteraction("wolves", 7);
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 3);
    m_options.SetInteraction("wolves", -1);
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 0);
    for (int i = 1; i < CPlayerOptions::kMaxInteractions; ++i)
    {
        std::string name = "i";
        name += std::to_string(i);
        m_options.SetInteraction(name.c_str(), 2);
    }
    EXPECT_EQ(m_options.FindOrAddInteraction("extra"), nullptr);
    m_options.SetInteraction("extra", 1);
    EXPECT_EQ(m_options.GetInteractionLevel("extra"), 4);
    EXPECT_EQ(m_options.GetInteractionLevel("i99"), 2);
    // A long name is kept to 127 characters.
    CPlayerOptions other;
    const std::string longName(200, 'n');
    other.SetInteraction(longName.c_str(), 1);
    EXPECT_EQ(std::string(other.GetInteraction(0).m_szName).size(), 127u);
    EXPECT_EQ(other.GetInteractionLevel(longName.c_str()), 1);
}

TEST_F(PlayerOptionsTest, OptionsRoundTripThroughTheirXmlElements)
{
    m_options.m_nMusicVolume = 12;
    m_options.m_fInterfaceScale = 0.5f;
    m_options.m_nDoubleControls = 0;
    m_options.SetPollToken("oauth:abc123");
    m_options.m_bTwitchAutoConnect = 1;
    m_options.SetInteraction("wolves", 2);
    m_options.SetInteraction("bad name", 1); // not an element name: left out so the file stays readable
    const std::string text = SaveText(m_options);
    EXPECT_NE(text.find("volMusic=\"12\""), std::string::npos);
    EXPECT_NE(text.find("Interacrions_OAuth=\"oauth:abc123\""), std::string::npos);
    EXPECT_NE(text.find("<wolves>2</wolves>"), std::string::npos);
    EXPECT_TRUE(m_options.HoldsSecret());

    CPlayerOptions loaded;
    ASSERT_TRUE(loaded.LoadFromText(text.c_str()));
    EXPECT_EQ(loaded.m_nMusicVolume, 12);
    EXPECT_FLOAT_EQ(loaded.m_fInterfaceScale, 0.5f);
    EXPECT_EQ(loaded.m_nDoubleControls, 0);
    EXPECT_STREQ(loaded.m_sTwitchToken.c_str(), "oauth:abc123");
    EXPECT_EQ(loaded.m_bTwitchAutoConnect, 1);
    EXPECT_EQ(loaded.GetInteractionLevel("wolves"), 2);
    EXPECT_EQ(loaded.GetInteractionLevel("bad name"), 4);
    EXPECT_EQ(m_target.m_nBrightnessCalls, 1); // the brightness goes to the display on load
}

TEST_F(PlayerOptionsTest, BadOrPartialXmlKeepsWhatItDoesNotSay)
{
    m_options.m_nSoundVolume = 44;
    m_options.SetInteraction("wolves", 1);
    const char* cases[] = {"", "<profile><options volSound=\"5\"", "<profile><options volSound=\"5\"/><x></profile>",
                           "garbage", "<profile/>"};
    for (const char* text : cases)
    {
        EXPECT_FALSE(m_options.LoadFromText(text)) << text;
        EXPECT_EQ(m_options.m_nSoundVolume, 44) << text;
    }
    // Missing attributes keep their values; an interaction level of 7 is stored as 3; a text that is not a
    // number is skipped.
    ASSERT_TRUE(m_options.LoadFromText(
        "<profile><options volMusic=\"9\"/><Interactions><wolves>7</wolves><bears>x</bears></Interactions></profile>"));
    EXPECT_EQ(m_options.m_nMusicVolume, 9);
    EXPECT_EQ(m_options.m_nSoundVolume, 44);
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 3);
    EXPECT_EQ(m_options.GetInteractionLevel("bears"), 4);
}

TEST_F(PlayerOptionsTest, DefaultsCopiesAndTheSavedBlock)
{
    m_options.m_nMusicVolume = 1;
    m_options.SetPollToken("secret");
    m_options.SetInteraction("wolves", 2);
    m_options.SetDefaults(false);
    EXPECT_EQ(m_options.m_nMusicVolume, 30);
    EXPECT_EQ(m_options.m_nVoiceVolume, 75);
    EXPECT_FLOAT_EQ(m_options.m_fMapTransparency, 0.6f);
    EXPECT_EQ(m_options.m_nPollTimeInterval, 300);
    EXPECT_TRUE(m_options.m_sTwitchToken.empty());
    EXPECT_FALSE(m_options.HoldsSecret());
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 4);

    m_options.m_nMusicVolume = 55;
    m_options.SetDefaults(false);
    m_options.m_nMusicVolume = 66;
    EXPECT_EQ(m_options.GetSavedBlock().m_nMusicVolume, 30);

    // A copy loads into its own values, not the original's.
    CPlayerOptions copy = m_options;
    ASSERT_TRUE(copy.LoadFromText("<p><options volMusic=\"3\"/></p>"));
    EXPECT_EQ(copy.m_nMusicVolume, 3);
    EXPECT_EQ(m_options.m_nMusicVolume, 66);
    m_options = SPlayerOptions{};
    EXPECT_EQ(m_options.m_nMusicVolume, 30);
    EXPECT_EQ(copy.m_nMusicVolume, 3);
}

TEST_F(PlayerOptionsTest, TokenTextIsCopiedNeverFormatted)
{
    m_options.SetPollToken("%s%n%x");
    EXPECT_STREQ(m_options.m_sTwitchToken.c_str(), "%s%n%x");
    const std::string longToken(2000, 't');
    m_options.SetPollToken(longToken.c_str());
    EXPECT_EQ(std::string(m_options.m_sTwitchToken.c_str()).size(), 1023u);
}
