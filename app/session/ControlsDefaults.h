#pragma once
// The controls' default bindings: the keyboard's binding rows (an action, the goals it drives and its
// default key or mouse button) and the pads' default layout (a pad button and the goals it drives). The
// keyboard and pad layout screens start from them, and so do the controls before the controls file is
// read over them.
#include <cstdint>

#include "app/session/PlayerControls.h"

struct SKeyboardBindingRow
{
    int32_t nCaptionId;
    int32_t anGoals[2]; // -1: no second goal
    int32_t nKey;       // keyboard key number, or mouse button
    int32_t nType;      // 0 keyboard key, 1 mouse button
};
constexpr int kKeyboardBindingRowCount = 23;
extern const SKeyboardBindingRow kKeyboardBindingRows[kKeyboardBindingRowCount];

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
