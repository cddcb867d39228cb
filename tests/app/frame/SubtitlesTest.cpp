/*
 * Drives the subtitle reader, writer and player through real files in a temporary run folder.
 * Names turn into text ids while a file is read, so the text services must be set on the player
 * before ReadFile or Load. ReadFile only fills the list of subtitles; Load also queues the
 * matching sound track, Start plays it, and each Update adds its time step to the clock and draws
 * the subtitle then due. Most tests record the draw calls in a fake, while the last lets the real
 * drawing run and checks its vertices.
 */
#include "app/frame/Subtitles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resource file
#include "engine/media/sound/SoundManager.h"

namespace
{

// Replaces both the name lookup and the drawing, so these tests need no text tables and no fonts.
class CFakeText : public CTableSubtitleText
{
public:
    int32_t GetTextId(const char* pName) override
    {
        // A name outside the map gives -1, which the reader refuses with its "introuvable" box.
        const auto it = m_Ids.find(pName);
        return it == m_Ids.end() ? -1 : it->second;
    }
    // Keeps one record per call, so the size of m_Draws tells whether an Update drew anything.
    void DrawText(float x, float y, int32_t nTextId, uint32_t nFontId, float fSize, uint32_t nColour,
                  uint32_t nSecond, float, const int32_t*) override
    {
        m_Draws.push_back({x, y, nTextId, nFontId, fSize, nColour, nSecond});
    }

    struct SDraw
    {
        float x, y;
        int32_t nTextId;
        uint32_t nFontId;
        float fSize;
        uint32_t nColour, nSecond;
    };
    // The ids are consecutive: WriterOutputReadsBack expects 0x1010001 + i for entry i.
    std::map<std::string, int32_t> m_Ids = {{"TXT_A", 0x1010001}, {"TXT_B", 0x1010002}, {"TXT_C", 0x1010003}};
    std::vector<SDraw> m_Draws;
};

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps "\r\n" and odd bytes as the test wrote them, and writing by size keeps
    // zero bytes. The stream closes on return, so the reader finds the whole text on disk.
    std::ofstream f(path, std::ios::binary);
    f.write(text.data(), std::streamsize(text.size()));
}

class Subtitles : public ::testing::Test
{
protected:
    void SetUp() override { m_Player.SetTextServices(&m_Text); }

    // Writes the text as "<run>/clip.zorvsrt" and reads it.
    bool Read(const std::string& text)
    {
        WriteText(m_Run.File("clip.zorvsrt"), text);
        // The path stops at the dot: the player adds the subtitle extension itself.
        return m_Player.ReadFile((m_Run.File("clip.")).c_str(), 0);
    }

    apptest::CTempRunFolder m_Run;
    apptest::CRecorder m_Recorder;
    // Declared before m_Player, so it is destroyed after the player that holds a pointer to it.
    CFakeText m_Text;
    CSubtitlePlayer m_Player;
};

TEST_F(Subtitles, TimeLineAndNameFormOneSubtitle)
{
    ASSERT_TRUE(Read("1\n00:01:02,500 --> 00:01:04,000\nTXT_A\n\n"));
    ASSERT_EQ(m_Player.GetCount(), 1);
    EXPECT_EQ(m_Player.GetSubtitle(0).m_nTextId, 0x1010001);
    // 1 minute, 2 seconds and 500 thousandths: 60 + 2 + 0.5 = 62.5.
    EXPECT_FLOAT_EQ(m_Player.GetSubtitle(0).m_fStart, 62.5f);
    EXPECT_FLOAT_EQ(m_Player.GetSubtitle(0).m_fEnd, 64.0f);
    EXPECT_TRUE(m_Recorder.Boxes().empty());
}

TEST_F(Subtitles, WriterOutputReadsBack)
{
    // The second entry starts at 3.0, exactly where the first ends: touching spans are accepted,
    // only overlapping ones are refused. 3725.5 s is 1 h 2 min 5.5 s, which puts the hours field
    // to use.
    const SSubtitleEntry aEntries[] = {{"TXT_A", 1.0f, 3.0f}, {"TXT_B", 3.0f, 4.25f}, {"TXT_C", 3725.5f, 3726.0f}};
    ASSERT_TRUE(WriteSubtitleFile(m_Run.File("clip.zorvsrt").c_str(), aEntries, 3));
    ASSERT_TRUE(m_Player.ReadFile(m_Run.File("clip.").c_str(), 0));
    ASSERT_EQ(m_Player.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(m_Player.GetSubtitle(i).m_fStart, aEntries[i].m_fStart);
        EXPECT_FLOAT_EQ(m_Player.GetSubtitle(i).m_fEnd, aEntries[i].m_fEnd);
        EXPECT_EQ(m_Player.GetSubtitle(i).m_nTextId, 0x1010001 + i);
    }
    // The formatted time takes 12 characters and its terminator.
    char s[16];
    FormatSubtitleTime(3725.5f, s);
    EXPECT_STREQ(s, "01:02:05,500");
}

TEST_F(Subtitles, CorruptFilesAreRefusedWithTheirMessage)
{
    // Longer than the 256 characters at which a line ends the reading. The reader then reports
    // success with what it has, so the garbage after this line raises no box.
    const std::string kLong(300, 'x');
    const std::string kOne = "1\n00:00:01,000 --> 00:00:03,000\nTXT_A\n\n";
    struct SCase
    {
        const char* pName;
        std::string text;
        bool bResult;
        // Subtitles completed before the bad line stay in the list even when the file is refused:
        // the overlap case returns false with a count of 1.
        int nCount;
        const char* pMessage; // part of the box text, null when none
    };
    // A proper time line has 29 characters, and the first case drops one digit to make 28. In the
    // overlap case the second subtitle starts at 2.0 s while the first lasts until 3.0 s. A time
    // line cut off by the end of the file is no error: its subtitle is dropped and the one before
    // it kept.
    const SCase aCases[] = {
        {"time line of 28 characters", "1\n0:01:02,500 --> 00:01:04,000\nTXT_A\n", false, 0, "format attendu"},
        {"29 characters of garbage", "1\naaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false, 0, "format attendu"},
        {"numbers missing", "1\n00:01:02,500 --> 00:01:xx,000\n", false, 0, "La ligne 2 n'est pas correcte: format"},
        {"overlapping spans", kOne + "2\n00:00:02,000 --> 00:00:05,000\nTXT_B\n", false, 1, "commence avant ou pendant"},
        {"time going backwards", kOne + "2\n00:00:00,500 --> 00:00:00,900\nTXT_B\n", false, 1, "commence avant"},
        {"end before start", "1\n00:00:05,000 --> 00:00:04,000\nTXT_A\n", false, 0, "temps incorrectes"},
        {"equal start and end", "1\n00:00:05,000 --> 00:00:05,000\nTXT_A\n", false, 0, "temps incorrectes"},
        {"unknown text-id name", "1\n00:00:01,000 --> 00:00:02,000\nTXT_NONE\n", false, 0, "introuvable => TXT_NONE"},
        {"text line not a name", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", false, 0, "identifiant de text attendu"},
        {"time line where a name is due", "1\n00:00:01,000 --> 00:00:02,000\n00:00:03,000 --> 00:00:04,000\n", false, 0,
         "identifiant de text attendu"},
        {"empty file", "", true, 0, nullptr},
        {"blank lines only", "\n\n   \n\r\n", true, 0, nullptr},
        {"carriage returns and trailing blanks", "1\r\n00:00:01,000 --> 00:00:02,000  \r\nTXT_A \t\r\n\r\n", true, 1,
         nullptr},
        {"last line without its line end", "1\n00:00:01,000 --> 00:00:02,000\nTXT_A", true, 1, nullptr},
        {"line of 256 characters ends the reading", kOne + kLong + "\n" + "garbage\n", true, 1, nullptr},
        {"bytes of every value", kOne + std::string("\x01\x7f\xff\xfe\x00zz", 7) + "\n", false, 1, "format attendu"},
        {"signed and spaced numbers", "1\n-1:00:00,000 --> +0:00:01,000\nTXT_A\n", true, 1, nullptr},
        {"time line cut by the end of file", kOne + "2\n00:00:04,000 --> 00:00:05,000", true, 1, nullptr},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pName);
        // A new recorder and player for each case, so no box or subtitle carries over to the next.
        apptest::CRecorder recorder;
        CSubtitlePlayer player;
        player.SetTextServices(&m_Text);
        WriteText(m_Run.File("clip.zorvsrt"), c.text);
        EXPECT_EQ(player.ReadFile(m_Run.File("clip.").c_str(), 0), c.bResult);
        EXPECT_EQ(player.GetCount(), c.nCount);
        const std::vector<std::string> boxes = recorder.Boxes();
        if (c.pMessage)
        {
            // Reading stops at the first error, hence a single box; the assertion also guards
            // boxes[0] below.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.pMessage), std::string::npos) << boxes[0];
        }
        else
            EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Subtitles, MoreThan128SubtitlesKeepTheFirst128)
{
    std::vector<SSubtitleEntry> entries;
    for (int i = 0; i < 140; ++i)
        entries.push_back({"TXT_A", 1.0f + float(i), 1.5f + float(i)});
    ASSERT_TRUE(WriteSubtitleFile(m_Run.File("clip.zorvsrt").c_str(), entries.data(), int32_t(entries.size())));
    EXPECT_TRUE(m_Player.ReadFile(m_Run.File("clip.").c_str(), 0));
    EXPECT_EQ(m_Player.GetCount(), 128);
    EXPECT_FLOAT_EQ(m_Player.GetSubtitle(127).m_fStart, 128.0f);
}

TEST_F(Subtitles, MissingFileReadsNothing)
{
    // A missing file returns false like a corrupt one but shows no box, whereas an empty file
    // returns true.
    EXPECT_FALSE(m_Player.ReadFile(m_Run.File("none.").c_str(), 0));
    EXPECT_TRUE(m_Recorder.Boxes().empty());
}

TEST_F(Subtitles, FuzzedFilesNeverCrash)
{
    const std::string kValid = "1\n00:00:01,000 --> 00:00:03,000\nTXT_A\n\n2\n00:00:04,000 --> 00:00:06,500\nTXT_B\n\n";
    // A fixed seed, so a failing round can be run again.
    std::mt19937 rng(1234);
    for (int n = 0; n < 300; ++n)
    {
        std::string text = kValid;
        const int nEdits = 1 + int(rng() % 6);
        for (int e = 0; e < nEdits; ++e)
        {
            // The + 1 lets an insertion land at the very end and keeps the divisor above zero if
            // the text has been erased entirely. Overwriting and erasing need an existing
            // character, hence their own checks.
            const size_t at = rng() % (text.size() + 1);
            switch (rng() % 4)
            {
            case 0: if (at < text.size()) text[at] = char(rng() & 0xFF); break;
            case 1: text.insert(at, 1, char(rng() & 0xFF)); break;
            case 2: if (at < text.size()) text.erase(at, 1 + rng() % 8); break;
            // Up to 399 copies of one character that matters to the format, enough to pass the
            // line length limit. The literal holds ten characters, so the index stays inside it.
            default: text.insert(at, std::string(rng() % 400, "0:, ->T\r\n9"[rng() % 10])); break;
            }
        }
        apptest::CRecorder recorder;
        CSubtitlePlayer player;
        player.SetTextServices(&m_Text);
        WriteText(m_Run.File("clip.zorvsrt"), text);
        // The result is ignored, since an edited file may still be valid. What must hold either
        // way is the limit on the count and that no subtitle starts before the previous one ends.
        player.ReadFile(m_Run.File("clip.").c_str(), 0);
        ASSERT_LE(player.GetCount(), CSubtitlePlayer::kMaxSubtitles);
        for (int i = 1; i < player.GetCount(); ++i)
            ASSERT_GE(player.GetSubtitle(i).m_fStart, player.GetSubtitle(i - 1).m_fEnd);
    }
}

TEST_F(Subtitles, PlaybackDrawsWithFadeAndDrivesMusicSlotZero)
{
    // The player is never handed this object, yet Load changes its pending file, so it has to
    // exist before Load.
    CSoundManager sound;
    ASSERT_TRUE(sound.Init(16, 4));
    const SSubtitleEntry aEntries[] = {{"TXT_A", 1.0f, 3.0f}, {"TXT_B", 4.0f, 5.0f}};
    ASSERT_TRUE(WriteSubtitleFile(m_Run.File("intro.zorvsrt").c_str(), aEntries, 2));

    EXPECT_FALSE(m_Player.Load("a.bk"));
    EXPECT_FALSE(m_Player.Start());
    // The extension given is replaced: "intro.abc" leads to intro.zorvsrt for the subtitles and
    // intro.ogg for the track.
    ASSERT_TRUE(m_Player.Load(m_Run.File("intro.abc").c_str()));
    EXPECT_EQ(std::string(sound.m_szPendingFile), m_Run.File("intro.ogg"));
    EXPECT_TRUE(m_Player.HasSubtitles());
    EXPECT_EQ(m_Player.GetState(), CSubtitlePlayer::e_Loaded);
    ASSERT_TRUE(m_Player.Start());
    EXPECT_TRUE(sound.GetStreamSlot(2)->m_bActive);

    m_Player.Update(0.5f);
    EXPECT_TRUE(m_Text.m_Draws.empty()); // before the first start time
    // The clock stands at 1.5 s, well inside the first span of 1 to 3 s, so the alpha is still
    // full.
    m_Player.Update(1.0f);
    ASSERT_EQ(m_Text.m_Draws.size(), 1u);
    EXPECT_EQ(m_Text.m_Draws[0].nColour, 0xFF808080u);
    EXPECT_EQ(m_Text.m_Draws[0].nTextId, 0x1010001);
    EXPECT_EQ(m_Text.m_Draws[0].x, 960.0f);
    EXPECT_EQ(m_Text.m_Draws[0].y, 1010.0f);
    m_Player.Update(1.35f); // 2.85 s
    ASSERT_EQ(m_Text.m_Draws.size(), 2u);
    // At 2.85 s only 0.15 s of the span is left and the alpha has fallen to about half of 255.
    EXPECT_EQ(m_Text.m_Draws[1].nColour >> 24, 127u);
    m_Player.Update(0.5f); // 3.35 s: between the two
    EXPECT_EQ(m_Text.m_Draws.size(), 2u);
    m_Player.Update(1.0f); // 4.35 s
    ASSERT_EQ(m_Text.m_Draws.size(), 3u);
    EXPECT_EQ(m_Text.m_Draws[2].nTextId, 0x1010002);
    // The clock reaches 5.35 s, beyond the last end at 5.0 s, and the player goes idle without a
    // Stop. Starting again then takes a new Load.
    m_Player.Update(1.0f); // past the last one
    EXPECT_EQ(m_Player.GetState(), CSubtitlePlayer::e_Idle);
    m_Player.Stop();
    EXPECT_FALSE(m_Player.Start());
}

TEST_F(Subtitles, MissingSubtitleFileStillPlaysTheTrack)
{
    ASSERT_TRUE(m_Player.Load(m_Run.File("silent.abc").c_str()));
    EXPECT_FALSE(m_Player.HasSubtitles());
    ASSERT_TRUE(m_Player.Start());
    m_Player.Update(1.0f);
    // With no subtitles there is no last end time to finish on, so the player keeps playing until
    // Stop.
    EXPECT_EQ(m_Player.GetState(), CSubtitlePlayer::e_Playing);
    EXPECT_TRUE(m_Text.m_Draws.empty());
    m_Player.Stop();
    EXPECT_EQ(m_Player.GetState(), CSubtitlePlayer::e_Idle);
}

// The text tables give the names and the texts; the drawing is the player's own default: the menu
// framework's text, centred on x = 960 with its top at y = 1010, fading with its outline.
TEST(SubtitleDrawing, TextIsDrawnCentredAtTheBottomWithItsFade)
{
    // Leaves DrawText alone, so the player's default drawing runs on the glyphs returned here.
    class CTables : public CTableSubtitleText
    {
    public:
        int32_t GetTextId(const char* pName) override { return std::string(pName) == "TXT_A" ? 0x1020010 : -1; }
        const GlyphCode* GetText(int32_t nTextId) override { return nTextId == 0x1020010 ? m_aText : nullptr; }
        const GlyphCode m_aText[3] = {FontTestBank::Glyph('A'), FontTestBank::Glyph('B'), 0};
    } tables;
    apptest::CTextCapture capture;
    ASSERT_TRUE(capture.IsReady());
    CFontDrawRecorder& rec = capture.m_Recorder;

    apptest::CTempRunFolder run;
    const SSubtitleEntry aEntries[] = {{"TXT_A", 1.0f, 3.0f}};
    ASSERT_TRUE(WriteSubtitleFile(run.File("clip.zorvsrt").c_str(), aEntries, 1));
    CSubtitlePlayer player;
    player.SetTextServices(&tables);
    ASSERT_TRUE(player.Load(run.File("clip.abc").c_str()));
    ASSERT_TRUE(player.Start());
    // 44 units at size 40 scale to 33 at size 30, so the centred text starts at 960 - 16.5 =
    // 943.5.
    const float kWidth = 44.0f * 30.0f / 40.0f; // "AB" at size 30
    // The steps add up in one player: 1.5 s at full alpha, then 2.85 s inside the fade.
    for (const auto& [fDt, nAlpha] : {std::pair{1.5f, 255u}, std::pair{1.35f, 127u}})
    {
        rec.Clear();
        player.Update(fDt);
        ASSERT_FALSE(rec.Commands().empty());
        // Positions are fractions of the screen, so 2.0 lies beyond any expected vertex and the
        // first one replaces it.
        float fLeft = 2.0f, fTop = 2.0f;
        int nMain = 0, nOutline = 0;
        for (const SFontDrawCommand& cmd : rec.Commands())
            for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
            {
                const SFontVertex& v = rec.Vertices(cmd)[i];
                if (v.m_nColour == ((nAlpha << 24) | 0x808080u))
                {
                    ++nMain;
                    fLeft = std::min(fLeft, v.m_fX);
                    fTop = std::min(fTop, v.m_fY);
                }
                else
                {
                    EXPECT_EQ(v.m_nColour, nAlpha << 24) << "the outline fades with the text";
                    ++nOutline;
                }
            }
        // Two glyphs of six vertices each make 12; the outline takes four times as many.
        EXPECT_EQ(nMain, 12);
        EXPECT_EQ(nOutline, 48);
        EXPECT_NEAR(fLeft, (960.0f - kWidth * 0.5f) / 1920.0f, 1e-5f);
        EXPECT_NEAR(fTop, 1010.0f / 1080.0f, 1e-5f);
    }
    player.Stop();
}

} // namespace
