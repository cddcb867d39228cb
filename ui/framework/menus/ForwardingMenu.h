#pragma once
// A registered game screen whose work is done by a screen module's functions: the registry's opening,
// update and main draw reach them with the registry the screen belongs to. The screen keeps the base's
// transitions; the module's functions take the input while the screen is on top and close it themselves.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;

class CForwardingMenu final : public CGameMenu
{
public:
    struct SFunctions
    {
        const char* pClassName = "CGameMenu";
        void (*pfnOpen)(CEIHM_MenuList& menus) = nullptr;
        void (*pfnUpdate)(CEIHM_MenuList& menus, float dt) = nullptr;
        void (*pfnDraw)(const CEIHM_MenuList& menus) = nullptr;
        bool bBlocking = true;
    };
    explicit CForwardingMenu(const SFunctions& functions) : m_Functions(functions) {}
    static std::unique_ptr<CGameMenu> Make(const SFunctions& functions)
    {
        return std::make_unique<CForwardingMenu>(functions);
    }

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    bool IsBlocking() const override { return m_Functions.bBlocking; }
    const char* GetClassName() const { return m_Functions.pClassName; }

private:
    SFunctions m_Functions;
};
