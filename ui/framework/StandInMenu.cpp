/*
 * Runs CGameMenu's opening, then passes the stored class name to LogOpen.
 */
#include "ui/framework/StandInMenu.h"

void CStandInMenu::Open()
{
    CGameMenu::Open();
    LogOpen(m_pClassName);
}
