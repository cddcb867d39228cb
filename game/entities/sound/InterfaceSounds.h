#pragma once
// The sound resource ids of the interface: what the menus, their buttons and the screens the game opens
// play as they are clicked, opened and left.
#include <cstdint>

inline constexpr int32_t kInterfaceSoundClick = 693;    // a button clicked, a screen opened or confirmed
inline constexpr int32_t kInterfaceSoundBack = 694;     // a screen left by the back goal, or closing
inline constexpr int32_t kInterfaceSoundContinue = 695; // the local menu's "continue"
inline constexpr int32_t kInterfaceSoundNewGame = 696;  // the local menu's "new game"
inline constexpr int32_t kInterfaceSoundCancel = 697;   // a cancel button's click
