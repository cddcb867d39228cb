#pragma once
// CMenuItemsLog (screen 60): every kind of item the player has obtained, sorted by name and filtered by the
// tabs of filter screen 16; a chosen row shows, on a second panel, the quests (raids, or the camp) in which
// that item was found and how many. The player's menu opener fills it from the items log component
// (message 100) before the category bar pushes it. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonListInventory;
class CMenuFilter;
struct SFilter;
struct SItemsLogRow;

class CMenuItemsLog : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuItemsLog;
    static constexpr int32_t kRows = 1024;
    static constexpr int32_t kMaxFilters = 128;
    static constexpr float kListX = 970.0f, kListY = 150.0f, kListWidth = 880.0f, kListHeight = 850.0f;
    static constexpr float kDetailX = 70.0f, kDetailY = 150.0f, kDetailWidth = 880.0f, kDetailHeight = 425.0f;
    static constexpr float kRowX = 990.0f, kRowTop = 200.0f, kRowWidth = 825.0f, kRowHeight = 70.0f;
    static constexpr float kRowSpacing = 5.0f;
    static constexpr float kRowStep = kRowHeight + kRowSpacing;
    static constexpr float kClipLeft = 990.0f, kClipTop = 200.0f, kClipRight = 1815.0f, kClipBottom = 980.0f;
    static constexpr uint32_t kRowColour = 0xCC666666u;
    static constexpr uint32_t kNameColour = 0xFF000000u;
    static constexpr uint32_t kRowSprite = 0x1042Fu;
    static constexpr uint32_t kSelectedRowSprite = 0x10434u;
    static constexpr int32_t kTitleTextId = 0x1023C7D;
    static constexpr int32_t kDetailTitleTextId = 0x1023C7C;
    static constexpr int32_t kNoQuestTextId = 0x10200DE;
    static constexpr float kDetailLineTop = 300.0f, kDetailLineStep = 50.0f, kDetailTextX = 120.0f;
    static constexpr float kIconSize = 50.0f;
    static constexpr float kDetailTextSize = 25.0f;

    CMenuItemsLog();
    ~CMenuItemsLog() override;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuItemsLog>(); }

    // The entries of the items log (kept, not copied: the component owns them) and the filter screen the
    // list reads; at most 1024 entries are listed (the rest logged once), sorted by their item's name.
    void SetData(const SItemsLogRow* const* ppEntries, int32_t nCount, CMenuFilter* pFilterMenu);
    void ClearData() override;
    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void DrawMain() override;

    // The list again from the entries under the filter screen's current tab.
    void Rebuild();
    // The row shown lit and detailed; -1 none.
    void SetSelected(int32_t nRow);

    int32_t GetEntryCount() const { return m_nEntryCount; }
    const SItemsLogRow* GetEntry(int32_t n) const { return n >= 0 && n < m_nEntryCount ? m_apEntries[n] : nullptr; }
    int32_t GetShownCount() const { return m_nShownCount; }
    // The entry index a shown row keeps; -1 past the shown rows.
    int32_t GetRowEntry(int32_t nRow) const { return nRow >= 0 && nRow < m_nShownCount ? m_anRowEntry[nRow] : -1; }
    CButtonListInventory* GetRow(int32_t nRow) const { return nRow >= 0 && nRow < kRows ? m_apRows[nRow] : nullptr; }
    int32_t GetSelected() const { return m_nSelected; }
    int32_t GetFilterCount() const { return m_nFilterCount; }
    float GetContentHeight() const { return m_fContentHeight; }
    // The detail panel's find lines of the selected row: their number, and line i's number ("1 : ") and
    // text (the quest's title, or text 0x10200DE, then " ( <count> )").
    int32_t GetDetailLineCount() const { return m_nDetailLines; }
    const GlyphCode* GetDetailNumber(int32_t i) const { return m_aDetail[i].aNumber; }
    const GlyphCode* GetDetailText(int32_t i) const { return m_aDetail[i].aText; }

private:
    static constexpr int32_t kDetailCapacity = 160;
    struct SDetailLine
    {
        GlyphCode aNumber[16] = {};
        GlyphCode aText[kDetailCapacity] = {};
        float fTextX = 0.0f;
        int32_t nIcon = -1; // the quest giver's icon (a packed sprite id), -1 none
    };
    void BuildDetail();
    void DrawDetail(float fAlpha) const;
    static int32_t RowsClipZone();

    const SItemsLogRow* m_apEntries[kRows] = {};
    int32_t m_nEntryCount = 0;
    const SFilter* m_apFilters[kMaxFilters] = {};
    int32_t m_nFilterCount = 0;
    CMenuFilter* m_pFilterMenu = nullptr;
    int32_t m_nLastTab = 0;
    int32_t m_nSelected = -1;
    int32_t m_nShownCount = 0;
    float m_fContentHeight = 0.0f;
    int32_t m_anRowEntry[kRows] = {};
    SDetailLine m_aDetail[3];
    int32_t m_nDetailLines = 0;
    CButtonListInventory* m_apRows[kRows] = {}; // owned by matrix 0
};
