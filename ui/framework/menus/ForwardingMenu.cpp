/*
 * Runs the base screen's step first, then calls the module's function for it, provided that
 * function is set and the screen has a registry to pass on.
 */
#include "ui/framework/menus/ForwardingMenu.h"

#include "ui/framework/menus/MenuList.h"

void CForwardingMenu::Open()
{
    CGameMenu::Open();
    LogOpen(m_Functions.pClassName);
    if (m_Functions.pfnOpen && m_pMenuList)
        m_Functions.pfnOpen(*m_pMenuList);
}

void CForwardingMenu::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_Functions.pfnUpdate && m_pMenuList)
        m_Functions.pfnUpdate(*m_pMenuList, dt);
}

void CForwardingMenu::DrawMain()
{
    CGameMenu::DrawMain();
    if (m_Functions.pfnDraw && m_pMenuList)
        m_Functions.pfnDraw(*m_pMenuList);
}
