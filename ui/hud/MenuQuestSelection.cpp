/*
 * Shows the quests one NPC gives as a scrolling list, with a panel describing the quest under the
 * cursor. SetNpc does the loading: it reads the giver's quest range, tests each quest's
 * conditions, and fills rows that are open, locked with a reason, or left out. While the screen is
 * drawn, DrawMain turns the cursor's column into a quest and passes it to DrawDetail, which
 * refreshes the reward entries through ShowRewards. SelectMenu lets through the back code and
 * unlocked rows, and GetSelectedQuest then turns the chosen code into a quest index. That index
 * lives in the rows, so it must be read before the next SetNpc clears them.
 */
#include "ui/hud/MenuQuestSelection.h"

#include <algorithm>
#include <cstdio>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/Conditions.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestMenuShell.h"
#include "ui/hud/QuestPanelDraw.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/player/actions/PersoTutorials.h"

namespace
{
// Starts at -1; SetListView hands it to Ensure and puts the zone it returns into the list's scroll
// view.
int32_t s_nSelectListZone = -1; // the list's clip zone, main thread
constexpr uint32_t kSelectRowWindowTexture = 0x1042Fu;
constexpr float kSelectRowCaptionSize = 30.0f;
constexpr float kSelectPanelX = 50.0f, kSelectPanelY = 150.0f, kSelectPanelWidth = 600.0f, kSelectPanelHeight = 830.0f;
constexpr float kSelectDetailX = 1360.0f;
constexpr int32_t kSelectOuterFrame = 163, kSelectInnerFrame = 171;
constexpr float kSelectFrameInset = 5.0f;
// These colours carry no alpha byte, so each use ORs in 0xFF000000 before fading: 0x79671C becomes
// 0xFF79671C.
constexpr uint32_t kSelectLabelColour = 0x79671Cu, kSelectValueColour = 0xF2CF39u;
constexpr int32_t kSelectTextCampLevel = 0x1020017, kSelectTextPlayerLevel = 0x10200E9, kSelectTextMinLevel = 0x10200E7;
constexpr int32_t kSelectTextExperience = 0x10200EA, kSelectTextFactor = 0x10200EB, kSelectTextTotal = 0x10200EC;
constexpr int32_t kSelectTextLockBuilding = 0x10245DF, kSelectTextLockPlayer = 0x1024DEF, kSelectTextLockCamp = 0x1022FFC;
constexpr int32_t kSelectTextPadHint = 0x10245E5;
constexpr float kSelectLockBuildingSize = 23.0f, kSelectLockSize = 25.0f;
constexpr int32_t kSelectStateTaken = 0; // a quest state above it: the player had the quest

// The text of an id followed by a formatted value, drawn as one line.
void SelectDrawLabelValue(float x, float y, float fRight, int32_t nLabel, const char* pValue, float fSize, float fAlpha)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawTextAligned(x, y, 0, CTextTable::GetText(nLabel), kDefaultFontId, fSize,
                         CGameMenu::ApplyFade(0xFF000000u | kSelectLabelColour, fAlpha));
    // A right edge at or left of x means there is no room for a value, so the label is drawn
    // alone.
    if (fRight > x)
        draw.DrawString(fRight, y, 2, pValue, kDefaultFontId, fSize, CGameMenu::ApplyFade(0xFF000000u | kSelectValueColour, fAlpha));
}
// The constructor builds the reward entries with this layout and ShowRewards refills them with it,
// so both must keep using the same one for the positions and scrolling to agree.
constexpr QuestPanel::SRewardListLayout RewardLayout()
{
    using S = CMenuQuestSelection;
    return {S::kRewardX,        S::kRewardY,         S::kRewardWidth,      S::kRewardHeight, S::kRewardStep,
            S::kRewardZoneLeft, S::kRewardZoneRight, S::kRewardZoneBottom, S::kRewardWheelSpeed,
            S::kListDragSpeed,  S::kListStickSpeed,  1};
}
} // namespace

// ---- the row button -------------------------------------------------------------------------------------

CButtonQuestSelection::CButtonQuestSelection(float x, float y, float fWidth, float fHeight)
    : CGameButton(x, y, int32_t(kLargeFontId), nullptr, 0, fWidth, fHeight)
{
    
    // The caption is tied to m_aTitle once, here. SetTitle later rewrites that buffer and does not
    // call SetText again.
    SetText(m_aTitle, kSelectRowCaptionSize, true, true, int32_t(kLargeFontId), 0xFF000000u, 0xFF000000u);
    m_nClickSound = kInterfaceSoundClick;
}

void CButtonQuestSelection::SetTitle(const GlyphCode* pTitle)
{
    CopyCaption(m_aTitle, kTitleCapacity, pTitle);
}

// Draws from back to front: background, lock line, then the base button. The background and lock
// line add the owner's scroll offset themselves, so a change to the row's position has to be made
// in both.
void CButtonQuestSelection::Draw()
{
    if (!IsVisible())
        return;
    const int32_t nState = GetState();
    // A state other than these two keeps the background chosen on an earlier draw.
    if (nState == e_ButtonState_Highlighted)
        m_nBackground = 0x10434u;
    else if (nState == e_ButtonState_Normal)
        m_nBackground = m_bDone ? 0x10433u : 0x1042Fu;
    // The background: a window of the row's size at a random place of its texture, moved with the list.
    if (!m_bWindowPicked && MakeRandomSpriteRegion(&m_Window, int32_t(kSelectRowWindowTexture), m_Rect.fWidth, m_Rect.fHeight))
        m_bWindowPicked = true;
    const float fScrollX = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, fScrollY = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    const float fRatio = GetMenu() ? GetMenu()->GetTransitionRatio() : 1.0f;
    if (m_bWindowPicked)
    {
        // The region is picked once and kept in m_Window; only this copy gets the current texture
        // id. A row that becomes highlighted or done therefore changes texture while showing the
        // same piece of it, instead of jumping to another random place.
        SSpriteRecord window = m_Window;
        window.m_nResourceId = int32_t(m_nBackground);
        CGameMenu::DrawSpriteEx(m_Rect.fX + fScrollX, m_Rect.fY + fScrollY, window, m_Rect.fWidth, m_Rect.fHeight, 171,
                                5.0f, fRatio, 255, 0xFF000000u);
    }
    else // not loaded yet: the texture as the screen shows it behind the row
        CGameMenu::DrawSprite(m_Rect.fX + fScrollX, m_Rect.fY + fScrollY, m_nBackground, m_Rect.fWidth, m_Rect.fHeight,
                              171, 5.0f, fRatio, 255, false, 0xFF000000u);
    if (m_nLockKind != e_LockNone)
    {
        // One line: the reason, then the building's name (nothing when the game data does not know it) or the
        // level asked for.
        GlyphCode aLine[kLockLineCapacity];
        if (ComposeLockLine(aLine))
        {
            // Centred across the row, with y at 80 % of its height: in a row 100 units high the
            // line is placed 80 units below the top.
            const float fMidX = m_Rect.fX + fScrollX + m_Rect.fWidth * 0.5f;
            const float fY = m_Rect.fY + fScrollY + m_Rect.fHeight * 0.8f;
            GetDrawInterface().DrawTextCentred(fMidX, fY, aLine, kDefaultFontId,
                                               m_nLockKind == e_LockBuilding ? kSelectLockBuildingSize : kSelectLockSize,
                                               0xFF660000u, 0.0f, 0xFF808080u);
        }
    }
    CGameButton::Draw();
}

// Builds the lock line in aLine and returns whether there is one to draw. m_nLockValue is a
// building id for e_LockBuilding and a level for the other kinds. The last text serves every kind
// not named before it, so Draw rules out e_LockNone before calling.
bool CButtonQuestSelection::ComposeLockLine(GlyphCode (&aLine)[kLockLineCapacity]) const
{
    const int32_t nText = m_nLockKind == e_LockBuilding    ? kSelectTextLockBuilding
                          : m_nLockKind == e_LockPlayerLevel ? kSelectTextLockPlayer
                                                             : kSelectTextLockCamp;
    int32_t n = 0;
    // Adds glyphs at n, which carries over from call to call. The n + 1 test keeps one place for
    // the terminator, so a text that is too long is cut short and aLine stays terminated. A null
    // text adds nothing.
    const auto Append = [&](const GlyphCode* pGlyphs) {
        for (; pGlyphs && *pGlyphs && n + 1 < kLockLineCapacity; ++pGlyphs)
            aLine[n++] = *pGlyphs;
        aLine[n] = 0;
    };
    const auto AppendString = [&](const char* pText) {
        GlyphCode aGlyphs[kLockLineCapacity];
        TextToGlyphs(aGlyphs, pText, kLockLineCapacity);
        Append(aGlyphs);
    };
    aLine[0] = 0;
    if (m_nLockKind == e_LockBuilding)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SBuildingRecord* pBuilding =
            pData ? pData->GetBuilding(pData->FindObjectIndexById(uint32_t(m_nLockValue))) : nullptr;
        if (!pBuilding)
            return false; // a building the game data does not know: no line
        Append(CTextTable::GetText(nText));
        AppendString(" ");
        Append(pBuilding->textIds.empty() ? nullptr : CTextTable::GetText(pBuilding->textIds.front()));
        return true;
    }
    // 32 characters are ample: the longest result, a space and -2147483648, takes 12 and the
    // terminator.
    char szValue[32];
    std::snprintf(szValue, sizeof(szValue), " %d", m_nLockValue);
    Append(CTextTable::GetText(nText));
    AppendString(szValue);
    return true;
}

// ---- the screen ----------------------------------------------------------------------------------------

CMenuQuestSelection* CMenuQuestSelection::Get()
{
    return FindMenu<CMenuQuestSelection>(kMenuIndex);
}

// Builds both matrices once with every row hidden; SetNpc later fills and shows these same buttons
// rather than creating new ones. The matrix count has to be set before the matrices are put in
// place.
CMenuQuestSelection::CMenuQuestSelection()
{
    SetMatrixCount(2);
    // The list: row 0 the quests' buttons, row 1 their status icons beside them (the same codes).
    SetMatrix(new CGameButtonMatrix(2, kListColumns), 0, true);
    // Button code, matrix column and array index are all i. SelectMenu and GetSelectedQuest index
    // m_apRows by code and DrawMain does so by cursor column, so the three must stay equal. A
    // button that AddButton does not accept leaves a null entry, which is why the other methods
    // test the pointers.
    for (int32_t i = 0; i < kRows; ++i)
    {
        auto* pRow = new CButtonQuestSelection(kRowX, kRowY + kRowStep * float(i), kRowWidth, kRowHeight);
        pRow->SetVisible(false);
        m_apRows[i] = AddButton(pRow, 0, i, 0, i) == 0 ? pRow : nullptr;
        auto* pIcon = new CButtonSprite(kIconX, kRowY + kRowStep * float(i), kIconSize, kIconSize, -1, false);
        pIcon->SetVisible(false);
        m_apIcons[i] = AddButton(pIcon, 0, i, 1, i) == 0 ? pIcon : nullptr;
        // Each pop-up is created up front and waits in this array, unlinked, until SetRowIcon
        // gives it to an Elite quest's icon.
        m_apElitePopUps[i] = std::make_unique<CGamePopUp>(kElitePopUpText, kElitePopUpColour, int32_t(kDefaultFontId),
                                                          22.0f, pIcon, 0xFF000000u, CEIHM_ButtonPopUp::e_PopUpSide_Above);
    }
    // The detail panel's reward list.
    SetMatrix(new CGameButtonMatrix(1, kRewardEntries), 1, true);
    // All reward entries share kCodeReward. For a click on one to choose nothing, that code must
    // lie outside 0..kRows-1, the range SelectMenu accepts as rows.
    for (int32_t j = 0; j < kRewardEntries; ++j)
    {
        CButtonListInventory* pEntry = QuestPanel::MakeRewardEntry(j, RewardLayout());
        m_apRewards[j] = AddButton(pEntry, 1, kCodeReward, 0, j) == 0 ? pEntry : nullptr;
    }
}

// Sets the icon of row r and moves the Elite pop-up to where it belongs. The pop-up is owned
// either by m_apElitePopUps[r] or by the icon it is linked to. An Elite quest following another
// Elite one in the same row finds the array entry empty and leaves the link alone; an ordinary
// quest takes the pop-up back, so it can be linked again later.
void CMenuQuestSelection::SetRowIcon(int32_t r, uint32_t nIcon, bool bElite)
{
    m_anIcons[r] = nIcon;
    CButtonSprite* pIcon = m_apIcons[r];
    if (!pIcon)
        return;
    pIcon->SetSprite(int32_t(nIcon), false, e_ButtonState_All);
    // The colour is stored per icon and per button state, so each state's icons are tinted, after
    // SetSprite has set the sprite.
    for (int32_t nState = 0; nState < e_ButtonState_All; ++nState)
        for (CEIHM_Button::SIcon& icon : pIcon->GetIcons(nState))
            icon.nColour = kIconColour;
    // An Elite quest's icon explains itself; the others say nothing.
    if (bElite && m_apElitePopUps[r])
        pIcon->LinkPartner(m_apElitePopUps[r].release());
    else if (!bElite && !m_apElitePopUps[r] && pIcon->GetPopUp())
        m_apElitePopUps[r] = pIcon->ReleasePartner();
    pIcon->SetVisible(true);
}

// The order of the tests decides which status wins. A video quest that is not Elite has one icon
// even when locked or done, and a locked quest shows its lock even if it was done before. The
// alien icons need a level above 50: at 50 an alien quest still gets the ordinary icon, at 51 the
// alien one. Locked quests have no alien variant.
uint32_t CMenuQuestSelection::StatusIcon(bool bVideo, bool bElite, bool bLocked, bool bDone, bool bAlien,
                                         int32_t nPlayerLevel)
{
    const bool bAlienIcons = bAlien && nPlayerLevel > 50;
    if (bVideo && !bElite)
        return 0x103E8u;
    if (bLocked)
        return bElite ? 0x104ADu : 0x104AFu;
    if (bDone)
        return bAlienIcons ? (bElite ? 0x10564u : 0x10562u) : (bElite ? 0x104ACu : 0x104B0u);
    return bAlienIcons ? (bElite ? 0x10563u : 0x10561u) : (bElite ? 0x103E7u : 0x104AEu);
}

// Loads the list for an NPC, clearing the previous one first so that no old quest index or lock
// survives. A negative index stops after the clearing, and Update then closes the screen if it is
// in the menu stack. SetNpc can itself end the choice through SelectMenu: with the back code when
// the NPC gives no quest, or with a row when a quest starts by itself.
void CMenuQuestSelection::SetNpc(int32_t nNpcIndex)
{
    m_nNpcIndex = nNpcIndex;
    m_nRowCount = 0;
    m_nGiverFirst = 0;
    m_nGiverCount = 0;
    for (int32_t i = 0; i < kRows; ++i)
        if (m_apRows[i])
        {
            m_apRows[i]->SetVisible(false);
            m_apRows[i]->m_nQuestIndex = -1;
            m_apRows[i]->SetLock(CButtonQuestSelection::e_LockNone, 0);
        }
    for (CButtonSprite* pIcon : m_apIcons)
        if (pIcon)
            pIcon->SetVisible(false);
    // No quest in the detail panel yet: the reward entries hidden, the list's content empty.
    m_nRewardQuest = 0;
    // ShowRewards does nothing when asked for the quest it already shows. The remembered quest is
    // set to 0 just before, so that -1 counts as a change and the entries really are emptied.
    ShowRewards(-1);
    if (nNpcIndex < 0)
        return;
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcDescription* pNpc = pTable ? pTable->GetDescription(nNpcIndex) : nullptr;
    const CGameDataXML* pData = CGameDataXML::Get();
    SQuestRange range;
    if (pNpc && pData)
        pData->GetGiverQuests(range, uint32_t(pNpc->nId));
    m_nNameTextId = pNpc ? pNpc->nNameTextId : -1;
    m_nNpcIcon = pNpc ? pNpc->nIconTextId : -1;
    m_nGiverFirst = range.nFirst;
    m_nGiverCount = range.nCount;
    LogPrintf("Quest selection: NPC %d gives %d quests\n", nNpcIndex, range.nCount);
    if (range.nCount <= 0)
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    const CPersonnage* pPlayer = dynamic_cast<const CPersonnage*>(m_pPlayer);
    const int32_t nPlayerLevel = QuestMenus::AskPlayerLevel(m_pPlayer);
    bool bElite = false;
    int32_t r = 0;
    // i walks the giver's quests while r moves on only when one is listed, so the list has no
    // gaps. With quests 40 to 44 and 41 hidden, row 1 holds quest 42. This is why each row stores
    // its quest index instead of having it worked out from its position. At most kRows quests are
    // examined, hidden ones included.
    for (int32_t i = 0; i < range.nCount && i < kRows && r < kRows; ++i)
    {
        const int32_t q = range.nFirst + i;
        const SQuestRecord* pQuest = pData->GetQuest(q);
        CButtonQuestSelection* pRow = m_apRows[r];
        if (!pQuest || !pRow)
            continue;
        // A quest hidden just before may have locked this row without using it, so the lock is
        // cleared for each candidate.
        pRow->SetLock(CButtonQuestSelection::e_LockNone, 0);
        const int32_t nState = pPlayer ? pPlayer->GetQuestState(pQuest->nId) : 0;
        bool bHidden = false;
        const int32_t nConditions = std::min<int32_t>(pQuest->nConditionCount, kMaxQuestConditions);
        // Only failed conditions matter here. Some hide the quest, which ends the loop; others
        // lock the row and let the loop go on, so when several locks apply the last one is shown.
        // A lock does not protect from hiding: a later condition can still remove the quest.
        for (int32_t c = 0; c < nConditions && !bHidden; ++c)
        {
            const CCondition& condition = pQuest->aConditions[c];
            if (condition.Evaluate(pPlayer))
                continue;
            switch (condition.m_nKind)
            {
            // The quest stays listed if the player already had it: state 0 hides it, state 1 or
            // more keeps it, and the row is then marked as done.
            case e_ConditionQuestOver: bHidden = nState <= kSelectStateTaken; break;
            case e_ConditionBuildingExists:
                pRow->SetLock(CButtonQuestSelection::e_LockBuilding, int32_t(condition.m_nId));
                break;
            case e_ConditionPlayerLevel:
            // The condition's kind is passed on as the lock kind without translation, so the lock
            // values for player level and camp level must equal the condition values.
            case e_ConditionCampLevel: pRow->SetLock(condition.m_nKind, condition.m_nMin); break;
            default: bHidden = true; break;
            }
        }
        if (bHidden)
            continue;
        pRow->m_nQuestIndex = q;
        // The quest is chosen at once instead of being listed. SelectMenu reads the row's quest
        // index and lock, so both must be set before this point; the title and icon are not needed
        // and the row stays hidden.
        if (pQuest->bAutoStart)
        {
            m_nRowCount = r + 1;
            SelectMenu(r);
            break;
        }
        pRow->SetTitle(CTextTable::GetText(pQuest->nTitleTextId));
        pRow->m_bDone = nState > kSelectStateTaken;
        pRow->SetVisible(true);
        // The first objective alone decides whether this is a video quest; the count is tested
        // first so that a quest without objectives does not read it.
        const bool bVideo = pQuest->nObjectiveCount > 0 && pQuest->aObjectives[0].nKind == e_QuestVideo;
        SetRowIcon(r, StatusIcon(bVideo, pQuest->bElite, pRow->GetLockKind() != CButtonQuestSelection::e_LockNone,
                                 pRow->m_bDone, pQuest->bAlien, nPlayerLevel),
                   pQuest->bElite);
        bElite = bElite || pQuest->bElite;
        ++r;
        m_nRowCount = r;
    }
    SetListView();
    // One listed Elite quest is enough to request the tutorial, once per SetNpc, for each player
    // on this machine. Remote players are skipped.
    if (bElite)
        CGameSession::ForEachPlayer([](CPersonnage& player) {
            if (player.IsRemote())
                return;
            int32_t nTutorial = QuestMenus::kTutorialElite;
            player.SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &nTutorial, int32_t(sizeof(nTutorial)));
        });
}

// Sets the list's clip zone and scroll range. The range depends on m_nRowCount, so this has to run
// after the rows are counted.
void CMenuQuestSelection::SetListView()
{
    CEIHM_ButtonMatrix* pList = GetMatrix(0);
    if (!pList)
        return;
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kListLeft, kListTop, kListRight, kListBottom, 4.0f, 4.0f, e_ClipAlignCentre);
    CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
    view.nZone = CEIHM_ClipZone::Ensure(s_nSelectListZone, zone);
    // The content ends one step below the last row's top: with a first row at 200 and a step of
    // 100, three rows give 500.
    view.content = {kListLeft, kListTop, kListRight, kRowStep * float(m_nRowCount) + kRowY};
    view.fWheelSpeed = kListWheelSpeed;
    view.fDragSpeed = kListDragSpeed;
    view.fStickSpeed = kListStickSpeed;
    pList->SetScrollView(view);
    pList->ScrollBy(0.0f, 0.0f);
}

// Gives the quest of the chosen row, or -1 when the code is not that of a usable row.
int32_t CMenuQuestSelection::GetSelectedQuest() const
{
    const int32_t nCode = GetNextMenu();
    if (nCode < 0 || nCode >= kRows || !m_apRows[nCode])
        return -1;
    return m_apRows[nCode]->m_nQuestIndex;
}

void CMenuQuestSelection::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuQuestSelection");
    // Forgets the choice made the last time the screen was shown, so that it is not taken for a
    // new one.
    m_nNextMenu = -1;
    // A pad's pointer starts in the middle of the list, one and a half rows below the panel's top.
    if (!QuestMenus::IsKeyboardMouse())
        SetCursorPosition(kPadPointerX, kPadPointerY);
    // Scrolling by the negative of the current offset brings the list back to its start.
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
        pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
}

void CMenuQuestSelection::Update(float dt)
{
    // A screen in the stack with no NPC has nothing to show and goes back by itself. The closing
    // test keeps the request from being repeated on every update while the screen closes.
    if (m_nNpcIndex < 0 && m_pMenuList && m_pMenuList->IsMenuInStack(kMenuIndex) && GetState() != e_MenuState_Closing)
        SelectMenu(kMenuCodeBack);
    CGameMenu::Update(dt);
}

// Filters the codes before the base class acts on them. Back passes straight through; a row passes
// only if it holds a quest and has no lock, so clicking a locked row leaves the screen open.
void CMenuQuestSelection::SelectMenu(int32_t nCode)
{
    ResetMatrices();
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    if (nCode < 0 || nCode >= kRows || !m_apRows[nCode])
        return;
    const CButtonQuestSelection& row = *m_apRows[nCode];
    if (row.m_nQuestIndex != -1 && row.GetLockKind() == CButtonQuestSelection::e_LockNone)
        CGameMenu::SelectMenu(nCode);
}

void CMenuQuestSelection::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuQuestSelection::OnClosed()
{
    CGameMenu::OnClosed();
    DrawLetterbox();
}

void CMenuQuestSelection::DrawDetail(int32_t nQuest)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SQuestRecord* pQuest = pData ? pData->GetQuest(nQuest) : nullptr;
    // The tests run from left to right, so the first objective is read only once the quest is
    // known to exist and to have one. Video and camp attack quests get no detail panel.
    if (!pQuest || pQuest->nObjectiveCount <= 0 || pQuest->aObjectives[0].nKind == e_QuestVideo ||
        pQuest->aObjectives[0].nKind == e_QuestAttackCamp)
        return;
    const float fAlpha = GetTransitionRatio();
    const int32_t nPlayerLevel = QuestMenus::AskPlayerLevel(m_pPlayer);
    // Without a camp level hook the camp counts as level 1.
    const int32_t nCampLevel = QuestMenus::GetHooks().pfnGetCampLevel ? QuestMenus::GetHooks().pfnGetCampLevel() : 1;
    char szValue[32];
    DrawSprite(kSelectDetailX, kSelectPanelY, kPanelOuterTexture, 500.0f, 105.0f, kSelectOuterFrame, kSelectFrameInset, fAlpha, 178, false,
               0xFF000000u);
    std::snprintf(szValue, sizeof(szValue), " %d", nCampLevel);
    SelectDrawLabelValue(1380.0f, 170.0f, 1840.0f, kSelectTextCampLevel, szValue, 25.0f, fAlpha);
    std::snprintf(szValue, sizeof(szValue), " %d", nPlayerLevel);
    SelectDrawLabelValue(1380.0f, 205.0f, 1840.0f, kSelectTextPlayerLevel, szValue, 25.0f, fAlpha);
    DrawSprite(kSelectDetailX, 270.0f, kPanelOuterTexture, 500.0f, 710.0f, kSelectOuterFrame, kSelectFrameInset, fAlpha, 178, false,
               0xFF000000u);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawTextCentred(1610.0f, 310.0f, CTextTable::GetText(pQuest->nTitleTextId), kLargeFontId, 30.0f,
                         ApplyFade(0xFF000000u | kSelectValueColour, fAlpha), 0.0f, 0xFF000000u);
    DrawSprite(1380.0f, 340.0f, kPanelInnerTexture, 460.0f, 200.0f, kSelectInnerFrame, kSelectFrameInset, fAlpha, 255, false,
               0xFF000000u);
    std::snprintf(szValue, sizeof(szValue), " %d", QuestMenus::GetMinLevel(*pQuest));
    SelectDrawLabelValue(1390.0f, 350.0f, 1820.0f, kSelectTextMinLevel, szValue, 25.0f, fAlpha);
    const int32_t nTotal = QuestMenus::GetTotalExperience(*pQuest);
    // The factor comes from the player's current level, so the same quest can show another total
    // at another level.
    const float f = QuestMenus::GetRewardFactor(nPlayerLevel);
    const int32_t anTexts[3] = {kSelectTextExperience, kSelectTextFactor, kSelectTextTotal};
    char aszValues[3][32];
    std::snprintf(aszValues[0], 32, " %d", nTotal);
    std::snprintf(aszValues[1], 32, " %0.1f", double(f));
    // The total uses the full factor and drops the fraction, while the line above it shows one
    // decimal. With 100 experience and a factor of 1.75 the lines read 1.8 and 175, not 180.
    std::snprintf(aszValues[2], 32, " %d", int32_t(float(nTotal) * f));
    for (int32_t i = 0; i < 3; ++i)
    {
        const float y = 400.0f + 41.5f * float(i);
        float w = 0.0f, h = 0.0f;
        const GlyphCode* pLabel = CTextTable::GetText(anTexts[i]);
        // The label's width is measured so the value can follow it directly, whatever the
        // language: a label 150 wide puts the value at x = 1550.
        CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, 24.0f, &w, &h);
        draw.DrawTextAligned(1400.0f, y, 0, pLabel, kDefaultFontId, 24.0f, ApplyFade(0xFF000000u, fAlpha));
        draw.DrawString(1400.0f + w, y, 0, aszValues[i], kDefaultFontId, 24.0f, ApplyFade(0xFF000000u, fAlpha));
    }
    // The reward items ("<count>x <name>" and the icon): the list's entries.
    ShowRewards(nQuest);
}

// Called on each draw but refills the entries only when the quest changes. A negative index gives
// a null quest, which empties the list.
void CMenuQuestSelection::ShowRewards(int32_t nQuest)
{
    if (nQuest == m_nRewardQuest)
        return;
    m_nRewardQuest = nQuest;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SQuestRecord* pQuest = pData && nQuest >= 0 ? pData->GetQuest(nQuest) : nullptr;
    // The filter accepts each reward, since the panel lists what the quest offers and not what was
    // earned.
    QuestPanel::FillRewardList(pQuest, m_apRewards, m_aRewardLabels, GetMatrix(1), [](int32_t) { return true; },
                               RewardLayout());
}

// The panels are drawn and the reward entries brought up to date before the base class draws, so
// the buttons appear over the panels and already match the quest under the cursor.
void CMenuQuestSelection::DrawMain()
{
    if (m_nNpcIndex >= 0)
    {
        const float fAlpha = GetTransitionRatio();
        DrawButtonPrompt(kSelectPanelX, kSelectPanelY, m_nNameTextId, true, m_nNpcIcon);
        DrawSprite(kSelectPanelX, kSelectPanelY, kPanelOuterTexture, kSelectPanelWidth, kSelectPanelHeight, kSelectOuterFrame, kSelectFrameInset, fAlpha,
                   178, false, 0xFF000000u);
        const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
        // A quest's row button and its status icon share a column, so pointing at either one shows
        // the same details.
        const int32_t nColumn = pMatrix ? pMatrix->GetCursorColumn() : -1;
        if (nColumn >= 0 && nColumn < m_nRowCount && m_apRows[nColumn] && m_apRows[nColumn]->IsVisible())
        {
            const int32_t nQuest = m_apRows[nColumn]->m_nQuestIndex;
            // The row's own quest is used when it lies in the giver's range, otherwise the range's
            // first quest plus the column: with a range starting at 40, column 2 falls back to 42.
            DrawDetail(nQuest >= m_nGiverFirst && nQuest < m_nGiverFirst + m_nGiverCount ? nQuest
                                                                                         : m_nGiverFirst + nColumn);
        }
        else
            ShowRewards(-1);
    }
    CGameMenu::DrawMain();
    if (m_nNpcIndex >= 0 && !QuestMenus::IsKeyboardMouse())
        DrawTitle(kSelectPanelX, kSelectPanelY, kSelectPanelWidth, kSelectPanelHeight, kSelectTextPadHint, 2);
}
