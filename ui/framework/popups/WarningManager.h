#pragma once
// The warnings the menu framework shows over the game, by kind, drawn in layers. The frame's input poll
// does nothing while the warning of kind 5 is shown. The frame steps layer 1 each frame; the loading-screen
// thread steps layers 1 and 2 while a level loads. The shown kinds and the step counts are atomics, read
// and written from either thread.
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

    static constexpr int32_t kLayers = 3;
    // One step of the warnings of a layer (the frame's, without a time) or of one layer with the time
    // passed; layers outside 0 .. kLayers - 1 are refused (false, nothing done).
    static bool UpdateAll(int32_t nLayer);
    static bool UpdateOne(int32_t nLayer, float fSeconds);
    // Steps the layer has taken (0 for a layer outside the range).
    static int32_t GetUpdateCount(int32_t nLayer);
};

} // namespace ErrorViewer
