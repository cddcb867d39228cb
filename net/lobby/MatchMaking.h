#pragma once
// Matchmaking over Steam lobbies: the lobby data that describes a hosted game ("Int_<i>" decimal integers,
// "Bin_<i>" base64 binary properties), the lobby search with numeric filters, three request slots through
// which the game creates, joins and leaves lobbies, the room record of a lobby (its members, owner and
// local member), and the lobby callbacks that tell a room's event manager of members entering and leaving
// and of a member's network address (its decimal Steam id). Beside them, the match-making room of the
// running session as the start-up and the session flow ask for it.
//
// Main thread only: the answers and callbacks run from SteamApiRunCallbacks.
#include <cstdint>

namespace MatchMaking
{

constexpr uint32_t kRoomMembers = 32;      // member records of a room (more members: the first 32 kept)
constexpr uint32_t kSearchResults = 50;    // results of one search
constexpr uint32_t kRequestSlots = 3;
constexpr uint32_t kBinPropertyMax = 191;  // bytes a "Bin_" property carries (255 base64 characters)
constexpr uint32_t kBinBufferBytes = 256;  // the decode buffer of GetBinProperty
constexpr uint32_t kPrivateLobbyFlag = 1u << 3;
constexpr uint32_t kSteamIdTextMax = 64;
// The failure codes of the lobby requests' reports ("%s() failled: 0x%08X").
constexpr uint32_t kErrorCreateMissing = 0x80003;
constexpr uint32_t kErrorJoinIo = 0x80004;
constexpr uint32_t kErrorEnterNoData = 0x80005;
constexpr uint32_t kErrorEnterNoSession = 0x80006;
constexpr uint32_t kErrorChatNoData = 0x80007;
constexpr uint32_t kErrorChatNoSession = 0x80008;
constexpr uint32_t kErrorJoinResponse = 0x60000; // plus the response
// A member's change in a lobby (LobbyChatUpdate_t), one bit each.
enum ELobbyChange : uint32_t
{
    e_LobbyEntered = 1,
    e_LobbyLeft = 2,
    e_LobbyDisconnected = 4,
    e_LobbyKicked = 8,
    e_LobbyBanned = 16,
};

// Base64 with the standard alphabet and no "=" padding: the characters written (a 0 follows when there is
// room), 0 when the text does not fit.
uint32_t Base64Encode(const void* pData, uint32_t nBytes, char* pOut, uint32_t nOutSize);
// Decodes, skipping white space and every character outside the alphabet; at most nCapacity bytes are
// written (the rest is cut, *pCut set). Returns the bytes written.
uint32_t Base64Decode(const char* pText, uint8_t* pOut, uint32_t nCapacity, bool* pCut = nullptr);
// "<prefix><index>": the key of a lobby property.
void FormatLobbyKey(char* pOut, uint32_t nSize, const char* pPrefix, int32_t nIndex);
// A decimal Steam id of at most 1,023 characters: digits only, no overflow; false otherwise.
bool Int64FromText(const char* pText, uint32_t nLength, uint64_t* pOut);
void UInt64ToString(char* pOut, uint32_t nSize, uint64_t nValue);
// Records each user as played with in the platform's recent players (user 0 and the local user skipped).
void AddPlayedWith(const uint64_t* pIds, int32_t nCount);

namespace User
{
// A lobby member: its Steam id and the same id as decimal text, its network address.
struct MemberInfoSteam
{
    uint64_t nSteamId = 0;
    char sAddress[kSteamIdTextMax + 1] = {};
    uint64_t GetId() const { return nSteamId; }
};
} // namespace User

// A numeric search filter: comparison (0 equal, 1 not equal, 2 less, 3 less or equal, 4 greater, 5 greater
// or equal) of the lobby's "Int_<property>" with the value.
struct SIntFilter
{
    uint32_t nComparison = 0;
    uint32_t nProperty = 0;
    int32_t nValue = 0;
};
struct SBinProperty
{
    const void* pData = nullptr;
    uint32_t nLength = 0;
};

// The match-making room the local peer is in, if any, and the lobby records and requests.
class Room
{
public:
    uint64_t m_nLobbyId = 0;
    int32_t m_nPeers = 0; // the other peers in the room
    // The room of the running session; null when there is none.
    static Room* GetSession();
    // Enters (a non-zero lobby) or leaves (0) the room.
    static void SetSession(uint64_t nLobbyId);

    // A joined or created lobby: its members (the first 32), the owner and the local member.
    class InternalInfoRoom
    {
    public:
        uint64_t GetId() const { return m_nId; }
        int32_t GetMemberLimit() const;
        int32_t GetNumMembers() const;
        const User::MemberInfoSteam* GetMember(int32_t nIndex) const;
        // The index among the first GetMemberLimit records (at most 32), -1 when absent.
        int32_t FindMember(uint64_t nSteamId) const;
        const User::MemberInfoSteam* GetOwnerMember() const { return m_pOwner; }
        const User::MemberInfoSteam* GetLocalMember() const { return m_pLocal; }
        int32_t GetDataCount() const;
        // The "Bin_<i>" property decoded into one process-wide 256-byte buffer (at most 191 bytes).
        SBinProperty GetBinProperty(int32_t nIndex) const;
        int32_t GetIntProperty(int32_t nIndex) const;
        // Takes the lobby's id and its members as the lobby's copy holds them.
        void Refresh(uint64_t nLobbyId);
        void Clear();

    private:
        uint64_t m_nId = 0;
        User::MemberInfoSteam m_aMembers[kRoomMembers];
        int32_t m_nMembers = 0;
        const User::MemberInfoSteam* m_pOwner = nullptr;
        const User::MemberInfoSteam* m_pLocal = nullptr;
    };

    // A search result: a lobby's id and what its data says.
    class InfoRoom
    {
    public:
        uint64_t GetId() const { return m_nId; }
        int32_t GetMemberLimit() const;
        int32_t GetNumMembers() const;
        int32_t GetDataCount() const;
        int32_t GetIntProperty(int32_t nIndex) const;
        uint64_t m_nId = 0;
    };

    // What a room's lobby tells the game (implemented by the room events of the game).
    class EventManager
    {
    public:
        virtual ~EventManager() = default;
        virtual void OnEnter(InternalInfoRoom&) {}
        virtual void OnLeft(InternalInfoRoom&) {}
        virtual void OnMemberEntered(InternalInfoRoom&, const User::MemberInfoSteam&) {}
        virtual void OnMemberLeft(InternalInfoRoom&, const User::MemberInfoSteam&) {}
        virtual void OnRemoved(InternalInfoRoom&) {}
        // A member's network address (its decimal Steam id).
        virtual void OnMemberAddress(InternalInfoRoom&, uint64_t, bool, const char*, int32_t, int32_t) {}
    };

    // A lobby search: filters for the next StartSearch, then up to 50 results.
    class SearchRoom
    {
    public:
        SearchRoom() = default;
        ~SearchRoom();
        SearchRoom(const SearchRoom&) = delete;
        SearchRoom& operator=(const SearchRoom&) = delete;
        void AddIntFilters(const SIntFilter* pFilters, uint32_t nCount);
        bool StartSearch();
        void CancelSearch();
        bool IsSearching() const { return m_bSearching; }
        int32_t GetResultCount() const { return m_nResults; }
        const InfoRoom* GetResult(int32_t nIndex) const;
        void OnMatchList(bool bFailed, uint32_t nCount);

    private:
        InfoRoom m_aResults[kSearchResults];
        int32_t m_nResults = 0;
        bool m_bSearching = false;
        uint32_t m_nCall = 0;
        SIntFilter m_aFilters[16];
        uint32_t m_nFilters = 0;
    };

    struct SCreateParams
    {
        int32_t nMaxMembers = 4;
        uint32_t nFlags = 0; // kPrivateLobbyFlag: a private lobby
        const SBinProperty* pBin = nullptr;
        int32_t nBin = 0;
        const int32_t* pInt = nullptr;
        int32_t nInt = 0;
        EventManager* pEvents = nullptr;
    };
    struct SJoinParams
    {
        uint64_t nLobbyId = 0;
        EventManager* pEvents = nullptr;
    };
    // The status word of a request: 1 running, 2 done, 3 failed. Create and Join take the first free slot
    // (nothing happens when all three are in use); Leave the slot of that lobby, refused while it is busy.
    static bool Create(const SCreateParams& params, int32_t* pStatus);
    static bool Join(const SJoinParams& params, int32_t* pStatus);
    static bool Leave(uint64_t nLobbyId, int32_t* pStatus);
    // The room of a slot whose state is not free; null otherwise.
    static InternalInfoRoom* GetSession(int32_t nSlot);
    // Whether a peer-to-peer session request from the user may be taken: always while no lobby is entered
    // (direct joins), otherwise only from a member of an entered lobby (the lobby's copy is read again
    // before a user is refused, so a member whose arrival is still on its way is not).
    static bool AcceptsSessionFrom(uint64_t nUser);
    // A session request: accepted when the user is a member of a lobby of a request slot in use (true);
    // the platform keeps anybody else's packets until the game answers them.
    static bool AcceptSessionOfMember(uint64_t nUser);
    // The owner's removal of a member from every lobby this peer owns and the member is in: kicked (it may
    // join again) or banned (refused at its next joins). False when it is in none of them.
    static bool RemoveMember(uint64_t nSteamId, bool bBan);
    // Every slot free (the lobbies are not left).
    static void ResetRequests();
    // Clears a slot's busy flag (the lobby controller's way back offline).
    static void ClearSlotBusy(int32_t nSlot);
};

// The presence of the local player in a lobby: started with the lobby's id and four values, it reaches
// state 2 at its next update unless the platform reports a presence state of its own (this platform
// reports none); reset when the lobby is left.
class RoomPresence
{
public:
    enum EState : int32_t
    {
        e_Off = 0,
        e_Started = 1,
        e_Shown = 2,
    };
    void Start(uint64_t nRoomId, const int32_t (&aValues)[4]);
    void Reset();
    void Update();
    int32_t GetState() const { return m_nState; }
    uint64_t GetRoomId() const { return m_nRoomId; }
    int32_t GetValue(int32_t nIndex) const { return nIndex >= 0 && nIndex < 4 ? m_aValues[nIndex] : 0; }
    int32_t GetPlatformState() const { return m_nPlatformState; }
    float GetScale() const { return m_fScale; }

private:
    int32_t m_nState = e_Off;
    uint64_t m_nRoomId = 0;
    int32_t m_aValues[4] = {};
    int32_t m_nPlatformState = 0;
    float m_fScale = 100.0f;
};

// The platform matchmaking service: 0 none, 2 signed in, 4 online.
class CMatchMaking
{
public:
    enum EState : int32_t
    {
        e_None = 0,
        e_SignedIn = 2,
        e_GoingOnline = 3,
        e_Online = 4,
    };
    virtual ~CMatchMaking() = default;
    virtual bool SignIn() = 0;
    virtual bool GoOnline() = 0;
    virtual int32_t GetServiceState() const = 0;
    virtual void Update() {}
    virtual void GoOffline() = 0;
    virtual void SignOut() = 0;
};
class CMatchMakingSteam : public CMatchMaking
{
public:
    bool SignIn() override;
    bool GoOnline() override;
    int32_t GetServiceState() const override { return m_nState; }
    void GoOffline() override;
    void SignOut() override;

private:
    int32_t m_nState = e_None;
};
// The process-wide service (main thread).
CMatchMaking& GetMatchMaking();
// 3 when the Steam user interface is available (the client runs), else 0.
int32_t GetMatchMakingAvailability();
// The server-list word the lobby controller sets and reads (0 or 3).
int32_t& ServerListState();

// Server and world searches: on Steam they finish at once with one empty result.
namespace Server
{
class SearchServer
{
public:
    void StartSearch() { m_bSearching = false; m_nResults = 1; }
    void CancelSearch() { m_bSearching = false; m_nResults = 0; }
    bool IsSearching() const { return m_bSearching; }
    int32_t GetResultCount() const { return m_nResults; }

private:
    bool m_bSearching = false;
    int32_t m_nResults = 0;
};
} // namespace Server
namespace World
{
using SearchWorld = Server::SearchServer;
} // namespace World

} // namespace MatchMaking
