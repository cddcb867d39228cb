#pragma once
// The controls record of the controls screens' tests: the players' controllers and the keyboard table as
// the screens change them, and what was applied, saved and put aside.
#include "ui/frontend/controls/MenuChooseControls.h"

#include <array>
#include <cstddef>

namespace menutest
{
// The controllers as the screens change them, and what the controls file holds.
class CFakeControls final : public IControlsScreenRecord
{
public:
    int32_t GetPlayerController(int32_t p) const override { return live[static_cast<size_t>(p)]; }
    void SetPlayerController(int32_t p, int32_t c) override { live[static_cast<size_t>(p)] = c; }
    SKeyBinding GetKeyBinding(int32_t nGoal) const override
    {
        return nGoal >= 0 && nGoal < 256 ? keys[static_cast<size_t>(nGoal)] : SKeyBinding{};
    }
    void ClearKeyBindings() override { keys.fill(SKeyBinding{}); }
    void SetKeyBinding(int32_t nGoal, const SKeyBinding& b) override
    {
        if (nGoal >= 0 && nGoal < 256)
            keys[static_cast<size_t>(nGoal)] = b;
    }
    void ResetPadLayout() override { ++padResets; }
    void SetLayoutFlag(int32_t nFlag) override { layoutFlag = nFlag; }
    void KeepCopy() override
    {
        asideKeys = keys;
        aside = live;
    }
    void RestoreCopy() override
    {
        keys = asideKeys;
        live = aside;
    }
    void Apply() override
    {
        applied = live;
        appliedKeys = keys;
        appliedPadResets = padResets;
    }
    bool Save() override
    {
        saved = live;
        savedKeys = keys;
        savedPadResets = padResets;
        return true;
    }
    using SKeys = std::array<SKeyBinding, 256>;
    SKeys keys{}, asideKeys{}, appliedKeys{}, savedKeys{};
    int32_t layoutFlag = -9;
    int padResets = 0;
    int appliedPadResets = -1, savedPadResets = -1; // the resets done when last applied and saved
    using SControllers = std::array<int32_t, 4>;
    SControllers live{0, 1, 2, 3};
    SControllers applied{-9, -9, -9, -9};
    SControllers saved{-9, -9, -9, -9};
    SControllers aside{-9, -9, -9, -9};
};

} // namespace menutest
