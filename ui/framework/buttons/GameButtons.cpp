/*
 * Puts the game's look and sounds on the plain buttons. Constructors and setters prepare one
 * caption or icon per button state ahead of time, and the Draw overrides paint a panel first and
 * then hand over to the base class for the rest. Panels fade with the menu's transition ratio and
 * follow the owning matrix's scroll offset. Highlight sounds of all buttons share one clock and
 * one next allowed time, held in file-level variables. The free functions at the end turn a texel
 * rectangle of a loaded texture into the normalised region that such a panel can use.
 */
#include "ui/framework/buttons/GameButtons.h"

#include "engine/foundation/core/PerfTime.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"

#include <algorithm>

namespace
{
CGameButton::Clock s_pfnButtonClock = nullptr; // main thread
double s_fNextHighlightSound = 0.0;             // main thread

double ButtonClockNow()
{
    return s_pfnButtonClock ? s_pfnButtonClock() : GetPerfTimeSeconds();
}

// Zero is tested before the alpha is forced, so black has to be asked for as 0xFF000000;
// 0x00FFFFFF comes out as 0xFFFFFFFF.
uint32_t ButtonOpaque(uint32_t nColour, uint32_t nDefault)
{
    return nColour == 0 ? nDefault : (nColour | 0xFF000000u);
}

// A button without a menu counts as fully shown, ratio 1.
float ButtonMenuRatio(const CEIHM_Button& b)
{
    const CEIHM_Menu* pMenu = b.GetMenu();
    return pMenu ? pMenu->GetTransitionRatio() : 1.0f;
}
} // namespace

// With capacity 4 a text of five glyphs leaves three and the terminator, and 3 is returned; the
// cut is not reported otherwise. A null buffer or a capacity below 1 writes nothing, not even a
// terminator.
int32_t CopyCaption(GlyphCode* pOut, int32_t nCapacity, const GlyphCode* pText)
{
    if (!pOut || nCapacity <= 0)
        return 0;
    int32_t n = 0;
    for (; pText && pText[n] && n < nCapacity - 1; ++n)
        pOut[n] = pText[n];
    pOut[n] = 0;
    return n;
}

// The shared next sound time is left as it is. If it stands at 50 and the new clock starts at 0,
// highlights stay silent until that clock passes 50, so a change of clock usually goes with
// ResetHighlightClock.
CGameButton::Clock CGameButton::SetClock(Clock pfnClock)
{
    const Clock pPrevious = s_pfnButtonClock;
    s_pfnButtonClock = pfnClock;
    return pPrevious;
}

// A highlight sounds only when the clock is strictly past this time, so a clock still reading
// fNext is silent.
void CGameButton::ResetHighlightClock(double fNext)
{
    s_fNextHighlightSound = fNext;
}

CGameButton::CGameButton()
{
    m_nHighlightSound = kHighlightSound;
}

CGameButton::CGameButton(float x, float y, int32_t nFont, const GlyphCode* pText, int32_t nPlacement, float fWidth,
                         float fHeight)
    : CEIHM_Button(x, y, nFont, pText, nPlacement, fWidth, fHeight)
{
    m_nHighlightSound = kHighlightSound;
    m_bPointerMagnet = true;
    // The call fills every state at size 30; the returned copy then needs only its size changed to
    // make the highlighted caption, which grows to 35.
    SCaption c = SetCentredCaption(pText, nFont, 30.0f, kCaptionColour, 300.0f);
    c.fSize = 35.0f;
    SetCaption(e_ButtonState_Highlighted, c);
}

CEIHM_Button::SCaption CGameButton::SetCentredCaption(const GlyphCode* pText, int32_t nFont, float fSize,
                                                      uint32_t nColour, float fMaxWidth)
{
    SCaption c;
    c.pText = pText;
    c.nColour = nColour;
    // The position is read from m_Rect at this moment, so the rectangle must be set before the
    // call.
    c.fX = m_Rect.fX;
    c.fY = m_Rect.fY;
    c.nFont = nFont;
    c.fSize = fSize;
    c.fMaxWidth = fMaxWidth;
    c.nAlignment = 3;
    SetCaption(e_ButtonState_All, c);
    return c;
}

void CGameButton::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    // A negative resource id means no panel. The colour's top byte is also passed separately as
    // the panel's alpha, next to the menu ratio.
    if (m_PanelRegion.m_nResourceId >= 0)
    {
        const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
        CGameMenu::DrawSpriteEx(m_Rect.fX + sx, m_Rect.fY + sy, m_PanelRegion, m_Rect.fWidth, m_Rect.fHeight,
                                m_nPanelFrame, kPanelInset, ButtonMenuRatio(*this), m_nPanelColour >> 24,
                                m_nPanelColour);
    }
    // The switch is off just for the base draw. It is set to true afterwards, not to what it was
    // before, so a caller's own false does not outlast a Draw.
    SetBackgroundSwitch(false);
    CEIHM_Button::Draw();
    SetBackgroundSwitch(true);
}

void CGameButton::PlayClickSound(float)
{
    if (m_nClickSound != -1)
        CGameMenu::PlayMenuSound(m_nClickSound);
}

void CGameButton::PlayHighlightSound(float)
{
    const double fNow = ButtonClockNow();
    // A button with sound -1 leaves before the shared time moves, and so does a refused sound, so
    // neither delays other buttons. With the next time at 0 and the clock at 0.35, four highlights
    // in a row play, moving it to 0.4, and the fifth is refused.
    if (m_nHighlightSound == -1 || fNow <= s_fNextHighlightSound)
        return;
    // The shared time moves on by the spacing, not to the clock: after a quiet spell several play in a row.
    s_fNextHighlightSound += kHighlightSpacing;
    CGameMenu::PlayMenuSound(m_nHighlightSound);
}

// One call writes only its own group of states, so a button that switches between enabled and
// disabled needs a call of each kind. The disabled call ignores nHighlightColour. Without bRefresh
// the current state stays as it is.
void CGameButton::SetText(const GlyphCode* pText, float fSize, bool bEnabled, bool bRefresh, int32_t nFont,
                          uint32_t nColour, uint32_t nHighlightColour)
{
    SCaption c;
    c.pText = pText;
    c.nColour = ButtonOpaque(nColour, kDefaultTextColour);
    c.fX = m_Rect.fX;
    c.fY = m_Rect.fY;
    c.nFont = nFont;
    c.fSize = fSize;
    c.fMaxWidth = m_Rect.fWidth - 10.0f;
    c.nAlignment = 3;
    if (bEnabled)
    {
        SetCaption(e_ButtonState_Normal, c);
        SetCaption(e_ButtonState_Pressed, c);
        SCaption lit = c;
        lit.nColour = ButtonOpaque(nHighlightColour, kDefaultTextColour);
        lit.fSize = fSize + 5.0f;
        SetCaption(e_ButtonState_Highlighted, lit);
        if (bRefresh)
            SetState(e_ButtonState_Normal);
        return;
    }
    SetCaption(e_ButtonState_Default, c);
    SetCaption(e_ButtonState_Disabled, c);
    if (bRefresh)
        SetState(e_ButtonState_Disabled);
}

// Each caption is read, changed and written back, so its other fields survive. With
// e_ButtonState_All the highlighted caption gets the same size as the rest and loses its
// enlargement; set that state again afterwards to keep it.
void CGameButton::SetCaptionSize(float fSize, int32_t nState)
{
    for (int32_t s = 0; s < kStates; ++s)
        if (nState == e_ButtonState_All || nState == s)
        {
            SCaption c = GetCaption(s);
            c.fSize = fSize;
            SetCaption(s, c);
        }
}

// Unlike SetText, this stores the colour as given: 0 does not stand for the default and the alpha
// is not forced.
void CGameButton::SetCaptionColour(uint32_t nColour, int32_t nState)
{
    for (int32_t s = 0; s < kStates; ++s)
        if (nState == e_ButtonState_All || nState == s)
        {
            SCaption c = GetCaption(s);
            c.nColour = nColour;
            SetCaption(s, c);
        }
}

CButtonMenu::CButtonMenu(float x, float y, int32_t nFont, const GlyphCode* pText, float fWidth, float fHeight,
                         int32_t nPlacement)
    : CGameButton(x, y, nFont, pText, nPlacement, fWidth, fHeight)
{
    // A region over the whole blank texture gives the base Draw a panel to paint, where the
    // default region of -1 gives none.
    m_PanelRegion = {int32_t(MenuSprites::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
    SCaption c = GetCaption(e_ButtonState_Normal);
    c.nColour = kCaptionColour;
    c.fSize = CaptionSize(nFont);
    c.fMaxWidth = fWidth;
    c.nAlignment = 3;
    // The base constructor has already filled all states, so the disabled one keeps that caption,
    // with size 30 and width 300. The same c then becomes the highlighted caption, 5 larger: 40 in
    // the large font, 35 in others.
    for (const int32_t s : {e_ButtonState_Default, e_ButtonState_Normal, e_ButtonState_Pressed})
        SetCaption(s, c);
    c.nColour = kHighlightCaptionColour;
    c.fSize += 5.0f;
    SetCaption(e_ButtonState_Highlighted, c);
    m_nClickSound = kInterfaceSoundClick;
}

void CButtonMenu::Draw()
{
    // The panel colour is chosen anew at every draw, so a value written to m_nPanelColour from
    // outside is lost; change m_nBackColour to recolour the resting panel.
    m_nPanelColour = GetState() == e_ButtonState_Highlighted ? kCaptionColour : m_nBackColour;
    CGameButton::Draw();
}

CButtonText::CButtonText(float x, float y, float fWidth, float fHeight, const GlyphCode* pText, int32_t nFont,
                         bool bDrawBox)
    : m_bDrawBox(bDrawBox)
{
    m_Rect = {x, y, fWidth, fHeight};
    m_nPlacement = 0;
    // The copy comes before the caption is built from m_aText, so the caller's text is not needed
    // once the constructor returns.
    CopyCaption(m_aText, kCapacity, pText);
    SCaption c;
    c.pText = m_aText;
    c.nColour = kDefaultTextColour;
    c.fX = x;
    c.fY = y;
    c.nFont = nFont;
    c.fSize = 25.0f;
    c.fMaxWidth = fWidth;
    c.nAlignment = 3;
    SetCaption(e_ButtonState_All, c);
    m_nPanelColour = 0xFF000000u;
    m_nClickSound = kInterfaceSoundClick;
}

void CButtonText::Draw()
{
    // The box is drawn ahead of the base Draw, so it needs the visibility and clip tests itself.
    // m_PanelRegion stays at -1 in this class, which keeps the base from adding a panel over the
    // box.
    if (m_bDrawBox && IsVisible() && IsInClip())
    {
        static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
        // An opaque panel at menu ratio 0.5 gives 127.5, cut to 127 or 0x7F.
        const float a = float(m_nPanelColour >> 24) * ButtonMenuRatio(*this);
        GetDrawInterface().DrawQuad(m_Rect.fX + sx, m_Rect.fY + sy, m_Rect.fWidth, m_Rect.fHeight, kWhole,
                                    MenuSprites::kBlankTexture,
                                    (m_nPanelColour & 0xFFFFFFu) | (uint32_t(std::clamp(a, 0.0f, 255.0f)) << 24));
    }
    CGameButton::Draw();
}

CGamePopUp::CGamePopUp(int32_t nFirstText, uint32_t nTextColour, int32_t nFont, float fTextSize, CEIHM_Button* pOwner,
                       uint32_t nBackColour, int32_t nPreferredSide)
    : CEIHM_ButtonPopUp(nFirstText, nTextColour == 0 ? 0x00F2CF39u : nTextColour, nFont, fTextSize, pOwner,
                        nBackColour, nPreferredSide)
{
    // The base's own background is turned off because Draw supplies the framed panel.
    m_bDrawBackground = false;
}

void CGamePopUp::Draw()
{
    if (GetFadeState() == e_PopUpFade_Hidden || !m_pOwner || !m_pOwner->IsInClip() || m_nFirstText == -1 ||
        m_nFirstText == kPlaceholderText)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The panel is drawn with no clip zone so that it can reach past the owner's. The former zone
    // is put back before the base draws the texts, and later drawing depends on that.
    const int32_t nClip = draw.GetClipZone();
    draw.SetClipZone(-1);
    // The panel reaches 10 units past the texts on every side: a 100 by 40 pop-up at (50, 50) gets
    // a 120 by 60 panel at (40, 40).
    CGameMenu::DrawSprite(m_fX - 10.0f, m_fY - 10.0f, MenuSprites::kBlankTexture, m_fWidth + 20.0f, m_fHeight + 20.0f,
                          kFrame, 5.0f, GetFadeAlpha(), 178, false, m_nBackColour);
    draw.SetClipZone(nClip);
    CEIHM_ButtonPopUp::Draw();
}

void CGameButton::SetIconColour(uint32_t nColour, int32_t nState)
{
    for (int32_t n = 0; n < kStates; ++n)
        if ((nState == e_ButtonState_All || nState == n) && !GetIcons(n).empty())
            GetIcons(n).front().nColour = nColour;
}

CButtonSprite::CButtonSprite(float x, float y, float fWidth, float fHeight, int32_t nSprite, bool bFromTable,
                             int32_t nFlag)
    : m_nFlag(nFlag)
{
    // The rectangle must be set before the loop, since FitIcon divides its size by the sprite's.
    m_Rect = {x, y, fWidth, fHeight};
    m_nPlacement = 0;
    m_bPointerMagnet = true;
    m_nClickSound = kInterfaceSoundClick;
    // Indexed by state number: 0 default, 1 normal, 2 highlighted, 3 pressed, 4 disabled.
    const uint32_t aColours[kStates] = {kRestColour, kRestColour, kHighlightColour, kRestColour, kDisabledColour};
    for (int32_t n = 0; n < kStates; ++n)
    {
        SIcon icon;
        icon.nSprite = nSprite;
        icon.bFromTable = bFromTable;
        icon.nColour = aColours[n];
        icon.fX = x;
        icon.fY = y;
        icon.nCentred = 0;
        // The icon keeps only the low eight bits: a flag of 256 becomes 0 here, while GetFlag
        // still returns 256.
        icon.nFlag = uint8_t(nFlag);
        FitIcon(icon);
        AddIcon(n, icon);
    }
}

// A 64 by 32 sprite on a 128 by 128 button gets scales 2 and 4, so proportions are not kept. The
// scale is worked out only here, on construction and in SetSprite; a size that becomes known later
// takes effect with the next SetSprite.
void CButtonSprite::FitIcon(SIcon& icon) const
{
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(icon.nSprite, icon.bFromTable, &w, &h);
    // A sprite whose size is not known yet is drawn at its own size.
    icon.fScaleX = w > 0.0f ? m_Rect.fWidth / w : 1.0f;
    icon.fScaleY = h > 0.0f ? m_Rect.fHeight / h : 1.0f;
}

void CButtonSprite::SetSprite(int32_t nSprite, bool bFromTable, int32_t nState)
{
    for (int32_t n = 0; n < kStates; ++n)
    {
        if ((nState != e_ButtonState_All && nState != n) || GetIcons(n).empty())
            continue;
        SIcon& icon = GetIcons(n).front();
        icon.nSprite = nSprite;
        icon.bFromTable = bFromTable;
        // The fit reads the icon's new sprite and table flag, so it has to follow both
        // assignments. The icon's colour is untouched.
        FitIcon(icon);
    }
}

namespace
{
// The texture's size in texels; false when it is not loaded.
bool GameButtonTextureSize(int32_t nSprite, float* pWidth, float* pHeight)
{
    // A negative id is ruled out before the cast, which would turn it into a huge unsigned one.
    // Empty textures are refused as well, so MakeSpriteRegion never divides by zero.
    const SResourceTexture* pTexture = nSprite >= 0 ? GetResourceTextureRecord(uint32_t(nSprite)) : nullptr;
    if (!pTexture || pTexture->m_nWidth <= 0 || pTexture->m_nHeight <= 0)
        return false;
    *pWidth = float(pTexture->m_nWidth), *pHeight = float(pTexture->m_nHeight);
    return true;
}
} // namespace

// In a 256 by 128 texture the part (64, 32, 64, 64) becomes left 0.25, top 0.25, right 0.5 and
// bottom 0.75. Nothing is clamped: a part reaching past the texture gives coordinates beyond 1.
bool MakeSpriteRegion(SSpriteRecord* pRegion, int32_t nSprite, float x, float y, float fWidth, float fHeight)
{
    float w = 0.0f, h = 0.0f;
    if (!pRegion || !GameButtonTextureSize(nSprite, &w, &h))
        return false;
    pRegion->m_nResourceId = nSprite;
    pRegion->m_fLeft = x / w, pRegion->m_fTop = y / h;
    pRegion->m_fRight = (x + fWidth) / w, pRegion->m_fBottom = (y + fHeight) / h;
    return true;
}

bool MakeRandomSpriteRegion(SSpriteRecord* pRegion, int32_t nSprite, float fWidth, float fHeight)
{
    float w = 0.0f, h = 0.0f;
    if (!GameButtonTextureSize(nSprite, &w, &h))
        return false;
    // The random factor spans only the room left over: width 512 and part 128 leave 384, so a
    // factor of 0.5 starts at 192 and covers 0.375 to 0.625. A texture smaller than the part
    // leaves no room and starts at 0, with its far edge beyond 1.
    const float x = RandomFloat() * std::max(0.0f, w - fWidth);
    const float y = RandomFloat() * std::max(0.0f, h - fHeight);
    return MakeSpriteRegion(pRegion, nSprite, x, y, fWidth, fHeight);
}
