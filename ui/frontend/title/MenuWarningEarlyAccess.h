#pragma once
// The early-access notice (menu index 2): a page of text lines over the credits' background and one
// button, which shows 1.5 s after the notice has really been seen (no video over the game); the button or
// back then opens the start-game screen. No press counts before that, and none before the notice was ever
// shown. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonMenu;

class CMenuWarningEarlyAccess final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuWarningEarlyAccess;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuWarningEarlyAccess>(); }
    // The registered screen (null before the registry is made).
    static CMenuWarningEarlyAccess* Get();

    static constexpr int32_t kFirstTextId = 0x1025131;
    static constexpr int32_t kMaxLines = 128; // a text bank without its "---" end stops here
    static constexpr float kFontSize = 30.0f;
    static constexpr float kThaiFontSize = 22.0f;
    static constexpr uint32_t kTextColour = 0xFF000000u;
    static constexpr double kButtonDelay = 1.5; // seconds after the notice was shown
    static constexpr int32_t kTextButton = 0x1023142;
    static constexpr int32_t kButtonShortcut = 34;
    static constexpr int32_t kStateVideoOver = 3; // a video over the running game hides the notice

    CMenuWarningEarlyAccess();
    ~CMenuWarningEarlyAccess() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;

    int32_t GetLineCount() const { return m_nLineCount; }
    float GetTotalHeight() const { return m_fTotalHeight; }
    float GetFontSize() const { return m_fFontSize; }
    double GetShownAt() const { return m_dShownAt; }
    bool IsShown() const { return m_bShown; }
    bool IsButtonShown() const;

private:
    double Now() const;

    CButtonMenu* m_pButton = nullptr;
    GlyphCode m_aButtonCaption[64] = {};
    int32_t m_nFirstTextId = kFirstTextId;
    int32_t m_nLineCount = 0;
    float m_fTotalHeight = 0.0f;
    float m_fFontSize = kFontSize; // set at each opening for the game's language
    double m_dShownAt = 0.0; // steady seconds; 0 until the notice is really visible
    bool m_bShown = false;   // m_dShownAt was taken
    int32_t m_nChoice = kMenuCodeNone;
};
