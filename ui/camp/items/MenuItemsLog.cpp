/*
 * Shows a list of logged items sorted by name and, for the row picked, a detail panel naming up to
 * three quests with a count for each. SetData stores the sorted entries and the filters they can
 * be shown under, so it has to run before Open, which turns those filters into tabs on the paired
 * filter screen. Rebuild then maps the entries that pass the current tab onto a fixed pool of row
 * buttons, and Update repeats this when the tab changes. A click arrives as a row position in
 * SelectMenu and leads through SetSelected to BuildDetail, which prepares the text that DrawDetail
 * draws on later frames.
 */
#include "ui/camp/items/MenuItemsLog.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/Filters.h"
#include "game/data/items/ItemRecords.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/save/PersoItemsLog.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <cstdio>
#include <iterator>

namespace
{
// The rows' clip zone (main thread): found again after the table was cleared.
int32_t s_nItemsLogClip = -1;

// Null stands for a missing database, a null entry or an index outside the object table. Callers
// rely on this: the name copy falls back to no text and Rebuild leaves the entry out of the list.
const SObjectRecord* LogItem(const SItemsLogRow* pEntry)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && pEntry && pEntry->nIndex >= 0 && pEntry->nIndex < pData->GetObjectCount()
               ? pData->GetObjectRecord(pEntry->nIndex)
               : nullptr;
}

// The item's name text copied into the buffer (empty when it has none); the text table's own buffer only
// lasts until its next read.
const GlyphCode* CopyLogItemName(const SItemsLogRow* pEntry, GlyphCode (&aOut)[CButtonListInventory::kNameCapacity])
{
    // Returns the caller's buffer so that the call can be passed straight on as an argument. Two
    // names to be compared need two buffers, as in SetData.
    const SObjectRecord* pRecord = LogItem(pEntry);
    const int32_t nText = pRecord ? pRecord->GetFirstTextId() : -1;
    CopyCaption(aOut, CButtonListInventory::kNameCapacity, nText >= 0 ? CTextTable::GetText(nText) : nullptr);
    return aOut;
}

// Glyph strings compared code by code.
int32_t CompareNames(const GlyphCode* a, const GlyphCode* b)
{
    for (;; ++a, ++b)
    {
        // The difference is tested before the end, so when one name is the start of the other the
        // loop stops at the shorter one's zero and reads no further.
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

// The quest of the database whose id is that; null for the camp and unknown ids.
const SQuestRecord* FindQuestById(int32_t nQuestId)
{
    // A linear scan in which the first match wins. Without a database the loop does not run and
    // the result is null.
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetQuestCount(); ++i)
        if (const SQuestRecord* pQuest = pData->GetQuest(i); pQuest && int32_t(pQuest->nId) == nQuestId)
            return pQuest;
    return nullptr;
}

} // namespace

CMenuItemsLog::CMenuItemsLog()
{
    m_fCloseTime = 0.2f;
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kRows, 1), 0, true);
    // The rows are built once, hidden and without item or name; Rebuild only refills and shows
    // them. Each is added under its own position, the number SelectMenu takes as a row.
    GlyphCode kNoName[1] = {0};
    for (int32_t r = 0; r < kRows; ++r)
    {
        auto* pRow = new CButtonListInventory(kRowX, kRowTop + kRowStep * float(r), kRowWidth, kRowHeight, -1, kNoName);
        pRow->SetVisible(false);
        pRow->m_bDraggable = false;
        pRow->m_bAlternatePanel = true;
        pRow->m_nPanelColour = kRowColour;
        pRow->m_nClickSound = kInterfaceSoundClick;
        pRow->SetPanelSprite(int32_t(kRowSprite));
        m_apRows[r] = pRow;
        AddButton(pRow, 0, r, r, 0);
    }
}

CMenuItemsLog::~CMenuItemsLog() = default;

int32_t CMenuItemsLog::RowsClipZone()
{
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kClipLeft, kClipTop, kClipRight, kClipBottom, 0.0f, 0.0f, e_ClipAlignCentre);
    return CEIHM_ClipZone::Ensure(s_nItemsLogClip, zone);
}

// Only the pointers are kept, so the entries must outlive their use here, until ClearData or the
// next SetData. Null entries are skipped and take up no room in the list.
void CMenuItemsLog::SetData(const SItemsLogRow* const* ppEntries, int32_t nCount, CMenuFilter* pFilterMenu)
{
    m_pFilterMenu = pFilterMenu;
    m_nEntryCount = 0;
    if (nCount > kRows)
        LogPrintf("CMenuItemsLog: %d entries given, the first %d listed\n", nCount, kRows);
    for (int32_t n = 0; ppEntries && n < nCount && m_nEntryCount < kRows; ++n)
    {
        const SItemsLogRow* pEntry = ppEntries[n];
        if (!pEntry)
            continue;
        // Binary search on the item names; an equal name stops the search.
        GlyphCode aName[CButtonListInventory::kNameCapacity], aOther[CButtonListInventory::kNameCapacity];
        CopyLogItemName(pEntry, aName);
        // With A, C, E stored and D coming in, mid 1 (C) moves lo to 2, mid 2 (E) moves hi to 2,
        // and D goes in at 2. A second C would stop at mid 1 and land in front of the first.
        int32_t lo = 0, hi = m_nEntryCount;
        while (lo < hi)
        {
            const int32_t mid = (lo + hi) / 2;
            const int32_t c = CompareNames(aName, CopyLogItemName(m_apEntries[mid], aOther));
            if (c == 0)
            {
                lo = mid;
                break;
            }
            if (c < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        // Shifts from the end downwards, so that no pointer is overwritten before it has been
        // moved.
        for (int32_t k = m_nEntryCount; k > lo; --k)
            m_apEntries[k] = m_apEntries[k - 1];
        m_apEntries[lo] = pEntry;
        ++m_nEntryCount;
    }
    m_nFilterCount = CMenuFilter::CollectObjectFilters(HashStringId("ID_PLAYER"), m_apFilters, kMaxFilters);
}

void CMenuItemsLog::ClearData()
{
    m_pFilterMenu = nullptr;
    m_nEntryCount = 0;
    m_nFilterCount = 0;
    m_nSelected = -1;
    m_nShownCount = 0;
    m_nDetailLines = 0;
    for (CButtonListInventory* pRow : m_apRows)
        pRow->SetVisible(false);
}

void CMenuItemsLog::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuItemsLog");
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
    {
        // The view is read, changed and written back, here and in Rebuild, so that each sets its
        // own part and keeps the other's: the zone here, the content extent there.
        CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
        view.nZone = RowsClipZone();
        pList->SetScrollView(view);
        // Scrolling by minus the current offset brings the list back to its start on each opening.
        pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
    }
    if (m_pFilterMenu)
    {
        // Placed by its height so that its lower edge is 40 units below the list's top: a height
        // of 100 gives a y of kListY - 60.
        m_pFilterMenu->MoveTo(kRowX, kListY - m_pFilterMenu->GetHeight() + 40.0f);
        // The tabs of an earlier opening would otherwise stay and the new ones be added after
        // them.
        m_pFilterMenu->ClearTabs();
        for (int32_t n = 0; n < m_nFilterCount; ++n)
            m_pFilterMenu->AddTab(m_apFilters[n]);
    }
    // Remembered here so that the first Update does not take the current tab for a change and
    // rebuild again.
    m_nLastTab = m_pFilterMenu ? m_pFilterMenu->GetCurrentTab() : -1;
    SetSelected(-1);
    Rebuild();
}

void CMenuItemsLog::Rebuild()
{
    // A negative id switches the filter off. Entries without an item record are left out in either
    // case.
    const int64_t nFilter = m_pFilterMenu ? m_pFilterMenu->GetCurrentFilterId() : -1;
    m_nShownCount = 0;
    // Without filter tabs (game data whose filters name no menu) every entry shows, as in the inventory.
    for (int32_t n = 0; n < m_nEntryCount; ++n)
    {
        const SObjectRecord* pRecord = LogItem(m_apEntries[n]);
        if (!pRecord || (nFilter >= 0 && !pRecord->filters.Contains(uint32_t(nFilter))))
            continue;
        CButtonListInventory& row = *m_apRows[m_nShownCount];
        GlyphCode aName[CButtonListInventory::kNameCapacity];
        row.SetItemText(CopyLogItemName(m_apEntries[n], aName), kNameColour);
        row.SetItemIndex(pRecord->icons.empty() ? -1 : pRecord->GetFirstIcon());
        row.SetVisible(true);
        // Ties the row back to its entry, since filtering makes the two positions differ: if only
        // entries 0 and 2 pass, rows 0 and 1 hold 0 and 2.
        m_anRowEntry[m_nShownCount] = n;
        ++m_nShownCount;
    }
    // Rows left over from a longer list are hidden, as they still carry their old text.
    for (int32_t r = m_nShownCount; r < kRows; ++r)
        m_apRows[r]->SetVisible(false);
    m_fContentHeight = kRowStep * float(m_nShownCount) + 195.0f;
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
    {
        CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
        view.content = {kClipLeft, kClipTop, kClipRight, kClipTop + m_fContentHeight};
        pList->SetScrollView(view);
        pList->ScrollBy(0.0f, 0.0f);
    }
}

void CMenuItemsLog::SetSelected(int32_t nRow)
{
    // The old row gets its plain sprite back before the new one is lit; in the reverse order,
    // picking the same row twice would leave it unlit. A position outside the shown rows counts as
    // no selection.
    if (m_nSelected >= 0 && m_nSelected < kRows)
        m_apRows[m_nSelected]->SetPanelSprite(int32_t(kRowSprite));
    m_nSelected = nRow >= 0 && nRow < m_nShownCount ? nRow : -1;
    if (m_nSelected >= 0)
        m_apRows[m_nSelected]->SetPanelSprite(int32_t(kSelectedRowSprite));
    BuildDetail();
}

void CMenuItemsLog::Update(float dt)
{
    const int32_t nTab = m_pFilterMenu ? m_pFilterMenu->GetCurrentTab() : -1;
    if (nTab != m_nLastTab)
    {
        m_nLastTab = nTab;
        // A selection is a row position, and after a rebuild that row may hold another entry, so
        // it is dropped first.
        SetSelected(-1);
        Rebuild();
    }
    CGameMenu::Update(dt);
}

void CMenuItemsLog::SelectMenu(int32_t nCode)
{
    // Codes other than a row or back do nothing beyond the reset of the matrices.
    if (nCode >= 0 && nCode < kRows)
        SetSelected(nCode);
    else if (nCode == kMenuCodeBack)
        CGameMenu::SelectMenu(nCode);
    ResetMatrices();
}

void CMenuItemsLog::OnClosed()
{
    SetSelected(-1);
    CGameMenu::OnClosed();
}

// Runs on each selection change, also to none, where it leaves zero lines. Texts and positions are
// worked out here once, so drawing needs no quest lookup.
void CMenuItemsLog::BuildDetail()
{
    m_nDetailLines = 0;
    const SItemsLogRow* pEntry = GetEntry(GetRowEntry(m_nSelected));
    if (!pEntry)
        return;
    const CNpcDescriptionTable* pNpcs = CNpcDescriptionTable::Get();
    for (int32_t i = 0; i < pEntry->nPairs && i < 3; ++i)
    {
        const SItemsLogPair& find = pEntry->aPairs[i];
        SDetailLine& line = m_aDetail[m_nDetailLines++];
        char aNumber[16];
        std::snprintf(aNumber, sizeof(aNumber), "%d : ", i + 1);
        TextToGlyphs(line.aNumber, aNumber, std::size(line.aNumber));
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(line.aNumber, kDefaultFontId, kDetailTextSize, &w, &h);
        // The text starts 20 units after the measured number: a number 40 wide puts it at
        // kDetailTextX + 60, or + 130 once an icon is placed between them.
        line.fTextX = kDetailTextX + w + 20.0f;
        line.nIcon = -1;
        const SQuestRecord* pQuest = FindQuestById(find.nQuestId);
        if (pQuest && pNpcs)
        {
            // The quest giver's icon, when its description is known, and the text moved past it.
            const int32_t nNpc = FindQuestNpcIndex(pQuest->nGiverNpcId);
            const SNpcDescription* pNpc = nNpc >= 0 ? pNpcs->GetDescription(nNpc) : nullptr;
            if (pNpc && pNpc->nIconTextId >= 0)
            {
                line.nIcon = pNpc->nIconTextId;
                line.fTextX += 70.0f;
            }
        }
        // An id that matches no quest, or a quest without a title, shows the substitute text,
        // still followed by its count.
        const int32_t nTitle = pQuest && pQuest->nTitleTextId >= 0 ? pQuest->nTitleTextId : kNoQuestTextId;
        // The title is cut short to keep 24 glyphs free for the count, which is written from the
        // title's end: "Hunt" gives n = 4, and a count of 3 makes it "Hunt ( 3 )".
        const int32_t n = CopyCaption(line.aText, kDetailCapacity - 24, CTextTable::GetText(nTitle));
        char aCount[24];
        std::snprintf(aCount, sizeof(aCount), " ( %d )", find.nCount);
        TextToGlyphs(line.aText + n, aCount, size_t(kDetailCapacity - n));
    }
}

void CMenuItemsLog::DrawDetail(float fAlpha) const
{
    DrawSprite(kDetailX, kDetailY, kPanelOuterTexture, kDetailWidth, kDetailHeight, 163, 5.0f, fAlpha, 178, false,
               0xFF000000u);
    DrawSprite(90.0f, 170.0f, kPanelInnerTexture, 840.0f, 385.0f, 171, 5.0f, fAlpha, 255, false, 0xFF000000u);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nBlack = ApplyFade(0x000000u, 0.8f * fAlpha);
    draw.DrawText(kDetailTextX, 200.0f, CTextTable::GetText(kDetailTitleTextId), kDefaultFontId, kDetailTextSize, nBlack,
                  0.0f, 0xFF000000u);
    for (int32_t i = 0; i < m_nDetailLines; ++i)
    {
        const SDetailLine& line = m_aDetail[i];
        const float y = kDetailLineTop + kDetailLineStep * float(i);
        draw.DrawText(kDetailTextX, y, line.aNumber, kDefaultFontId, kDetailTextSize, nBlack, 0.0f, 0xFF000000u);
        if (line.nIcon >= 0)
        {
            // The scale is the wanted size divided by the sprite's own, per axis, so each icon
            // fills the same square. A size of zero is skipped, as it would divide by zero.
            float w = 0.0f, h = 0.0f;
            CEIHM_DrawInterface::GetMenuSpriteSize(line.nIcon, false, &w, &h);
            if (w > 0.0f && h > 0.0f)
                draw.DrawMenuSprite(line.nIcon, false, line.fTextX - 70.0f + 25.0f, y + 15.0f, kIconSize / w,
                                    kIconSize / h, ApplyFade(kUntinted, fAlpha), false);
        }
        draw.DrawText(line.fTextX, y, line.aText, kDefaultFontId, kDetailTextSize, nBlack, 0.0f, 0xFF000000u);
    }
}

void CMenuItemsLog::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawButtonPrompt(kListX, kListY, kTitleTextId, false, -1);
    DrawSprite(kListX, kListY, kPanelOuterTexture, kListWidth, kListHeight, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    if (m_nSelected >= 0)
        DrawDetail(fAlpha);
    // Called last, so that what the base class draws comes over the panels.
    CGameMenu::DrawMain();
}
