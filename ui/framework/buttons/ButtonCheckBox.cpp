/*
 * Draws and toggles a button whose right end holds a tick box. Setup scales the box sprite to the
 * button's height and sets it against the right edge; SetLabel and Draw reuse the resulting width
 * to keep the caption clear of it. Both routes into the Pressed state flip the tick before the
 * base class handles the state. m_Rect is the button's live position and m_Box the one last drawn,
 * so Draw first shifts box, tick and icon by their difference.
 */
#include "ui/framework/buttons/ButtonCheckBox.h"

#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
constexpr float kWholeUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr uint32_t kPlainTexture = 0x10000u;

float CheckBoxRatio(const CEIHM_Button& b)
{
    const CEIHM_Menu* pMenu = b.GetMenu();
    return pMenu ? pMenu->GetTransitionRatio() : 1.0f;
}

// Expects a ratio of 0 to 1, as a product above 255 would lose its top bits in the shift; 0.5 of
// 191 truncates to 95.
uint32_t AlphaOf(float fRatio, float fAlpha) { return uint32_t(int32_t(fRatio * fAlpha)) << 24; }
} // namespace

CButtonCheckBox::CButtonCheckBox(float x, float y, int32_t nBoxSprite, int32_t nTickSprite, float fWidth,
                                 float fHeight)
{
    Setup(x, y, nBoxSprite, nTickSprite, fWidth, fHeight);
}

CButtonCheckBox::CButtonCheckBox(float x, float y, float fWidth, float fHeight, bool bSecondStyle)
{
    if (bSecondStyle)
        m_nHighlightSound = -1;
    Setup(x, y, bSecondStyle ? kSecondBoxSprite : kBoxSprite, bSecondStyle ? kSecondTickSprite : kTickSprite, fWidth,
          fHeight);
}

void CButtonCheckBox::Setup(float x, float y, int32_t nBoxSprite, int32_t nTickSprite, float fWidth, float fHeight)
{
    m_bTicked = false;
    m_bShowBox = true;
    m_nBoxSprite = nBoxSprite;
    m_nTickSprite = nTickSprite;
    m_nPanelColour = kBoxPanelColour;
    m_nClickSound = kInterfaceSoundClick;
    m_Box = {x, y, fWidth, fHeight};
    m_Rect = m_Box;
    float fSpriteW = 0.0f, fSpriteH = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(kBoxSprite, true, &fSpriteW, &fSpriteH);
    // A 64 by 64 sprite in a button 32 high gets scale 0.5, so the box is 32 wide and starts at x
    // + fWidth - 32. A zero sprite height is never divided by.
    m_fTickScale = fSpriteH > 0.0f ? fHeight / fSpriteH : 1.0f;
    m_fTickWidth = fSpriteH > 0.0f ? fSpriteW * m_fTickScale : fHeight; // a square box without the table
    m_fTickX = x + fWidth - m_fTickWidth;
    m_fTickY = y;
    SIcon box;
    box.nSprite = m_nBoxSprite;
    box.nColour = 0xFF808080u;
    box.fX = m_fTickX;
    box.fY = m_fTickY;
    box.fScaleX = box.fScaleY = m_fTickScale;
    box.nCentred = 0;
    GetIcons(0).clear();
    AddIcon(0, box);
}

void CButtonCheckBox::SetLabel(const GlyphCode* pText, float fSize, uint32_t nColour, int32_t nAlignment)
{
    for (int32_t nState : {0, 1})
    {
        SCaption caption = GetCaption(nState);
        caption.pText = pText;
        caption.nFont = kDefaultFontId;
        caption.fSize = fSize;
        caption.nColour = nColour;
        caption.fX = m_Box.fX;
        caption.fY = m_Box.fY;
        caption.fMaxWidth = m_Box.fWidth - (m_fTickWidth + 10.0f);
        caption.nAlignment = nAlignment;
        SetCaption(nState, caption);
    }
}

void CButtonCheckBox::SetState(int32_t eState)
{
    // Flips on each Pressed request, even when the button is already pressed, so one press must
    // send it once.
    if (eState == e_ButtonState_Pressed)
        m_bTicked = !m_bTicked;
    CGameButton::SetState(eState);
}

void CButtonCheckBox::SetStateFromMatrix(int32_t eState)
{
    if (eState == e_ButtonState_Pressed)
        m_bTicked = !m_bTicked;
    CGameButton::SetStateFromMatrix(eState);
}

void CButtonCheckBox::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    // The box follows the button.
    const float dx = m_Rect.fX - m_Box.fX, dy = m_Rect.fY - m_Box.fY;
    m_Box.fX += dx;
    m_Box.fY += dy;
    m_fTickX += dx;
    m_fTickY += dy;
    for (SIcon& icon : GetIcons(0))
    {
        icon.fX = m_fTickX;
        icon.fY = m_fTickY;
    }
    const float fRatio = CheckBoxRatio(*this);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (m_bShowBox)
    {
        // Halves each colour channel in one shift; the mask drops the bit each channel spills into
        // the one below. 0xBF000000 shifts to 0x5F800000, which the mask turns into 0.
        const uint32_t nHalved = (m_nPanelColour >> 1) & 0x7F7F7Fu;
        draw.DrawQuad(m_Box.fX, m_Box.fY, m_Box.fWidth, m_Box.fHeight, kWholeUv, kPlainTexture,
                      nHalved | AlphaOf(fRatio, float(m_nPanelColour >> 24)));
    }
    const float fWidth = m_Rect.fWidth;
    m_Rect.fWidth = fWidth - m_fTickWidth; // the caption area ends before the tick box
    CGameButton::Draw();
    // Restored straight after the base draw, or the button would lose the tick box's width again
    // on every frame.
    m_Rect.fWidth = fWidth;
    if (m_bTicked)
        draw.DrawMenuSprite(m_nTickSprite, true, m_fTickX, m_fTickY, m_fTickScale, m_fTickScale,
                            AlphaOf(fRatio, 255.0f) | 0x808080u, false);
    // Comes last so that the dimming covers caption and tick alike.
    if (GetState() == e_ButtonState_Disabled)
        draw.DrawQuad(m_Box.fX, m_Box.fY, m_Box.fWidth, m_Box.fHeight, kWholeUv, kPlainTexture, AlphaOf(fRatio, 191.0f));
}
