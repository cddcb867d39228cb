#pragma once
// The ambient sounds' view of the running game: the sound environments of the game database (copied into
// the ambience's records when the level's ambience is made; the database does not change during a level),
// the day/night clock's ambient night factor, the level's heat maps, and the installed game sound player
// for every sound it plays. Owned by the level's ambient sounds. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/level/AmbientSounds.h"

class CGameDataXML;

class CAmbientGameServices : public IAmbientServices
{
public:
    // Neither is owned; a null database gives no environment, a null level no heat map.
    CAmbientGameServices(const CGameDataXML* pData, const CGameLevel* pLevel);

    int32_t GetEnvironmentCount() const override { return static_cast<int32_t>(m_Environments.size()); }
    const SSoundEnvironment* GetEnvironment(int32_t nIndex) const override;
    int32_t FindEnvironmentByName(const char* pName) const override;
    float GetAmbientNightFactor() const override;
    int32_t GetHeatMapValue(int32_t nMap, int32_t nColumn, int32_t nRow) const override;
    // Camera slot 0's position; false while no camera is active there.
    bool GetListenerPosition(float* pOut3) const override;

    GameSoundHandle StartGameSound(const SGameSoundStart& start) override;
    bool IsSoundOn() const override;
    GameSoundHandle PlaySoundWithVolume(int32_t nSoundId, float fVolume, float fPan, float fSetting,
                                        float* pLength) override;
    GameSoundHandle PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan, float fSetting,
                                         float fStartOffset) override;
    void StopSound(GameSoundHandle nHandle, float fFade) override;
    void SetSoundVolume(GameSoundHandle nHandle, float fVolume) override;
    void SetSoundPan(GameSoundHandle nHandle, float fPan) override;
    void StopAllGameSounds() override;

private:
    const CGameDataXML* m_pData;
    const CGameLevel* m_pLevel;
    std::vector<SSoundEnvironment> m_Environments; // in the database's order
};

// The level's ambient sounds over the game's services: the default environment chosen by the level's assets
// file and kind, then one rule for each sound environment zone the level's raid description gave.
std::unique_ptr<CAmbientSounds> CreateLevelAmbientSounds(const CGameDataXML* pData, const CGameLevel* pLevel,
                                                         const char* pAssetsFile, int32_t nLevelKind);
