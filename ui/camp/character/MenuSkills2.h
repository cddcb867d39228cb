#pragma once
// CMenuSkills2 (menu index 30): the skills of one type (0 the character's, held by the player's entity; 1
// the camp's, held by the camp's entity) as a scrolling list under the skill filter tabs of screen 16. A
// row shows the skill's name and level, the description of its next step, the quarters bought towards it,
// the level the step needs and the price of one quarter (the step's XpCost / 4). A purchase sends event
// 311 to the skills' owner with the level and progress the screen saw; one purchase is pending at a time
// and is paid from the player's points when the owner's answer (event 312) says it was counted. The rows are
// the cells of matrix 0 (row i: the skill's box, code i, and its invisible tooltip button, code 100000 + i),
// clipped to the list and scrolled by the wheel, the stick or a drag. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/buttons/PopUpObject.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/camp/character/ButtonSkill2.h"
#include "game/entities/session/MenuIds.h"

class CGameEntity;
class CMenuFilter;
class CPersonnage;
struct SSkillRecord;

class CMenuSkills2 final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuSkills2;
    static constexpr int32_t kMaxSkills = 256;
    static constexpr int32_t kQuarters = 4;
    // A row's quarters towards its next step: segments 140 x 1 on a dark track, 143 apart.
    static constexpr float kQuarterWidth = 140.0f, kQuarterHeight = 1.0f, kQuarterStep = 143.0f;
    static constexpr int32_t kInvisibleCodeBase = 100000;
    static constexpr int32_t kSkillTypeCharacter = 0;
    static constexpr int32_t kSkillTypeCamp = 1;
    static constexpr int32_t kTextNextStep = 0x102009C;
    static constexpr int32_t kTextCurrentStep = 0x102009B;
    static constexpr int32_t kTextComplete = 0x1024D42;
    static constexpr int32_t kTextPoints = 0x1023E96;
    static constexpr int32_t kTextTitle = 0x10200C1;
    // Layout (design units).
    static constexpr float kPanelX = 970.0f, kPanelY = 150.0f, kPanelWidth = 880.0f, kPanelHeight = 850.0f;
    static constexpr float kListTop = 255.0f, kListBottom = 975.0f;
    static constexpr float kRowX = 988.0f, kRowY = 260.0f, kRowWidth = 820.0f, kRowHeight = 105.0f;
    static constexpr float kRowStep = 108.0f;
    static constexpr float kFilterX = 988.0f, kFilterY = 210.0f;
    static constexpr float kFrameInset = 5.0f; // the panel's and the header box's frames
    static constexpr uint32_t kPanelBrightness = 178;
    static constexpr float kListLeft = 970.0f, kListRight = 1810.0f;
    static constexpr float kWheelSpeed = 6000.0f, kDragSpeed = 100.0f, kStickSpeed = 1200.0f;

    // One skill's state in the owner's table: the finished steps and the quarters of the next one.
    struct SSkillState
    {
        int8_t nLevel = 0;
        uint8_t nProgress = 0;
    };
    struct SSources
    {
        int32_t (*pfnSkillCount)() = nullptr;
        const SSkillRecord* (*pfnGetSkill)(int32_t nIndex) = nullptr;
        // Fills the 256 states from the owner's skills component (message 123); false when none answers.
        bool (*pfnReadStates)(CGameEntity* pOwner, SSkillState* pStates) = nullptr;
        // The owner's level (draw message 125): the player's, or the camp's for camp skills.
        int32_t (*pfnOwnerLevel)(CGameEntity* pOwner) = nullptr;
        int32_t (*pfnGetPoints)(CPersonnage* pPlayer) = nullptr;
        void (*pfnAddPoints)(CPersonnage* pPlayer, int32_t nAmount) = nullptr;
        // Event 311 to the owner's entity: the player's network id, the skill and what the screen saw.
        bool (*pfnSendRequest)(CGameEntity* pOwner, CPersonnage* pPlayer, int32_t nSkill, int32_t nLevel,
                               int32_t nProgress) = nullptr;
        void (*pfnRequestSave)(CPersonnage* pPlayer) = nullptr;
        // The player plays with keyboard and mouse: the pad hint under the panel is left out. Without it the
        // hint shows.
        bool (*pfnIsKeyboardMouse)(const CPersonnage* pPlayer) = nullptr;
    };
    static SSources GameSources();
    static SSources SetSources(const SSources& sources);

    CMenuSkills2();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuSkills2>(); }
    static CMenuSkills2* Get();

    // Set by the openers before the screen is pushed; the player is kept by openers that pass null.
    void SetData(CPersonnage* pPlayer, CGameEntity* pSkillOwner, int32_t nSkillType);
    CPersonnage* GetPlayer() const { return m_pPlayer; }
    CGameEntity* GetSkillOwner() const { return m_pSkillOwner; }
    int32_t GetSkillType() const { return m_nSkillType; }

    // The price of one quarter of the skill at that level; -1 for a complete skill or no such skill.
    static int32_t QuarterPrice(const SSkillRecord& skill, int32_t nLevel);

    void Open() override;
    void Update(float dt) override;
    // 0..255: buys a quarter of that row's skill; 100000 + i: the row's tooltip button; -2 closes.
    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;

    // The owner's answer to the pending purchase (event 312).
    void OnUpgradeAnswer(bool bSuccess);

    int32_t GetRowCount() const { return m_nRows; }
    // The skill index shown on a row; -1 past the rows.
    int32_t GetRowSkill(int32_t nRow) const { return nRow >= 0 && nRow < m_nRows ? m_anRowSkills[nRow] : -1; }
    // Whether the row's purchase button can be pressed now.
    bool IsRowEnabled(int32_t nRow) const;
    // Whether the row shows the level its next step needs (in place of the price).
    bool IsRowLevelRequired(int32_t nRow) const;
    int32_t GetPendingRow() const { return m_nPendingButton; }
    SSkillState GetSkillState(int32_t nSkill) const;
    // The skill record of that index (null outside the game's skills).
    const SSkillRecord* GetSkillRecord(int32_t nSkill) const;
    // A row's tooltip with its lines built: the bonuses of the last finished step (when there is one) under
    // text 0x102009B, then those of the next step (unless the skill is complete) under text 0x102009C. It
    // shows beside its row while the pointer is on the row. Past the rows: an empty tooltip.
    const CPopUpObject& BuildTooltip(int32_t nRow);
    CButtonSkill2* GetRowButton(int32_t nRow) const { return nRow >= 0 && nRow < kMaxSkills ? m_apRows[nRow] : nullptr; }
    CButtonInvisiblePopup* GetRowPopUpButton(int32_t nRow) const
    {
        return nRow >= 0 && nRow < kMaxSkills ? m_apPopUpButtons[nRow] : nullptr;
    }

private:
    void ReadStates();
    void Rebuild();
    int64_t CurrentFilter() const;
    CMenuFilter* FilterMenu() const;
    void CollectFilters();
    bool RowUsable(int32_t nRow, bool* pLevelRequired) const;
    float ContentHeight() const;
    void SetListView();
    void ScrollToTop();

    CPersonnage* m_pPlayer = nullptr;
    CGameEntity* m_pSkillOwner = nullptr;
    int32_t m_nSkillType = kSkillTypeCharacter;
    SSkillState m_aStates[kMaxSkills] = {};
    int32_t m_anRowSkills[kMaxSkills] = {};
    int32_t m_nRows = 0;
    int32_t m_nOwnerLevel = 1;
    int32_t m_nPendingButton = -1;
    int32_t m_nPendingPrice = 0;
    int32_t m_nLastTab = -1;
    CButtonSkill2* m_apRows[kMaxSkills] = {};                 // owned by matrix 0
    CButtonInvisiblePopup* m_apPopUpButtons[kMaxSkills] = {}; // owned by matrix 0
    CPopUpObject m_NoTooltip{nullptr};
};
