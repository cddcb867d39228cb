/*
 * Rolls the credits upwards over a background, again and again, until the player leaves. Open
 * resets the scroll, Update moves it, and DrawMain places each line by its index through GetLineY.
 * SelectMenu starts the fade to black and the closing, and OnClosed then pushes the start-game
 * menu. m_nChoice holds the way out that was taken and blocks a second one.
 */
#include "ui/frontend/title/MenuCredits.h"

#include <iterator>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
constexpr float kBackgroundScale = 1.51f;
constexpr float kButtonWidth = 200.0f, kButtonHeight = 60.0f;
} // namespace

void CMenuCredits::DrawBackground(float fAlpha)
{
    const SSpriteRecord background{int32_t(kBackgroundTexture), 0.00039f, 0.9993f, 0.9996f, 0.00069f};
    GetDrawInterface().DrawSpriteAt(0.0f, 0.0f, background, kBackgroundScale, kBackgroundScale,
                                    ApplyFade(kUntinted, fAlpha));
}

CMenuCredits::CMenuCredits()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, 1), 0, true);
    m_pClose = new CButtonMenu(0.1f * kDesignWidth, 0.9f * kDesignHeight, int32_t(kLargeFontId), m_aCloseCaption,
                               kButtonWidth, kButtonHeight);
    AddButton(m_pClose, 0, 0, 0, 0);
}

CMenuCredits::~CMenuCredits() = default;

void CMenuCredits::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuCredits");
    // The text goes into the buffer that the constructor handed to the button.
    CopyCaption(m_aCloseCaption, int32_t(std::size(m_aCloseCaption)), CTextTable::GetText(kTextClose));
    m_nChoice = kMenuCodeNone;
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnFadeFromBlack)
        shell.pfnFadeFromBlack(kFadeInSeconds);
    m_fScroll = 0.0f;
    m_fStartY = kStartFactor * kDesignHeight;
}

void CMenuCredits::Update(float dt)
{
    CGameMenu::Update(dt);
    // The scroll runs down from 0 and is scaled by the frame time, so the speed does not depend on
    // the frame rate.
    m_fScroll -= dt * kScrollSpeed;
    // Once the last line has left the top, the credits start again from the bottom.
    if (GetLineY(kLineCount - 1) < 0.0f)
        m_fScroll = 0.0f;
}

void CMenuCredits::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawBackground(fAlpha);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = ApplyFade(kLineColour, fAlpha);
    for (int32_t i = 0; i < kLineCount; ++i)
    {
        const float y = GetLineY(i);
        // A line is kept until its full height has passed the top, so it slides out instead of
        // vanishing.
        if (y < -kLineHeight || y > kDesignHeight)
            continue; // off the screen
        const GlyphCode* pLine = CTextTable::GetText(kFirstLine + i);
        // An empty text draws nothing but still takes its place, since y depends on the index
        // alone; it serves as a gap between lines.
        if (!pLine || !*pLine)
            continue;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pLine, kDefaultFontId, kLineHeight, &w, &h);
        draw.DrawText((kDesignWidth - w) * 0.5f, y, pLine, kDefaultFontId, kLineHeight, nColour, 0.0f, 0xFF000000u);
    }
}

void CMenuCredits::SelectMenu(int32_t nCode)
{
    // Only the close button's code 0 and the back code pass. Once a choice is made or the menu is
    // closing, further presses are dropped, so the fade is not started twice.
    if ((nCode != 0 && nCode != kMenuCodeBack) || m_nChoice != kMenuCodeNone || GetState() == e_MenuState_Closing)
        return;
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnFadeToBlack)
        shell.pfnFadeToBlack(kFadeOutSeconds);
    // Stored before the base call, because OnCloseStart reads it to play the back sound only for
    // the back code.
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuCredits::OnCloseStart(float)
{
    if (m_nChoice == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuCredits::OnClosed()
{
    CGameMenu::OnClosed();
    // Cleared so that the choice does not outlast this visit; left set, it would make SelectMenu
    // refuse every code.
    m_nChoice = kMenuCodeNone;
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(kMenuStartGame, 1, 1);
}
