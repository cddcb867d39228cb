#pragma once
// The camp settings screen (menu index 48): the four parameters of an online camp (players 1-4, friendly
// fire 0-200 %, public flag, the public's default rank 2 or 3). Opened by the games list to create a camp
// it only collects the values; over a running camp it also reads the camp's public right from the
// cloud-save service, sends the validated parameters to every peer and puts, posts or deletes the public
// right when the public state or rank changed. Main thread only.
#include <cstdint>
#include <memory>

#include "net/session/NetworkCampParams.h"
#include "online/http/HttpHelper.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CPopUpRights;
class CButtonQuantitySelection;
class CButtonCheckBox;
class CGameButton;

class CMenuManageCamp final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuManageCamp;
    static constexpr int32_t kMinPlayers = 1;
    static constexpr int32_t kMaxPlayers = 4;
    static constexpr int32_t kMinFriendlyFire = Network::SCampParams::kMinFriendlyFire;
    static constexpr int32_t kMaxFriendlyFire = Network::SCampParams::kMaxFriendlyFire;
    // A pad's left or right press on a highlighted selector steps its value by one player or by 10 %.
    static constexpr int32_t kPadFriendlyFireStep = 10;
    static constexpr int32_t kRankChoices[2] = {2, 3}; // the ranks the public may get
    static constexpr int32_t kTextConfirmLeave = 0x1023199;
    static constexpr int32_t kTitleCreate = 0x1023233;
    static constexpr int32_t kTitleRunning = 0x1023232;
    static constexpr int32_t kLabelTexts[4] = {0x1023234, 0x1023235, 0x1023236, 0x1023895};

    // Ids: the value controls 0..3, then the commands.
    enum EId : int32_t
    {
        e_Id_Players = 0,
        e_Id_FriendlyFire = 1,
        e_Id_Public = 2,
        e_Id_DefaultRights = 3,
        e_Id_Default = 5,
        e_Id_Validate = 6,
        e_Id_Cancel = 7,
    };
    enum EResult : int32_t
    {
        e_Result_Validated = 0,
        e_Result_Cancelled = 1,
        e_Result_Open = 2,
    };
    enum ERequest : int32_t
    {
        e_Request_None = 0,
        e_Request_PutPublicRight = 1,
        e_Request_PostPublicRight = 2,
        e_Request_GetPublicRight = 3,
        e_Request_DeletePublicRight = 4,
    };

    struct SShellHooks
    {
        // The loaded level's kind (0: none, the screen creates a camp).
        int32_t (*pfnGetLevelKind)() = nullptr;
        // The confirmation pop-up; the function hears 0 when the player confirmed.
        void (*pfnShowConfirm)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
        // The public right changed on the service: the players' rights are spread again.
        void (*pfnRightsChanged)() = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuManageCamp>(); }
    static CMenuManageCamp* Get();
    CMenuManageCamp();
    ~CMenuManageCamp() override;
    // 0 closed validated, 1 closed cancelled, 2 still open (or never opened).
    static int32_t GetResult();

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nId) override;
    void OnClosed() override;
    void OnCloseStart(float fVolume) override;

    // The value controls as the player sets them (each counts as a change of that control).
    void SetPlayers(int32_t nPlayers);
    void SetFriendlyFire(int32_t nPercent);
    void SetPublic(bool bPublic);
    // The rank choice list's answer (entry 0 rank 2, entry 1 rank 3; others nothing).
    void OnRankChosen(int32_t nEntry);

    int32_t GetPlayers() const { return m_nPlayers; }
    int32_t GetFriendlyFire() const { return m_nFriendlyFire; }
    bool IsPublic() const { return m_bPublic; }
    int32_t GetDefaultRank() const { return m_nDefaultRank; }
    bool IsDefaultRowShown() const { return m_bPublic; }
    bool IsCreating() const { return m_bCreating; }
    bool IsModified() const { return m_bModified; }
    int32_t GetRequestKind() const { return m_nRequestKind; }
    // The public right a rank gives (read and write unless banned, the rank's rights and category).
    static SRights PublicRightFromRank(int32_t nRank);
    // The pop-up of a rank (0..4): beside the default-rights value, and in its choice of ranks.
    CPopUpRights* GetRankPopUp(int32_t nRank) const;

private:
    void LoadParams();
    // The step of the selector under the pointer from the active pad's left and right presses (0 none), and
    // its id (-1 none).
    int32_t PadStepTarget() const;
    void SetDefaultRank(int32_t nRank);
    void Validate();
    void CloseWith(int32_t nId);
    static void OnLeaveAnswer(int32_t nAnswer);
    // The widgets: four labels, the players and friendly-fire selectors, the public box, the default-rights
    // button with its rank pop-up, and the three commands. ShowValues puts the values on them; PullValues
    // takes back what the player changed on them.
    void BuildWidgets();
    void ShowValues();
    void PullValues();

    bool m_bModified = false;
    int32_t m_nPlayers = 1;
    int32_t m_nFriendlyFire = 10;
    bool m_bPublic = false;
    int32_t m_nDefaultRank = 3;
    int32_t m_nRequestedRank = 3;
    bool m_bCreating = true;
    int32_t m_nRequestKind = e_Request_None;
    IHttpClient::IHandle* m_pRequest = nullptr;
    std::unique_ptr<CPopUpRights> m_apRankPopUps[5];
    CGameButton* m_apLabels[4] = {};
    CButtonQuantitySelection* m_pPlayersSelector = nullptr;
    CButtonQuantitySelection* m_pFireSelector = nullptr;
    CButtonCheckBox* m_pPublicBox = nullptr;
    CGameButton* m_pDefaultRights = nullptr;
    CGameButton* m_apCommands[3] = {};
};
