#pragma once
// The Twitch settings screen (menu index 58): the account line (the account's name once the account
// request answers, a placeholder until then), auto-connect and notification check boxes, the poll interval
// in minutes, one row per chat poll with its level (chosen in the choice list), and the connect and
// validate buttons. Opened from the start screens and the pause menu; the account line opens the account
// screen (59). Validate and connect write "options.xml"; back does not. What it asks of the game goes
// through ITwitchScreenServices. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonCheckBox;
class CButtonQuantitySelection;
class CGameButton;
class CButtonMenu;

class CMenuTwitch final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuTwitch>(); }
    static CMenuTwitch* Get();
    static constexpr int32_t kMenuIndex = kMenuTwitch;
    static constexpr int32_t kChoiceList = 55;
    static constexpr int32_t kFixedRows = 4;
    static constexpr int32_t kMaxPolls = 100;
    static constexpr int32_t kLevelCount = 4;
    static constexpr int32_t kFirstLevelText = 0x1023E5C;
    static constexpr int32_t kTextAccountPlaceholder = 0x1023E58;
    static constexpr int32_t kTextConnect = 0x1023E62;
    static constexpr int32_t kTextDisconnect = 0x1023E63;
    static constexpr float kTransitionTime = 0.1f;
    static constexpr int32_t kMaxIntervalMinutes = 30;
    static constexpr int32_t kNameCapacity = 513; // glyphs of the account's name, the terminator included

    // Codes: bit 0 the matrix, bits 1-29 the row, bit 30 the right column.
    static constexpr int32_t Code(int32_t nMatrix, int32_t nRow, bool bRight)
    {
        return (nMatrix & 1) | (nRow << 1) | (bRight ? (1 << 30) : 0);
    }

    CMenuTwitch();
    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void OnClosed() override;
    void DrawMain() override;

    // The choice list's answer for the poll row being chosen.
    void AnswerLevel(int32_t nChoice);

    int32_t GetPollRowCount() const { return int32_t(m_polls.size()); }
    int32_t GetShownLevel(int32_t nPoll) const { return m_anShownLevels[size_t(nPoll)]; }
    const GlyphCode* GetAccountLine() const;
    bool IsConnectShown() const;
    int32_t GetReturnMenu() const { return m_nReturnMenu; }
    CButtonCheckBox* GetAutoConnectBox() const { return m_pAutoConnect; }
    CButtonCheckBox* GetNotificationBox() const { return m_pNotifications; }
    CButtonQuantitySelection* GetIntervalSlider() const { return m_pInterval; }

private:
    void StoreSettings();
    void ShowLevel(int32_t nPoll, int32_t nLevel);

    struct SPollRow
    {
        std::string sName;
        GlyphCode aTitle[128] = {};
        CGameButton* pLevel = nullptr;
    };
    std::vector<SPollRow> m_polls;
    std::vector<int32_t> m_anShownLevels;
    CGameButton* m_pAccount = nullptr;
    CButtonCheckBox* m_pAutoConnect = nullptr;
    CButtonCheckBox* m_pNotifications = nullptr;
    CButtonQuantitySelection* m_pInterval = nullptr;
    CButtonMenu* m_pConnect = nullptr;
    GlyphCode m_aAccountName[kNameCapacity] = {};
    bool m_bAccountKnown = false;
    bool m_bUserRequest = false;
    int32_t m_nReturnMenu = 0;
    int32_t m_nChoiceRow = -1;
};
