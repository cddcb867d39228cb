#pragma once
// What the entity layer reads of the game session's player characters (entity type 0) and of the camp:
// the player subsystem and the camp install their answers; without them the session has no player
// character and the level no camp. Main thread only.
#include <cstdint>

class CGameEntity;

class ISessionPlayers
{
public:
    virtual ~ISessionPlayers() = default;
    virtual int32_t GetPlayerCount() const = 0;
    // Null outside 0..count-1.
    virtual CGameEntity* GetPlayer(int32_t nIndex) const = 0;
    // The owner byte of the player's network object.
    virtual uint8_t GetPlayerOwner(int32_t nIndex) const = 0;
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
