#pragma once
// A menu registry for the screen tests: the game's 66 slots and stack of 15, with a stand-in screen in every
// slot but the game's empty ones (5, 6, 62) and those the test names; the test registers the screens it
// drives itself.
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/StandInMenu.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace menutest
{
class CTestMenuList : public CEIHM_MenuList
{
public:
    static constexpr int32_t kSlots = 66;
    static constexpr int32_t kCapacity = 15;
    // Stand-ins everywhere but the empty slots and the slots named here.
    explicit CTestMenuList(std::initializer_list<int32_t> keepEmpty = {})
    {
        Init(kSlots, kCapacity, 1920.0f, 1080.0f);
        std::vector<int32_t> empty(keepEmpty);
        empty.insert(empty.end(), {5, 6, 62});
        for (int32_t n = 0; n < kSlots; ++n)
            if (std::find(empty.begin(), empty.end(), n) == empty.end())
                SetMenu(std::make_unique<CStandInMenu>("CStandIn", !IsPlayOverlay(n)), n);
    }
    // The screens of play that never block it.
    static bool IsPlayOverlay(int32_t n)
    {
        return (n >= 19 && n <= 22) || n == 27 || n == 28 || n == 29 || n == 45 || n == 56 || n == 57;
    }
    // The screen in the slot instead of what it held; false when the registry refuses it.
    bool Register(int32_t nIndex, std::unique_ptr<CEIHM_Menu> pMenu)
    {
        ReleaseSlot(nIndex);
        return SetMenu(std::move(pMenu), nIndex) == kDone;
    }
    // The slot emptied (its screen off the stack and gone).
    void Empty(int32_t nIndex) { ReleaseSlot(nIndex); }
    // Every stacked screen's transition ends (its update of that many seconds).
    void Settle(float fSeconds = 0.5f) { Update(fSeconds); }
};
} // namespace menutest
