#pragma once
// The session flow's services as the game provides them: the network session tables and the game
// database's quests. Start-up installs them on the main game object.
#include "app/session/SessionFlow.h"

#include <functional>

// Over Network::CNetworkSessions, the local connection, the lobby controller and the stored invitation.
class CNetworkSessionTables : public ISessionTables
{
public:
    void CreateSession(const SSessionRequest& request) override;
    void Next(int32_t nPlayer, const SSessionRequest& request) override;
    void Join() override;
    bool IsJoinNeeded() override;
    void GetLocalSession(uint8_t& nOwner, int32_t& nSession) override;
    int32_t GetRoleOwner(int32_t nRole) override;
    bool GetPresentPlayerByte(int32_t nPlayer, uint8_t& nOut) override;
    bool GetFuturePlayerByte(int32_t nPlayer, uint8_t& nOut) override;
    // A present record without a raid level (0) counts as none.
    bool GetPresentPlayerRaidLevel(int32_t nPlayer, int32_t& nLevel) override;
    int32_t GetConnectionState() override;
    void LeaveNetworkGame() override;
    bool GetStoredInvite(uint64_t& nLobby, int32_t& nKind) override;
    bool IsRoomInLobby(uint64_t nLobby) override;
    void ClearInviteJoinPending() override;
};

// Over the game database's quest records; a quest's level path is its raid's (CRaidInfo::GetQuestLevelPath).
class CGameDataQuests : public IQuestDatabase
{
public:
    void SetGameData(const CGameDataXML* pGameData) { m_pGameData = pGameData; }

    bool ResolveLevelPath(int32_t nQuestId, char* pOut, int32_t nSize) override;
    bool IsKnownQuest(int32_t nQuestId) override;
    bool IsOneTimeQuest(int32_t nQuestId) override;

private:
    const CGameDataXML* m_pGameData = nullptr;
};

// The process's session services (main thread), installed on the game object with that game database.
CNetworkSessionTables& GetNetworkSessionTables();
CGameDataQuests& GetGameDataQuests();

// The local player became HOST (true) or stopped being it: a player of a cloud camp in the cloud save's
// short states takes the camp over (dispatcher, lock, download, everybody's rights fetched again); a
// host that is no longer one stops the cloud save, which hands the lock on.
void OnLocalHostChange(bool bBecameHost);
