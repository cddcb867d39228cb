/*
 * Runs a quiz on the loading screen: questions fade in and out one after another, answers arrive
 * from paddles or keys, and right ones add to a score. The screen's update takes the posted
 * answer, hands it to the current question and moves to the next position once that question has
 * faded out. Question order, score and the supply of right-answer positions are process-wide, so
 * they outlast a screen object. The question table must be filled before a screen is constructed,
 * and Show must come before the updates because it prepares the first question.
 */
#include "app/level/LoadingQuiz.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "game/data/config/GameConfig.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "game/data/database/TextTable.h"
#include "game/levels/level/GameSounds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "platform/window/InputPC.h"
#include "engine/foundation/resources/FontIds.h"

// ---------------------------------------------------------------------------------------------------
// The loading screen's services
// ---------------------------------------------------------------------------------------------------
void CLoadingQuizServices::PlaySound(uint32_t nSoundId, bool bLooped, float fVolume)
{
    // The two sound calls take these in opposite order: pitch comes before listener for a looped
    // sound and after it for a single one.
    constexpr float kPitch = 1.0f, kListener = 0.0f;
    if (bLooped)
        PlaySoundLooped(int32_t(nSoundId), fVolume, kPitch, kListener);
    else
        PlaySoundWithVolume(int32_t(nSoundId), fVolume, kListener, kPitch);
}

const GlyphCode* CLoadingQuizServices::GetText(int32_t nTextId)
{
    return CTextTable::GetText(nTextId);
}

void CLoadingQuizServices::DrawTextId(int32_t nTextId, float x, float y, float fSize, uint32_t nColour, bool bCentred)
{
    // Position and size are scaled together, so callers work purely in layout units.
    const float k = QCM::kLayoutToDesign;
    GetDrawInterface().DrawTextAligned(x * k, y * k, bCentred ? e_TextAlignCentre : e_TextAlignLeft, GetText(nTextId),
                                       kDefaultFontId, fSize * k, nColour);
}

void CLoadingQuizServices::DrawHeading(int32_t nNumber, float x, float y, float fSize, uint32_t nColour)
{
    constexpr size_t kCapacity = 128;
    GlyphCode aText[kCapacity];
    size_t n = 0;
    // The copy stops at 128 - 13 = 115 glyphs. That leaves room for the separator, ten digits and
    // the end code (115 + 1 + 11 = 127). A missing heading text simply leaves the number on its
    // own.
    if (const GlyphCode* pHeading = GetText(QCM::kEmptyTextId))
        while (pHeading[n] && n < kCapacity - 13)
        {
            aText[n] = pHeading[n];
            ++n;
        }
    // The separator: the one character of block 0x1020001, its first code unit. The common resources
    // keep the 8-bit code page there, so this is the code page's glyph of byte 0; a code that is not a
    // glyph (the end code, a control code or a line break) adds nothing to the one-line heading.
    uint32_t nBytes = 0;
    const void* pSeparator = GetResourceData(kCodePage8Bit, &nBytes);
    if (pSeparator && nBytes >= sizeof(GlyphCode))
    {
        GlyphCode c = kGlyphEnd;
        std::memcpy(&c, pSeparator, sizeof(c)); // blocks need not be aligned
        if (c != kGlyphEnd && c <= kGlyphLast)
            aText[n++] = c;
    }
    // The number's digits (at most 10 and a 0) after the heading; none when the font has no digits.
    if (!CZorvFont::NumberToGlyphs(GetResourceFont(kDefaultFontId), nNumber, aText + n))
        aText[n] = 0;
    const float k = QCM::kLayoutToDesign;
    GetDrawInterface().DrawTextAligned(x * k, y * k, e_TextAlignLeft, aText, kDefaultFontId, fSize * k, nColour);
}

void CLoadingQuizServices::DrawPicture(int32_t nPicture, float x, float y, float fWidth, float fHeight, float fAngle,
                                uint32_t nColour)
{
    // The loading frame resets and draws the batch only while there is a display.
    CSpriteBatch* pBatch = GetDisplay() ? GetSpriteBatch() : nullptr;
    const SSpriteRecord* pSprite = QCM::GetPictureSprite(nPicture);
    if (!pBatch || !pSprite)
        return;
    // The sprite's own size is its rectangle times its texture's (the rectangle alone while the texture
    // is not loaded): scaled to the picture's size either way.
    const float fSpriteWidth = GetSpriteWidth(*pSprite), fSpriteHeight = GetSpriteHeight(*pSprite);
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes
    // before the divisions below.
    if (!(fSpriteWidth > 0.0f) || !(fSpriteHeight > 0.0f))
        return;
    pBatch->DrawSprite(x, y, *pSprite, fWidth / fSpriteWidth, fHeight / fSpriteHeight, nColour, fAngle, true, 0);
}

float CLoadingQuizServices::MeasureTextId(int32_t nTextId, float fSize)
{
    // The result is for the size as passed, without the layout scale, so it can be compared
    // directly with widths in layout units.
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(GetText(nTextId), kDefaultFontId, fSize, &w, &h);
    return w;
}

namespace QCM
{

namespace
{
// Also the divisor of the alpha calculations, so it must stay above zero and equal the fade times
// given to both state machines.
constexpr float kFadeTime = 0.5f;   // seconds, in and out
constexpr float kShownTime = 1.0f;  // seconds
constexpr uint32_t kInkColour = 0x4F1E19;
constexpr uint32_t kWrongColour = 0x420D0C;
constexpr uint32_t kRightColour = 0x227F20;
// Entry i supplies the prompt drawn beside answer position i.
constexpr int kPromptRows[4] = {20, 19, 21, 18};

SQuestionTable MakeTable()
{
    SQuestionTable t{};
    for (int32_t& n : t.m_anFirstTextId)
        n = kEmptyTextId;
    t.m_nEnd = -1;
    // A counter past the last slot, 7, makes the first NextRightPosition call fill the bag.
    t.m_nBagCounter = 8;
    return t;
}

// Process-wide quiz state, owned by the loading-screen thread.
struct SQuizGlobals
{
    bool m_bSeriesBuilt = false;
    int32_t m_aanSeries[kSeriesCount][kQuestionCount] = {};
    int32_t m_nSeries = 0;
    int32_t m_nScore = 0;
    int32_t m_anBag[8] = {};
};
SQuizGlobals g_Quiz;
CQCMLoadingScreen* g_pScreen = nullptr;

// Fills each series with a random order of all question numbers, without repeats, by drawing from
// a shrinking pool.
void BuildSeries()
{
    for (auto& series : g_Quiz.m_aanSeries)
    {
        int32_t anPool[kQuestionCount];
        for (int32_t i = 0; i < kQuestionCount; ++i)
            anPool[i] = i;
        int32_t nNext = 0;
        for (int32_t n = kQuestionCount; n >= 2; --n)
        {
            // k has to fall within the n entries still in the pool. With a pool of 0, 1, 2, 3 and
            // k = 1, question 1 is taken, 3 moves into its slot, and the next draw is from 0, 3,
            // 2.
            const int32_t k = RandomRange(0, n);
            series[nNext++] = anPool[k];
            anPool[k] = anPool[n - 1];
        }
        // The loop ends with a single question left, which by then sits in slot 0.
        series[nNext] = anPool[0];
    }
    g_Quiz.m_bSeriesBuilt = true;
}

// Deals the position of the right answer from a shuffled bag of eight. Each of the four positions
// is in the bag twice, so it comes up exactly twice per bag and long runs of one position cannot
// occur.
int32_t NextRightPosition()
{
    int32_t& nCounter = g_QuestionTable.m_nBagCounter;
    if (nCounter > 7 || nCounter < 0)
    {
        // i & 3 yields 0, 1, 2, 3, 0, 1, 2, 3.
        for (int32_t i = 0; i < 8; ++i)
            g_Quiz.m_anBag[i] = i & 3;
        for (int32_t i = 0; i < 8; ++i)
            std::swap(g_Quiz.m_anBag[i], g_Quiz.m_anBag[RandomInt(8)]);
        nCounter = 0;
    }
    return g_Quiz.m_anBag[nCounter++];
}

uint32_t WithAlpha(uint32_t nRgb, float fAlpha)
{
    // Clamped before the cast, since converting a float outside the integer's range is undefined.
    // An alpha of 127.5 truncates to 0x7F, so 0x4F1E19 becomes 0x7F4F1E19.
    const float a = std::clamp(fAlpha, 0.0f, 255.0f);
    return (uint32_t(a) << 24) | (nRgb & 0xFFFFFFu);
}
} // namespace

SQuestionTable g_QuestionTable = MakeTable();

const SSpriteRecord* GetPictureSprite(int32_t nPicture)
{
    // Texture rectangles: left, top, right, bottom, the images' rows upward (v grows toward the top of
    // the picture), so the top edge takes the larger v. A sheet's frame f of 64 x 64 texels lies in
    // column f mod 4 and row f div 4 of its 256 x 256 image, row 0 at v 1.
    static const SSpriteRecord s_aSprites[] = {
        {0x00010001, 0.000390625f, 0.99930555f, 0.999609375f, 0.00069444446f},
        {0x00010002, 0.5f / 256.0f, 1.0f - 63.5f / 256.0f, 63.5f / 256.0f, 1.0f - 0.5f / 256.0f},
        {0x00010000, 0.03125f, 0.03125f, 0.09375f, 0.09375f},
    };
    // The picture number is the index into the table, so the entries must keep their order. Other
    // numbers give null, for which DrawPicture draws nothing.
    return nPicture >= 0 && nPicture < int32_t(std::size(s_aSprites)) ? &s_aSprites[nPicture] : nullptr;
}

int32_t GetScore() { return g_Quiz.m_nScore; }
int32_t GetCurrentSeries() { return g_Quiz.m_nSeries; }

int32_t GetSeriesQuestion(int32_t nSeries, int32_t nPosition)
{
    if (nSeries < 0 || nSeries >= kSeriesCount || nPosition < 0 || nPosition >= kQuestionCount)
        return -1;
    return g_Quiz.m_aanSeries[nSeries][nPosition];
}

// Clears the score and the series, so the next ShowAt shuffles again. The bag counter lives in the
// question table and needs its own reset; the table's text ids stay.
void ResetQuizState()
{
    g_Quiz = SQuizGlobals();
    g_QuestionTable.m_nBagCounter = 8;
}

CQCMLoadingScreen* GetLoadingScreen() { return g_pScreen; }

// ---------------------------------------------------------------------------------------------------
// CQuestion
// ---------------------------------------------------------------------------------------------------
CQuestion::CQuestion() : CFadeCommandStateMachine(kFadeTime, kShownTime, kFadeTime) {}

void CQuestion::Init(int32_t nNumber, int32_t nFirstTextId)
{
    m_nNumber = nNumber;
    m_nFirstTextId = nFirstTextId;
}

void CQuestion::Start(int32_t, int32_t, int32_t)
{
    if (m_pServices)
        m_pServices->PlaySound(kSoundQuestion, true, 1.0f);
    StartFadeIn();
}

// Readies the question for another showing: mixes the answers, clears the last verdict and starts
// the fade-in. A question takes seven consecutive text ids: three lines, then four answers with
// the right one first. With a first id of 100 the lines are 100 to 102, the answers 103 to 106,
// and 103 is right.
void CQuestion::Prepare()
{
    const int32_t nRight = m_nFirstTextId + 3;
    for (int32_t i = 0; i < 4; ++i)
        m_anAnswers[i] = nRight + i;
    m_nSelected = kNoAnswer;
    m_nAnswerState = e_Waiting;

    const int32_t nPosition = NextRightPosition();
    for (int32_t i = 0; i < 4; ++i)
        std::swap(m_anAnswers[i], m_anAnswers[RandomInt(4)]);
    // The shuffle may leave the right answer anywhere, so it is swapped into the position dealt
    // from the bag. If the loop meets it again there, it only swaps with itself.
    for (int32_t i = 0; i < 4; ++i)
        if (m_anAnswers[i] == nRight)
            std::swap(m_anAnswers[i], m_anAnswers[nPosition]);
    m_nRightPosition = nPosition;

    m_fWrongTime = 3.0f;
    m_fRightTime = 2.0f;
    m_fWaited = 0.0f;
    m_fVerdictTime = 0.0f;
    Start(0, 0, 0);
}

// Stores the choice without judging it. It is accepted during the fade-in too and is judged once
// the question is fully shown; until then a later choice replaces it. After a verdict, choices are
// ignored.
void CQuestion::Select(int32_t nPosition)
{
    if (m_nAnswerState == e_Waiting && nPosition >= 0 && nPosition < 4)
        m_nSelected = nPosition;
}

// Judges a stored choice or counts the waiting time, then advances the fade. Both happen only
// while the question is fully shown, so fading in does not use up answering time.
int32_t CQuestion::Update(float fDt)
{
    if (m_nState == e_Shown && m_nAnswerState == e_Waiting)
    {
        if (m_nSelected != kNoAnswer)
        {
            const bool bRight = m_nSelected == m_nRightPosition;
            if (m_pServices)
                m_pServices->PlaySound(bRight ? kSoundRight : kSoundWrong, false, 1.0f);
            m_nAnswerState = bRight ? e_Right : e_Wrong;
            if (bRight)
                g_Quiz.m_nScore += kPointsPerRightAnswer;
            // The verdict shows for its time, then the question fades out.
            m_fRemaining = bRight ? m_fRightTime : m_fWrongTime;
            Release();
        }
        else if ((m_fWaited += fDt) >= kAnswerTimeOut)
        {
            // Nobody answered: the question moves on without a verdict.
            m_nAnswerState = e_Wrong;
            m_fRemaining = 0.0f;
            Release();
        }
    }
    else if (m_nAnswerState != e_Waiting)
        m_fVerdictTime += fDt;
    return CFadeCommandStateMachine::Update(fDt);
}

void CQuestion::Draw(IQuizServices& s) const
{
    // m_fRemaining counts down in both fades. With 0.125 s of 0.5 s left, fading in gives 255 *
    // 0.75 = 191.25 and fading out gives 63.75.
    float fAlpha = 255.0f;
    if (m_nState == e_FadingIn)
        fAlpha = 255.0f * (1.0f - m_fRemaining / kFadeTime);
    else if (m_nState == e_FadingOut)
        fAlpha = 255.0f * m_fRemaining / kFadeTime;
    const uint32_t nInk = WithAlpha(kInkColour, fAlpha);

    s.DrawHeading(m_nNumber + 1, 72.0f, 355.0f, 60.0f, nInk);
    for (int32_t i = 0; i < 3; ++i)
    {
        float fSize = 25.0f;
        const float fWidth = s.MeasureTextId(m_nFirstTextId + i, fSize);
        if (fWidth > 350.0f)
            fSize = 8750.0f / fWidth;
        s.DrawTextId(m_nFirstTextId + i, 72.0f, 452.0f + 30.0f * float(i), fSize, nInk, false);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        const float fHeight = 270.0f + 100.0f * float(i);
        uint32_t nColour = nInk;
        // After a wrong choice only the chosen answer takes the wrong colour. The others, the
        // right one included, go to half alpha, so the right answer is not revealed.
        if (m_nAnswerState == e_Wrong && m_nSelected != kNoAnswer)
        {
            if (i == m_nSelected)
                nColour = WithAlpha(kWrongColour, PingPongLerp(fAlpha, 0.0f, m_fVerdictTime, 9, m_fWrongTime, 0.0f));
            else
                nColour = WithAlpha(kInkColour, fAlpha * 0.5f);
        }
        else if (m_nAnswerState == e_Right)
            nColour = i == m_nRightPosition ? WithAlpha(kRightColour, fAlpha) : WithAlpha(kInkColour, fAlpha * 0.5f);
        s.DrawTextId(m_anAnswers[i], 570.0f, fHeight, 23.0f, nColour, true);
    }
}

// ---------------------------------------------------------------------------------------------------
// CQCMLoadingScreen
// ---------------------------------------------------------------------------------------------------
CQCMLoadingScreen::CQCMLoadingScreen(IQuizServices* pServices)
    : CFadeCommandStateMachine(kFadeTime, kShownTime, kFadeTime), m_pServices(pServices ? pServices : &m_DefaultServices)
{
    // The most recently constructed screen is the one GetLoadingScreen returns.
    g_pScreen = this;
    for (int32_t i = 0; i < 4; ++i)
        m_anPrompts[i] = int32_t(GetPlatformTextId(kPromptRows[i]));
    for (int32_t i = 0; i < kQuestionCount; ++i)
    {
        // The text ids are copied once, so later changes to the table do not reach this screen's
        // questions.
        m_aQuestions[i].Init(i, g_QuestionTable.m_anFirstTextId[i]);
        m_aQuestions[i].SetServices(m_pServices);
    }
}

CQCMLoadingScreen::~CQCMLoadingScreen()
{
    // Destroying an older screen must not unregister a newer one.
    if (g_pScreen == this)
        g_pScreen = nullptr;
}

int32_t CQCMLoadingScreen::CurrentQuestionNumber() const
{
    // Before a series exists the position itself serves as the question number. The clamp turns
    // the -1 of an invalid position into question 0, which keeps the array index valid.
    const int32_t n = g_Quiz.m_bSeriesBuilt ? GetSeriesQuestion(g_Quiz.m_nSeries, m_nPosition) : m_nPosition;
    return std::clamp(n, 0, kQuestionCount - 1);
}

int32_t CQCMLoadingScreen::Show() { return ShowAt(int64_t(std::time(nullptr))); }

// Builds the series on first use and lets the time choose the starting position. Once the series
// exists the time is ignored and the screen continues from its own position.
int32_t CQCMLoadingScreen::ShowAt(int64_t nCalendarSeconds)
{
    if (!g_Quiz.m_bSeriesBuilt)
    {
        BuildSeries();
        const int64_t n = nCalendarSeconds % kQuestionCount;
        // The remainder of a negative time is negative, so -1 becomes kQuestionCount - 1.
        m_nPosition = int32_t(n < 0 ? n + kQuestionCount : n);
    }
    m_aQuestions[CurrentQuestionNumber()].Prepare();
    StartFadeIn();
    return m_nPosition;
}

void CQCMLoadingScreen::SetAnswerGoals(const int32_t* pGoals4)
{
    // A goal of -1 marks the answer as unbound, and a null array unbinds all four.
    for (int32_t i = 0; i < 4; ++i)
        m_anAnswerGoals[i] = pGoals4 ? pGoals4[i] : -1;
}

void CQCMLoadingScreen::PollAnswerGoals(const CPaddleManager& paddles)
{
    // If several goals are pressed at once, the lowest answer position wins and the others are
    // dropped.
    for (int32_t i = 0; i < 4; ++i)
        if (m_anAnswerGoals[i] >= 0 && paddles.IsJustPressedByAnyPlayer(m_anAnswerGoals[i]))
        {
            PostAnswer(i);
            return;
        }
}

void CQCMLoadingScreen::PollAnswerKeys(const uint8_t aKeyState[256])
{
    constexpr uint8_t kKeyOne = 0x02; // scan codes of 1, 2, 3, 4 follow
    int32_t nPressed = -1;
    for (int32_t i = 0; i < 4; ++i)
    {
        const bool bDown = (aKeyState[kKeyOne + i] & 0x80) != 0;
        // Only a change from up to down counts. The first read just records the keys, so one
        // already held when polling begins does not answer. The loop goes on after a hit so that
        // all four stored states stay current.
        if (bDown && !m_abAnswerKeysDown[i] && m_bAnswerKeysRead && nPressed < 0)
            nPressed = i;
        m_abAnswerKeysDown[i] = bDown;
    }
    m_bAnswerKeysRead = true;
    if (nPressed >= 0)
        PostAnswer(nPressed);
}

void CQCMLoadingScreen::PollKeyboard()
{
    uint8_t keys[256];
    if (GetInputBackendPC().ReadKeyboard(keys) == e_InputOk)
        PollAnswerKeys(keys);
}

bool CQCMLoadingScreen::IsWaitingForAnswer() const
{
    return GetCurrentQuestion().GetAnswerState() == CQuestion::e_Waiting;
}

int32_t CQCMLoadingScreen::Update(float fDt)
{
    CFadeCommandStateMachine::Update(fDt);
    // The wrap keeps the angle small, and so precise. Draw multiplies it by -5, so a wrap of one
    // turn shifts the spinner by five whole turns and no jump shows.
    m_fAngle = std::fmod(m_fAngle + fDt, kTwoPi);
    // Reading and clearing in one atomic step means an answer posted from another thread is
    // neither applied twice nor lost in between. It is taken even when Select will ignore it, so a
    // late press does not carry over to the next question.
    const int32_t nAnswer = m_nPostedAnswer.exchange(-1, std::memory_order_acq_rel);
    CQuestion& q = m_aQuestions[CurrentQuestionNumber()];
    if (nAnswer >= 0)
        q.Select(nAnswer);
    // The question's own clock stands still until the screen has faded in, and again while it
    // fades out.
    if (m_nState != e_Shown)
        return m_nState;
    q.Update(fDt);
    // Idle means that the question's fade-out has finished, so the next one can be prepared.
    if (q.GetState() != e_Idle)
        return m_nState;
    if (++m_nPosition >= kQuestionCount)
    {
        m_nPosition = 0;
        g_Quiz.m_nSeries = (g_Quiz.m_nSeries + 1) % kSeriesCount;
        // Position 0 holds even if the series has to be built here, since 0 % kQuestionCount is 0.
        // ShowAt also restarts the screen's fade-in, which StartShown then overrides so that the
        // picture does not go dark between series.
        ShowAt(0);
        StartShown();
    }
    else
        m_aQuestions[CurrentQuestionNumber()].Prepare();
    return m_nState;
}

// The opposite of a question's fade: the black cover thins as the screen fades in and thickens as
// it fades out. With 0.125 s of the fade-in left it is 63. States other than the fades and shown
// keep the screen fully black.
uint32_t CQCMLoadingScreen::CoverAlpha() const
{
    float a = 255.0f;
    if (m_nState == e_FadingIn)
        a = 255.0f * m_fRemaining / kFadeTime;
    else if (m_nState == e_FadingOut)
        a = 255.0f * (1.0f - m_fRemaining / kFadeTime);
    else if (m_nState == e_Shown)
        a = 0.0f;
    return uint32_t(std::clamp(a, 0.0f, 255.0f));
}

// The draw order is the layering: background first, black cover last so that it dims everything
// else. Both are centred on x 480 and 1,280 wide, so they span -160 to 1120.
void CQCMLoadingScreen::Draw()
{
    IQuizServices& s = *m_pServices;
    s.DrawPicture(IQuizServices::e_PictureBackground, 480.0f, 360.0f, 1280.0f, 720.0f, 0.0f, 0xFF808080u);
    const CQuestion& q = GetCurrentQuestion();
    q.Draw(s);
    // The prompts share the answers' heights, 270 to 570 in steps of 100, and vanish as soon as
    // there is a verdict or a time-out.
    if (q.GetAnswerState() == CQuestion::e_Waiting)
        for (int32_t i = 0; i < 4; ++i)
            s.DrawTextId(m_anPrompts[i], 510.0f, 270.0f + 100.0f * float(i), 23.0f, 0xFF808080u, true);
    s.DrawPicture(IQuizServices::e_PictureSpinner, 890.0f, 650.0f, 64.0f, 64.0f, -5.0f * m_fAngle, 0xFF808080u);
    s.DrawPicture(IQuizServices::e_PictureBlackQuad, 480.0f, 360.0f, 1280.0f, 720.0f, 0.0f, CoverAlpha() << 24);
}

} // namespace QCM
