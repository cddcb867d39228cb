#pragma once
// The quest list of a quest-giver NPC (menu index 23): up to 64 quests the NPC gives and the talking player
// may see, each row with its status icon, and the detail panel of the quest under the cursor (the camp and
// player levels, the title, the minimum level, the experience and the reward items). A quest whose start
// condition fails is hidden (QuestOver unless the player had it, and unknown kinds) or locked (a building,
// the player's level, the camp's level), its lock told on the row. The first AutoStart quest of the range is
// chosen at once. Choosing a row closes the screen with the row's number; the talk component then reads
// GetSelectedQuest. CButtonQuestSelection is the row button. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameEntity;
class CButtonListInventory;
class CButtonSprite;
struct SQuestRecord;

// A row of the quest list: the quest's title, whether the player has done it, and its lock.
class CButtonQuestSelection final : public CGameButton
{
public:
    static constexpr int32_t kTitleCapacity = 128;
    enum ELock : int32_t
    {
        e_LockNone = 0,
        e_LockBuilding = 3,
        e_LockPlayerLevel = 4,
        e_LockCampLevel = 5,
    };
    CButtonQuestSelection(float x, float y, float fWidth, float fHeight);
    void SetTitle(const GlyphCode* pTitle);
    const GlyphCode* GetTitle() const { return m_aTitle; }
    void SetLock(int32_t nKind, int32_t nValue)
    {
        m_nLockKind = nKind;
        m_nLockValue = nValue;
    }
    int32_t GetLockKind() const { return m_nLockKind; }
    int32_t GetLockValue() const { return m_nLockValue; }
    // The lock line under the caption: the reason's text, then a space and the building's name (kind 3) or
    // the level asked for (kinds 4 and 5); false, with an empty line, for a building the game data does not
    // know.
    static constexpr int32_t kLockLineCapacity = 128; // glyphs, the terminator included
    bool ComposeLockLine(GlyphCode (&aLine)[kLockLineCapacity]) const;
    bool m_bDone = false;
    int32_t m_nQuestIndex = -1;
    void Draw() override;

private:
    GlyphCode m_aTitle[kTitleCapacity] = {};
    int32_t m_nLockKind = e_LockNone;
    int32_t m_nLockValue = 0;
    uint32_t m_nBackground = 0x1042Fu;
    // The background: a window of the row's size at a random place of its texture, picked once the
    // texture is loaded; the three backgrounds show the same window.
    SSpriteRecord m_Window{-1, 0.0f, 0.0f, 1.0f, 1.0f};
    bool m_bWindowPicked = false;
};

class CMenuQuestSelection final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuQuestSelection;
    static constexpr int32_t kRows = 64;
    static constexpr int32_t kListColumns = kRows + 1; // the list's matrix: a row's button and icon a column
    // Where a pad's pointer starts: the main panel's middle, one and a half rows below its top.
    static constexpr float kPadPointerX = 350.0f, kPadPointerY = 292.5f;
    static constexpr int32_t kRewardEntries = 10;
    static constexpr int32_t kCodeReward = 6000;
    static constexpr float kRowX = 165.0f, kRowY = 175.0f, kRowStep = 95.0f, kRowWidth = 450.0f, kRowHeight = 90.0f;
    static constexpr float kIconX = 70.0f, kIconSize = 90.0f;
    // The list scrolls inside (50, 170)-(620, 960); its content ends 95 below the last listed row's top.
    static constexpr float kListLeft = 50.0f, kListTop = 170.0f, kListRight = 620.0f, kListBottom = 960.0f;
    static constexpr float kListWheelSpeed = 6000.0f, kListDragSpeed = 400.0f, kListStickSpeed = 1200.0f;
    // The detail panel's reward list (matrix 1): entry j at (1380, 550 + 85 j), 430 x 80, cut to
    // (1360, 550)-(1820, 970).
    static constexpr float kRewardX = 1380.0f, kRewardY = 550.0f, kRewardWidth = 430.0f, kRewardHeight = 80.0f;
    static constexpr float kRewardStep = 85.0f, kRewardZoneLeft = 1360.0f, kRewardZoneRight = 1820.0f;
    static constexpr float kRewardZoneBottom = 970.0f;
    static constexpr float kRewardWheelSpeed = 24000.0f;
    // An Elite row's icon explains itself in a pop-up above it.
    static constexpr int32_t kElitePopUpText = 0x10231FD;
    static constexpr uint32_t kElitePopUpColour = 0xF2CF39u;
    static constexpr uint32_t kIconColour = 0xFF808080u; // the status icons, every state

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuQuestSelection>(); }
    static CMenuQuestSelection* Get();
    CMenuQuestSelection();

    // The talking player, stored before the screen is pushed.
    void SetPlayer(CGameEntity* pPlayer) { m_pPlayer = pPlayer; }
    // The rows of the NPC description's quests for the player (see above). A giver without quests closes
    // the screen at once; a negative index closes it on its next update.
    void SetNpc(int32_t nNpcIndex);
    // The chosen quest's index: -1 when the screen closed with -1 or -2.
    int32_t GetSelectedQuest() const;

    int32_t GetRowCount() const { return m_nRowCount; }
    int32_t GetNpcIcon() const { return m_nNpcIcon; }
    const CButtonQuestSelection* GetRow(int32_t n) const { return n >= 0 && n < kRows ? m_apRows[n] : nullptr; }
    uint32_t GetRowIcon(int32_t n) const { return n >= 0 && n < kRows ? m_anIcons[n] : 0u; }
    // The row's status icon button (row 1 of the list's matrix) and the detail panel's reward entry.
    const CButtonSprite* GetRowIconButton(int32_t n) const { return n >= 0 && n < kRows ? m_apIcons[n] : nullptr; }
    const CButtonListInventory* GetRewardEntry(int32_t n) const
    {
        return n >= 0 && n < kRewardEntries ? m_apRewards[n] : nullptr;
    }
    // The status icon of the row's quest (see the table in the source).
    static uint32_t StatusIcon(bool bVideo, bool bElite, bool bLocked, bool bDone, bool bAlien, int32_t nPlayerLevel);

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void OnCloseStart(float fTime) override;
    void DrawMain() override;

private:
    // The list's scroll view over its clip zone, its content as many rows as are listed.
    void SetListView();
    void DrawDetail(int32_t nQuest);
    // The reward entries of the quest the detail panel shows (none: -1), filled when that quest changes.
    void ShowRewards(int32_t nQuest);
    // Row r's status icon (a texture, untinted in every state), with the Elite pop-up when bElite; shown.
    void SetRowIcon(int32_t r, uint32_t nIcon, bool bElite);

    int32_t m_nNpcIndex = -1;
    int32_t m_nGiverFirst = 0;
    int32_t m_nGiverCount = 0;
    int32_t m_nNameTextId = -1;
    int32_t m_nNpcIcon = -1; // the NPC's icon (a packed sprite id), shown on its name tab
    int32_t m_nRowCount = 0;
    CGameEntity* m_pPlayer = nullptr;
    CButtonQuestSelection* m_apRows[kRows] = {};
    uint32_t m_anIcons[kRows] = {}; // the rows' status icons (textures)
    CButtonSprite* m_apIcons[kRows] = {};
    std::unique_ptr<CEIHM_ButtonPopUp> m_apElitePopUps[kRows]; // each while its row's icon is not Elite
    CButtonListInventory* m_apRewards[kRewardEntries] = {};
    GlyphCode m_aRewardLabels[kRewardEntries][64] = {};
    int32_t m_nRewardQuest = -1; // the quest whose rewards the entries show
};
