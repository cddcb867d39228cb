#pragma once
// The screen of a registry slot whose screen is not built yet: a registered game screen under the class
// name of the screen it stands for, which opens, blocks or not as that screen does, draws nothing and
// closes like any other.
#include <cstdint>

#include "ui/framework/menus/GameMenu.h"

class CStandInMenu final : public CGameMenu
{
public:
    CStandInMenu(const char* pClassName, bool bBlocking) : m_pClassName(pClassName), m_bBlocking(bBlocking) {}
    void Open() override;
    void DrawMain() override {}
    bool IsBlocking() const override { return m_bBlocking; }
    const char* GetClassName() const { return m_pClassName; }

private:
    const char* m_pClassName;
    bool m_bBlocking;
};
