#pragma once
// The credits (menu index 3): the credit lines scroll up over the credits' background at 100 units a second
// and start again from the bottom once the last line has left the top; the close button or back fades to
// black and returns to the start-game screen. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonMenu;

class CMenuCredits final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCredits;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCredits>(); }

    static constexpr float kFadeInSeconds = 0.2f, kFadeOutSeconds = 0.2f;
    static constexpr float kScrollSpeed = 100.0f; // design units a second
    static constexpr float kLineHeight = 40.0f;   // also the font size
    static constexpr float kStartFactor = 1.025f; // the first line starts at this x the design height
    static constexpr int32_t kFirstLine = 0x10258E6;
    static constexpr int32_t kLastLine = 0x10259F8; // inclusive: 275 lines
    static constexpr int32_t kLineCount = kLastLine - kFirstLine + 1;
    static constexpr uint32_t kLineColour = 0xFF000000u;
    static constexpr int32_t kTextClose = 0x10200D9;
    // The background shared with the early-access notice: texture 0x104D1 at (0, 0), scale 1.51.
    static constexpr uint32_t kBackgroundTexture = 0x104D1u;
    static void DrawBackground(float fAlpha);

    CMenuCredits();
    ~CMenuCredits() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void OnCloseStart(float fTime) override;

    float GetScroll() const { return m_fScroll; }
    // The y of credit line i at the current scroll.
    float GetLineY(int32_t nLine) const { return m_fStartY + m_fScroll + kLineHeight * float(nLine); }

private:
    CButtonMenu* m_pClose = nullptr;
    GlyphCode m_aCloseCaption[64] = {};
    float m_fStartY = kStartFactor * kDesignHeight;
    float m_fScroll = 0.0f; // 0 or negative
    int32_t m_nChoice = kMenuCodeNone;
};
