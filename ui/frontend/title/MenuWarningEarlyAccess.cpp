/*
 * Shows a page of notice lines and holds back its button and the presses until the page has been
 * visible for a while. Open counts and measures the lines and hides the button, Update takes the
 * time at which the notice is first seen and later reveals the button, and SelectMenu tests the
 * same clock before it lets the screen close. DrawMain repeats Open's measuring line by line, so
 * both must use the same font and size. OnClosed leads on to the start-game screen.
 */
#include "ui/frontend/title/MenuWarningEarlyAccess.h"

#include <iterator>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/frontend/title/MenuCredits.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kNoticeButtonWidth = 200.0f, kNoticeButtonHeight = 60.0f;

bool SameText(const GlyphCode* a, const GlyphCode* b)
{
    // Stops at the first difference or at the end of a, so b is not read past its terminator.
    // Equal only if both end together: "---" and "----" differ.
    for (; *a && *a == *b; ++a, ++b)
    {
    }
    return *a == *b;
}
} // namespace

CMenuWarningEarlyAccess* CMenuWarningEarlyAccess::Get()
{
    return FindMenu<CMenuWarningEarlyAccess>(kMenuIndex);
}

CMenuWarningEarlyAccess::CMenuWarningEarlyAccess()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, 1), 0, true);
    m_pButton = new CButtonMenu((kDesignWidth - kNoticeButtonWidth) * 0.5f, 0.9f * kDesignHeight, int32_t(kLargeFontId),
                                m_aButtonCaption, kNoticeButtonWidth, kNoticeButtonHeight);
    m_pButton->shortcut = kButtonShortcut;
    AddButton(m_pButton, 0, 0, 0, 0);
}

CMenuWarningEarlyAccess::~CMenuWarningEarlyAccess() = default;

double CMenuWarningEarlyAccess::Now() const
{
    // The shown time and the delay are both taken here, so they are compared on one clock as long
    // as the hook does not change in between.
    const SFrontDoorShell& shell = GetFrontDoorShell();
    return shell.pfnSteadySeconds ? shell.pfnSteadySeconds() : GetPerfTimeSeconds();
}

bool CMenuWarningEarlyAccess::IsButtonShown() const
{
    return m_pButton->IsVisible();
}

void CMenuWarningEarlyAccess::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuWarningEarlyAccess");
    CopyCaption(m_aButtonCaption, int32_t(std::size(m_aButtonCaption)), CTextTable::GetText(kTextButton));
    m_nChoice = kMenuCodeNone;
    m_nFirstTextId = kFirstTextId;
    const SFrontDoorShell& shell = GetFrontDoorShell();
    m_fFontSize = shell.pfnIsThaiLanguage && shell.pfnIsThaiLanguage() ? kThaiFontSize : kFontSize;
    // The lines run up to the first missing text or the first "---".
    GlyphCode aEnd[8] = {};
    // If the marker cannot be converted, only a missing text or kMaxLines ends the page.
    const bool bHasEnd = CZorvFont::ToGlyphs("---", aEnd, std::size(aEnd)) > 0;
    m_nLineCount = 0;
    m_fTotalHeight = 0.0f;
    for (; m_nLineCount < kMaxLines; ++m_nLineCount)
    {
        const GlyphCode* pLine = CTextTable::GetText(m_nFirstTextId + m_nLineCount);
        if (!pLine || (bHasEnd && SameText(pLine, aEnd)))
            break;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pLine, kDefaultFontId, m_fFontSize, &w, &h);
        m_fTotalHeight += h;
    }
    // Each opening starts the wait afresh; Update sets the time and the flag together.
    m_dShownAt = 0.0;
    m_bShown = false;
    m_pButton->SetVisible(false);
}

void CMenuWarningEarlyAccess::Update(float dt)
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (!m_bShown)
    {
        // Seen once no video plays over the game.
        const int32_t nState = shell.pfnGetMainState ? shell.pfnGetMainState() : 0;
        // Without the state hook the state is 0, so the notice counts as seen at the first update.
        if (nState != kStateVideoOver)
        {
            m_dShownAt = Now();
            m_bShown = true;
        }
    }
    else if (!m_pButton->IsVisible() && Now() - m_dShownAt > kButtonDelay)
        m_pButton->SetVisible(true);
    CGameMenu::Update(dt);
}

void CMenuWarningEarlyAccess::SelectMenu(int32_t nCode)
{
    // Code 0 is the single button. A second press, or one during the close, is dropped.
    if ((nCode != 0 && nCode != kMenuCodeBack) || m_nChoice != kMenuCodeNone || GetState() == e_MenuState_Closing)
        return;
    // Nothing counts before the notice was shown and its button came.
    if (!m_bShown || Now() < m_dShownAt + kButtonDelay)
    {
        ResetMatrices();
        return;
    }
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuWarningEarlyAccess::OnClosed()
{
    CGameMenu::OnClosed();
    m_nChoice = kMenuCodeNone;
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(kMenuStartGame, 1, 0);
}

void CMenuWarningEarlyAccess::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CMenuCredits::DrawBackground(fAlpha);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = ApplyFade(kTextColour, fAlpha);
    // Centres the block by the height summed in Open: a total of 600 on a height of 1080 starts at
    // 240.
    float y = (kDesignHeight - m_fTotalHeight) * 0.5f;
    for (int32_t n = 0; n < m_nLineCount; ++n)
    {
        const GlyphCode* pLine = CTextTable::GetText(m_nFirstTextId + n);
        // The texts are fetched anew at each draw, so a line that has vanished since Open ends the
        // page here.
        if (!pLine)
            break;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pLine, kDefaultFontId, m_fFontSize, &w, &h);
        draw.DrawText((kDesignWidth - w) * 0.5f, y, pLine, kDefaultFontId, m_fFontSize, nColour, 0.0f, 0xFF000000u);
        y += h;
    }
}
