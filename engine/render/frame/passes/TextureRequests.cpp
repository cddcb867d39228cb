#include "engine/render/frame/passes/TextureRequests.h"

namespace
{
int32_t s_nRequests = 0; // main thread: requests since the last reset
} // namespace

void ResetTextureRequestCounters()
{
    s_nRequests = 0;
}

void AddTextureRequest()
{
    ++s_nRequests;
}

int32_t GetTextureRequestCount()
{
    return s_nRequests;
}
