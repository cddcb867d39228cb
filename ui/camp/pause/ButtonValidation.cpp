/*
 * Builds a captioned box button of the caller's size, complete after construction.
 */
#include "ui/camp/pause/ButtonValidation.h"

#include "engine/foundation/resources/FontIds.h"
#include "ui/framework/menus/GameMenu.h"

CButtonValidation::CButtonValidation(float x, float y, float fWidth, float fHeight, const GlyphCode* pCaption,
                                     int32_t nCode)
    : CGameButton(x, y, int32_t(kDefaultFontId), pCaption, 0, fWidth, fHeight)
{
    code = nCode;
    m_nClickSound = kInterfaceSoundClick;
    m_PanelRegion = {int32_t(CGameMenu::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
    // Panel and back share one colour, so the box looks plain.
    m_nPanelColour = m_nBackColour = kBoxColour;
    // The fit uses the resting size; the lit copy changes the size alone.
    SCaption c = SetCentredCaption(pCaption, int32_t(kDefaultFontId), kCaptionSize, kCaptionColourValidation, fWidth);
    c.fSize = kLitCaptionSize;
    SetCaption(e_ButtonState_Highlighted, c);
    ResetWithDelay(kPressDelay);
}
