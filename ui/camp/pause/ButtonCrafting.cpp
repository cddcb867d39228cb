/*
 * Sets up a fixed-size caption button whose code, click sound, blank panel and press delay are all
 * given at construction.
 */
#include "ui/camp/pause/ButtonCrafting.h"

#include "engine/foundation/resources/FontIds.h"
#include "ui/framework/menus/GameMenu.h"

CButtonCrafting::CButtonCrafting(float x, float y, const GlyphCode* pCaption, int32_t nCode)
    : CGameButton(x, y, int32_t(kDefaultFontId), pCaption, 0, kWidth, kHeight)
{
    code = nCode;
    m_nClickSound = kInterfaceSoundClick;
    m_PanelRegion = {int32_t(CGameMenu::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
    // The fitted caption is reused for the lit state with just its size changed.
    SCaption c = SetCentredCaption(pCaption, int32_t(kDefaultFontId), kCaptionSize, kCaptionColourCrafting, kWidth);
    c.fSize = kLitCaptionSize;
    SetCaption(e_ButtonState_Highlighted, c);
    ResetWithDelay(kPressDelay);
}
