// The situation the level's ambient music reads (game/entities/sound/AmbientMusic.h): the frame's characters with
// the NPCs' threat towards the players, the players controlled here, the level kind, the day/night clock
// and the level's current sound environment.
#include "app/MainGame.h"
#include "app/level/AmbientSounds.h"
#include "game/entities/sound/AmbientMusic.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/world/SoundEnvironment.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"

namespace
{
constexpr uint32_t kGameKindMask = 0x1F;
constexpr uint32_t kGameKindNpc = 3;

class CAmbientMusicWorld : public IAmbientMusicWorld
{
public:
    int32_t GetCharacterCount() const override { return CCharacterMessage::GetListedCount(); }
    bool GetCharacter(int32_t nIndex, SCharacter* pOut) const override
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(nIndex);
        if (!pCharacter)
            return false;
        float v[3];
        pCharacter->GetPosition(v);
        pOut->vPosition = SVec3{v[0], v[1], v[2]};
        pOut->bActive = pCharacter->AsEntity()->IsActive();
        // An NPC of another team than the survivors that is still in the fight.
        pOut->bThreat = (*pCharacter->GetTypeWord() & kGameKindMask) == kGameKindNpc &&
                        pCharacter->GetTeam() != CCharacterMessage::kTeamSurvivors && !pCharacter->IsNonCombatant() &&
                        !pCharacter->IsOutOfPlay();
        pOut->pEntity = pCharacter->AsEntity();
        return true;
    }
    int32_t CountLocalPlayers(int32_t* pDown) const override
    {
        int32_t nLocal = 0;
        *pDown = 0;
        CGameSession::ForEachPlayer([&](CPersonnage& player) {
            if (player.IsRemote())
                return;
            ++nLocal;
            if (player.IsDown() && player.GetActionState() != e_PersoState_LastStand)
                ++*pDown;
        });
        return nLocal;
    }
    int32_t GetLevelKind() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetLevelKind() : 1;
    }
    bool IsNight() const override
    {
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        return pCycle && pCycle->IsNight();
    }
    float GetAmbientNightFactor() const override { return ::GetAmbientNightFactor(); }
    // The level's default sound environment (the raid description's, or the underground one after the
    // spawn); the ambient sounds' own choice while the level has none.
    int32_t GetSoundEnvironment() const override
    {
        const int32_t nLevel = g_pGameLevel ? g_pGameLevel->GetDefaultSoundEnvironment() : -1;
        if (nLevel >= 0)
            return nLevel;
        const CAmbientSounds* pSounds = GetAmbientSounds();
        return pSounds ? pSounds->GetCurrentEnvironment() : -1;
    }
    // The game database's sound environment record (null without the database or past its records).
    const SSoundEnvironmentRecord* GetSoundEnvironmentRecord(int32_t nIndex) const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData ? pData->GetSoundEnvironment(nIndex) : nullptr;
    }
};
CAmbientMusicWorld s_World; // main thread
} // namespace

void InstallAmbientMusicWorld()
{
    CAmbientMusic::SetWorld(&s_World);
}
