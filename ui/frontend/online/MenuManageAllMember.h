#pragma once
// The member rights screen (menu index 47): where a camp's owner and officers give ranks. Four lists
// (players present, members, banned players, Steam friends), each row a player's name and rank; a rank
// below one's own can be changed (ranks 1-4) or a member's own rights removed. Every change is one request
// to the cloud-save service and, for a player in the game, an update of the live rights. A refused edit
// (403) shows the service's reason for 5 s. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "online/http/HttpHelper.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CPopUpRights;
class CButtonJoinRaid;
class CButtonPlayerNameProfile;

class CMenuManageAllMember final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuManageAllMember;
    static constexpr int32_t kMaxRows = 100;
    static constexpr int32_t kMaxPresent = 16;
    static constexpr int32_t kModes = 4;
    static constexpr int32_t kBannedRank = 4;
    static constexpr float kRequestTimeout = 5.0f;  // seconds a request that cannot be sent is retried
    static constexpr float kMessageSeconds = 5.0f;
    static constexpr int32_t kTextRefusedRank = 0x1023814;   // service code 0x100003
    static constexpr int32_t kTextRefusedRights = 0x1023815; // service code 0x100004
    static constexpr int32_t kServiceCodeRank = 0x100003;
    static constexpr int32_t kServiceCodeRights = 0x100004;
    static constexpr int32_t kModeTitles[kModes] = {0x102323D, 0x102323A, 0x102323E, 0x102323C};

    enum EMode : int32_t
    {
        e_Mode_Present = 0,
        e_Mode_Members = 1,
        e_Mode_Banned = 2,
        e_Mode_Friends = 3,
    };
    // 0 idle; 1..5 a request pending; 6..10 the same request still to be sent.
    enum EState : int32_t
    {
        e_State_Idle = 0,
        e_State_List = 1,
        e_State_Delete = 2,
        e_State_Post = 3,
        e_State_Put = 4,
        e_State_PublicRight = 5,
        e_State_SendList = 6,
        e_State_SendDelete = 7,
        e_State_SendPost = 8,
        e_State_SendPut = 9,
        e_State_SendPublicRight = 10,
    };
    // Ids: names 0..99, ranks 100..199, minus buttons 200..299, then the arrows and headings.
    enum EId : int32_t
    {
        e_Id_FirstRank = 100,
        e_Id_FirstMinus = 200,
        e_Id_PreviousMode = 6000,
        e_Id_NextMode = 6001,
        e_Id_PreviousPage = 6002,
        e_Id_NextPage = 6003,
        e_Id_SortPlayers = 6004,
        e_Id_SortRank = 6005,
    };
    // How an accepted edit reaches the live rights of a player in the game.
    enum ELiveEdit : int32_t
    {
        e_Live_Update = 0,      // new rights of a player who had none
        e_Live_UpdateOrAdd = 1, // changed rights
        e_Live_Remove = 2,      // the player's rights removed (a private camp)
    };

    struct SShellHooks
    {
        // The players present in the game (Steam ids, at most nMax).
        int32_t (*pfnGetPresentPlayers)(uint64_t* pIds, int32_t nMax) = nullptr;
        // The Steam friends: their count, and the id at an index.
        int32_t (*pfnGetFriendCount)() = nullptr;
        uint64_t (*pfnGetFriend)(int32_t nIndex) = nullptr;
        bool (*pfnGetFriendName)(uint64_t nSteamId, char* pName, size_t nCapacity) = nullptr;
        // This player's rank from the live rights (-1 none).
        int32_t (*pfnGetOwnRank)() = nullptr;
        // An accepted edit for the player of that Steam id (nothing when the player is not in the game).
        void (*pfnApplyLiveRights)(uint64_t nSteamId, int32_t nEdit, const SPlayerRights& rights) = nullptr;
        void (*pfnSetBusy)(bool bBusy) = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuManageAllMember>(); }
    static CMenuManageAllMember* Get();
    CMenuManageAllMember();
    ~CMenuManageAllMember() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nId) override;
    void OnClosed() override;
    void OnCloseStart(float fVolume) override;

    // The rank choice list's answer for the selected row (entry k gives rank k + 1).
    void OnRankChosen(int32_t nEntry);
    // Gives the selected row rank nRank (1..4).
    void SetMemberRank(int32_t nRank);

    struct SRow
    {
        bool bMember = false;
        GlyphCode aName[32] = {};
        bool bNamed = false;
        uint64_t nPlatformId = 0;
        SPlayerRights rights;
        int32_t nRank = -1;       // the rank shown
        bool bEditable = false;   // rank and minus buttons enabled
        bool bPlus = false;       // a private camp's non-member: "+"
    };
    int32_t GetMode() const { return m_nMode; }
    void SetMode(int32_t nMode) { m_nMode = nMode; }
    int32_t GetQueryState() const { return m_nState; }
    int32_t GetRowsShown() const { return m_nRowsShown; }
    const SRow& GetRow(int32_t n) const { return m_aRows[n < 0 || n >= kMaxRows ? 0 : n]; }
    int32_t GetMessageText() const { return m_fMessageTimer > 0.0f ? m_nMessageText : -1; }
    bool IsCampPublic() const { return m_bCampPublic; }
    int32_t GetPublicRank() const;
    bool HasMore() const { return m_bMore; }
    int32_t GetPageStart() const { return m_nPageStart; }
    // The page bar's label (page n of m) and whether the page arrows show: only from 100 listed entries.
    const GlyphCode* GetPageLabel() const { return m_aPageLabel; }
    bool ArePageArrowsShown() const;
    // The pop-up of a rank (0..4) that the rank choice shows beside each rank.
    CPopUpRights* GetRankPopUp(int32_t nRank) const;

private:
    void RequestList(int32_t nStart);
    void SetRequestState(int32_t nState);
    void EndRequest();
    void SendPending();
    void FillRows();
    void FillButtons();
    void ApplyEdit(int32_t nState);
    int32_t OwnRank() const;
    // The widgets: rows of a profile name button, a rank button with its pop-up and a minus button; the
    // mode and page arrows; the two headings.
    void BuildWidgets();
    void ShowRows();
    void DrawPageBar(float fAlpha);

    int32_t m_nState = e_State_Idle;
    IHttpClient::IHandle* m_pRequest = nullptr;
    SPlayerRightsList m_List;
    SRights m_PublicRight;
    bool m_bMore = false;
    bool m_bCampPublic = false;
    int32_t m_nSelected = 0;
    int32_t m_nRequestStart = 0;
    int32_t m_nRequestSize = 100;
    int32_t m_nRowsShown = 0;
    int32_t m_nPageStart = 0;
    int32_t m_nTotal = 0;
    int32_t m_nMode = e_Mode_Present;
    float m_fRequestTimeout = 0.0f;
    float m_fMessageTimer = 0.0f;
    int32_t m_nMessageText = -1;
    GlyphCode m_aPageLabel[96] = {};
    SPlatformIdList m_Filter;
    SPlayerRights m_NewRights;
    SCloudError m_Error;
    int32_t m_nRowCount = 0;
    SRow m_aRows[kMaxRows];
    std::unique_ptr<CPopUpRights> m_apRankPopUps[5];
    CButtonPlayerNameProfile* m_apNames[kMaxRows] = {};
    CButtonJoinRaid* m_apRanks[kMaxRows] = {};
    CButtonJoinRaid* m_apMinus[kMaxRows] = {};
};
