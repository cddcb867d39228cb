/*
 * Opens like other game screens, then passes its class name to LogOpen.
 */
#include "ui/framework/menus/StandInMenu.h"

void CStandInMenu::Open()
{
    CGameMenu::Open();
    LogOpen(m_pClassName);
}
