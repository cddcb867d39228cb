#include "ui/framework/GameMenu.h"

#include <algorithm>

namespace
{
constexpr float kDesignWidth = 1920.0f;
constexpr float kDesignHeight = 1080.0f;

struct SPointer
{
    float fX = 0.0f, fY = 0.0f;
};

// Main thread.
int32_t s_nActiveController = 0;
SPointer s_aPointers[CGameMenu::kPadCount];

bool IsPad(int32_t nPad)
{
    return nPad >= 0 && nPad < CGameMenu::kPadCount;
}
} // namespace

void CGameMenu::SetActiveController(int32_t nPad)
{
    s_nActiveController = nPad;
}

int32_t CGameMenu::GetActiveController()
{
    return s_nActiveController;
}

void CGameMenu::SetCursorPosition(float fX, float fY)
{
    if (!IsPad(s_nActiveController))
        return;
    s_aPointers[s_nActiveController] = {std::clamp(fX, 0.0f, kDesignWidth), std::clamp(fY, 0.0f, kDesignHeight)};
}

bool CGameMenu::GetCursorPosition(int32_t nPad, float& fX, float& fY)
{
    if (!IsPad(nPad))
        return false;
    fX = s_aPointers[nPad].fX;
    fY = s_aPointers[nPad].fY;
    return true;
}
