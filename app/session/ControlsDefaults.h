#pragma once
// The controls' default bindings: the keyboard's binding rows (an action, the goals it drives and its
// default key or mouse button) and the pads' default layout (a pad button and the goals it drives). The
// keyboard and pad layout screens start from them, and so do the controls before the controls file is
// read over them.
#include <cstdint>

#include "app/session/PlayerControls.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h" // the keyboard binding rows

struct SPadLayoutEntry
{
    int32_t nButton;
    int32_t anGoals[3]; // -1 ends the list
};
constexpr int kPadDefaultLayoutCount = 24;
extern const SPadLayoutEntry kPadDefaultLayout[kPadDefaultLayoutCount];

// Clears the map and writes each row's key and type to each of its goals.
void FillDefaultKeyboard(SKeyboardMap& map);
// Clears the map and appends each entry's button to each of its goals' lists, in the table's order.
void FillDefaultPadLayout(SPadMap& map);
