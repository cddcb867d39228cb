#pragma once
// The error screen (menu index 49): the message box of the front end and of online play. One to several
// consecutive texts (or one ready text) in a framed black box sized by its lines, with one OK button. Inside
// a running game, dismissing a message that leaves the game takes the player out of it and calls back only
// once the session has ended; outside a game the button calls back and closes at once. The completion
// function runs once, with 1. What it asks of the application shell goes through the hooks the shell
// installs. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonMenu;

class CMenuError final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuError;
    static constexpr int32_t kTextOk = 0x1020079;
    static constexpr int32_t kTextDefault = 0x102300D; // shown when the screen opens without a message
    static constexpr float kTextSize = 22.0f;
    static constexpr float kLineHeight = 22.0f;
    static constexpr float kButtonWidth = 200.0f;
    static constexpr float kButtonHeight = 60.0f;
    static constexpr float kButtonCaptionSize = 30.0f;
    static constexpr float kButtonCentreY = 590.0f;
    static constexpr float kBoxMarginX = 40.0f;      // the box is the widest line plus this
    static constexpr float kLinesMarginY = 40.0f;    // lines: line count x 22 + 40 + button + 20 + 10
    static constexpr float kLinesButtonGap = 30.0f;
    static constexpr float kTextBoxHeight = 62.0f;   // a ready text: 62 + button + 30
    static constexpr float kTextButtonGap = 30.0f;
    static constexpr float kButtonBottomGap = 10.0f; // the button's bottom above the box's
    static constexpr float kFirstLineGap = 20.0f;
    static constexpr float kTextTop = 42.0f;
    static constexpr int32_t kFrame = 179;
    static constexpr float kFrameInset = 5.0f;
    static constexpr uint32_t kBoxBrightness = 243;
    static constexpr uint32_t kBoxColour = 0xF3000000u;
    static constexpr uint32_t kLineColour = 0x808080u; // white, the alpha from the transition
    static constexpr int32_t kMaxLines = 16;           // more consecutive texts than this are not shown
    static constexpr int32_t kTextCapacity = 256;      // glyphs of a ready text with its terminator
    static constexpr float kLeaveFadeSeconds = 0.5f;
    static constexpr int32_t kResultDismissed = 1;

    enum EState : int32_t
    {
        e_State_Opened = 0,
        e_State_Shown = 1,
        e_State_WaitingSessionEnd = 2,
    };

    using Callback = std::function<void(int32_t nResult)>;

    // What the screen asks of the application shell; a null hook is skipped with a log line.
    struct SShellHooks
    {
        void (*pfnSetState)(int32_t nState) = nullptr;
        int32_t (*pfnGetLevelKind)() = nullptr;
        void (*pfnLeaveGame)(bool bGiveUpLock) = nullptr;
        void (*pfnLeaveLevel)(float fFadeSeconds, int32_t nTarget, bool bSave) = nullptr;
        // The local player is still in the session the host record belongs to.
        bool (*pfnIsInHostSession)() = nullptr;
        // A host record exists again (the session has ended or been replaced).
        bool (*pfnHasHostRecord)() = nullptr;
    };
    // Installs the hooks (one set for the process); returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuError>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuError* Get();

    CMenuError();
    ~CMenuError() override;

    // nLines consecutive texts from nTextId (at most kMaxLines), then laid out. The stored callback is
    // replaced by the given one, also when it is empty.
    void SetError(int32_t nTextId, int32_t nLines, bool bLeaveGame, Callback callback);
    // One ready text (copied, cut at kTextCapacity - 1 glyphs; null: an empty text), then laid out.
    void SetErrorText(const GlyphCode* pText, bool bLeaveGame, Callback callback);

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;

    struct SBox
    {
        float x = 0.0f, y = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
    };
    const SBox& GetBox() const { return m_Box; }
    int32_t GetScreenState() const { return m_nState; }
    int32_t GetTextId() const { return m_nTextId; }
    int32_t GetLineCount() const { return m_nLineCount; }
    bool HasText() const { return m_bHasText; }
    // The ready text (SetErrorText), null without one.
    const GlyphCode* GetText() const { return m_bHasText ? m_aText : nullptr; }
    bool IsLeaveGame() const { return m_bLeaveGame; }
    int32_t GetResult() const { return m_nResult; }
    CButtonMenu* GetButton() const { return m_pButton; }

private:
    void Layout();
    int32_t LevelKind() const;
    // Runs the callback once with the result; it is forgotten first, so it may open the screen again.
    void CallBack();

    int32_t m_nState = e_State_Opened;
    int32_t m_nTextId = -1;
    int32_t m_nLineCount = 0;
    GlyphCode m_aText[kTextCapacity] = {};
    bool m_bHasText = false;
    CButtonMenu* m_pButton = nullptr; // owned by the matrix
    int32_t m_nResult = 0;
    Callback m_Callback;
    SBox m_Box;
    bool m_bLeaveGame = true;
};
