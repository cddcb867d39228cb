/*
 * Shows the players present and the camp's other members with their rights, and lets the local
 * player join the quest a present player is in. Open starts a load that Update carries through two
 * web queries in turn, first the present players and then the members, with one request held in
 * m_pRequest at a time. MergeRights joins the two answers into m_aMerged, and RefreshRows turns
 * that into row texts and join buttons on each update. What concerns the session, friends and
 * quests comes through hooks shared by all instances, and each hook may be absent. Until the load
 * reaches the idle state, SelectMenu accepts only Back.
 */
#include "ui/frontend/online/MenuJoinRaid.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "net/session/RightsPresets.h"
#include "online/http/SaveHttp.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "net/session/NetworkRights.h"
#include "game/entities/session/MenuIds.h"

namespace
{
constexpr int32_t kJrHttpOk = 200;
constexpr int32_t kJrStatePlay = 1;

// What the shell installs (main thread).
struct SJoinRaidShared
{
    CMenuJoinRaid::SShellHooks hooks;
};
SJoinRaidShared s_Join;

// Clears the whole cell first so that no glyph of a longer earlier text remains. A null text
// becomes a dash, an empty one stays blank, and a long one is cut at kCellGlyphs - 1 so that the
// cell still ends in zero.
void CopyCell(GlyphCode* pDest, const GlyphCode* pText)
{
    std::fill(pDest, pDest + CMenuJoinRaid::kCellGlyphs, GlyphCode{0});
    if (!pText)
    {
        pDest[0] = '-';
        return;
    }
    for (int32_t i = 0; i < CMenuJoinRaid::kCellGlyphs - 1 && pText[i] != 0; ++i)
        pDest[i] = pText[i];
}

void SetCellText(GlyphCode* pDest, int32_t nTextId)
{
    CopyCell(pDest, CTextTable::GetText(nTextId));
}

// Takes one or two numbers; a format with one simply ignores b. "%i / %i" with 2 and 4 gives "2 /
// 4", and even two extreme values need only 25 of the 31 characters.
void FormatCell(GlyphCode* pDest, const char* pFormat, int32_t a, int32_t b = 0)
{
    char text[32];
    std::snprintf(text, sizeof(text), pFormat, static_cast<int>(a), static_cast<int>(b));
    std::fill(pDest, pDest + CMenuJoinRaid::kCellGlyphs, GlyphCode{0});
    TextToGlyphs(pDest, text, CMenuJoinRaid::kCellGlyphs);
}
} // namespace

// Returns the hooks that were installed before, so a caller can put them back.
CMenuJoinRaid::SShellHooks CMenuJoinRaid::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_Join.hooks, hooks);
}

CMenuJoinRaid::CMenuJoinRaid()
{
    BuildWidgets();
}

CMenuJoinRaid::~CMenuJoinRaid()
{
    if (m_pRequest)
        m_pRequest->Release();
}

// With no hook installed, every right counts as held.
bool CMenuJoinRaid::HasRight(int32_t nRight) const
{
    return !s_Join.hooks.pfnHasRight || s_Join.hooks.pfnHasRight(nRight);
}

// Only prepares the load: the first query leaves from the next Update, once the present players
// are known. The busy sign set here is cleared when the load ends or the menu closes.
void CMenuJoinRaid::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuJoinRaid");
    m_nState = e_State_PresentRights;
    if (s_Join.hooks.pfnSetBusy)
        s_Join.hooks.pfnSetBusy(true);
    // A request left here would be taken for the new load's own, because Update sends a query only
    // while m_pRequest is null.
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_Present.count = 0;
    m_Listed.count = 0;
    m_nRows = 0;
    m_nPresent = 0;
    for (SRowView& row : m_aRows)
        row = SRowView();
    ShowRows();
}

// The caller sets m_Filter first. If no handle comes back, m_pRequest stays null and the next
// Update sends the query again.
void CMenuJoinRaid::SendQuery()
{
    SRightsSort sort;
    sort.orderBy[0] = 0; // "id"
    sort.orderBy[1] = 1; // "rights"
    sort.directions[0] = 1;
    sort.directions[1] = 1;
    m_pRequest = HTTPHelper::GetRights(SaveHTTP::GetToken(), SaveHTTP::GetMeta().Id, 0, kQuerySize, m_Filter, sort);
}

void CMenuJoinRaid::ReadPresentRights(const IHttpClient::IHandle* pHandle)
{
    m_Present.count = 0;
    if (!HTTPHelper::ReadRights(pHandle, m_Present))
    {
        LogPrintf("MenuJoinRaid : the present players' rights do not read\n");
        // A failed read may already have filled some entries, so the count is reset again.
        m_Present.count = 0;
    }
}

// Puts the present players first, then the listed members who are not among them, up to 100 in
// all. With 3 present and 10 listed, 2 of them present, 11 rows result if no id is 0. A null
// handle stands for a failed query and leaves only the present players.
void CMenuJoinRaid::MergeRights(const IHttpClient::IHandle* pHandle)
{
    m_Listed.count = 0;
    if (pHandle && !HTTPHelper::ReadRights(pHandle, m_Listed))
    {
        LogPrintf("MenuJoinRaid : the members' rights do not read\n");
        m_Listed.count = 0;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < m_Present.count && n < 100; ++i)
        m_aMerged[n++] = m_Present.entries[i];
    for (int32_t i = 0; i < m_Listed.count && n < 100; ++i)
    {
        const SPlayerRights& listed = m_Listed.entries[i];
        bool bPresent = false;
        for (int32_t k = 0; k < m_Present.count; ++k)
            bPresent = bPresent || m_Present.entries[k].PlatformId == listed.PlatformId;
        if (!bPresent && listed.Id != 0)
            m_aMerged[n++] = listed;
    }
    m_nRows = n;
}

// Rebuilds each row from m_aMerged and the live session, so that quests, player counts and
// departures show without a new query.
void CMenuJoinRaid::RefreshRows()
{
    const SShellHooks& hooks = s_Join.hooks;
    const uint8_t nLocal = hooks.pfnGetLocalOwner ? hooks.pfnGetLocalOwner() : kNoOwner;
    const int32_t nShown = GetRowCount();
    for (int32_t r = 0; r < nShown; ++r)
    {
        SRowView& row = m_aRows[r];
        row.rights = m_aMerged[r];
        row.nOwner = kNoOwner;
        // Finds the session owner behind the platform id. kNoOwner remains when the player is not
        // in the game, and the tests below treat any value from kNoOwner up as nobody.
        for (int32_t k = 0; k < m_nPresent; ++k)
            if (hooks.pfnGetSteamId && hooks.pfnGetSteamId(m_aPresentOwners[k]) == row.rights.PlatformId)
                row.nOwner = m_aPresentOwners[k];
        // Four bytes for each glyph leave room for the longest UTF-8 characters. Without a
        // friend's name the platform id is shown in digits.
        char name[kCellGlyphs * 4] = {};
        if (!hooks.pfnGetFriendName || !hooks.pfnGetFriendName(row.rights.PlatformId, name, sizeof(name)))
            std::snprintf(name, sizeof(name), "%llu", static_cast<unsigned long long>(row.rights.PlatformId));
        std::fill(std::begin(row.aName), std::end(row.aName), GlyphCode{0});
        Utf8TextToGlyphs(row.aName, name, kCellGlyphs);
        row.aName[kCellGlyphs - 1] = 0;
        row.bJoinShown = false;
        row.bJoinEnabled = false;
        SFuturePlayer future;
        // Two cases end here: a player who is not in the game, and one who is but whose quest
        // cannot be found. Either way no status is shown and the join button stays hidden.
        if (row.nOwner >= kNoOwner || !hooks.pfnFindFuturePlayer || !hooks.pfnFindFuturePlayer(row.nOwner, &future))
        {
            SetCellText(row.aRaid, row.nOwner >= kNoOwner ? kTextNotInGame : kTextUnknownQuest);
            CopyCell(row.aQuest, nullptr);
            CopyCell(row.aLevel, nullptr);
            CopyCell(row.aPlayers, nullptr);
            row.nStatusText = -1;
            continue;
        }
        SQuestView quest;
        // A quest that cannot be described gets index -1, which the cells and the join button
        // below both read as unknown.
        if (!hooks.pfnDescribeQuest || !hooks.pfnDescribeQuest(future.nQuestId, &quest))
            quest.nQuestIndex = -1;
        if (quest.nQuestIndex < 0)
        {
            SetCellText(row.aRaid, kTextUnknownQuest);
            CopyCell(row.aLevel, nullptr);
            CopyCell(row.aQuest, nullptr);
            CopyCell(row.aPlayers, nullptr);
        }
        else
        {
            if (quest.bRaidFound)
            {
                CopyCell(row.aRaid, quest.pRaidName);
                FormatCell(row.aLevel, "%d", future.nLevel);
            }
            else
            {
                CopyCell(row.aRaid, nullptr);
                CopyCell(row.aLevel, nullptr);
            }
            CopyCell(row.aQuest, quest.pQuestName);
            FormatCell(row.aPlayers, "%i / %i", future.nPlayers, future.nMaxPlayers);
        }
        // Must come after the quest's cells are written, as it replaces the raid's name and leaves
        // the others.
        if (future.bInSession == 0)
            SetCellText(row.aRaid, kTextOwnSession);
        // With 3 of 4 players the button offers to join; with 4 of 4 it still shows, but disabled
        // and marked full.
        const bool bRoom = future.nPlayers < future.nMaxPlayers;
        row.nStatusText = bRoom ? kTextJoin : kTextFull;
        row.bJoinEnabled = bRoom;
        row.bJoinShown = row.nOwner != nLocal && quest.nQuestIndex >= 0;
    }
    // Empties the rows past the end, so a shorter list leaves no old names or join buttons behind.
    for (int32_t r = nShown; r < kMaxRows; ++r)
        m_aRows[r] = SRowView();
    ShowRows();
}

void CMenuJoinRaid::UpdateRightHints()
{
    if (!HasRight(Network::kRightAccessCommunityScreen))
        m_bHint32 = true; // the settings' hint stays as it was
    else
    {
        m_bHint32 = false;
        m_bHint33 = !HasRight(Network::kRightAccessParamsScreen);
    }
    // Hint 0 goes with the community right and hint 1 with the settings right, the same two that
    // SelectMenu tests.
    LinkHint(0, m_bHint32);
    LinkHint(1, m_bHint33);
}

// The hint has one owner at a time: m_apHints while hidden, the button while shown. Repeated calls
// with the same value change nothing, so this can run at every update.
void CMenuJoinRaid::LinkHint(int32_t nCommand, bool bShown)
{
    CEIHM_Button* pOwner = m_apHintOwners[nCommand];
    if (!pOwner)
        return;
    if (bShown && m_apHints[nCommand])
        pOwner->LinkPartner(m_apHints[nCommand].release());
    else if (!bShown && pOwner->GetPartner())
        m_apHints[nCommand] = pOwner->ReleasePartner();
}

// Each phase runs in two steps: without a request it sends the query and returns, and with one it
// waits for completion. Rows and hints are refreshed before these returns, so they stay current
// during the wait.
void CMenuJoinRaid::Update(float dt)
{
    CGameMenu::Update(dt);
    const SShellHooks& hooks = s_Join.hooks;
    RefreshRows();
    UpdateRightHints();
    if (m_nState == e_State_PresentRights && !m_pRequest)
    {
        m_nPresent = hooks.pfnGetPresentOwners ? std::clamp(hooks.pfnGetPresentOwners(m_aPresentOwners, kMaxPresent), 0, kMaxPresent) : 0;
        m_Filter.Clear();
        for (int32_t k = 0; k < m_nPresent; ++k)
            m_Filter.ids[m_Filter.count++] = hooks.pfnGetSteamId ? hooks.pfnGetSteamId(m_aPresentOwners[k]) : 0;
        SendQuery();
        return;
    }
    if (m_nState == e_State_MemberRights && !m_pRequest)
    {
        // The second query names no players; the zero count puts the first query's ids out of use.
        m_Filter.count = 0;
        m_Filter.filterBan = false;
        m_Filter.filterOther = true;
        SendQuery();
        return;
    }
    if (!m_pRequest || !m_pRequest->IsCompleted())
        return;
    const int32_t nStatus = m_pRequest->GetResponseCode();
    // An error is logged but does not stop the load: the phase goes on with an empty answer, so
    // the present players still get their rows.
    if (nStatus != kJrHttpOk)
        LogPrintf("MenuJoinRaid : Network error retrieving rights (Code %i).\n", nStatus);
    if (m_nState == e_State_PresentRights)
    {
        if (nStatus == kJrHttpOk)
            ReadPresentRights(m_pRequest);
        // Present players the service does not list get the default rank.
        for (int32_t k = 0; k < m_nPresent && m_Present.count < 100; ++k)
        {
            const uint64_t nSteam = hooks.pfnGetSteamId ? hooks.pfnGetSteamId(m_aPresentOwners[k]) : 0;
            bool bListed = false;
            // The search covers the entries added by this loop too, so two owners with the same
            // platform id add only one.
            for (int32_t i = 0; i < m_Present.count; ++i)
                bListed = bListed || m_Present.entries[i].PlatformId == nSteam;
            if (bListed)
                continue;
            Network::SRightsFields fields;
            Network::ApplyPreset(fields, kDefaultRank);
            SPlayerRights& added = m_Present.entries[m_Present.count++];
            added = SPlayerRights();
            added.Id = hooks.pfnGetWebId ? hooks.pfnGetWebId(m_aPresentOwners[k]) : -1;
            added.PlatformId = nSteam;
            added.Read = fields.bRead;
            added.Write = fields.bWrite;
            added.Author = fields.bAuthor;
            added.Category = fields.nCategory;
            added.flags = fields.nRights;
        }
        m_nState = e_State_MemberRights;
    }
    else
    {
        MergeRights(nStatus == kJrHttpOk ? m_pRequest : nullptr);
        UpdateRightHints();
        m_nState = e_State_Idle;
        if (hooks.pfnSetBusy)
            hooks.pfnSetBusy(false);
    }
    // Released only after the answer has been read. The null pointer is also what lets the next
    // Update send the second query.
    m_pRequest->Release();
    m_pRequest = nullptr;
    RefreshRows();
}

// nRow must lie within m_aRows, which SelectMenu checks. The player's quest is looked up again at
// the click, so a player who has since left it is not joined.
void CMenuJoinRaid::JoinRow(int32_t nRow)
{
    const SShellHooks& hooks = s_Join.hooks;
    const SRowView& row = m_aRows[nRow];
    if (!row.bJoinShown || !row.bJoinEnabled)
        return;
    SFuturePlayer future;
    SQuestView quest;
    if (!hooks.pfnFindFuturePlayer || !hooks.pfnFindFuturePlayer(row.nOwner, &future) || !hooks.pfnDescribeQuest ||
        !hooks.pfnDescribeQuest(future.nQuestId, &quest))
        return;
    m_nLastQuestIndex = quest.nQuestIndex;
    // The connection screen appears only if the session really started; m_nLastQuestIndex is kept
    // even if it did not.
    if (hooks.pfnStartQuestSession && hooks.pfnStartQuestSession(row.nOwner, future.nQuestId, future.nLevel) &&
        hooks.pfnShowConnection)
        hooks.pfnShowConnection(quest.nRaidId);
}

void CMenuJoinRaid::SelectMenu(int32_t nId)
{
    if (GetState() == e_MenuState_Closing)
        return;
    // Back always leaves: without the service the queries would otherwise hold the screen for good.
    if (nId == kMenuCodeBack)
        return CGameMenu::SelectMenu(nId);
    if (m_nState != e_State_Idle)
        return;
    // Ids from 0 up to kMaxRows are the join buttons, and the id is the row itself. Ids past the
    // last filled row are swallowed here.
    if (nId >= 0 && nId < kMaxRows)
    {
        if (nId < GetRowCount())
            JoinRow(nId);
        return;
    }
    if ((nId >= e_Id_FirstName && nId < e_Id_FirstName + kMaxRows) || nId == e_Id_Headings)
    {
        ResetMatrices(); // a name button opens the player's profile itself
        return;
    }
    if (nId == e_Id_MemberRights)
    {
        if (HasRight(Network::kRightAccessCommunityScreen))
            CGameMenu::SelectMenu(nId);
        return;
    }
    if (nId == e_Id_CampSettings)
    {
        if (HasRight(Network::kRightAccessParamsScreen))
            CGameMenu::SelectMenu(nId);
        return;
    }
    if (nId == e_Id_Invite)
    {
        // Inviting leaves the menu open: the choice is not passed to the base class.
        if (s_Join.hooks.pfnInviteFriends)
            s_Join.hooks.pfnInviteFriends();
        return;
    }
    CGameMenu::SelectMenu(nId);
}

void CMenuJoinRaid::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuJoinRaid::OnClosed()
{
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    // Closing in the middle of the load must clear the busy sign, since Update will no longer do
    // so. In the idle state Update has already cleared it.
    if (m_nState != e_State_Idle && s_Join.hooks.pfnSetBusy)
        s_Join.hooks.pfnSetBusy(false);
    m_nState = e_State_Idle;
    CGameMenu::OnClosed();
    const int32_t nNext = GetNextMenu();
    // The rights are tested again because they may have changed since the choice was made; the
    // next screen is then not pushed.
    if (m_pMenuList && nNext == e_Id_MemberRights && HasRight(Network::kRightAccessCommunityScreen))
        m_pMenuList->PushMenu(kMenuManageAllMember, 1, 0);
    else if (m_pMenuList && nNext == e_Id_CampSettings && HasRight(Network::kRightAccessParamsScreen))
        m_pMenuList->PushMenu(kMenuManageCamp, 1, 0);
    if (s_Join.hooks.pfnSetMainGameState)
        s_Join.hooks.pfnSetMainGameState(kJrStatePlay);
}
