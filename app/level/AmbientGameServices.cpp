/*
 * Adapts the game database, level and sound player to the interface through which the ambient
 * sounds reach the game. The constructor copies the sound environments once, and later lookups
 * read that copy by database index. Heat map, camera and sound calls are forwarded when made, with
 * the player fetched anew each time instead of being stored. CreateLevelAmbientSounds ties it
 * together: it builds the services, hands them to a new CAmbientSounds, picks the default
 * environment and adds the level's zones as rules.
 */
#include "app/level/AmbientGameServices.h"

#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/database/GameDataXML.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"

namespace
{
void CopyAmbientSetting(const SSoundSetting& setting, int32_t* pLoop, float* pLoopVolume,
                        std::vector<SAmbientSoundItem>* pSounds)
{
    *pLoop = setting.nLoopSound;
    *pLoopVolume = setting.fLoopVolume;
    pSounds->reserve(setting.randomSounds.size());
    // The braces fill SAmbientSoundItem by position, so this order must follow its field order;
    // swapping two floats would still compile.
    for (const SRandomSound& s : setting.randomSounds)
        pSounds->push_back({s.nSound, s.fVolume, s.fVolumeMin, s.fVolumeMax, s.fTimeMin, s.fTimeMax});
}
} // namespace

CAmbientGameServices::CAmbientGameServices(const CGameDataXML* pData, const CGameLevel* pLevel)
    : m_pData(pData), m_pLevel(pLevel)
{
    const int32_t nCount = pData ? pData->GetSoundEnvironmentCount() : 0;
    // The vector is sized once and not changed afterwards. CAmbientSounds keeps pointers to the
    // sound items inside it, so growing or refilling it later would leave them dangling.
    m_Environments.resize(static_cast<size_t>(nCount));
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SSoundEnvironmentRecord* pRecord = pData->GetSoundEnvironment(i);
        // A missing record leaves a default entry in place rather than being skipped, so that
        // index i here still means index i in the database.
        if (!pRecord)
            continue;
        SSoundEnvironment& e = m_Environments[static_cast<size_t>(i)];
        CopyAmbientSetting(pRecord->day, &e.m_nDayLoopId, &e.m_fDayLoopVolume, &e.m_DaySounds);
        CopyAmbientSetting(pRecord->night, &e.m_nNightLoopId, &e.m_fNightLoopVolume, &e.m_NightSounds);
    }
}

const SSoundEnvironment* CAmbientGameServices::GetEnvironment(int32_t nIndex) const
{
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_Environments.size() ? &m_Environments[static_cast<size_t>(nIndex)]
                                                                               : nullptr;
}

int32_t CAmbientGameServices::FindEnvironmentByName(const char* pName) const
{
    // The result is a database index, usable with GetEnvironment only because the copy keeps the
    // same order. A null database or name gives -1.
    return m_pData && pName ? m_pData->FindSoundEnvironmentIndex(pName) : -1;
}

// The leading :: selects the free function; without it the method would call itself without end.
float CAmbientGameServices::GetAmbientNightFactor() const { return ::GetAmbientNightFactor(); }

int32_t CAmbientGameServices::GetHeatMapValue(int32_t nMap, int32_t nColumn, int32_t nRow) const
{
    // No level or no heat maps reads as value 0.
    const CHeatMaps* pMaps = m_pLevel ? m_pLevel->GetMap() : nullptr;
    return pMaps ? pMaps->GetValue(nMap, nColumn, nRow) : 0;
}

GameSoundHandle CAmbientGameServices::StartGameSound(const SGameSoundStart& start)
{
    return GetGameSoundPlayer()->StartGameSound(start);
}

bool CAmbientGameServices::IsSoundOn() const { return GetGameSoundPlayer()->IsSoundOn(); }

GameSoundHandle CAmbientGameServices::PlaySoundWithVolume(int32_t nSoundId, float fVolume, float fPan, float fSetting,
                                                          float* pLength)
{
    return GetGameSoundPlayer()->PlaySoundWithVolume(nSoundId, fVolume, fPan, fSetting, pLength);
}

GameSoundHandle CAmbientGameServices::PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan,
                                                           float fSetting, float fStartOffset)
{
    return GetGameSoundPlayer()->PlaySoundWithSetting(nSoundId, fVolume, fPan, fSetting, fStartOffset);
}

void CAmbientGameServices::StopSound(GameSoundHandle nHandle, float fFade) { GetGameSoundPlayer()->StopSound(nHandle, fFade); }

void CAmbientGameServices::SetSoundVolume(GameSoundHandle nHandle, float fVolume)
{
    GetGameSoundPlayer()->SetSoundVolume(nHandle, fVolume);
}

void CAmbientGameServices::SetSoundPan(GameSoundHandle nHandle, float fPan) { GetGameSoundPlayer()->SetSoundPan(nHandle, fPan); }

void CAmbientGameServices::StopAllGameSounds() { GetGameSoundPlayer()->StopAllGameSounds(); }

std::unique_ptr<CAmbientSounds> CreateLevelAmbientSounds(const CGameDataXML* pData, const CGameLevel* pLevel,
                                                         const char* pAssetsFile, int32_t nLevelKind)
{
    // The level is passed twice: the services read its heat maps, while the ambience asks it for
    // the listener's sector. Both it and the database are borrowed and must outlive the result.
    auto pAmbience = std::make_unique<CAmbientSounds>(std::make_unique<CAmbientGameServices>(pData, pLevel), pLevel);
    pAmbience->ChooseSoundEnvironment(pAssetsFile, nLevelKind);
    // Zone order matters, because a later matching rule overrides an earlier one. A refused rule
    // is passed over and the remaining zones are still tried.
    if (pLevel)
        for (const CGameLevel::SSoundEnvironmentZone& zone : pLevel->GetSoundEnvironmentZones())
            pAmbience->AddEnvironmentRule(zone.nSoundEnvironment, zone.nHeatMap);
    return pAmbience;
}

bool CAmbientGameServices::GetListenerPosition(float* pOut3) const
{
    // On false pOut3 is left unwritten, so callers must test the result before reading the three
    // floats.
    if (!CKelvarCamera::GetActiveCamera(0))
        return false;
    CKelvarCamera::GetPosition(0, pOut3);
    return true;
}
