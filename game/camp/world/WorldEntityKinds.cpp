/*
 * Gives four kinds of level entity their position and hands the session the functions that build
 * them. Installing sets the sound services, clears the shared puddle sound times and registers one
 * factory per entity type. The puddle keeps its own coordinates, the spawner answers the origin,
 * and the special building and the chest ask their components by draw message. One pointer tracks
 * the current wave spawner, and a small array tracks special buildings from Reset until Deactivate
 * or destruction.
 */
#include "game/camp/world/WorldEntityKinds.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/levels/level/GameSounds.h"

#include <cmath>
#include <new>

#include "game/camp/services/CampComponents.h"
#include "game/camp/thrown/GroundPuddle.h"
#include "game/camp/services/WaveSpawner.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"

namespace
{
constexpr int32_t kBuildingInfoMessage = 171;
constexpr int32_t kSpecialInventorySlots = 1024;
constexpr int32_t kChestInventorySlots = 1024;
constexpr float kSpecialBuildingLife = 1000.0f;

CGameEntity_WaveSpawner* s_pWaveSpawner = nullptr;                                             // main thread
// Kept dense: the first s_nSpecial entries are set and the rest are null, which lets GetRegistered
// check an index against the count alone.
CGameEntity_SpecialBuilding* s_apSpecial[CGameEntity_SpecialBuilding::kMaxRegistered] = {};    // main thread
int32_t s_nSpecial = 0;                                                                         // main thread

// The building record's position; false (the record untouched) when no component answers a finite one.
bool BuildingPosition(CGameEntity& entity, SEntityPosition* pOut)
{
    SBuildingInfo info;
    info.bFlag = 1;
    entity.SendDrawMessage(kBuildingInfoMessage, &info, int32_t(sizeof(info)));
    if (!std::isfinite(info.aPosition[0]) || !std::isfinite(info.aPosition[1]) || !std::isfinite(info.aPosition[2]))
        return false;
    pOut->x = info.aPosition[0];
    pOut->y = info.aPosition[1];
    pOut->z = info.aPosition[2];
    return true;
}
} // namespace

void CGameEntity_GroundPuddle::GetPosition(SEntityPosition* pOut)
{
    pOut->x = m_afPosition[0];
    pOut->y = m_afPosition[1];
    pOut->z = m_afPosition[2];
}

void CGameEntity_GroundPuddle::SetPuddlePosition(const float* pPosition3)
{
    for (int i = 0; i < 3; ++i)
        m_afPosition[i] = pPosition3[i];
}

CGameEntity_WaveSpawner::CGameEntity_WaveSpawner()
{
    SetEntityType(kEntityTypeWaveSpawner);
    s_pWaveSpawner = this;
}

CGameEntity_WaveSpawner::~CGameEntity_WaveSpawner()
{
    // Only the current spawner clears the pointer. If A is built, then B, destroying A leaves Get
    // answering B.
    if (s_pWaveSpawner == this)
        s_pWaveSpawner = nullptr;
}

CGameEntity_WaveSpawner* CGameEntity_WaveSpawner::Get()
{
    return s_pWaveSpawner;
}

void CGameEntity_WaveSpawner::GetPosition(SEntityPosition* pOut)
{
    pOut->x = pOut->y = pOut->z = 0.0f;
}

CGameEntity_SpecialBuilding::~CGameEntity_SpecialBuilding()
{
    // Repeats the removal done by Deactivate, so an entity destroyed without it leaves no dangling
    // pointer in the array; when it has already left, the loop finds nothing.
    LeaveSpecialRegistry();
}

void CGameEntity_SpecialBuilding::Reset()
{
    CGameEntity::Reset();
    // With ten entries present the entity is still reset but stays out of the registry, and
    // GetRegistered cannot reach it.
    if (s_nSpecial < kMaxRegistered)
        s_apSpecial[s_nSpecial++] = this;
}

void CGameEntity_SpecialBuilding::Deactivate()
{
    LeaveSpecialRegistry();
    CGameEntity::Deactivate();
}

// Fills each hole with the last entry, so registry order is not kept and an index may name another
// building after a removal. From A, B, C, removing A puts C in slot 0, clears slot 2 and leaves C,
// B with a count of 2.
void CGameEntity_SpecialBuilding::LeaveSpecialRegistry()
{
    // The index advances only when nothing was removed, because the entry moved into the hole has
    // not been tested yet.
    for (int32_t i = 0; i < s_nSpecial;)
        if (s_apSpecial[i] == this)
        {
            s_apSpecial[i] = s_apSpecial[--s_nSpecial];
            s_apSpecial[s_nSpecial] = nullptr;
        }
        else
            ++i;
}

void CGameEntity_SpecialBuilding::GetPosition(SEntityPosition* pOut)
{
    // When no finite position is answered, pOut keeps the caller's values, so a caller that needs
    // a defined result fills it first.
    BuildingPosition(*this, pOut);
}

int32_t CGameEntity_SpecialBuilding::GetRegisteredCount()
{
    return s_nSpecial;
}

CGameEntity_SpecialBuilding* CGameEntity_SpecialBuilding::GetRegistered(int32_t n)
{
    return n >= 0 && n < s_nSpecial ? s_apSpecial[n] : nullptr;
}

void CGameEntity_PrivateChest::GetPosition(SEntityPosition* pOut)
{
    BuildingPosition(*this, pOut);
    pOut->bPinned = 1;
}

namespace
{
// The entities' sound component plays its sounds and shakes through the level's sounds and the effects.
void PlayEntitySound(int32_t nSoundId, const float* pPosition3, float fVolume, float fMinDistance, float fAttenuation)
{
    PlaySound3D(nSoundId, nullptr, fVolume, 1.0f, pPosition3, fMinDistance, fAttenuation);
}
void ShakeForEntity(int32_t nCamera, float fSeconds, float fIntensity)
{
    StartCameraShake(nCamera, fSeconds, fIntensity);
}
// Has static lifetime, so the address given to SetServices stays valid after the install function
// returns.
const SEntitySoundServices s_SoundServices{&PlayEntitySound, &ShakeForEntity};
} // namespace

void InstallWorldEntityKindsInSession()
{
    CGameComponent_Sounds::SetServices(&s_SoundServices);
    CGameComponent_GroundPuddle::ResetSharedSoundTimes();
    CGameSession::SetEntityFactory(kEntityTypeGroundPuddle, &MakeGroundPuddleEntity);
    // The allocations do not throw: one that fails reaches Assemble as a null pointer among its
    // arguments.
    CGameSession::SetEntityFactory(kEntityTypeWaveSpawner, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_WaveSpawner,
                                     {new (std::nothrow) CGameComponent_WaveSpawner,
                                      new (std::nothrow) CGameComponent_AutoWaves});
    });
    CGameSession::SetEntityFactory(kEntityTypeSpecialBuilding, []() -> CGameEntity* {
        // The building component takes the designer's placement (messages 91, 83 and 98) and answers the
        // building information the entity's position comes from.
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_SpecialBuilding,
                                     {new (std::nothrow) CGameComponent_Building,
                                      new (std::nothrow) CGameComponent_Life(kSpecialBuildingLife, false),
                                      new (std::nothrow) CGameComponent_Inventory(kSpecialInventorySlots, true),
                                      new (std::nothrow) CGameComponent_Craft(true)});
    });
    CGameSession::SetEntityFactory(kEntityTypePrivateChest, []() -> CGameEntity* {
        // The building component holds the chest's building information (message 91 places it, 171 answers
        // it): the character save writes the chest only for a building the game data knows.
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_PrivateChest,
                                     {new (std::nothrow) CGameComponent_Building,
                                      new (std::nothrow) CGameComponent_Life(kSpecialBuildingLife, false),
                                      new (std::nothrow) CGameComponent_Inventory(kChestInventorySlots, false)});
    });
}

void UninstallWorldEntityKindsFromSession()
{
    CGameComponent_Sounds::SetServices(nullptr);
    // The same four types as in the install function; a kind added there needs its entry here too,
    // or its factory stays registered.
    for (int32_t nType : {kEntityTypeGroundPuddle, kEntityTypeWaveSpawner, kEntityTypeSpecialBuilding,
                          kEntityTypePrivateChest})
        CGameSession::SetEntityFactory(nType, nullptr);
}
