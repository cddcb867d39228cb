/*
 * Keeps one process-wide record of world values behind a mutex, copied whole to readers, so later
 * writes cannot change what a reader holds. The focus source sits outside that lock in an atomic
 * pointer.
 */
#include "engine/render/effects/EffectEnvironment.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
std::mutex s_Lock;             // guards s_Environment
SEffectEnvironment s_Environment;
std::atomic<EffectFocusSource> s_pfnFocus{nullptr};
} // namespace

SEffectEnvironment GetEffectEnvironment()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    return s_Environment;
}

void SetEffectEnvironment(const SEffectEnvironment& env)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Environment = env;
}

void ResetEffectEnvironment()
{
    SetEffectEnvironment(SEffectEnvironment());
    s_pfnFocus = nullptr;
}

void SetAmbientColour1(const float* p4)
{
    if (!p4)
        return;
    std::lock_guard<std::mutex> lock(s_Lock);
    std::memcpy(s_Environment.m_aAmbientColour1, p4, sizeof(s_Environment.m_aAmbientColour1));
}

void SetAmbientColour2(const float* p4)
{
    if (!p4)
        return;
    std::lock_guard<std::mutex> lock(s_Lock);
    std::memcpy(s_Environment.m_aAmbientColour2, p4, sizeof(s_Environment.m_aAmbientColour2));
}

void SetEffectFocusSource(EffectFocusSource pfn)
{
    s_pfnFocus = pfn;
}

bool GetEffectFocusPoint(float* pOut3)
{
    // Read once into a local, so a source removed between the test and the call cannot turn the
    // call into one through null.
    const EffectFocusSource pfn = s_pfnFocus;
    return pfn && pOut3 && pfn(pOut3);
}
