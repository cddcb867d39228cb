#pragma once
// The raid joining screen (menu index 46): the online camp's member board. It asks the cloud-save service
// for the rights of the players present in the game, then for the camp's other members, and lists up to
// 32 of them with where each one is (raid, quest, level, players of the session). A member in a raid that
// has room can be joined with one button; the member rights (47) and camp settings (48) screens open only
// with rights 2 and 1. What it asks of the sessions, the game data and Steam goes through hooks the shell
// installs. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "online/http/HttpHelper.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/frontend/online/ButtonJoinRaid.h"
#include "game/entities/session/MenuIds.h"

class CMenuJoinRaid final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuJoinRaid;
    static constexpr int32_t kMaxRows = 32;
    static constexpr int32_t kMaxPresent = 16;
    static constexpr int32_t kQuerySize = 16;
    static constexpr int32_t kCellGlyphs = 64;
    static constexpr uint8_t kNoOwner = 254;
    static constexpr int32_t kDefaultRank = 3;
    // The three commands' row: 300 x 60 at y 128; the invite command's left edge.
    static constexpr float kCommandY = 128.0f;
    static constexpr float kCommandWidth = 300.0f;
    static constexpr float kCommandHeight = 60.0f;
    static constexpr float kInviteCommandX = 212.0f;
    // Texts.
    static constexpr int32_t kTextUnknownQuest = 0x10200DE;
    static constexpr int32_t kTextOwnSession = 0x1023000;
    static constexpr int32_t kTextNotInGame = 0x1022FA3;
    static constexpr int32_t kTextJoin = 0x10200B4;
    static constexpr int32_t kTextFull = 0x10200B5;

    enum EState : int32_t
    {
        e_State_Idle = 0,
        e_State_PresentRights = 1,
        e_State_MemberRights = 2,
    };
    // Ids: a row's join button 0..31, a name 5000 + row, the headings 6000, the commands 32..34.
    enum EId : int32_t
    {
        e_Id_MemberRights = 32,
        e_Id_CampSettings = 33,
        e_Id_Invite = 34,
        e_Id_FirstName = 5000,
        e_Id_Headings = 6000,
    };

    // Where a member present in the game is heading: its own session (first byte 0), the quest, the raid
    // level and the session's players.
    struct SFuturePlayer
    {
        uint8_t bInSession = 1;
        uint32_t nQuestId = 0;
        int32_t nLevel = 1;
        int32_t nPlayers = 0;
        int32_t nMaxPlayers = 4;
    };
    // A quest as the screen shows it: its index in the game data (-1 unknown), its name, its raid's name
    // (bRaidFound false when the raid record is missing) and the raid id a join loads.
    struct SQuestView
    {
        int32_t nQuestIndex = -1;
        const GlyphCode* pQuestName = nullptr;
        const GlyphCode* pRaidName = nullptr;
        bool bRaidFound = false;
        int32_t nRaidId = -1;
    };
    struct SShellHooks
    {
        // The owners present in the game (at most nMax), the local one, a present owner's Steam and web ids.
        int32_t (*pfnGetPresentOwners)(uint8_t* pOwners, int32_t nMax) = nullptr;
        uint8_t (*pfnGetLocalOwner)() = nullptr;
        uint64_t (*pfnGetSteamId)(uint8_t nOwner) = nullptr;
        int32_t (*pfnGetWebId)(uint8_t nOwner) = nullptr;
        bool (*pfnFindFuturePlayer)(uint8_t nOwner, SFuturePlayer* pOut) = nullptr;
        bool (*pfnDescribeQuest)(uint32_t nQuestId, SQuestView* pOut) = nullptr;
        // Steam: a user's persona name, the invitation dialog of the current lobby (the name buttons open
        // the profiles themselves).
        bool (*pfnGetFriendName)(uint64_t nSteamId, char* pName, size_t nCapacity) = nullptr;
        void (*pfnInviteFriends)() = nullptr;
        // The local player's right (CNetworkRights); none: every right.
        bool (*pfnHasRight)(int32_t nRight) = nullptr;
        bool (*pfnStartQuestSession)(uint8_t nOwner, uint32_t nQuestId, int32_t nLevel) = nullptr;
        void (*pfnShowConnection)(int32_t nRaidId) = nullptr;
        void (*pfnSetMainGameState)(int32_t nState) = nullptr;
        void (*pfnSetBusy)(bool bBusy) = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuJoinRaid>(); }
    CMenuJoinRaid();
    ~CMenuJoinRaid() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nId) override;
    void OnClosed() override;
    void OnCloseStart(float fVolume) override;

    // A row as the screen shows it.
    struct SRowView
    {
        SPlayerRights rights;
        uint8_t nOwner = kNoOwner;
        GlyphCode aName[kCellGlyphs] = {};
        GlyphCode aRaid[kCellGlyphs] = {};
        GlyphCode aQuest[kCellGlyphs] = {};
        GlyphCode aLevel[kCellGlyphs] = {};
        GlyphCode aPlayers[kCellGlyphs] = {};
        bool bJoinShown = false;
        bool bJoinEnabled = false;
        int32_t nStatusText = -1;
    };
    int32_t GetRowCount() const { return m_nRows < kMaxRows ? m_nRows : kMaxRows; }
    int32_t GetMemberCount() const { return m_nRows; }
    const SRowView& GetRow(int32_t nRow) const { return m_aRows[nRow < 0 || nRow >= kMaxRows ? 0 : nRow]; }
    int32_t GetQueryState() const { return m_nState; }
    bool IsHintShown(int32_t nCommand) const { return nCommand == e_Id_MemberRights ? m_bHint32 : m_bHint33; }
    static constexpr int32_t kTextHint = 0x1023815;
    static constexpr uint32_t kHintColour = 0xFF801010u;
    static constexpr float kHintTextSize = 22.0f;
    int32_t GetLastQuestIndex() const { return m_nLastQuestIndex; }

private:
    void SendQuery();
    void ReadPresentRights(const IHttpClient::IHandle* pHandle);
    void MergeRights(const IHttpClient::IHandle* pHandle);
    void RefreshRows();
    void UpdateRightHints();
    void LinkHint(int32_t nCommand, bool bShown);
    void JoinRow(int32_t nRow);
    bool HasRight(int32_t nRight) const;
    // The widgets: the headings, the rows (a name button and five join buttons each), the commands.
    void BuildWidgets();
    void ShowRows();

    int32_t m_nState = e_State_Idle;
    IHttpClient::IHandle* m_pRequest = nullptr;
    SPlayerRightsList m_Present;
    SPlayerRightsList m_Listed;
    SPlayerRights m_aMerged[100];
    int32_t m_nRows = 0;
    int32_t m_nLastQuestIndex = -1;
    SPlatformIdList m_Filter;
    uint8_t m_aPresentOwners[kMaxPresent] = {};
    int32_t m_nPresent = 0;
    SRowView m_aRows[kMaxRows];
    bool m_bHint32 = false;
    bool m_bHint33 = false;
    // The hint pop-ups of the member rights (32) and camp settings (33) commands: a command shows its hint
    // while highlighted when the pop-up is linked to it; unlinked, the screen keeps it.
    CEIHM_Button* m_apHintOwners[2] = {};
    std::unique_ptr<CEIHM_ButtonPopUp> m_apHints[2];
    CButtonPlayerNameProfile* m_apNames[kMaxRows] = {};
    CButtonJoinRaid* m_apCells[kMaxRows][5] = {};
};
