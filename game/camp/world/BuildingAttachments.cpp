/*
 * Adapts the level's light source and breakable pieces to the interfaces through which building
 * presentation uses them. A light must be Set before PlaceAndUpdate has any effect, and SwitchOff
 * ends that until the next Set.
 */
#include "game/camp/world/BuildingAttachments.h"

#include <algorithm>

#include "game/data/items/Attachments.h"

void CBuildingLight::Set(const SLightAttachment& setting)
{
    m_Source.m_fFar = setting.fFar;
    m_Source.m_fNear = setting.fNear;
    m_Source.m_fIntensity = setting.fIntensity;
    m_Source.m_bShadow = setting.bShadow;
    m_Source.m_bDay = setting.bNightOnly;
    m_Source.m_bFlicker = setting.bFlameSimulation;
    m_Source.m_fBlinkOn = setting.fBlinkOn;
    m_Source.m_fBlinkOff = setting.fBlinkOff;
    m_Source.m_fBlinkFade = setting.fBlinkFade;
    m_Source.m_fBlinkAppear = setting.fBlinkAppear;
    std::copy(setting.afColour, setting.afColour + 3, m_Source.m_aColour);
    m_Source.m_bActive = true;
    m_bOn = true;
}

void CBuildingLight::PlaceAndUpdate(const float* pPosition3)
{
    if (!m_bOn || !pPosition3)
        return;
    m_Source.SetPosition(SVec3(pPosition3[0], pPosition3[1], pPosition3[2]));
    m_Source.Update();
}

void CBuildingLight::SwitchOff()
{
    // The flag keeps a light that was not set, or is already off, from being switched off again.
    if (m_bOn)
        m_Source.SwitchOff(); // its pool light goes back
    m_bOn = false;
}

void CBuildingPieces::Setup(CMorvaInstance& instance, float fMaxLife)
{
    m_Pieces.Setup(&instance, fMaxLife);
}

void CBuildingPieces::Update(float fLife, float fMaxLife)
{
    // A maximum of zero or less keeps the one given earlier, while the current life is passed on
    // regardless.
    if (fMaxLife > 0.0f)
        m_Pieces.SetMaxLife(fMaxLife);
    m_Pieces.Update(fLife);
}
