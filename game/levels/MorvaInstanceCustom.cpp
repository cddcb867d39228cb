/*
 * Plays sounds and triggers effects from the custom keys of an instance's animation. The key type
 * selects the layout of the data, which is read field by field in a fixed order, and a failed read
 * drops the whole key. Positioned sounds and effects start at the instance's position when the key
 * arrives.
 */
#include "game/levels/MorvaInstanceCustom.h"

#include "game/levels/CustomKeyData.h"
#include "game/levels/GameObject.h"
#include "game/levels/GameSounds.h"

namespace
{
constexpr float kKeyMinDistance = 600.0f;
constexpr float kKeyAttenuation = 1.5f;
} // namespace

void CMorvaInstanceCustom::OnCustomKey(const SAnimCustomKey& key, int32_t)
{
    CKeyReader data(key);
    const float aPosition[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    switch (key.m_nType)
    {
    case 0:
    {
        int32_t nSound = -1;
        float fVolume = 1.0f, fMin = 0.0f, fMax = 0.0f, fPitch = 1.0f;
        if (!data.Read(&nSound) || !data.Read(&fVolume) || !data.Read(&fMin) || !data.Read(&fMax) ||
            !data.Read(&fPitch))
            return;
        const float fRoll = RollPercent();
        // The window is half-open: with windows 0 to 50 and 50 to 100, a roll of 50 matches only
        // the second. Equal bounds never play.
        if (fMin <= fRoll && fRoll < fMax)
            PlaySound3D(MapSoundId(nSound), this, fVolume, fPitch, aPosition, kKeyMinDistance, kKeyAttenuation);
        return;
    }
    case 1:
    {
        int32_t nFirst = 0, nLast = 0;
        float fVolume = 1.0f, fPitch = 1.0f, fMinDistance = kKeyMinDistance;
        if (!data.Read(&nFirst) || !data.Read(&nLast) || !data.Read(&fVolume) || !data.Read(&fPitch) ||
            !data.Read(&fMinDistance))
            return;
        int32_t nSound = 0;
        if (PickSoundInRange(nFirst, nLast, &nSound))
            PlaySound3D(MapSoundId(nSound), this, fVolume, fPitch, aPosition, fMinDistance, kKeyAttenuation);
        return;
    }
    case 2:
    {
        // All three numbers must be present, even for subtypes that ignore a and b. Subtype 7
        // takes strength in hundredths, so a = 70, b = 60 shakes like subtype 0.
        int32_t nSubtype = 0, a = 0, b = 0;
        if (!data.Read(&nSubtype) || !data.Read(&a) || !data.Read(&b))
            return;
        const SInstanceKeyEffects& effects = CInstance_Game::GetKeyEffects();
        // The camera shakes of a standalone instance are not positioned (radius 0).
        if (nSubtype == 0 && effects.pfnCameraShake)
            effects.pfnCameraShake(aPosition, 0.7f, 60.0f, 0.0f);
        else if (nSubtype == 1 && effects.pfnWaterEffects)
            effects.pfnWaterEffects(aPosition);
        else if (nSubtype == 7 && effects.pfnCameraShake)
            effects.pfnCameraShake(aPosition, static_cast<float>(a) * 0.01f, static_cast<float>(b), 0.0f);
        return;
    }
    case 7:
    {
        int32_t nFirst = 0, nLast = 0;
        float fVolume = 1.0f, fPitch = 1.0f, fListener = 0.0f;
        if (!data.Read(&nFirst) || !data.Read(&nLast) || !data.Read(&fVolume) || !data.Read(&fPitch) ||
            !data.Read(&fListener))
            return;
        // Only the first id is mapped and the pick's offset added: if 10 maps to 200, picking 12
        // plays 202. Type 1 maps the picked id itself.
        int32_t nSound = 0;
        if (PickSoundInRange(nFirst, nLast, &nSound))
            PlaySoundWithVolume(MapSoundId(nFirst) + (nSound - nFirst), fVolume, fListener, fPitch);
        return;
    }
    default:
        return;
    }
}
