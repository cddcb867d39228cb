#pragma once
// The online games list (menu index 65): the way into an online camp. It signs the player in to the
// cloud-save service (Steam ticket, then a bearer token), lists the camp saves the service offers one page
// of 100 at a time (access tab, three filters, six sort keys, favourites), and creates, joins or deletes a
// camp. Joining asks the service for the camp's lock: the lock's holder hosts (download, then a lobby),
// everybody else connects to the holder. Every failure ends on the start menu's error screen (49).
//
// One state machine run by Update; every service call is an asynchronous request polled once a frame.
// What the screen asks of the main game, the lobbies and the connection goes through hooks the
// application shell installs. The token and the ticket are never logged. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "online/http/HttpHelper.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameMenu;
class CGameButton;
class CButtonCheckBox;

struct SGamesListLobby
{
    uint32_t m_nValue = 0;
    char m_aText[1024];          // left as it is by InitTables
    uint64_t m_nLobbyId = 0;
    uint32_t m_nValueB = 0;
    uint8_t m_nByte = 0;
    uint32_t m_nValueC = 0;
    uint32_t m_nValueD = 100;
};

struct SGamesListEntry
{
    uint64_t m_nValue = 0;
    uint32_t m_nFieldA : 20;
    uint32_t m_nFieldB : 4;
    uint32_t m_nTop : 8;
    uint8_t m_aBytes[3];
    uint8_t m_nKept;             // left as it is by InitTables
    int32_t m_nValueB = -1;
    int32_t m_nValueC = 0;
};

constexpr int32_t kGamesListLobbies = 100;
constexpr int32_t kGamesListEntries = 100;

struct SGamesListTables
{
    SGamesListLobby m_aLobbies[kGamesListLobbies];
    SGamesListEntry m_aEntries[kGamesListEntries];
    uint64_t m_nCount = 0;
};

class CMenuGamesList final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuGamesList;
    static constexpr int32_t kPageSize = 100;
    static constexpr int32_t kColumns = 8;
    static constexpr int32_t kCellGlyphs = 64;
    static constexpr int32_t kSortKeys = 6;
    static constexpr int32_t kSortNone = 6;
    static constexpr int32_t kTabs = 4;
    static constexpr int32_t kMaxJoinAttempts = 3; // lock requests of one join that may end in a failed connection
    static constexpr uint32_t kJoinVersion = 21;   // the version a camp must have to be joined by invitation
    static constexpr uint32_t kTooNewVersion = 22;
    static constexpr uint16_t kGamePort = 4242;
    static constexpr uint16_t kVoicePort = 4243;
    static constexpr uint16_t kQueryPort = 4244;
    static constexpr float kDefaultDoubleClickSeconds = 0.5f;
    static constexpr uint32_t kNoRaid = 0xFFFFFFFFu;

    // Layout (design units): list origin, row pitch, panel.
    static constexpr float kListX = 144.0f;
    static constexpr float kListY = 311.0f;
    static constexpr float kRowPitch = 55.0f;
    static constexpr float kColumnGap = 5.0f;
    static constexpr float kHeadingY = 251.0f;
    static constexpr float kCellHeight = 50.0f;
    static constexpr float kColumnWidths[kColumns] = {165.0f, 405.0f, 165.0f, 165.0f, 165.0f, 165.0f, 50.0f, 50.0f};
    static constexpr bool kColumnShown[kColumns] = {true, true, true, true, false, true, true, true};
    static constexpr int32_t kColumnSortKey[kColumns] = {0, 1, 2, 3, 4, 5, 6, 6};
    static constexpr int32_t kColumnHeading[kColumns] = {0x1023216, 0x1023217, 0x1023218, 0x1023219,
                                                         0x102321A, 0x102321B, -1,        -1};

    // Texts.
    static constexpr int32_t kTextServiceError = 0x102300D;   // session, lobby or download failure
    static constexpr int32_t kTextVersion = 0x1023170;
    static constexpr int32_t kTextRetriesUsed = 0x1023173;
    static constexpr int32_t kTextBanned = 0x1023240;
    static constexpr int32_t kTextServiceCode = 0x1023004;
    static constexpr int32_t kTextOwnerJoinsFull = 0x1023892;
    static constexpr int32_t kTextDeleteConfirm = 0x1023193;
    static constexpr int32_t kTextMaintenanceAt = 0x10245DB;
    static constexpr int32_t kTextMaintenance = 0x10245DC;
    static constexpr int32_t kTextAuthorRank = 0x102321C;
    static constexpr int32_t kTextPrevious = 0x1022FC7;
    static constexpr int32_t kTextNext = 0x1022FC8;
    static constexpr int32_t kTabTexts[kTabs] = {0x1023210, 0x1023213, 0x1023214, 0x1023215};
    static constexpr int32_t kCommands = 5;
    // Refresh, new camp, join, delete, and the import of the selected camp's characters (captioned with the
    // import screen's title).
    static constexpr int32_t kCommandTexts[kCommands] = {0x1022FC9, 0x1022FCA, 0x1022FCC, 0x1022FCB, 0x1024670};
    // The service's custom error codes the screen answers.
    static constexpr int32_t kServiceCodeGeneric = 0x10001;
    static constexpr int32_t kServiceCodeVersion = 0x100005;
    static constexpr int32_t kStatusMaintenance = 503;

    enum EState : int32_t
    {
        e_GamesList_Start = 0,
        e_GamesList_Failed = 1,
        e_GamesList_WaitSignIn = 2,
        e_GamesList_WaitTicket = 3,
        e_GamesList_WaitToken = 4,
        e_GamesList_List = 5,
        e_GamesList_JoinLobby = 6,
        e_GamesList_NewCamp = 7,
        e_GamesList_Connecting = 8,
        e_GamesList_WaitConnection = 9,
        e_GamesList_WaitSession = 10,
        e_GamesList_CreateSession = 11,
        e_GamesList_WaitDownload = 12,
    };
    enum ERequest : int32_t
    {
        e_GamesListRequest_None = 0,
        e_GamesListRequest_Token = 1,
        e_GamesListRequest_GetSaves = 2,
        e_GamesListRequest_GetMetaData = 3,
        e_GamesListRequest_DeleteSave = 4,
        e_GamesListRequest_PostSaves = 5,
        e_GamesListRequest_PostPublicRight = 6,
        e_GamesListRequest_GetLock = 7,
    };
    // Menu ids: action (low 16 bits) and index (high 16 bits, signed).
    enum EAction : int32_t
    {
        e_Action_List = 0,
        e_Action_Command = 1,
        e_Action_Heading = 2,
        e_Action_Tab = 3,
        e_Action_Filter = 4,
    };
    enum ECommand : int32_t
    {
        e_Command_Refresh = 0,
        e_Command_NewCamp = 1,
        e_Command_Join = 2,
        e_Command_Delete = 3,
        e_Command_ImportCharacters = 4,
    };
    static constexpr int32_t MakeId(int32_t nIndex, int32_t nAction)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(nIndex) << 16) + nAction;
    }
    static constexpr int32_t kIdPreviousPage = static_cast<int32_t>(0xFFFF0000u);
    static constexpr int32_t kIdNextPage = static_cast<int32_t>(0xFFFE0000u);
    static constexpr int32_t kIdBack = -2;

    // Ticket states as the screen reads them.
    enum ETicket : int32_t
    {
        e_Ticket_Waiting = 0,
        e_Ticket_Failed = 1,
        e_Ticket_Received = 2,
    };
    // Connection states (Network::CWDM2Connection::GetState).
    enum EConnection : int32_t
    {
        e_Connection_None = 0,
        e_Connection_Connecting = 1,
        e_Connection_Waiting = 2,
        e_Connection_Connected = 3,
        e_Connection_Failed = 4,
    };
    // Lobby join results.
    enum ELobbyJoin : int32_t
    {
        e_LobbyJoin_Waiting = 1,
        e_LobbyJoin_Joined = 2,
    };
    // Camp settings screen results.
    enum ECampSettings : int32_t
    {
        e_CampSettings_Validated = 0,
        e_CampSettings_Cancelled = 1,
        e_CampSettings_Open = 2,
    };

    // What the screen asks of the main game, the platform, the lobbies and the connection. A missing hook
    // answers as a machine without Steam or network: sign-in fails, nothing connects, nothing is shown.
    struct SShellHooks
    {
        // The start menu's error screen (49): a text id on nLines lines; bLeave leaves the online game; the
        // function runs when the message is dismissed.
        void (*pfnShowError)(int32_t nTextId, int32_t nLines, bool bLeave, void (*pfnDismissed)()) = nullptr;
        // The same with a text of its own.
        void (*pfnShowErrorText)(const GlyphCode* pText, bool bLeave) = nullptr;
        // The session connection screen (52) over this one, towards the current raid.
        void (*pfnShowConnection)() = nullptr;
        // The confirmation pop-up; the function hears 0 when the player confirmed.
        void (*pfnShowConfirm)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
        // Sessions: a new one of the camp (the host), or the camp's session of the host (a guest).
        bool (*pfnCreateSession)(int32_t nCampLevel) = nullptr;
        bool (*pfnStartQuestSession)(int32_t nCampLevel) = nullptr;
        void (*pfnSetNewGame)(bool bNew) = nullptr;
        int32_t (*pfnGetMaxCampLevel)() = nullptr;
        // The save files take the online names of that camp.
        void (*pfnSetOnlineSaveNames)(uint32_t nSaveId) = nullptr;
        // Platform: the local Steam id (false without Steam), the persona name, the beta branch's name.
        bool (*pfnGetLocalSteamId)(uint64_t* pId) = nullptr;
        bool (*pfnGetPersonaName)(char* pName, size_t nCapacity) = nullptr;
        bool (*pfnGetBetaName)(char* pName, size_t nCapacity) = nullptr;
        // Lobbies: sign-in, its state (1..6 going on, 7 ready), an invitation's lobby to join and its
        // result (ELobbyJoin, with the lobby's save id), the hosted camp's lobby, the restart at closing.
        void (*pfnStartSignIn)() = nullptr;
        int32_t (*pfnGetLobbyState)() = nullptr;
        bool (*pfnJoinLobby)(uint64_t nLobbyId) = nullptr;
        int32_t (*pfnGetLobbyJoinResult)(uint32_t* pSaveId) = nullptr;
        bool (*pfnCreateLobby)(uint32_t nSaveId, uint32_t nVersion) = nullptr;
        void (*pfnRestartLobbies)() = nullptr;
        // Connection: host (web id), join the host of that Steam id's decimal text on the ports, its state,
        // the camp's player limit.
        void (*pfnHost)(int32_t nWebId) = nullptr;
        void (*pfnJoin)(int32_t nWebId, uint64_t nLocalId, const char* pHostId, uint16_t nGamePort, uint16_t nVoicePort,
                        uint16_t nQueryPort) = nullptr;
        int32_t (*pfnGetConnectionState)() = nullptr;
        void (*pfnSetMaxPlayers)(uint32_t nPlayers) = nullptr;
        // The camp settings screen's answer (ECampSettings); none: open while screen 48 is stacked, else
        // validated.
        int32_t (*pfnGetCampSettingsResult)() = nullptr;
        // The network clock, seconds (log lines).
        float (*pfnGetNetworkTime)() = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);
    // The seconds of a double click (a setting; 0.5 by default).
    static void SetDoubleClickSeconds(float fSeconds);
    static float GetDoubleClickSeconds();

    // Its registered screen.
    static std::unique_ptr<CGameMenu> CreateScreen();
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuGamesList* Get();
    // The lobby of an accepted invitation: the next pass through the token state joins it.
    static void SetInviteLobby(uint64_t nLobbyId);
    static uint64_t GetInviteLobby();
    static bool HasInvite();
    static void ClearInviteLobby();
    // Every lobby to 0 / 100 and every entry to 0 / -1 (texts and the kept byte untouched); count 0.
    static void InitTables(SGamesListTables* pTables);
    // Main thread: InitTables calls so far.
    static int GetInitCount();

    CMenuGamesList();
    ~CMenuGamesList() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nId) override;
    void OnClosed() override;
    void OnCloseStart(float fVolume) override;

    // State as tests and the shell read it.
    int32_t GetGamesListState() const { return m_nState; }
    int32_t GetRequestKind() const { return m_nRequestKind; }
    bool IsBusy() const { return m_bBusy; }
    int32_t GetPageStart() const { return m_nPageStart; }
    int32_t GetRowCount() const { return m_nRows; }
    // The row's save (null for an empty row).
    const SCloudSaveMeta* GetRowMeta(int32_t nRow) const;
    const GlyphCode* GetCell(int32_t nRow, int32_t nColumn) const;
    bool IsPreviousShown() const { return m_bPreviousShown; }
    bool IsNextShown() const { return m_bNextShown; }
    float GetNextRowY() const { return m_fNextRowY; }
    bool IsJoinShown() const { return m_bJoinShown; }
    bool IsDeleteShown() const { return m_bDeleteShown; }
    uint32_t GetSelectedId() const { return m_bSelected ? m_Selected.Id : 0; }
    int32_t GetJoinAttempts() const { return m_nJoinAttempts; }
    int32_t GetTab() const { return m_nTab; }
    int32_t GetSortKey(int32_t n) const { return m_Sort.orderBy[n]; }
    int32_t GetSortDirection(int32_t n) const { return m_Sort.directions[n]; }
    const SSavesFilter& GetFilter() const { return m_Filter; }
    const SCloudLock& GetJoinLock() const { return m_Lock; }
    const SCloudSaveMeta& GetJoinTarget() const { return m_JoinTarget; }
    bool IsBeta() const { return m_bBeta; }
    const GlyphCode* GetMaintenanceText() const { return m_aMaintenance; }
    // The rows' filter boxes (0 empty, 1 full, 2 favourites).
    void SetFilterBox(int32_t nBox, bool bTicked) { m_abFilterBoxes[nBox] = bTicked; }
    bool GetFilterBox(int32_t nBox) const { return m_abFilterBoxes[nBox]; }
    // The choice list's answer for the tab button (0..3 sets the tab).
    void OnTabChosen(int32_t nEntry);
    // The sort order after a click on the heading of that key.
    void ToggleSort(int32_t nKey);
    // Where column c's cells start (x) for shown columns.
    static float ColumnX(int32_t nColumn);
    // The rank name's text of a player's rights (the author's own text for an author).
    static int32_t RankText(const SPlayerRights& rights);
    // The maintenance line: the text with its first "%d" replaced by the seconds, cut to the capacity.
    static void BuildMaintenanceText(GlyphCode* pDest, size_t nCapacity, const GlyphCode* pFormat, int32_t nSeconds);
    // The rank (0 owner .. 4) of rights.
    static int32_t GetRank(const SPlayerRights& rights);

private:
    void Fail(int32_t nState, int32_t nTextId);
    void RunState();
    void HandleFinished();
    void HandleServerError(const IHttpClient::IHandle* pHandle, int32_t nStatus);
    void ReleaseRequest();
    void RequestPage(int32_t nStart);
    void SetTab(int32_t nTab);
    void ApplyFilters();
    void ClearList();
    void FillList();
    void FillRow(int32_t nRow, const SCloudSaveMeta& meta, const SPlayerRights& rights);
    void UpdateSelectionButtons();
    void SelectJoinCurrentGame();
    // Opens the character import (18) over the list for the selected camp.
    void OpenCharacterImport();
    void JoinChecks();
    void StartJoin();
    void HostCamp();
    void CreateLobby();
    void OpenSession();
    void PostNewSave();
    void StoreMenuPrefs();
    void SendDelete();
    // The widgets: five matrices (the list, the commands, the headings, the tab, the filters).
    void BuildWidgets();
    void LoadCaptions();
    void PlaceRows();
    void ShowWidgets();
    void ColourRows();
    float NetTime() const;
    static void OnDeleteAnswer(int32_t nAnswer);
    static void OnOwnerJoinDismissed();

    GlyphCode m_aCells[kPageSize][kColumns][kCellGlyphs] = {};
    GlyphCode m_aMaintenance[128] = {};
    const SCloudSaveMeta* m_apRowMeta[kPageSize] = {};
    const SPlayerRights* m_apRowRights[kPageSize] = {};
    int32_t m_nRows = 0;
    int32_t m_nState = e_GamesList_Start;
    bool m_bBusy = false;
    int32_t m_nTab = 0;
    float m_fSpinner = 0.0f;
    int32_t m_nJoinAttempts = 0;
    bool m_bBeta = false;
    int32_t m_nRequestKind = e_GamesListRequest_None;
    IHttpClient::IHandle* m_pRequest = nullptr;
    int32_t m_nPageStart = 0;
    SCloudToken m_Token;
    SCloudSaveList m_Page;
    SCloudSaveMeta m_Selected;
    SPlayerRights m_SelectedRights;
    bool m_bSelected = false;
    uint64_t m_nLocalId = 0;
    SCloudSaveMeta m_NewCamp;
    SCloudSaveMeta m_JoinTarget;
    SCloudLock m_Lock;
    SCloudError m_Error;
    float m_fClock = 0.0f;
    float m_fLastClick = -1000.0f;
    SSavesAccess m_Access;
    SSavesFilter m_Filter;
    SSavesSort m_Sort;
    SCampIdList m_Favorites;
    bool m_abFilterBoxes[3] = {true, true, false};
    bool m_bPreviousShown = false;
    bool m_bNextShown = false;
    float m_fNextRowY = kListY;
    bool m_bJoinShown = false;
    bool m_bDeleteShown = false;
    bool m_bTicketRequested = false;
    // The widgets (owned by their matrices).
    CGameButton* m_apCells[kPageSize][kColumns] = {};
    CButtonCheckBox* m_apFavorites[kPageSize] = {};
    CGameButton* m_pPrevious = nullptr;
    CGameButton* m_pNext = nullptr;
    CGameButton* m_apCommands[kCommands] = {};
    CGameButton* m_apHeadings[kColumns] = {};
    CGameButton* m_pTab = nullptr;
    CButtonCheckBox* m_apFilters[3] = {};
    float m_fRowsOffset = -1.0f; // the rows' placement: 55 lower after the previous-page row
};
