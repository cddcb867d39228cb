/*
 * Shows one picture of the pad layout and, on opening, resets the pad bindings through the record
 * it gets from CMenuChooseControls. Back starts the closing in Update, and OnClosed then pushes
 * the CMenuChooseControls screen, so the way back opens only after this one has closed.
 */
#include "ui/frontend/controls/MenuControlsXOne.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/MenuChooseControls.h"

CMenuControls_XOne* CMenuControls_XOne::Get()
{
    return FindMenu<CMenuControls_XOne>(kMenuIndex);
}

void CMenuControls_XOne::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuControls_XOne");
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    // Without a record there is nothing to reset, and the picture still shows.
    if (m_bVariant || !pRecord)
        return;
    // The reset and the flag come before Save so that both are saved. Apply runs even when Save
    // fails.
    pRecord->ResetPadLayout();
    pRecord->SetLayoutFlag(kLayoutFlagPad);
    if (!pRecord->Save())
        LogPrintf("Pad layout: the controls could not be saved\n");
    pRecord->Apply();
}

void CMenuControls_XOne::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() == e_MenuState_Open && m_pMenuList && m_pMenuList->GetTopMenu() == kMenuIndex &&
        IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        Close();
}

void CMenuControls_XOne::OnClosed()
{
    CGameMenu::OnClosed();
    LogPrintf("Pad layout closed\n");
    CentreCursor();
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
}

void CMenuControls_XOne::DrawMain()
{
    CGameMenu::DrawMain();
    const uint32_t nTexture = m_bVariant ? kVariantTexture : kTexture;
    // Scaled to the screen's width; a texture that is not loaded is taken as of design size.
    float fHeight = kDesignHeight;
    // The height keeps the texture's proportions: 2048 by 1024 gives half of kDesignWidth. Sizes
    // of zero are refused because the width is a divisor.
    if (const SResourceTexture* pTexture = GetResourceTextureRecord(nTexture);
        pTexture && pTexture->m_nWidth > 0 && pTexture->m_nHeight > 0)
        fHeight = float(pTexture->m_nHeight) * kDesignWidth / float(pTexture->m_nWidth);
    // Placed at the screen's bottom with a negative vertical scale: the texture's top row at the bottom.
    const float aUv[4] = {kUvLeft, kUvBottom, kUvRight, kUvTop};
    GetDrawInterface().DrawQuad(0.0f, kDesignHeight - fHeight, kDesignWidth, fHeight, aUv, nTexture,
                                FadeColour(kColour, 1.0f));
}
