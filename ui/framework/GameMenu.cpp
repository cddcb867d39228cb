#include "ui/framework/GameMenu.h"

namespace
{
int32_t s_nActiveController = 0; // main thread
} // namespace

void CGameMenu::SetActiveController(int32_t nPad)
{
    s_nActiveController = nPad;
}

int32_t CGameMenu::GetActiveController()
{
    return s_nActiveController;
}
