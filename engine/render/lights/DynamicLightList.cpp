/*
 * Holds a fixed array of instance pointers and a count; adding does not look for duplicates, and
 * clearing resets just the count, which is what GetDynamicLight checks against.
 */
#include "engine/render/lights/DynamicLightList.h"

namespace
{
CKelvarInstance* s_apLights[kDynamicLightCapacity] = {}; // main thread
int32_t s_nLights = 0;
} // namespace

void ClearDynamicLights()
{
    s_nLights = 0;
}

bool AddDynamicLight(CKelvarInstance* pInstance)
{
    if (!pInstance || s_nLights >= kDynamicLightCapacity)
        return false;
    s_apLights[s_nLights++] = pInstance;
    return true;
}

int32_t GetDynamicLightCount()
{
    return s_nLights;
}

CKelvarInstance* GetDynamicLight(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nLights ? s_apLights[nIndex] : nullptr;
}
