#include "game/levels/instances/MorvaInstanceCustom.h"

#include "game/levels/level/CustomKeyData.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/GameSounds.h"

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
        SChanceSoundKey sound;
        if (sound.Read(data) && sound.Rolled())
            PlaySound3D(MapSoundId(sound.nSound), this, sound.fVolume, sound.fPitch, aPosition, kKeyMinDistance,
                        kKeyAttenuation);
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
        SEffectKey effect;
        if (!effect.Read(data))
            return;
        const SInstanceKeyEffects& effects = CInstance_Game::GetKeyEffects();
        // The camera shakes of a standalone instance are not positioned (radius 0).
        if (effect.nSubtype == 0 && effects.pfnCameraShake)
            effects.pfnCameraShake(aPosition, 60.0f, 0.7f, 0.0f);
        else if (effect.nSubtype == 1 && effects.pfnWaterEffects)
            effects.pfnWaterEffects(aPosition);
        else if (effect.nSubtype == 7 && effects.pfnCameraShake)
            effects.pfnCameraShake(aPosition, static_cast<float>(effect.b), static_cast<float>(effect.a) * 0.01f, 0.0f);
        return;
    }
    case 7:
    {
        SRangeSoundKey sound;
        int32_t nSound = 0;
        if (sound.Read(data) && PickSoundInRange(sound.nFirst, sound.nLast, &nSound))
            PlaySoundWithVolume(MapSoundId(sound.nFirst) + (nSound - sound.nFirst), sound.fVolume, sound.fListener,
                                sound.fPitch);
        return;
    }
    default:
        return;
    }
}
