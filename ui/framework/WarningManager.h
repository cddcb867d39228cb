#pragma once
// The warnings the menu framework shows over the game, by kind. The frame's input poll does nothing while
// the warning of kind 5 is shown. Main thread only.
#include <cstdint>

namespace ErrorViewer
{

class CWarningManager
{
public:
    static constexpr int32_t kKinds = 32;
    // The kind that holds the frame's input poll while it is shown.
    static constexpr int32_t kInputHoldKind = 5;

    // Every warning hidden (start-up).
    static void Create();
    // Shows or hides the warning of a kind; kinds outside 0 .. kKinds - 1 are refused (false).
    static bool Show(int32_t nKind);
    static bool Hide(int32_t nKind);
    // False for a kind outside the range.
    static bool IsShown(int32_t nKind);
};

} // namespace ErrorViewer
