#pragma once
// The network layer's hold counter: raised while a level loads behind the loading screen and lowered
// once the load is over, so the layer knows the main thread is not taking its frame steps. Raise and
// lower come in pairs from the main thread; the count is atomic so other threads may read it.
#include <cstdint>

void NetworkRaiseHold();
// Lowers the counter; a lower without a raise is refused with a log line (the count stays at 0).
void NetworkLowerHold();
int32_t GetNetworkHoldCount();
