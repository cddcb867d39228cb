#include "app/level/LoadingQuiz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/StartedGameFixture.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resource file
#include "engine/foundation/math/Random.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/sound/SoundTestUtil.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/draw/SpriteBatch.h"

namespace
{

using namespace QCM;

class CRecordingQuiz : public CLoadingQuizServices
{
public:
    void PlaySound(uint32_t nSoundId, bool, float) override { m_Sounds.push_back(nSoundId); }
    void DrawPicture(int32_t nPicture, float, float, float, float, float, uint32_t nColour) override
    {
        if (nPicture == e_PictureBlackQuad)
            m_nLastCover = nColour;
    }
    void DrawTextId(int32_t nTextId, float x, float y, float fSize, uint32_t nColour, bool) override
    {
        m_Texts.push_back({nTextId, x, y, fSize, nColour});
    }
    void DrawHeading(int32_t nNumber, float, float, float, uint32_t) override { m_nHeading = nNumber; }
    float MeasureTextId(int32_t nTextId, float) override { return nTextId == m_nWideText ? 700.0f : 100.0f; }
    int Count(uint32_t nSound) const { return int(std::count(m_Sounds.begin(), m_Sounds.end(), nSound)); }

    struct SText
    {
        int32_t nTextId;
        float x, y, fSize;
        uint32_t nColour;
    };
    std::vector<uint32_t> m_Sounds;
    std::vector<SText> m_Texts;
    uint32_t m_nLastCover = 0;
    int32_t m_nHeading = -1;
    int32_t m_nWideText = -1;
};

// Every text id has the text "AB" of the text tests' font; the rest is drawn by the services' defaults.
class CTextsOnly : public CLoadingQuizServices
{
public:
    const GlyphCode* GetText(int32_t) override { return m_aText; }
    const GlyphCode m_aText[3] = {FontTestBank::Glyph('A'), FontTestBank::Glyph('B'), 0};
};

class LoadingQuiz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetQuizState();
        RandomSeed(20261212);
    }

    // Updates in steps of 0.1 s until the condition holds; false after a minute.
    static bool RunUntil(CQCMLoadingScreen& screen, const std::function<bool()>& done)
    {
        for (int i = 0; i < 600; ++i)
        {
            if (done())
                return true;
            screen.Update(0.1f);
        }
        return done();
    }

    // Waits for the current question to be shown, answers it and waits for the next one.
    static void Answer(CQCMLoadingScreen& screen, bool bRight)
    {
        ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetCurrentQuestion().GetState() == CQuestion::e_Shown; }));
        const int32_t nRight = screen.GetCurrentQuestion().GetRightPosition();
        screen.PostAnswer(bRight ? nRight : (nRight + 1) % 4);
        const int32_t nPosition = screen.GetPosition();
        ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetPosition() != nPosition; }));
    }
};

TEST_F(LoadingQuiz, EightQuestionsPutTheRightAnswerTwiceInEachPosition)
{
    CQuestion q;
    q.Init(3, 0x1020100);
    for (int nRound = 0; nRound < 3; ++nRound)
    {
        int anCount[4] = {};
        for (int i = 0; i < 8; ++i)
        {
            q.Prepare();
            ++anCount[q.GetRightPosition()];
            EXPECT_EQ(q.GetAnswer(q.GetRightPosition()), 0x1020100 + 3);
            std::vector<int32_t> answers = {q.GetAnswer(0), q.GetAnswer(1), q.GetAnswer(2), q.GetAnswer(3)};
            std::sort(answers.begin(), answers.end());
            EXPECT_EQ(answers, (std::vector<int32_t>{0x1020103, 0x1020104, 0x1020105, 0x1020106}));
        }
        for (int n : anCount)
            EXPECT_EQ(n, 2);
    }
}

TEST_F(LoadingQuiz, SeriesAreOrdersOfAllQuestions)
{
    CQCMLoadingScreen screen;
    EXPECT_EQ(screen.ShowAt(1000), 1000 % 35);
    for (int s = 0; s < kSeriesCount; ++s)
    {
        std::vector<int32_t> order;
        for (int p = 0; p < kQuestionCount; ++p)
            order.push_back(GetSeriesQuestion(s, p));
        std::sort(order.begin(), order.end());
        for (int p = 0; p < kQuestionCount; ++p)
            EXPECT_EQ(order[size_t(p)], p);
    }
    EXPECT_EQ(GetSeriesQuestion(16, 0), -1);
    EXPECT_EQ(GetSeriesQuestion(0, 35), -1);
}

TEST_F(LoadingQuiz, RightAnswersScoreFifteenAndPlayTheirSounds)
{
    CRecordingQuiz services;
    CQCMLoadingScreen screen(&services);
    screen.ShowAt(0);
    EXPECT_TRUE(screen.IsWaitingForAnswer());
    Answer(screen, true);
    Answer(screen, false);
    Answer(screen, true);
    Answer(screen, true);
    EXPECT_EQ(GetScore(), 45);
    EXPECT_EQ(services.Count(kSoundRight), 3);
    EXPECT_EQ(services.Count(kSoundWrong), 1);
    EXPECT_EQ(services.Count(kSoundQuestion), 5);
}

TEST_F(LoadingQuiz, AnUnansweredQuestionMovesOnAfterItsTimeOut)
{
    CRecordingQuiz services;
    CQCMLoadingScreen screen(&services);
    screen.ShowAt(0);
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetCurrentQuestion().GetState() == CQuestion::e_Shown; }));
    for (int i = 0; i < 150; ++i)
        screen.Update(0.1f);
    EXPECT_EQ(screen.GetPosition(), 0); // still waiting after 15 s
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetPosition() == 1; }));
    EXPECT_EQ(GetScore(), 0);
    EXPECT_EQ(services.Count(kSoundWrong) + services.Count(kSoundRight), 0);

    screen.PostAnswer(7); // out of range: ignored
    screen.Update(0.1f);
    EXPECT_TRUE(screen.IsWaitingForAnswer());
}

TEST_F(LoadingQuiz, KeysOneToFourAnswerWhenTheyGoDown)
{
    CRecordingQuiz services;
    CQCMLoadingScreen screen(&services);
    screen.ShowAt(0);
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetCurrentQuestion().GetState() == CQuestion::e_Shown; }));
    const int32_t right = screen.GetCurrentQuestion().GetRightPosition();
    uint8_t keys[256] = {};
    auto press = [&](std::initializer_list<int32_t> positions) {
        std::fill(std::begin(keys), std::end(keys), uint8_t{0});
        for (int32_t p : positions)
            keys[0x02 + p] = 0x80;
        screen.PollAnswerKeys(keys);
        screen.Update(0.1f);
    };
    // A key already held when the keys are first read is not an answer, nor is holding it.
    press({right});
    press({right});
    EXPECT_TRUE(screen.IsWaitingForAnswer());
    keys[0x02 + right] = 0;
    keys[0x10] = 0x80; // another key
    screen.PollAnswerKeys(keys);
    screen.Update(0.1f);
    EXPECT_TRUE(screen.IsWaitingForAnswer());
    // Two keys going down together: the lower position answers.
    const int32_t other = (right + 1) % 4;
    press({std::min(right, other), std::max(right, other)});
    EXPECT_EQ(screen.GetCurrentQuestion().GetAnswerState(),
              std::min(right, other) == right ? CQuestion::e_Right : CQuestion::e_Wrong);
    EXPECT_EQ(services.Count(kSoundRight) + services.Count(kSoundWrong), 1);
}

TEST_F(LoadingQuiz, TheThirtySixthQuestionStartsTheNextSeries)
{
    CQCMLoadingScreen screen;
    screen.ShowAt(0);
    EXPECT_EQ(GetCurrentSeries(), 0);
    EXPECT_EQ(screen.GetCurrentQuestion().GetNumber(), GetSeriesQuestion(0, 0));
    for (int i = 0; i < kQuestionCount; ++i)
        Answer(screen, i % 2 == 0);
    EXPECT_EQ(GetCurrentSeries(), 1);
    EXPECT_EQ(screen.GetPosition(), 0);
    EXPECT_EQ(screen.GetCurrentQuestion().GetNumber(), GetSeriesQuestion(1, 0));
    EXPECT_EQ(screen.GetState(), CQCMLoadingScreen::e_Shown);
    EXPECT_EQ(GetScore(), 18 * 15);
}

TEST_F(LoadingQuiz, CoverFadesInAndOutAroundTheRelease)
{
    CRecordingQuiz services;
    CQCMLoadingScreen screen(&services);
    screen.ShowAt(0);
    screen.Draw();
    EXPECT_EQ(services.m_nLastCover >> 24, 255u);
    screen.Update(0.25f);
    EXPECT_NEAR(double(screen.CoverAlpha()), 127.0, 1.0);
    screen.Update(0.3f);
    EXPECT_EQ(screen.CoverAlpha(), 0u);
    for (int i = 0; i < 30; ++i)
        screen.Update(0.1f);
    EXPECT_EQ(screen.GetState(), CQCMLoadingScreen::e_Shown); // stays until released
    screen.Release();
    screen.Update(0.1f);
    EXPECT_EQ(screen.GetState(), CQCMLoadingScreen::e_FadingOut);
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetState() == CQCMLoadingScreen::e_Idle; }));
    EXPECT_EQ(screen.CoverAlpha(), 255u);
    EXPECT_EQ(GetLoadingScreen(), &screen);
}

TEST_F(LoadingQuiz, QuestionDrawsItsLinesAnswersAndVerdict)
{
    CRecordingQuiz services;
    CQCMLoadingScreen screen(&services);
    screen.ShowAt(0);
    const CQuestion& q = screen.GetCurrentQuestion();
    services.m_nWideText = kEmptyTextId + 1; // the second question line is 700 wide
    ASSERT_TRUE(RunUntil(screen, [&] { return q.GetState() == CQuestion::e_Shown; }));
    services.m_Texts.clear();
    screen.Draw();
    EXPECT_EQ(services.m_nHeading, q.GetNumber() + 1);
    ASSERT_GE(services.m_Texts.size(), 11u); // three lines, four answers, four prompts
    EXPECT_EQ(services.m_Texts[0].fSize, 25.0f);
    EXPECT_EQ(services.m_Texts[1].fSize, 12.5f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(services.m_Texts[size_t(3 + i)].nTextId, q.GetAnswer(i));
        EXPECT_EQ(services.m_Texts[size_t(3 + i)].y, 270.0f + 100.0f * float(i));
        EXPECT_EQ(services.m_Texts[size_t(3 + i)].nColour, 0xFF4F1E19u);
    }

    screen.PostAnswer(q.GetRightPosition());
    screen.Update(0.1f);
    ASSERT_EQ(q.GetAnswerState(), CQuestion::e_Right);
    services.m_Texts.clear();
    screen.Draw();
    ASSERT_EQ(services.m_Texts.size(), 7u); // no prompts after the verdict
    EXPECT_EQ(services.m_Texts[size_t(3 + q.GetRightPosition())].nColour & 0xFFFFFFu, 0x227F20u);
}

// With only the texts given, the quiz draws them through the menu framework's text drawing: its 1280 x 720
// layout scaled to the design space, question lines from their x, answers centred on theirs.
TEST_F(LoadingQuiz, DefaultTextDrawingPlacesTheLayoutInTheDesignSpace)
{
    CTextsOnly services;
    apptest::CTextCapture capture;
    ASSERT_TRUE(capture.IsReady());
    const CFontDrawRecorder& rec = capture.m_Recorder;

    EXPECT_FLOAT_EQ(services.MeasureTextId(kEmptyTextId, 40.0f), 44.0f);
    CQCMLoadingScreen screen(&services);
    screen.ShowAt(0);
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetCurrentQuestion().GetState() == CQuestion::e_Shown; }));
    capture.m_Recorder.Clear();
    screen.Draw();
    std::set<std::pair<long, long>> drawn; // (left, top) of each command, in tenths of a design unit
    for (const SFontDrawCommand& cmd : rec.Commands())
    {
        float fLeft = 2.0f, fTop = 2.0f;
        for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
        {
            fLeft = std::min(fLeft, rec.Vertices(cmd)[i].m_fX);
            fTop = std::min(fTop, rec.Vertices(cmd)[i].m_fY);
        }
        drawn.insert({std::lround(fLeft * 19200.0f), std::lround(fTop * 10800.0f)});
    }
    const auto At = [&](float fLeft, float fTop) {
        return drawn.count({std::lround(fLeft * 10.0f), std::lround(fTop * 10.0f)}) == 1;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(At(108.0f, 678.0f + 45.0f * float(i))) << "question line " << i;
    const float fAnswerWidth = 44.0f * 23.0f * 1.5f / 40.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(At(855.0f - fAnswerWidth * 0.5f, 405.0f + 150.0f * float(i))) << "answer " << i;
}

// The heading: the heading text, the one character of block 0x1020001 (the common resources' 8-bit code
// page: its glyph of byte 0) and the question number's digits, in one text.
TEST_F(LoadingQuiz, HeadingCarriesTheSeparatorOfTheCommonResources)
{
    CTextsOnly services;
    apptest::CTextCapture capture;
    ASSERT_TRUE(capture.IsReady());
    const CFontDrawRecorder& rec = capture.m_Recorder;
    services.DrawHeading(27, 72.0f, 355.0f, 60.0f, 0xFF4F1E19u);
    float fLeft = 2.0f;
    int32_t nVertices = 0;
    for (const SFontDrawCommand& cmd : rec.Commands())
        for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
        {
            fLeft = std::min(fLeft, rec.Vertices(cmd)[i].m_fX);
            ++nVertices;
        }
    EXPECT_EQ(nVertices, 5 * 6) << "two heading glyphs, the separator and two digits";
    EXPECT_NEAR(fLeft * 1920.0f, 108.0f, 0.01f);
}

// The screen's pictures go by default to the process-wide sprite batch the loading frame draws: the
// background over the whole screen, the spinner at (890, 650) of the batch's 960 x 720 screen turned by
// -5 x the angle, and the black cover over everything with the screen's fade alpha.
class LoadingQuizPictures : public apptest::CStartedGameTest
{
protected:
    void SetUp() override
    {
        apptest::CStartedGameTest::SetUp();
        ResetQuizState();
        RandomSeed(20261212);
    }
};

TEST_F(LoadingQuizPictures, SpinnerAndCoverAreQueuedOnTheSpriteBatch)
{
    CDisplay* pDisplay = GetDisplay();
    CSpriteBatch* pBatch = GetSpriteBatch();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_NE(pBatch, nullptr);
    const int32_t nLayoutMode = pDisplay->m_nLayoutMode;
    pDisplay->m_nLayoutMode = 1; // the virtual screen stretched over the back buffer: fractions as given
    struct SQuad
    {
        float cx, cy;      // centre, in fractions of the screen
        float fW, fH;      // top and left edges' lengths in the 960 x 720 screen
        float fAngle;      // of the top edge, radians (counter-clockwise on screen)
        uint32_t nColour;  // of the first corner
    };
    auto Read = [&](int32_t n) {
        SQuad q{};
        const DynamicDraw* d = pBatch->GetDraw(n);
        EXPECT_NE(d, nullptr);
        if (!d)
            return q;
        const float* p = static_cast<const float*>(DynamicGeometry::Address(d->m_apStreams[0], d->m_aOffsets[0]));
        const uint32_t* c = static_cast<const uint32_t*>(DynamicGeometry::Address(d->m_apStreams[11], d->m_aOffsets[11]));
        EXPECT_TRUE(p && c);
        if (!p || !c)
            return q;
        for (int i = 0; i < 4; ++i)
            q.cx += p[i * 3] * 0.25f, q.cy += p[i * 3 + 1] * 0.25f;
        const float dx = (p[3] - p[0]) * 960.0f, dy = (p[4] - p[1]) * 720.0f;
        q.fW = std::hypot(dx, dy);
        q.fH = std::hypot((p[6] - p[0]) * 960.0f, (p[7] - p[1]) * 720.0f);
        q.fAngle = std::atan2(-dy, dx);
        q.nColour = c[0];
        return q;
    };

    CQCMLoadingScreen screen;
    screen.ShowAt(0);
    for (const float fDt : {0.0f, 0.25f, 0.3f})
    {
        screen.Update(fDt);
        pBatch->Reset();
        DynamicGeometry::BeginFrame();
        screen.Draw();
        ASSERT_EQ(pBatch->GetCount(), 3) << "background, spinner, cover";
        const SQuad background = Read(0), spinner = Read(1), cover = Read(2);
        for (const SQuad& q : {background, cover})
        {
            EXPECT_NEAR(q.cx, 0.5f, 1e-4f);
            EXPECT_NEAR(q.cy, 0.5f, 1e-4f);
            EXPECT_NEAR(q.fW, 960.0f, 0.05f) << "the screen's width";
            EXPECT_NEAR(q.fH, 720.0f, 0.05f) << "the screen's height";
            EXPECT_NEAR(q.fAngle, 0.0f, 1e-5f);
        }
        EXPECT_EQ(background.nColour, 0xFF808080u);
        EXPECT_NEAR(spinner.cx, 890.0f / 960.0f, 1e-4f);
        EXPECT_NEAR(spinner.cy, 650.0f / 720.0f, 1e-4f);
        // 64 x 64 units of the 1280 x 720 screen: 48 of the batch's 960 across, 64 of its 720 down.
        EXPECT_NEAR(spinner.fW, 48.0f, 0.01f);
        EXPECT_NEAR(spinner.fH, 64.0f, 0.01f);
        EXPECT_NEAR(std::remainder(spinner.fAngle + 5.0f * screen.GetAngle(), 2.0f * float(M_PI)), 0.0f, 1e-3f);
        EXPECT_EQ(spinner.nColour, 0xFF808080u);
        EXPECT_EQ(cover.nColour, screen.CoverAlpha() << 24) << "black with the fade's alpha";
        DynamicGeometry::EndFrame();
    }
    EXPECT_EQ(screen.CoverAlpha(), 0u) << "shown: the cover is clear";
    pBatch->Reset();
    pDisplay->m_nLayoutMode = nLayoutMode;
}

} // namespace

namespace
{
// The loading screen's own services over a started sound manager whose bank 15 holds the quiz's three
// sounds (0x0F000001 wrong, 0x0F000002 right, 0x0F000003 the question's loop).
class LoadingQuizSounds : public LoadingQuiz
{
protected:
    void SetUp() override
    {
        LoadingQuiz::SetUp();
        m_pManager = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_pManager->Init(16, 4));
        ASSERT_TRUE(m_pManager->StartDevice());
        m_pManager->m_nStarted = 1;
        m_pController = std::make_unique<CKelvarDefaultSoundController>(-1);
        InitResourceBanks();
        for (int i = 0; i < kQuizSounds; ++i)
        {
            const std::vector<uint8_t> one = soundtest::MakeSoundRecord(0.5f);
            m_aBank.insert(m_aBank.end(), one.begin(), one.end());
        }
        RegisterResourceType(kQuizBank, 0, LoadSoundResource, nullptr, ReleaseSoundResource, nullptr,
                             StopAllDeviceVoices, nullptr);
        CMemoryResourceStream stream(m_aBank.data(), m_aBank.size());
        ASSERT_TRUE(LoadResourceItems(kQuizBank, 0, &stream, kQuizSounds));
        SetGameSoundPlayer(&m_Player);
    }
    void TearDown() override
    {
        SetGameSoundPlayer(nullptr);
        UnloadResourceTypes(kQuizBank, 0xF);
        m_pController.reset();
        m_pManager.reset();
    }
    // The records of the sound manager that play the resource, and how many of them loop.
    int Playing(uint32_t nResourceId, int* pLooped) const
    {
        const void* pResource = CResourceBank::Find(nResourceId);
        int n = 0;
        *pLooped = 0;
        for (const SoundInstance* s = m_pManager->m_pAllocatedHead; s; s = s->m_pNext)
            if (pResource && s->m_pResource == pResource)
            {
                ++n;
                *pLooped += (s->m_nFlags & e_SoundLoop) ? 1 : 0;
            }
        return n;
    }

    static constexpr int kQuizBank = 0xF;
    static constexpr int kQuizSounds = 4; // 0 .. 3
    std::vector<uint8_t> m_aBank;
    std::unique_ptr<CSoundManager> m_pManager;
    std::unique_ptr<CKelvarDefaultSoundController> m_pController;
    CSoundManagerGamePlayer m_Player;
};
} // namespace

// The loading screen's own services play its sounds: each question starts its loop, a right answer plays
// the right sound once and a wrong one the wrong sound.
TEST_F(LoadingQuizSounds, TheLoadingScreensOwnServicesPlayTheQuestionLoopAndTheVerdicts)
{
    CQCMLoadingScreen screen; // no services given: the loading screen's own
    screen.ShowAt(0);
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetCurrentQuestion().GetState() == CQuestion::e_Shown; }));
    int nLooped = 0;
    EXPECT_EQ(Playing(kSoundQuestion, &nLooped), 1) << "the first question's sound";
    EXPECT_EQ(nLooped, 1) << "looped";
    Answer(screen, true);
    EXPECT_EQ(Playing(kSoundRight, &nLooped), 1);
    EXPECT_EQ(nLooped, 0) << "played once";
    Answer(screen, false);
    EXPECT_EQ(Playing(kSoundWrong, &nLooped), 1);
    EXPECT_EQ(nLooped, 0);
}
