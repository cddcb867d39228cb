/*
 * Checks that the player options clamp what they are given, pass it on to a target, and survive
 * being written as XML and read back. One fixture installs a recorder as the static target and
 * works on XML text in memory, so whichever options object is changed or loaded reports to that
 * same recorder. The other hands an options record to the save manager singleton and goes through
 * a real file, covering its permissions, size limit, error log and failed writes. Both fixtures
 * change shared state in SetUp and must undo it in TearDown, or later tests would reach objects
 * that are gone.
 */
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "online/account/SaveXMLManager.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml2.h>

#include <fstream>
#include <string>

namespace
{
// Keeps the last values it was handed. The volumes and the scale start at -1, which no clamped
// setter delivers, so an expected 0 proves that a call really came.
class CTargetRecorder final : public IPlayerOptionsTarget
{
public:
    void SetUserInterfaceScale(float f) override { m_fScale = f; }
    void SetBrightness(float f) override
    {
        m_fBrightness = f;
        // Counted because the value alone cannot show whether a load passed the brightness on
        // once, twice or not at all.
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
    // The target pointer is static and m_target dies with the fixture, so leaving it set would let
    // a later test call a destroyed recorder.
    void TearDown() override { CPlayerOptions::SetTarget(nullptr); }
    // Gives the options as XML text. Save adds its elements under the parent it is given; the
    // root's name is the caller's choice, and other tests here load from a root named "p".
    std::string SaveText(const CPlayerOptions& options)
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pRoot = doc.NewElement("profile");
        // A new element belongs to the document but is printed only once it is linked into the
        // tree.
        doc.InsertEndChild(pRoot);
        options.Save(doc, pRoot);
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        // The return copies the text into a string, since CStr points into the printer's own
        // buffer, which ends with this function.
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
    // Volumes run from 0 to 100: 150 comes down to 100, -3 goes up to 0, and 42 passes unchanged.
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
    // The stored scale runs from 0 to 1, but the target gets another number: a stored 0 arrives as
    // 0.7 and a stored 1 as 1.0. The checks below therefore look at the stored value and the
    // target's value separately.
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
    // Stored levels run from 0 to 3, so 4 can only mean that the name has no level of its own.
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 4);
    EXPECT_EQ(m_options.GetInteractionLevel(""), 4);
    EXPECT_EQ(m_options.FindOrAddInteraction(""), nullptr);
    m_options.SetInteraction("wolves", 7);
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 3);
    m_options.SetInteraction("wolves", -1);
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 0);
    // Starts at 1 because "wolves" already holds a record; the names "i1" and up take the
    // remaining ones and fill the table exactly.
    for (int i = 1; i < CPlayerOptions::kMaxInteractions; ++i)
    {
        std::string name = "i";
        name += std::to_string(i);
        m_options.SetInteraction(name.c_str(), 2);
    }
    EXPECT_EQ(m_options.FindOrAddInteraction("extra"), nullptr);
    // With the table full the call is dropped without replacing an older record: "extra" still
    // reads 4 and "i99" keeps its 2.
    m_options.SetInteraction("extra", 1);
    EXPECT_EQ(m_options.GetInteractionLevel("extra"), 4);
    EXPECT_EQ(m_options.GetInteractionLevel("i99"), 2);
    // A long name is kept to 127 characters.
    CPlayerOptions other;
    const std::string longName(200, 'n');
    other.SetInteraction(longName.c_str(), 1);
    EXPECT_EQ(std::string(other.GetInteraction(0).m_szName).size(), 127u);
    // The full 200-character name must find the record that kept only 127 of them, so the lookup
    // has to treat a long name the same way as the insertion does.
    EXPECT_EQ(other.GetInteractionLevel(longName.c_str()), 1);
}

TEST_F(PlayerOptionsTest, OptionsRoundTripThroughTheirXmlElements)
{
    // Writing the fields directly skips the setters, so the recorder hears of no brightness before
    // the load and its count at the end can be exactly 1.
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
    // An interaction's name becomes the element's name and its level the element's text, which is
    // why a name with a space cannot be written.
    EXPECT_NE(text.find("<wolves>2</wolves>"), std::string::npos);
    EXPECT_TRUE(m_options.HoldsSecret());

    // A second object, so the values checked below can only have come from the text. It reports to
    // the same recorder because the target is static.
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
    // In the third text a readable volSound="5" stands before the mismatched closing tag. The
    // value must still stay 44, so nothing may be applied until the whole text has parsed. The
    // last text is well-formed but has no options element, which also counts as a failed load.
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
    // Besides the numbers, the defaults must drop the token and the interactions: "wolves" goes
    // from 2 back to 4, the answer for an unknown name.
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
    // The saved block is separate from the live values: the music volume went 55, 30, 66, and the
    // block still holds the 30 of the defaults.
    EXPECT_EQ(m_options.GetSavedBlock().m_nMusicVolume, 30);

    // A copy loads into its own values, not the original's.
    CPlayerOptions copy = m_options;
    // This would fail if copying carried along pointers into the original's fields: the 3 would
    // then land in m_options instead of the copy.
    ASSERT_TRUE(copy.LoadFromText("<p><options volMusic=\"3\"/></p>"));
    EXPECT_EQ(copy.m_nMusicVolume, 3);
    EXPECT_EQ(m_options.m_nMusicVolume, 66);
    m_options = SPlayerOptions{};
    EXPECT_EQ(m_options.m_nMusicVolume, 30);
    EXPECT_EQ(copy.m_nMusicVolume, 3);
}

TEST_F(PlayerOptionsTest, TokenTextIsCopiedNeverFormatted)
{
    // Used as a format string, this text would make the formatter look for arguments that were
    // never passed; it has to come back character for character.
    m_options.SetPollToken("%s%n%x");
    EXPECT_STREQ(m_options.m_sTwitchToken.c_str(), "%s%n%x");
    const std::string longToken(2000, 't');
    m_options.SetPollToken(longToken.c_str());
    // A token is cut at 1023 characters rather than refused.
    EXPECT_EQ(std::string(m_options.m_sTwitchToken.c_str()).size(), 1023u);
}

namespace
{
// The save manager keeping one options record in "options.xml" of a fresh folder; the manager's folder
// and owner are put back afterwards.
class OptionsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only names the folder; it does not exist yet, so a test that saves first also shows that
        // the manager creates it.
        m_sFolder = (m_folder.Path() / "Save").string();
        m_pPreviousOwner = CSaveXMLManagerPC::Get().SetOptionsOwner(&m_options);
        CSaveXMLManagerPC::Get().SetSaveFolder(m_sFolder.c_str());
    }
    void TearDown() override
    {
        // The manager outlives the test while m_options does not, so its owner pointer must not be
        // left on this record.
        CSaveXMLManagerPC::Get().SetOptionsOwner(m_pPreviousOwner);
        CSaveXMLManagerPC::Get().SetSaveFolder("");
    }
    std::string FilePath() const { return m_sFolder + "/options.xml"; }
    void WriteFile(const std::string& text) const
    {
        std::filesystem::create_directories(m_sFolder);
        // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
        // statement, so the file is complete before a load reads it.
        std::ofstream(FilePath(), std::ios::binary) << text;
    }

    testsupport::CTempRunFolder m_folder;
    std::string m_sFolder;
    CPlayerOptions m_options;
    ISaveXmlOwner* m_pPreviousOwner = nullptr;
};
} // namespace

TEST_F(OptionsFileTest, OptionsRoundTripThroughTheOptionsFile)
{
    m_options.SetMusicVolume(12);
    m_options.SetInterfaceScale(0.25f);
    m_options.SetBrightness(-30.0f);
    m_options.SetShowDamage(true);
    m_options.SetInteraction("wolves", 2);
    ASSERT_TRUE(CSaveXMLManagerPC::Get().SaveOptions()); // the save folder is made
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));

    // The file's top holds "options" then "Interactions".
    tinyxml2::XMLDocument doc;
    // The file has two top-level elements and no common root, unlike the text made by SaveText;
    // tinyxml2 reads such a document.
    ASSERT_EQ(doc.LoadFile(FilePath().c_str()), tinyxml2::XML_SUCCESS);
    ASSERT_NE(doc.FirstChildElement(), nullptr);
    EXPECT_STREQ(doc.FirstChildElement()->Name(), "options");
    EXPECT_STREQ(doc.FirstChildElement()->NextSiblingElement()->Name(), "Interactions");

    // Resets the record so that the values checked after the load must come from the file. The
    // sound volume was never set, so its default of 60 makes the trip too.
    m_options.SetDefaults(false);
    ASSERT_TRUE(CSaveXMLManagerPC::Get().LoadOptions());
    EXPECT_EQ(m_options.m_nMusicVolume, 12);
    EXPECT_FLOAT_EQ(m_options.m_fInterfaceScale, 0.25f);
    EXPECT_FLOAT_EQ(m_options.m_fBrightness, -30.0f);
    EXPECT_EQ(m_options.m_nShowDamage, 1);
    EXPECT_EQ(m_options.m_nSoundVolume, 60);
    EXPECT_EQ(m_options.GetInteractionLevel("wolves"), 2);
}

TEST_F(OptionsFileTest, AFileHoldingTheTokenIsReadableByItsOwnerOnly)
{
    m_options.SetPollToken("oauth:abc123");
    ASSERT_TRUE(CSaveXMLManagerPC::Get().SaveOptions());
    struct stat st = {};
    ASSERT_EQ(stat(FilePath().c_str(), &st), 0);
    // The mask 0077 covers the read, write and execute bits of the group and of others; all of
    // them must be off.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    m_options.SetPollToken("");
    ASSERT_TRUE(CSaveXMLManagerPC::Get().LoadOptions());
    EXPECT_STREQ(m_options.m_sTwitchToken.c_str(), "oauth:abc123");
}

TEST_F(OptionsFileTest, AMissingOrBadFileLeavesTheDefaultsAndSaysSo)
{
    struct SCase
    {
        const char* pName;
        std::string text; // empty name of file: no file at all
        bool bWrite;
    };
    // Each row must fail for its own reason. "missing" has no file, while "empty" has one of zero
    // bytes. In "no options element" the volume sits on the wrong element. "oversized" is
    // well-formed and starts with a usable options element, but its comment alone holds as many
    // characters as the limit, so the whole file exceeds it and only the size can refuse it.
    const SCase cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"truncated", "<options volMusic=\"5\" volSound=", true},
        {"not XML", "volMusic=5", true},
        {"no options element", "<profile volMusic=\"5\"/>", true},
        {"oversized", "<options volMusic=\"5\"/><!--" + std::string(CSaveXMLManagerPC::kMaxOptionsFileBytes, 'x') + "-->",
         true},
    };
    for (const SCase& c : cases)
    {
        // Removing a file that is not there is no error, so the first pass works before the folder
        // exists.
        std::filesystem::remove(FilePath());
        if (c.bWrite)
            WriteFile(c.text);
        m_options.SetDefaults(true);
        // Starts as the opposite of the expected result, so a false can only come from
        // LoadOptions.
        bool bLoaded = true;
        const std::string log = testsupport::CaptureLog([&] { bLoaded = CSaveXMLManagerPC::Get().LoadOptions(); });
        EXPECT_FALSE(bLoaded) << c.pName;
        EXPECT_NE(log.find("Options: "), std::string::npos) << c.pName;
        EXPECT_EQ(m_options.m_nMusicVolume, 30) << c.pName;
        EXPECT_EQ(m_options.m_nSoundVolume, 60) << c.pName;
    }
}

TEST_F(OptionsFileTest, ValuesOutOfTheirRangesComeBackIntoThem)
{
    // Out-of-range values do not fail the load; they are brought to the nearest limit and logged.
    // So 500 becomes 100, -4 becomes 0, a transparency of 7 becomes 1, and -1e30 becomes the
    // lowest brightness, -60.
    WriteFile("<options volMusic=\"500\" volSound=\"-4\" interfaceScale=\"nan\" mapTransparency=\"7\" "
              "luminosity=\"-1e30\" showDamage=\"9\"/>");
    bool bLoaded = false;
    const std::string log = testsupport::CaptureLog([&] { bLoaded = CSaveXMLManagerPC::Get().LoadOptions(); });
    ASSERT_TRUE(bLoaded);
    EXPECT_NE(log.find("out of their ranges"), std::string::npos);
    EXPECT_EQ(m_options.m_nMusicVolume, 100);
    EXPECT_EQ(m_options.m_nSoundVolume, 0);
    // NaN compares false with everything, so a clamp made of comparisons alone can let it through;
    // it has to come out as 1.
    EXPECT_FLOAT_EQ(m_options.m_fInterfaceScale, 1.0f);
    EXPECT_FLOAT_EQ(m_options.m_fMapTransparency, 1.0f);
    EXPECT_FLOAT_EQ(m_options.m_fBrightness, -60.0f);
    EXPECT_EQ(m_options.m_nShowDamage, 1);
}

TEST_F(OptionsFileTest, AFailedWriteKeepsThePreviousFile)
{
    m_options.SetMusicVolume(12);
    ASSERT_TRUE(CSaveXMLManagerPC::Get().SaveOptions());
    // The temporary file's place is taken by a folder: the write fails and the old file stays.
    std::filesystem::create_directories(FilePath() + ".tmp");
    // Three different volumes tell the outcomes apart: 12 is the old file, 99 would mean the
    // failed save got through, and 1 that the load changed nothing.
    m_options.SetMusicVolume(99);
    EXPECT_FALSE(CSaveXMLManagerPC::Get().SaveOptions());
    m_options.SetMusicVolume(1);
    ASSERT_TRUE(CSaveXMLManagerPC::Get().LoadOptions());
    EXPECT_EQ(m_options.m_nMusicVolume, 12);
}

TEST_F(PlayerOptionsTest, TwitchServersRoundTripAndRefuseWhatIsNoHost)
{
    const STwitchServers d;
    EXPECT_EQ(d.sChatHost, CTwitchManager::kDefaultChatHost);
    EXPECT_EQ(d.nChatPort, 6667);
    EXPECT_EQ(d.sApiHost, CTwitchApi::kDefaultHost);
    EXPECT_EQ(d.sNewsHost, CNewsApi::kDefaultHost);

    STwitchServers own;
    own.sChatHost = "chat.example.org";
    own.nChatPort = 7000;
    // The API host may carry its port in the same text, while the chat server's port has a field
    // of its own.
    own.sApiHost = "127.0.0.1:8443";
    own.sNewsHost = "news.example.org";
    own.sApiCertificate = "/home/me/ca.crt";
    m_options.SetTwitchServers(own);
    CPlayerOptions loaded;
    ASSERT_TRUE(loaded.LoadFromText(SaveText(m_options).c_str()));
    EXPECT_EQ(loaded.GetTwitchServers().sChatHost, "chat.example.org");
    EXPECT_EQ(loaded.GetTwitchServers().nChatPort, 7000);
    EXPECT_EQ(loaded.GetTwitchServers().sApiHost, "127.0.0.1:8443");
    EXPECT_EQ(loaded.GetTwitchServers().sNewsHost, "news.example.org");
    EXPECT_EQ(loaded.GetTwitchServers().sApiCertificate, "/home/me/ca.crt");
    // A file without the element has the defaults back.
    ASSERT_TRUE(loaded.LoadFromText("<p><options volMusic=\"3\"/></p>"));
    // A missing volume attribute keeps the current value, but a missing TwitchServers element must
    // not leave the earlier servers in place.
    EXPECT_EQ(loaded.GetTwitchServers().sChatHost, d.sChatHost);
    EXPECT_EQ(loaded.GetTwitchServers().sApiCertificate, "");

    struct SCase
    {
        const char* pAttributes;
        const char* pChatHost;
        int nChatPort;
        const char* pApiHost;
    };
    const std::string sLong(254, 'a');
    // Each attribute is judged alone, and a bad one gives way to its default. Ports run from 1 to
    // 65535, so 0, 65536, 70000, "x" and an empty port after the colon are refused. Spaces,
    // slashes and percent signs make a text no host.
    const SCase cases[] = {
        {"ChatHost=\"irc.local\" ChatPort=\"6697\" ApiHost=\"api.local:443\"", "irc.local", 6697, "api.local:443"},
        {"ChatHost=\"irc.local:6667\"", d.sChatHost.c_str(), 6667, d.sApiHost.c_str()}, // the port is its own
        {"ChatHost=\"evil host\" ApiHost=\"a/../b\"", d.sChatHost.c_str(), 6667, d.sApiHost.c_str()},
        {"ChatHost=\"%s%n\" ApiHost=\"api.local:0\"", d.sChatHost.c_str(), 6667, d.sApiHost.c_str()},
        {"ChatPort=\"0\" ApiHost=\"api.local:65536\"", d.sChatHost.c_str(), 6667, d.sApiHost.c_str()},
        {"ChatPort=\"70000\" ApiHost=\"api.local:\"", d.sChatHost.c_str(), 6667, d.sApiHost.c_str()},
        {"ChatPort=\"x\" ChatHost=\"\"", d.sChatHost.c_str(), 6667, d.sApiHost.c_str()},
    };
    for (const SCase& c : cases)
    {
        // The empty options element is needed: without one the load itself would fail, as
        // "<profile/>" does above.
        const std::string text = std::string("<p><options/><TwitchServers ") + c.pAttributes + "/></p>";
        // The same object is loaded each time. After the first row it holds "irc.local" and 6697,
        // so the second row also shows that a refused host falls back to the default, not to the
        // value loaded before.
        ASSERT_TRUE(loaded.LoadFromText(text.c_str())) << text;
        EXPECT_EQ(loaded.GetTwitchServers().sChatHost, c.pChatHost) << text;
        EXPECT_EQ(loaded.GetTwitchServers().nChatPort, c.nChatPort) << text;
        EXPECT_EQ(loaded.GetTwitchServers().sApiHost, c.pApiHost) << text;
    }
    // 254 letters are one over the limit and otherwise acceptable characters, so only the length
    // can refuse this host.
    const std::string sLongHost = "<p><options/><TwitchServers ChatHost=\"" + sLong + "\"/></p>";
    ASSERT_TRUE(loaded.LoadFromText(sLongHost.c_str()));
    EXPECT_EQ(loaded.GetTwitchServers().sChatHost, d.sChatHost) << "over 253 characters";
}
