#pragma once
// The game's buttons over the widget layer's: CGameButton draws a panel (a plain box or a texture region,
// framed from the menus' sprite table) behind its caption, plays the game's click and highlight sounds
// (highlights through one shared clock, at most one per 0.1 s once it has caught up) and lays captions out
// in the game's colours; CButtonMenu is the standard text button, CButtonText a button with its own copy of
// a caption, and CGamePopUp the game's partner pop-up. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "ui/framework/buttons/Button.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

class CGameButton : public CEIHM_Button
{
public:
    static constexpr uint32_t kBackColour = 0xE5000000u;
    static constexpr int32_t kPanelFrame = 187;
    static constexpr int32_t kHighlightSound = 774;
    static constexpr uint32_t kCaptionColour = 0xFF79671Cu;
    static constexpr uint32_t kDefaultTextColour = 0xFFF2CF39u;
    static constexpr double kHighlightSpacing = 0.1; // seconds between two highlight sounds
    static constexpr float kPanelInset = 5.0f;

    CGameButton();
    CGameButton(float x, float y, int32_t nFont, const GlyphCode* pText, int32_t nPlacement, float fWidth,
                float fHeight);

    void Draw() override;
    void PlayClickSound(float fVolume) override;
    void PlayHighlightSound(float fVolume) override;

    // The caption on the states: enabled, states 1 and 3 get it and state 2 with the highlight colour and
    // 5 larger (refresh: back to normal); disabled, states 0 and 4 (refresh: disabled). A colour of 0 is
    // the default yellow; any other is used with its alpha forced to 0xFF.
    void SetText(const GlyphCode* pText, float fSize, bool bEnabled, bool bRefresh, int32_t nFont, uint32_t nColour,
                 uint32_t nHighlightColour);
    // The caption centred on the button's corner (alignment 3) in every state, in the font, size, colour and
    // width given; returned for the states the caller sets apart (the lit size, a chosen colour).
    SCaption SetCentredCaption(const GlyphCode* pText, int32_t nFont, float fSize, uint32_t nColour, float fMaxWidth);
    void SetCaptionSize(float fSize, int32_t nState);
    void SetCaptionColour(uint32_t nColour, int32_t nState);
    // The colour of the first icon of the state (5: of every state); states without icons are left alone.
    void SetIconColour(uint32_t nColour, int32_t nState);

    uint32_t m_nBackColour = kBackColour;
    uint32_t m_nPanelColour = kBackColour;
    int32_t m_nPanelFrame = kPanelFrame;
    SSpriteRecord m_PanelRegion{-1, 0.0f, 0.0f, 1.0f, 1.0f};

    // The clock the highlight sounds are spaced by (seconds of a steady clock); tests install their own.
    // Returns the previous one. Null restores the performance counter.
    using Clock = double (*)();
    static Clock SetClock(Clock pfnClock);
    // The shared next time a highlight sound may play.
    static void ResetHighlightClock(double fNext = 0.0);
};

// The standard text button: a plain panel, lit in the caption colour while highlighted.
class CButtonMenu : public CGameButton
{
public:
    static constexpr uint32_t kHighlightCaptionColour = 0xFF000000u;
    CButtonMenu(float x, float y, int32_t nFont, const GlyphCode* pText, float fWidth, float fHeight,
                int32_t nPlacement = 0);
    void Draw() override;
    // The caption size in the font: 35 in the menus' button font, 30 in any other.
    static float CaptionSize(int32_t nFont) { return uint32_t(nFont) == kLargeFontId ? 35.0f : 30.0f; }
};

// A button with its own copy of its caption: at most kCapacity - 1 glyphs, longer texts cut.
class CButtonText : public CGameButton
{
public:
    static constexpr int32_t kCapacity = 128;
    CButtonText(float x, float y, float fWidth, float fHeight, const GlyphCode* pText, int32_t nFont, bool bDrawBox);
    void Draw() override;
    const GlyphCode* GetText() const { return m_aText; }

private:
    GlyphCode m_aText[kCapacity] = {};
    bool m_bDrawBox;
};

// A button showing one entry of the menus' sprite table centred over its rectangle.
// A sprite filling the button's rectangle: one icon per state at the rectangle's top-left corner, scaled to
// its size, grey at rest, white when highlighted, dark when disabled.
class CButtonSprite final : public CGameButton
{
public:
    static constexpr uint32_t kRestColour = 0xFF808080u, kHighlightColour = 0xFFFFFFFFu;
    static constexpr uint32_t kDisabledColour = 0xE5303030u;

    // nSprite a sprite-table entry (bFromTable) or a packed texture id; nFlag is kept, not drawn.
    CButtonSprite(float x, float y, float fWidth, float fHeight, int32_t nSprite, bool bFromTable = true,
                  int32_t nFlag = 0);
    // The first icon's sprite of the state (5: of every state), its scale fitted to the button anew.
    void SetSprite(int32_t nSprite, bool bFromTable, int32_t nState);
    int32_t GetFlag() const { return m_nFlag; }

private:
    void FitIcon(SIcon& icon) const;
    int32_t m_nFlag = 0;
};

// A sprite record over the part (x, y, width, height), in texels, of the sprite's texture (a packed id); the
// record keeps the sprite id. False (the record untouched) when the texture's size is not known.
bool MakeSpriteRegion(SSpriteRecord* pRegion, int32_t nSprite, float x, float y, float fWidth, float fHeight);
// The same over a part of that size at a random place of the texture: each panel its own piece of it.
bool MakeRandomSpriteRegion(SSpriteRecord* pRegion, int32_t nSprite, float fWidth, float fHeight);

// The game's partner pop-up: a framed panel behind the texts; none for the placeholder text.
class CGamePopUp : public CEIHM_ButtonPopUp
{
public:
    static constexpr int32_t kPlaceholderText = 0x1020007;
    static constexpr int32_t kFrame = 179;
    CGamePopUp() = default;
    CGamePopUp(int32_t nFirstText, uint32_t nTextColour, int32_t nFont, float fTextSize, CEIHM_Button* pOwner,
               uint32_t nBackColour, int32_t nPreferredSide);
    void Draw() override;
};

// Copies a caption into a buffer of nCapacity glyphs: at most nCapacity - 1 glyphs and a terminator;
// the number copied. A null text gives an empty caption.
int32_t CopyCaption(GlyphCode* pOut, int32_t nCapacity, const GlyphCode* pText);
