#pragma once
// The loading screen's multiple-choice quiz: one question at a time with four answers; the player picks
// one, hears whether it was right, and the next question follows. CQCMLoadingScreen holds the 35
// questions and their order (16 shuffled series) and draws the screen; each CQuestion runs its own fade
// in, display and fade out.
//
// Threads: the loading-screen thread alone updates and draws the quiz and owns its process-wide state
// (series, score, answer-position bag). Answers arrive from any thread through PostAnswer, a single
// atomic hand-off that the next update takes.
//
// Sounds and drawing go through IQuizServices (the sound service, the sprite batch and the font).
#include <atomic>
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/popups/FadeCommandStateMachine.h"

class CPaddleManager;

class IQuizServices
{
public:
    enum EPicture : int32_t
    {
        e_PictureBackground = 0,
        e_PictureSpinner = 1,
        e_PictureBlackQuad = 2,
    };

    virtual ~IQuizServices() = default;
    // Sound nSoundId, looped or once, unpositioned at the volume given.
    virtual void PlaySound(uint32_t nSoundId, bool bLooped, float fVolume) = 0;
    // A picture centred at (x, y) of the sprite batch's 960 x 720 screen, fWidth x fHeight in its 1280 x 720
    // units (1280 spans the screen's width), coloured and turned by the angle (radians).
    virtual void DrawPicture(int32_t nPicture, float x, float y, float fWidth, float fHeight, float fAngle,
                             uint32_t nColour) = 0;
    // The glyph text of a text id, null when there is none.
    virtual const GlyphCode* GetText(int32_t nTextId) = 0;
    // The text of a text id with its top at y; bCentred centres it on x, else it starts at x.
    virtual void DrawTextId(int32_t nTextId, float x, float y, float fSize, uint32_t nColour, bool bCentred) = 0;
    // The heading text, its separator (the first code unit of block 0x1020001 when that is a glyph) and
    // the 1-based question number in the font's digits.
    virtual void DrawHeading(int32_t nNumber, float x, float y, float fSize, uint32_t nColour) = 0;
    // Width of the text of the id at the size (layout units); 0 without a text.
    virtual float MeasureTextId(int32_t nTextId, float fSize) = 0;
};

// The loading screen's own answers. Sounds: the game's unpositioned sounds (a looped one through
// PlaySoundLooped), played from the loading-screen thread, which runs the sound manager's frames while a
// level loads. Pictures: the picture's sprite (GetPictureSprite) queued on the process-wide sprite batch,
// which the loading frame draws; nothing without a display or a batch. Texts: the text tables, drawn
// through the menu framework's text drawing with the quiz's font, the layout scaled to its design space.
class CLoadingQuizServices : public IQuizServices
{
public:
    void PlaySound(uint32_t nSoundId, bool bLooped, float fVolume) override;
    void DrawPicture(int32_t nPicture, float x, float y, float fWidth, float fHeight, float fAngle,
                     uint32_t nColour) override;
    const GlyphCode* GetText(int32_t nTextId) override;
    void DrawTextId(int32_t nTextId, float x, float y, float fSize, uint32_t nColour, bool bCentred) override;
    void DrawHeading(int32_t nNumber, float x, float y, float fSize, uint32_t nColour) override;
    float MeasureTextId(int32_t nTextId, float fSize) override;
};

struct SSpriteRecord;

namespace QCM
{

// The sprite of a picture (IQuizServices::EPicture): the loading screen's images of bank 0, as the level
// loading overlay uses them: the background (0x00010001, a 1280 x 720 image inset by half a texel), the
// first frame of the spinner's 4 x 4 sheet (0x00010002) and the blank region of image 0x00010000 for the
// black cover. Null for another number.
const SSpriteRecord* GetPictureSprite(int32_t nPicture);

constexpr int32_t kQuestionCount = 35;
constexpr int32_t kSeriesCount = 16;
constexpr int32_t kPointsPerRightAnswer = 15;
constexpr int32_t kNoAnswer = 4;
constexpr uint32_t kSoundQuestion = 0xF000003;
constexpr uint32_t kSoundWrong = 0xF000001;
constexpr uint32_t kSoundRight = 0xF000002;
constexpr int32_t kEmptyTextId = 0x1020000;   // bank 1, type 2, index 0
constexpr float kLayoutToDesign = 1.5f;        // the 1280 x 720 layout in the 1920 x 1080 design space
constexpr float kAnswerTimeOut = 20.0f;        // seconds a question waits before it moves on unanswered

// The question table: first text id of each question, then -1 and the answer-position counter.
struct SQuestionTable
{
    int32_t m_anFirstTextId[kQuestionCount];
    int32_t m_nEnd;
    int32_t m_nBagCounter; // 8: the bag is refilled at the next question
};
extern SQuestionTable g_QuestionTable;

// Process-wide quiz state (loading-screen thread).
int32_t GetScore();
int32_t GetCurrentSeries();
// The question number at a position of a series; -1 outside.
int32_t GetSeriesQuestion(int32_t nSeries, int32_t nPosition);
// Back to the start-up state: no series built, score 0, series 0, bag empty.
void ResetQuizState();

class CQuestion : public ErrorViewer::CFadeCommandStateMachine
{
public:
    enum EAnswerState : int32_t
    {
        e_Waiting = 0,
        e_Wrong = 1,
        e_Right = 2,
    };

    CQuestion();
    void Init(int32_t nNumber, int32_t nFirstTextId);

    void Start(int32_t a, int32_t b, int32_t c);
    // Answer order and timing, then Start.
    void Prepare();
    int32_t Update(float fDt) override;
    // Picks the answer at a display position (0..3); ignored unless waiting.
    void Select(int32_t nPosition);
    void Draw(IQuizServices& services) const;

    void SetServices(IQuizServices* pServices) { m_pServices = pServices; }
    int32_t GetAnswerState() const { return m_nAnswerState; }
    int32_t GetRightPosition() const { return m_nRightPosition; }
    int32_t GetNumber() const { return m_nNumber; }
    int32_t GetAnswer(int32_t nPosition) const { return m_anAnswers[nPosition & 3]; }

private:
    int32_t m_nAnswerState = e_Waiting;
    int32_t m_nSelected = kNoAnswer;
    int32_t m_nNumber = 0;          // 0..34
    int32_t m_nFirstTextId = kEmptyTextId;
    int32_t m_anAnswers[4] = {};    // display order
    int32_t m_nRightPosition = 0;
    float m_fWrongTime = 3.0f;      // seconds the verdict shows
    float m_fRightTime = 2.0f;
    float m_fWaited = 0.0f;         // seconds shown while waiting
    float m_fVerdictTime = 0.0f;    // seconds since the verdict, for the pulse
    IQuizServices* m_pServices = nullptr;
};

class CQCMLoadingScreen : public ErrorViewer::CFadeCommandStateMachine
{
public:
    explicit CQCMLoadingScreen(IQuizServices* pServices = nullptr);
    ~CQCMLoadingScreen() override;
    CQCMLoadingScreen(const CQCMLoadingScreen&) = delete;
    CQCMLoadingScreen& operator=(const CQCMLoadingScreen&) = delete;

    // Builds the series on the first call (the position then starts at the calendar time modulo 35),
    // prepares the current question and fades the screen in. Returns the position.
    int32_t Show();
    int32_t ShowAt(int64_t nCalendarSeconds);
    int32_t Update(float fDt) override;
    void Draw();
    bool IsWaitingForAnswer() const;

    // Any thread: the answer (0..3) the next update gives the current question.
    void PostAnswer(int32_t nPosition) { m_nPostedAnswer.store(nPosition, std::memory_order_release); }
    // Reads the four answer goals of the paddle manager (any player) and posts the first one pressed.
    // Call it on the thread that updates the paddle manager.
    void PollAnswerGoals(const CPaddleManager& paddles);
    // Goals of the answer positions 0..3 (-1 none); none are set at construction.
    void SetAnswerGoals(const int32_t* pGoals4);
    // Keys 1 to 4 of the keyboard (PC scan codes, bit 7 set while down) answer positions 0 to 3: a key
    // that goes down posts its answer. The first state read only records which keys are held. Call it on
    // the thread that updates the quiz.
    void PollAnswerKeys(const uint8_t aKeyState[256]);
    // Reads the keyboard's state (any thread: the input layer keeps it in atomics) and polls the keys.
    void PollKeyboard();

    const CQuestion& GetCurrentQuestion() const { return m_aQuestions[CurrentQuestionNumber()]; }
    int32_t GetPosition() const { return m_nPosition; }
    float GetAngle() const { return m_fAngle; }
    // The black cover's alpha (0..255) in the current state.
    uint32_t CoverAlpha() const;

private:
    int32_t CurrentQuestionNumber() const;

    CQuestion m_aQuestions[kQuestionCount];
    float m_fAngle = 0.0f;
    int32_t m_nPosition = 0; // 0..34
    std::atomic<int32_t> m_nPostedAnswer{-1};
    int32_t m_anAnswerGoals[4] = {-1, -1, -1, -1};
    bool m_abAnswerKeysDown[4] = {};
    bool m_bAnswerKeysRead = false;
    int32_t m_anPrompts[4] = {};
    CLoadingQuizServices m_DefaultServices;
    IQuizServices* m_pServices;
};

// The screen that exists (the last one created), null when none.
CQCMLoadingScreen* GetLoadingScreen();

} // namespace QCM
