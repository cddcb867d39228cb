#pragma once
// What the entity layer reads of the game session's player characters (entity type 0) and of the camp:
// the player subsystem and the camp install their answers; without them the session has no player
// character and the level no camp. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CGameEntity;
class CPersonnage;

class ISessionPlayers
{
public:
    virtual ~ISessionPlayers() = default;
    virtual int32_t GetPlayerCount() const = 0;
    // Null outside 0..count-1.
    virtual CGameEntity* GetPlayer(int32_t nIndex) const = 0;
    // The owner byte of the player's network object.
    virtual uint8_t GetPlayerOwner(int32_t nIndex) const = 0;

    // What the game session does to the player characters it takes and lists; without the player
    // subsystem an entity of type 0 is no player character and nothing happens.
    // The player character an entity is (null for any other entity).
    virtual CPersonnage* AsPlayer(CGameEntity* pEntity) const = 0;
    // Whether the player's lamp is on, as every peer displays it.
    virtual bool IsLampOn(CGameEntity* pPlayer) const = 0;
    // Whether the player sprints, as every peer displays it.
    virtual bool IsSprinting(CGameEntity* pPlayer) const = 0;
    // The character's own full reset (on joining the list), its initialisation for a local player slot
    // (when taken for a start or a join) and the load of its character from its profile.
    virtual void ResetCharacter(CPersonnage* pPlayer) = 0;
    virtual void InitialiseCharacter(CPersonnage* pPlayer, int32_t nSlot) = 0;
    virtual void LoadCharacter(CPersonnage* pPlayer) = 0;
    // A player slot's reset: the current position becomes the saved one (no file written), then the
    // full reset. The level start: back at the start position.
    virtual void SaveAndReset(CPersonnage* pPlayer) = 0;
    virtual void ReturnToStart(CPersonnage* pPlayer) = 0;
    virtual SVec3 GetCharacterPosition(const CPersonnage* pPlayer) const = 0;
    // min(1, 2 x health / maximum health): 1 from half health up.
    virtual float GetHealthRatio(const CPersonnage* pPlayer) const = 0;
    // Placed on the ground there, which becomes its start and saved position.
    virtual void TeleportTo(CPersonnage* pPlayer, const SVec3& vPosition) = 0;
    // Spawned (or joined) in play: the first time it stands on the ground after this is logged.
    virtual void MarkSpawned(CPersonnage* pPlayer) = 0;
    // The pad that controls the character, its local player index and its profile.
    virtual void SetControl(CPersonnage* pPlayer, int32_t nPad, int32_t nIndex, int32_t nProfile) = 0;
    virtual int32_t GetPad(const CPersonnage* pPlayer) const = 0;
    virtual int32_t GetPlayerIndex(const CPersonnage* pPlayer) const = 0;
    virtual int32_t GetProfile(const CPersonnage* pPlayer) const = 0;
    // Controlled on this machine; not dead.
    virtual bool IsLocalCharacter(const CPersonnage* pPlayer) const = 0;
    virtual bool IsAlive(const CPersonnage* pPlayer) const = 0;
    virtual void SetActionState(CPersonnage* pPlayer, int32_t nState) = 0;
    // Held in the spawn state while the session's start places it: it does not move and shows no HUD until
    // the spawn sets it free.
    virtual void EnterSpawnState(CPersonnage* pPlayer) = 0;
    virtual int32_t GetActionState(const CPersonnage* pPlayer) const = 0;
    // Both protection timers raised to the time: while the first runs hits do no damage, while the
    // second runs the character cannot act.
    virtual void SetProtection(CPersonnage* pPlayer, float fSeconds) = 0;
    virtual void SetMultiPlayer(CPersonnage* pPlayer, bool bOn) = 0;
    virtual void ClearMenuInput(CPersonnage* pPlayer) = 0;
    virtual int32_t GetNetworkId(const CPersonnage* pPlayer) const = 0;
    // Rumbles the character's pad (two motor strengths 0-1, hold and fade seconds, a negative fade taking
    // the hold); nothing for a character without a pad.
    virtual void Vibrate(CPersonnage* pPlayer, float fFirst, float fSecond, float fHold,
                         float fFade) = 0;
};

class ICampEntities
{
public:
    virtual ~ICampEntities() = default;
    // The camp entity (events 332, presentation message 179), null when the level has none.
    virtual CGameEntity* GetCampEntity() const = 0;
    // The entities restored from the camp save: their count and network ids (-1 while unassigned).
    virtual int32_t GetRestoredCount() const = 0;
    virtual int32_t GetRestoredId(int32_t nIndex) const = 0;
};

// Each returns the previous one.
ISessionPlayers* SetSessionPlayers(ISessionPlayers* pPlayers);
ISessionPlayers* GetSessionPlayers();
ICampEntities* SetCampEntities(ICampEntities* pCamp);
ICampEntities* GetCampEntities();
