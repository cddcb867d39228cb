#pragma once
// What the main game object's session flow needs of the network session tables and of the game database,
// installed by those subsystems at start-up (or by tests), and the sessions the local peer has left.
#include <cstdint>

#include "game/levels/level/RaidInfo.h" // SQuestHistory

class CGameDataXML;
class CMainGame;

// The request handed to the session tables.
struct SSessionRequest
{
    int32_t nQuestId = 0;
    int32_t nProfileLevel = 1;
    int32_t nKind = 4;        // 4 a plain request; -1 when the quest is not in the game database
    void* pParameter = nullptr;
    uint32_t nDataChecksum = 0; // the total checksum of the game data and the session's level
};

class ISessionTables
{
public:
    virtual ~ISessionTables() = default;
    virtual void CreateSession(const SSessionRequest& request) = 0;
    virtual void Next(int32_t nPlayer, const SSessionRequest& request) = 0;
    virtual void Join() = 0;
    virtual bool IsJoinNeeded() = 0;
    // The local session's owner and number (for the left-sessions list).
    virtual void GetLocalSession(uint8_t& nOwner, int32_t& nSession) = 0;
    virtual int32_t GetRoleOwner(int32_t nRole) = 0;
    // First byte of the local peer's present / future player record; false when there is none.
    virtual bool GetPresentPlayerByte(int32_t nPlayer, uint8_t& nOut) = 0;
    virtual bool GetFuturePlayerByte(int32_t nPlayer, uint8_t& nOut) = 0;
    // Raid level of the player's present record; false when there is none.
    virtual bool GetPresentPlayerRaidLevel(int32_t nPlayer, int32_t& nLevel) = 0;
    virtual int32_t GetConnectionState() = 0;  // 1 reaching the host, 2 the other players, 3 in the game
    virtual void LeaveNetworkGame() = 0;       // rights reset, peers closed, owners reset, lobby restart
    // The stored invite: lobby id and kind (21 for an invite); false when none.
    virtual bool GetStoredInvite(uint64_t& nLobby, int32_t& nKind) = 0;
    virtual bool IsRoomInLobby(uint64_t nLobby) = 0;
    virtual void ClearInviteJoinPending() = 0;
};

class IQuestDatabase
{
public:
    virtual ~IQuestDatabase() = default;
    // The quest's level path; false when it cannot be resolved.
    virtual bool ResolveLevelPath(int32_t nQuestId, char* pOut, int32_t nSize) = 0;
    virtual bool IsKnownQuest(int32_t nQuestId) = 0;
    virtual bool IsOneTimeQuest(int32_t nQuestId) = 0;
};

// Sessions the local peer has left: up to 64, a full list records no more.
struct SLeftSessions
{
    static constexpr int32_t kCapacity = 64;
    struct SEntry
    {
        uint8_t nOwner;
        int32_t nSession;
    };
    SEntry aEntries[kCapacity] = {};
    int32_t nCount = 0;
    bool Add(uint8_t nOwner, int32_t nSession);
    bool Contains(uint8_t nOwner, int32_t nSession) const;
};

// Whether the level being entered is the session's own raid, so that its host starts it from the camp save:
// the raid state's current raid is the session tables' raid or the default quest, or, with the tables holding
// no raid, the level's quest (the one the session was asked for, the second quest id once the level change has
// moved them up) is the current raid or the default quest. Hosting or joining an online game resets the
// session tables, their raid with them; the level's quest still names the camp then.
constexpr int32_t kNoSessionRaid = -1;
bool LevelIsSessionRaid(const SQuestHistory& history, int32_t nSessionRaid, int32_t nDefaultQuest);

// Installs the game's session services (the network session tables, the quests of that game database) on
// the game object.
void InstallSessionServices(CMainGame& game, const CGameDataXML* pGameData);
