#pragma once
// CGameEntity_Owner: the entities this peer simulates and, for each, the players that still have to
// receive its full state reliably. A joining player, a change of owner or a component's request flags an
// entity; each frame a share of the flagged entities goes through the reliable entity channel, so the
// whole list is walked within about a fifth of a second. The table also follows the session's players
// (with the time since each joined) and runs the camp-save status that tells the other peers when every
// restored camp object has been sent (0 idle, 1 waiting, 2 settling, 3 done). One per level, made by the
// game session. Main thread only.
#include <cstdint>

class CGameEntity_Owner
{
public:
    static constexpr int32_t kMaxOwned = 5000;
    static constexpr int32_t kMaxPlayers = 32;
    static constexpr uint16_t kCampAllSentEvent = 332;
    static constexpr int32_t kCampSaveDrawMessage = 179;

    struct SOwned
    {
        int32_t nNetworkId;
        uint32_t nPendingPlayers; // bit b: the player with bit index b still needs the state
    };
    struct SPlayer
    {
        uint8_t nPeer;
        int32_t nBit;
        float fTimeSinceAdded; // seconds
    };

    CGameEntity_Owner();
    ~CGameEntity_Owner();
    CGameEntity_Owner(const CGameEntity_Owner&) = delete;
    CGameEntity_Owner& operator=(const CGameEntity_Owner&) = delete;
    // The level's table; null outside a level.
    static CGameEntity_Owner* Get();

    // Appends {id, every player pending}; its index, -1 (logged) when full.
    int32_t AddOwned(int32_t nNetworkId);
    void RemoveOwned(int32_t nNetworkId);
    void FlagForAllPlayers(int32_t nNetworkId);
    const SOwned* FindOwned(int32_t nNetworkId) const;
    int32_t GetOwnedCount() const { return m_nOwned; }

    // The session layer's notices of a player joining (once: a peer already recorded stays as it is) or
    // leaving. A new table starts with the peers present in the session.
    void AddPlayer(uint8_t nPeer);
    void RemovePlayer(uint8_t nPeer);
    // A peer's player entered this peer's session, its game having loaded the level: a player not yet
    // recorded is added; one recorded since its link is owed every owned entity's state again, and the
    // camp-save status restarts so that the camp's "all sent" event reaches its loaded level.
    void PlayerEnteredSession(uint8_t nPeer);
    const SPlayer* FindPlayer(uint8_t nPeer) const;
    bool HasPlayer(uint8_t nPeer) const { return FindPlayer(nPeer) != nullptr; }
    int32_t GetPlayerCount() const { return m_nPlayers; }
    uint32_t GetRemoteChannels() const { return m_nRemoteChannels; }

    void Update();
    void StartCampSaveAsHost();
    void StartCampSaveAsClient();
    void StartCampSave();
    int32_t GetCampSaveStatus() const { return m_nCampSaveStatus; }

private:
    SOwned m_aOwned[kMaxOwned];
    int32_t m_nOwned = 0;
    int32_t m_nCursor = 0;
    SPlayer m_aPlayers[kMaxPlayers];
    int32_t m_nPlayers = 0;
    uint32_t m_nRemoteChannels = 0;
    int32_t m_nCampSaveStatus = 0;
    float m_fCampSaveTimer = 1.0f; // seconds
};
