#pragma once
// Network::CNetworkRights: the rights of the players of a hosted camp, kept on every peer. Twelve bits,
// from "CanDeleteCamp" (0) to "CanCraftBuildings" (11), a Category and Read, Write and Author flags per
// player. On a cloud camp the HOST fetches a joining player's rights from the cloud-save service (through
// the IRightsService the online layer installs) before admitting it, and spreads them to every peer.
// Without a rights service (local and LAN games) a player without a record holds every right.
//
// A reliable event ("CNetworkRights", no session) registered with owner 254 by the connection. Messages
// that set records (UpdatePlayerRights, PlayerRightsList) are taken only from the HOST, and merged by owner:
// each player holds at most one record. Main thread only.
#include <cstdint>
#include <string>

#include "net/object/ReliableEvent.h"
#include "net/session/RightsPresets.h"

namespace Network
{

// The right bits of a rights record (HasRight's nRight), in the cloud-save service's order and names.
constexpr int32_t kRightDeleteCamp = 0;               // "CanDeleteCamp"
constexpr int32_t kRightAccessParamsScreen = 1;       // "CanAccessParamsScreen"
constexpr int32_t kRightAccessCommunityScreen = 2;    // "CanAccessCommunityManagementScreen"
constexpr int32_t kRightBanishSubHierarchy = 3;       // "CanBanishSubHierarchy"
constexpr int32_t kRightDestroyBuildings = 4;         // "CanDestroyBuildings"
constexpr int32_t kRightLevelUpCamp = 5;              // "CanLevelUpCamp"
constexpr int32_t kRightLayDownBuildings = 6;         // "CanLayDownBuildings"
constexpr int32_t kRightTakeItemsFromChest = 7;       // "CanTakeItemsFromChest"
constexpr int32_t kRightTriggerChallenges = 8;        // "CanTriggerBarskChallenges"
constexpr int32_t kRightLevelUpBuildings = 9;         // "CanLevelUpBuildings"
constexpr int32_t kRightCraftFromBuildings = 10;      // "CanCraftFromBuildings"
constexpr int32_t kRightCraftBuildings = 11;          // "CanCraftBuildings"; also taking back a laid mine or bait
constexpr int32_t kRightCount = 12;

// One player's rights as the service answers them.
struct SRightsAnswer
{
    uint64_t nPlatformId = 0;
    bool bAuthor = false;
    bool bRead = false;
    bool bWrite = false;
    int32_t nCategory = kCategoryNone;
    uint32_t nRights = 0;
};

// The cloud-save service's rights requests (one at a time).
class IRightsService
{
public:
    virtual ~IRightsService() = default;
    virtual uint32_t GetSaveId() const = 0;
    // Starts "GetPlayerRight" for the player's web id; false when it cannot be sent now.
    virtual bool RequestPlayerRights(int32_t nWebId) = 0;
    virtual bool IsCompleted() const = 0;
    virtual int32_t GetStatus() const = 0;
    virtual bool ReadAnswer(SRightsAnswer& answer) const = 0;
    virtual std::string GetBody() const = 0;
    virtual void Release() = 0;
};

// What the rights need of the connection (the default reads the live connection; tests install theirs).
class IRightsConnection
{
public:
    struct SPlayer
    {
        uint8_t nOwner = 255;
        uint8_t nChannel = 255; // peer slot; 128 and above: none
        uint64_t nSteamId = 0;
        int32_t nWebId = -1;
    };
    virtual ~IRightsConnection() = default;
    virtual bool GetPlayer(uint8_t nOwner, SPlayer& player) const = 0;
    virtual bool FindBySteamId(uint64_t nSteamId, SPlayer& player) const = 0;
    virtual void ContinueConnection(uint8_t nOwner, bool bAllow, int32_t nKickReason) = 0;
    virtual void Kick(uint8_t nOwner, int32_t nKickReason) = 0;
    // The player leaves the lobby this peer owns, kicked (it may come back) or banned (its next joins of
    // the lobby are refused); nothing when this peer owns no lobby the player is in.
    virtual void RemoveFromLobby(uint8_t nOwner, bool bBanned) = 0;
    virtual bool IsCampPublic() const = 0;
    virtual bool IsLocalHost() const = 0;
    virtual uint8_t GetHostOwner() const = 0;
};

class CNetworkRights : public ReliableEvent
{
public:
    static constexpr int kRecords = 32;
    static constexpr int kRights = kRightCount;
    static constexpr uint32_t kAllRights = (1u << kRights) - 1u;
    static constexpr uint8_t kNobody = 255;
    static constexpr uint8_t kFree = 254;
    static constexpr uint32_t kEntryBytes = 12;
    // Kick reasons of the connection (CWDM2Connection::EKickReason).
    static constexpr int32_t kKickFull = 0;
    static constexpr int32_t kKickKick = 2;
    static constexpr int32_t kKickRights = 3;

    enum EMessage : int32_t
    {
        e_UpdatePlayerRights = 0,
        e_ChangedPlayerRights = 1,
        e_PlayerRightsList = 2,
        e_PlayerRightsListRequest = 3,
        e_MessageCount = 4,
    };
    enum EFetchState : int32_t
    {
        e_FetchIdle = 0,
        e_FetchRequest = 5,
        e_FetchWaiting = 6,
    };

    struct SRecord
    {
        uint8_t nOwner = kFree;
        uint8_t bAuthor = 0;
        uint8_t bWrite = 0;
        uint8_t bRead = 1;
        int32_t nCategory = kCategoryNone;
        uint32_t nRights = 0;
        uint8_t bFetchPending = 0;
        uint8_t bLoaded = 0;
        uint8_t bCheckSlot = 0;
        uint8_t bFull = 0;
    };

    CNetworkRights();

    // Every record free, the request released, the fetch machine idle.
    void Reset();
    // The frame's step (main loop and loading thread): the fetch machine.
    void UpdateRequests();
    void Update();

    // True for owner 255 and in direct-connection mode; false for a right outside 0..11; a player's bit
    // once its rights are loaded; without a record: every right unless a rights service is in use.
    bool HasRight(uint8_t nOwner, int nRight) const;
    // Sets a player's rights directly (local games and tools): a loaded record with Read and Write.
    void SetPeerRights(uint8_t nOwner, uint32_t nBits);

    void NewPlayerConnected(uint8_t nOwner, bool bNotFull, bool bFull);
    void RemovePlayerRights(uint8_t nOwner);
    void UpdateOrAddPlayerRights(uint8_t nOwner, const SRightsAnswer& rights);
    void UpdatePlayerRights(uint8_t nOwner, const SRightsAnswer& rights);
    void RequestRightsList();
    void FlagAllForFetch();
    const SRecord* FindRecord(uint8_t nOwner) const;
    const SRecord& GetRecord(int nIndex) const { return m_aRecords[nIndex < 0 || nIndex >= kRecords ? 0 : nIndex]; }
    int32_t GetFetchState() const { return m_nState; }

    // The service (null: none, every player without a record holds every right) and the connection.
    void SetRightsService(IRightsService* pService) { m_pService = pService; }
    bool HasRightsService() const { return m_pService != nullptr; }
    void SetConnection(IRightsConnection* pConnection) { m_pConnection = pConnection; }
    static void SetDirectConnection(bool bOn);

    // Message payloads (the object's write and read).
    void WritePayload(INetworkBufferOut& out, uint8_t nPeer) override;
    // Writes one message as this peer sends it now: the whole table for the list, the owner's record for
    // an update, the owner for a change notice.
    void WriteMessage(INetworkBufferOut& out, int32_t nMessage, uint8_t nOwner = kFree);
    void OnEvent() override;
    // One received message from that peer (ReadRecord with the event's sender); false when dropped.
    bool ReadMessage(INetworkBufferIn& in, uint8_t nSender);
    const char* GetName() const override { return "CNetworkRights"; }
    uint8_t GetSessionNumber() const override { return kSessionlessObject; }

    int m_nResetCalls = 0;   // main thread
    int m_nUpdateCalls = 0;  // main thread

    static CNetworkRights& Get();

protected:
    bool ReadRecord(INetworkBufferIn& in) override;

private:
    int FindIndex(uint8_t nOwner) const;
    int FindFree() const;
    void PickNextFetch();
    void HandleAnswer();
    // Refuses the player being fetched when it waits for its admission (e_Rights); false when it does not.
    bool RefuseWaitingPlayer();
    void Send(int32_t nMessage, uint32_t nMask);
    void SendToHost(int32_t nMessage);
    uint32_t MaskOf(uint8_t nOwner) const;
    void StoreFromService(int nIndex, uint8_t nOwner, const SRightsAnswer& rights);
    // Stores a changed record, tells the HOST and kicks the player when it may no longer read (szChange names
    // the change in the log line).
    void ChangePlayerRights(int nIndex, uint8_t nOwner, const SRightsAnswer& rights, const char* szChange);
    static void WriteEntry(INetworkBufferOut& out, const SRecord& record);
    static bool ReadEntry(INetworkBufferIn& in, SRecord& entry);
    static void ApplyEntry(const SRecord& entry, SRecord& record);
    // Takes the HOST's rights list: merged by owner, the players it does not list freed.
    void ApplyList(const SRecord (&entries)[kRecords]);
    IRightsConnection& Connection() const;

    SRecord m_aRecords[kRecords];
    int32_t m_nState = e_FetchIdle;
    uint8_t m_nFetchOwner = kFree;
    bool m_bNewPlayer = false;
    IRightsService* m_pService = nullptr;
    IRightsConnection* m_pConnection = nullptr;
    // The message being written, and the one read last (handled by OnEvent).
    int32_t m_nOutgoing = e_UpdatePlayerRights;
    SRecord m_OutEntry;
    uint8_t m_nOutOwner = kFree;
    int32_t m_nIncoming = -1;
    uint8_t m_nInOwner = kFree;
};

} // namespace Network
