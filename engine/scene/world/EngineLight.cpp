/*
 * Moves lights, and switches them off and on by parking their intensity in a saved field.
 */
#include "engine/scene/world/EngineLight.h"

#include <cstring>

void CMorvaBaseLight::SetPosition(const float* pPosition4)
{
    std::memcpy(m_aPosition, pPosition4, sizeof(m_aPosition));
}

void CMorvaBaseLight::SwitchOff()
{
    // Saved before the zeroing, so an intensity of 5 comes back in SwitchOn.
    m_fSavedIntensity = m_fIntensity;
    m_fIntensity = 0.0f;
    m_bSwitchedOff = true;
}

void CMorvaBaseLight::SwitchOn()
{
    m_fIntensity = m_fSavedIntensity;
    m_fSavedIntensity = 0.0f;
    m_bSwitchedOff = false;
}

void CMorvaInstanceLight::SetPosition(const float* pPosition4)
{
    CMorvaBaseLight::SetPosition(pPosition4);
    // The instance's own copy drops the fourth component.
    m_vPosition = SVec3(pPosition4[0], pPosition4[1], pPosition4[2]);
}
