/*
 * Shows one picture of the pad layout and, unless it is the variant, resets the pad bindings when
 * it opens. The forwarding menu built in CreateScreen calls Open, Update and Draw, which are
 * static and share the single state below. Open raises a flag that makes the next Update ignore
 * input; a later cancel press goes to Close, which swaps this menu for the hub.
 */
#include "ui/frontend/MenuControlsXOne.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/MenuChooseControls.h"

namespace
{
// Main thread.
struct SPadLayoutScreenState
{
    bool bVariant = false;
    // Raised by Open and dropped by the next Update, so a cancel press still fresh at opening does
    // not close the screen.
    bool bOpening = false;
};
SPadLayoutScreenState s_PadLayout;
} // namespace

void CMenuControls_XOne::SetVariant(bool bVariant)
{
    s_PadLayout.bVariant = bVariant;
}

bool CMenuControls_XOne::IsVariant()
{
    return s_PadLayout.bVariant;
}

void CMenuControls_XOne::Open()
{
    s_PadLayout.bOpening = true;
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    // The variant is looked at here, so SetVariant has to come before the menu opens; a later call
    // changes only the picture.
    if (s_PadLayout.bVariant || !pRecord)
        return;
    pRecord->ResetPadLayout();
    pRecord->SetLayoutFlag(kLayoutFlagPad);
    // A failed save is only logged, and Apply still runs.
    if (!pRecord->Save())
        LogPrintf("Pad layout: the controls could not be saved\n");
    pRecord->Apply();
}

void CMenuControls_XOne::Update(CEIHM_MenuList& menus)
{
    // Worked out before the flag is cleared; the other way round, the first frame would already
    // take input.
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_PadLayout.bOpening;
    s_PadLayout.bOpening = false;
    if (bTakeInput && CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
        Close(menus);
}

void CMenuControls_XOne::Close(CEIHM_MenuList& menus)
{
    // With the menu no longer on the stack nothing is pushed, so a repeated Close cannot open the
    // hub twice.
    if (!menus.TakeOffStack(kMenuIndex))
        return;
    LogPrintf("Pad layout closed\n");
    CGameMenu::CentreCursor();
    menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
}

void CMenuControls_XOne::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    const uint32_t nTexture = s_PadLayout.bVariant ? kVariantTexture : kTexture;
    // Scaled to the screen's width; a texture that is not loaded is taken as of design size.
    float fHeight = CGameMenu::kDesignHeight;
    if (const SResourceTexture* pTexture = GetResourceTextureRecord(nTexture);
        pTexture && pTexture->m_nWidth > 0 && pTexture->m_nHeight > 0)
        fHeight = float(pTexture->m_nHeight) * CGameMenu::kDesignWidth / float(pTexture->m_nWidth);
    // Placed at the screen's bottom with a negative vertical scale: the texture's top row at the bottom.
    const float aUv[4] = {kUvLeft, kUvBottom, kUvRight, kUvTop};
    // The height keeps the texture's proportions: one half as high as it is wide covers half the
    // design width in height.
    GetDrawInterface().DrawQuad(0.0f, CGameMenu::kDesignHeight - fHeight, CGameMenu::kDesignWidth, fHeight, aUv,
                                nTexture, CGameMenu::ApplyFade(kColour, 1.0f));
}

std::unique_ptr<CGameMenu> CMenuControls_XOne::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuControls_XOne";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuControls_XOne::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuControls_XOne::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuControls_XOne::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
