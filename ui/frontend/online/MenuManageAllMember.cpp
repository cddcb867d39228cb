/*
 * Lists players with their camp rights, one page at a time, and lets the local player change the
 * rank of those below their own. Work runs as a state machine: RequestList or an edit sets a send
 * state, Update has SendPending issue the HTTP request, and a later Update reads the answer. A
 * list answer goes through FillRows, then FillButtons, then ShowRows; a successful edit is passed
 * to the running game by ApplyEdit and the page is fetched again. One request handle and one state
 * serve all of this, so new input is refused until the state is idle.
 */
#include "ui/frontend/online/MenuManageAllMember.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "net/session/NetworkCampParams.h"
#include "net/session/RightsPresets.h"
#include "online/http/SaveHttp.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/frontend/online/PopUpRights.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

namespace
{
constexpr int32_t kMemberHttpOk = 200;
constexpr int32_t kMemberHttpCreated = 201;
constexpr int32_t kMemberHttpForbidden = 403;

// What the shell installs (main thread).
struct SMemberShared
{
    CMenuManageAllMember::SShellHooks hooks;
};
// Shared by the whole file rather than held by a screen, so hooks can be installed before a screen
// exists. Each hook is tested for null before it is called.
SMemberShared s_Members;

// bHasAuthor tells the preset lookup whether the author flag means anything: true for a player's
// own record, false for the public right, which has no such flag.
Network::SRightsFields FieldsOf(const SPlayerRights& rights, bool bHasAuthor)
{
    Network::SRightsFields fields;
    fields.bRead = rights.Read;
    fields.bWrite = rights.Write;
    fields.bAuthor = rights.Author;
    fields.bHasAuthor = bHasAuthor;
    fields.nCategory = rights.Category;
    fields.nRights = rights.flags;
    return fields;
}

// The rights a rank gives (the author flag for rank 0), keeping the record's ids.
void SetRightsFromRank(SPlayerRights& rights, int32_t nRank)
{
    Network::SRightsFields fields;
    Network::ApplyPreset(fields, nRank);
    rights.Read = fields.bRead;
    rights.Write = fields.bWrite;
    rights.Author = fields.bAuthor;
    rights.Category = fields.nCategory;
    rights.flags = fields.nRights;
}
constexpr int32_t kPageArrowMatrix = 1;             // the arrows' matrix: modes in columns 0-1, pages 2-3
constexpr int32_t kPageArrowColumns[2] = {2, 3};
constexpr int32_t kTextPage = 0x102323F;
constexpr float kPageBarX = 440.0f, kPageBarY = 954.0f, kPageBarWidth = 1040.0f, kPageBarHeight = 50.0f;
} // namespace

// Returns the hooks that were installed before, so a caller can put them back later.
CMenuManageAllMember::SShellHooks CMenuManageAllMember::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_Members.hooks, hooks);
}

CMenuManageAllMember* CMenuManageAllMember::Get()
{
    return FindMenu<CMenuManageAllMember>(kMenuIndex);
}

CMenuManageAllMember::CMenuManageAllMember()
{
    // The index is the rank itself, 0 to 4. SelectMenu lends these pop-ups to the choice list as
    // raw pointers, while the screen keeps ownership.
    for (int32_t r = 0; r < 5; ++r)
        m_apRankPopUps[r] = std::make_unique<CPopUpRights>(r);
    BuildWidgets();
}

CPopUpRights* CMenuManageAllMember::GetRankPopUp(int32_t nRank) const
{
    return nRank >= 0 && nRank < 5 ? m_apRankPopUps[nRank].get() : nullptr;
}

CMenuManageAllMember::~CMenuManageAllMember()
{
    if (m_pRequest)
        m_pRequest->Release();
}

// The rank a player without a record has in a public camp. The public right is copied into a
// player record only so that FieldsOf can be used on it.
int32_t CMenuManageAllMember::GetPublicRank() const
{
    SPlayerRights right;
    right.Read = m_PublicRight.Read;
    right.Write = m_PublicRight.Write;
    right.Category = m_PublicRight.Category;
    right.flags = m_PublicRight.flags;
    return Network::GetPreset(FieldsOf(right, false));
}

// A missing hook or a negative answer falls back to the default preset, so the comparisons in
// FillButtons always have a rank to work with.
int32_t CMenuManageAllMember::OwnRank() const
{
    const int32_t nRank = s_Members.hooks.pfnGetOwnRank ? s_Members.hooks.pfnGetOwnRank() : -1;
    return nRank < 0 ? Network::kDefaultRightsPreset : nRank;
}

void CMenuManageAllMember::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuManageAllMember");
    m_nPageStart = 0;
    m_nState = e_State_Idle;
    // A handle may be left from an earlier opening; it is released before the pointer is cleared,
    // as nothing else refers to it here.
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_PublicRight = SRights();
    // Only the low byte of the parameter counts. This has to be read before RequestList, which
    // chooses the first request by it, and the screen does not read it again until it is next
    // opened.
    m_bCampPublic = (Network::CNetworkCampParams::GetParams().nPublic & 0xFF) != 0;
    m_nRowsShown = 0;
    m_fMessageTimer = 0.0f;
    RequestList(0);
    ShowRows();
}

// Queues a request without sending it: the next Update does that through SendPending. The timeout
// restarts here, and the busy display stays on until EndRequest.
void CMenuManageAllMember::SetRequestState(int32_t nState)
{
    m_nState = nState;
    m_fRequestTimeout = kRequestTimeout;
    if (s_Members.hooks.pfnSetBusy)
        s_Members.hooks.pfnSetBusy(true);
}

void CMenuManageAllMember::EndRequest()
{
    m_nState = e_State_Idle;
    m_fRequestTimeout = 0.0f;
    if (s_Members.hooks.pfnSetBusy)
        s_Members.hooks.pfnSetBusy(false);
}

// Prepares the filter, start and size for the current mode, then queues the request. m_nMode must
// already be set. The filter is kept in a member because FillRows later builds the rows of the
// present and friends modes from its ids.
void CMenuManageAllMember::RequestList(int32_t nStart)
{
    const SShellHooks& hooks = s_Members.hooks;
    m_nPageStart = nStart;
    m_nRequestStart = nStart;
    m_nRequestSize = kMaxRows;
    switch (m_nMode)
    {
    case e_Mode_Present:
    {
        uint64_t ids[kMaxPresent] = {};
        // The count is clamped to the array's size, so whatever the hook returns, the loop stays
        // within ids.
        const int32_t n = hooks.pfnGetPresentPlayers ? std::clamp(hooks.pfnGetPresentPlayers(ids, kMaxPresent), 0, kMaxPresent) : 0;
        m_Filter.count = 0;
        for (int32_t i = 0; i < n; ++i)
            m_Filter.ids[m_Filter.count++] = ids[i];
        m_nRequestSize = kMaxPresent;
        break;
    }
    case e_Mode_Members:
        m_Filter.count = 0;
        m_Filter.filterBan = false;
        m_Filter.filterOther = true;
        break;
    case e_Mode_Banned:
        m_Filter.count = 0;
        m_Filter.filterBan = true;
        m_Filter.filterOther = false;
        break;
    default:
    {
        // The friend list is local, so its total is known at once and the page is cut here instead
        // of by the service.
        m_nTotal = hooks.pfnGetFriendCount ? std::max(hooks.pfnGetFriendCount(), 0) : 0;
        m_Filter.count = 0;
        for (int32_t i = 0; i < kMaxRows && nStart + i < m_nTotal; ++i)
            m_Filter.ids[m_Filter.count++] = hooks.pfnGetFriend ? hooks.pfnGetFriend(nStart + i) : 0;
        m_Filter.filterBan = true;
        m_Filter.filterOther = true;
        // The filter already holds just this page's ids, so the service must start from 0. With
        // nStart at kMaxRows, the ids sent are those of the second page, and skipping kMaxRows
        // again would miss them all.
        m_nRequestStart = 0;
        break;
    }
    }
    // A public camp needs its public right before the list, because FillButtons ranks players
    // without a record by it. Update queues the list once that answer is in.
    SetRequestState(m_bCampPublic ? e_State_SendPublicRight : e_State_SendList);
}

// Turns the queued state into an HTTP request. The row is looked up for each state, even those
// that do not need it, hence the clamp on m_nSelected.
void CMenuManageAllMember::SendPending()
{
    const SCloudToken& token = SaveHTTP::GetToken();
    const uint32_t nSave = SaveHTTP::GetMeta().Id;
    SRightsSort sort;
    sort.directions[0] = 1;
    sort.directions[1] = 1;
    const SRow& row = m_aRows[std::clamp(m_nSelected, 0, kMaxRows - 1)];
    switch (m_nState)
    {
    case e_State_SendList:
        m_pRequest = HTTPHelper::GetRights(token, nSave, m_nRequestStart, m_nRequestSize, m_Filter, sort);
        break;
    case e_State_SendDelete: m_pRequest = HTTPHelper::DeletePlayerRight(token, nSave, row.rights.Id); break;
    case e_State_SendPost: m_pRequest = HTTPHelper::PostRights(token, nSave, m_NewRights); break;
    case e_State_SendPut: m_pRequest = HTTPHelper::PutPlayerRight(token, nSave, row.rights.Id, row.rights); break;
    case e_State_SendPublicRight: m_pRequest = HTTPHelper::GetPublicRight(token, nSave); break;
    default: return;
    }
    // Each waiting state is 5 below its send state, so the two groups of the enum must keep the
    // same order. Without a handle the state stays as it is, and the next Update tries again until
    // the timeout runs out.
    if (m_pRequest)
        m_nState -= 5;
}

// Rebuilds the rows from the last answer. Members and banned players come straight from the list
// received; present players and friends come from the filter's ids, matched with the list to find
// who has a record. m_nRowCount counts all rows, m_nRowsShown only the named ones.
void CMenuManageAllMember::FillRows()
{
    const SShellHooks& hooks = s_Members.hooks;
    m_nRowsShown = 0;
    m_nRowCount = 0;
    // Null means the player has no rights of their own in the answer, and the row then stays a
    // non-member.
    const auto findRecord = [this](uint64_t nId) -> const SPlayerRights* {
        for (int32_t i = 0; i < m_List.count; ++i)
            if (m_List.entries[i].PlatformId == nId)
                return &m_List.entries[i];
        return nullptr;
    };
    const auto setRow = [this, &hooks](int32_t n, uint64_t nId) {
        SRow& row = m_aRows[n];
        // The row is reset first, so nothing of the player who had this slot on the previous page
        // remains.
        row = SRow();
        row.nPlatformId = nId;
        char name[128] = {};
        // A row counts as named only if the hook exists, succeeds and gives a non-empty name;
        // FillButtons makes the others not editable.
        row.bNamed = hooks.pfnGetFriendName && hooks.pfnGetFriendName(nId, name, sizeof(name)) && name[0] != 0;
        if (row.bNamed)
        {
            Utf8TextToGlyphs(row.aName, name, std::size(row.aName));
            ++m_nRowsShown;
        }
        return &row;
    };
    if (m_nMode == e_Mode_Members || m_nMode == e_Mode_Banned)
    {
        for (int32_t i = 0; i < m_List.count && i < kMaxRows; ++i)
        {
            SRow* pRow = setRow(i, m_List.entries[i].PlatformId);
            pRow->rights = m_List.entries[i];
            pRow->bMember = true;
        }
        m_nRowCount = std::min(m_List.count, kMaxRows);
        // The answer is used without a total here, so a full page is taken as the sign that
        // another may follow.
        m_bMore = m_List.count == kMaxRows;
        return;
    }
    const int32_t n = m_Filter.count;
    for (int32_t i = 0; i < n && i < kMaxRows; ++i)
    {
        SRow* pRow = setRow(i, m_Filter.ids[i]);
        if (const SPlayerRights* pRecord = findRecord(m_Filter.ids[i]))
        {
            pRow->rights = *pRecord;
            pRow->bMember = true;
        }
        else
            pRow->rights.PlatformId = m_Filter.ids[i];
    }
    m_nRowCount = std::min(n, kMaxRows);
    // For friends the total is known: with kMaxRows + 1 friends, the first page has more and the
    // second, starting at kMaxRows, has not.
    m_bMore = m_nMode == e_Mode_Friends ? m_nTotal > m_nPageStart + kMaxRows : n == kMaxRows;
}

// Works out each row's rank and what may be done with it; it relies on FillRows having set bNamed
// and bMember. A lower number is a higher rank.
void CMenuManageAllMember::FillButtons()
{
    const int32_t nMine = OwnRank();
    for (int32_t i = 0; i < m_nRowCount; ++i)
    {
        SRow& row = m_aRows[i];
        row.bPlus = false;
        if (!row.bNamed)
        {
            row.bEditable = false;
            continue;
        }
        if (row.bMember)
        {
            row.nRank = Network::GetPreset(FieldsOf(row.rights, true));
            // Strictly less: a player of rank 2 can edit ranks 3 and 4, but neither another rank 2
            // nor anyone above.
            row.bEditable = nMine < row.nRank;
            continue;
        }
        row.nRank = GetPublicRank();
        // In a private camp a player without a record can be added, and is editable whatever the
        // local rank. In a public one they already hold the public rank, so the usual comparison
        // applies.
        row.bPlus = !m_bCampPublic;
        row.bEditable = !m_bCampPublic || nMine < row.nRank;
    }
    ShowRows();
}

// The choice list's entries 0 to 3 stand for ranks 1 to 4, as rank 0 is not offered. Any other
// answer leaves the row alone.
void CMenuManageAllMember::OnRankChosen(int32_t nEntry)
{
    if (nEntry >= 0 && nEntry < 4)
        SetMemberRank(nEntry + 1);
}

// Chooses the request that gives the selected row this rank: a delete, a put or a post. The idle
// test matters because the answer comes from another menu, and a request under way still uses
// m_nSelected and the row.
void CMenuManageAllMember::SetMemberRank(int32_t nRank)
{
    if (m_nState != e_State_Idle || m_nSelected < 0 || m_nSelected >= m_nRowCount || nRank < 1 || nRank > 4)
        return;
    SRow& row = m_aRows[m_nSelected];
    if (!row.bEditable)
    {
        LogPrintf("MenuManageAllMember: rank %d refused, the row's rank is not below this player's\n", nRank);
        return;
    }
    // The rank a player falls back to without a record: the public one in a public camp, the
    // banned one in a private camp.
    const int32_t nPublic = m_bCampPublic ? GetPublicRank() : kBannedRank;
    if (row.bMember)
    {
        // The fallback rank needs no record. If the public rank is 3, setting a member to 3
        // deletes their record instead of storing the same rights twice.
        if (nRank == nPublic)
            return SetRequestState(e_State_SendDelete);
        SetRightsFromRank(row.rights, nRank);
        return SetRequestState(e_State_SendPut);
    }
    m_NewRights = SPlayerRights();
    m_NewRights.PlatformId = row.nPlatformId;
    if (nRank <= 3 || m_bCampPublic)
        SetRightsFromRank(m_NewRights, nRank);
    // Nothing is sent when the player already has this rank without a record: in a public camp
    // that is the public rank, in a private one only the banned rank can match.
    if (nRank == GetPublicRank() && (m_bCampPublic || nRank == kBannedRank))
        return;
    SetRequestState(e_State_SendPost);
}

// Passes an edit the service has accepted to the running game. It must run before the list is
// fetched again, since FillRows overwrites the row it reads. m_nSelected still names the edited
// row, as SelectMenu ignores input while a request is pending.
void CMenuManageAllMember::ApplyEdit(int32_t nState)
{
    if (!s_Members.hooks.pfnApplyLiveRights)
        return;
    const SRow& row = m_aRows[std::clamp(m_nSelected, 0, kMaxRows - 1)];
    if (nState == e_State_Post)
        return s_Members.hooks.pfnApplyLiveRights(m_NewRights.PlatformId, e_Live_Update, m_NewRights);
    if (nState == e_State_Put)
        return s_Members.hooks.pfnApplyLiveRights(row.nPlatformId, e_Live_UpdateOrAdd, row.rights);
    // What is left is a delete. In a private camp a player without a record has no rights, so the
    // game drops theirs.
    if (!m_bCampPublic)
        return s_Members.hooks.pfnApplyLiveRights(row.nPlatformId, e_Live_Remove, row.rights);
    // Without rights of their own the player has the public right: that is what the game must hold.
    SPlayerRights rights = row.rights;
    rights.Author = false;
    rights.Read = m_PublicRight.Read;
    rights.Write = m_PublicRight.Write;
    rights.Category = m_PublicRight.Category;
    rights.flags = m_PublicRight.flags;
    s_Members.hooks.pfnApplyLiveRights(row.nPlatformId, e_Live_UpdateOrAdd, rights);
}

void CMenuManageAllMember::Update(float dt)
{
    CGameMenu::Update(dt);
    // Only the time without a handle counts, that is, while sending keeps failing. Once a request
    // is under way this timer no longer runs.
    if (m_fRequestTimeout > 0.0f && !m_pRequest)
    {
        m_fRequestTimeout -= dt;
        if (m_fRequestTimeout < 0.0f)
        {
            LogPrintf("MenuManageAllMember: the request could not be sent\n");
            EndRequest();
        }
    }
    m_fMessageTimer = std::max(m_fMessageTimer - dt, 0.0f);
    if (m_nState >= e_State_SendList)
        return SendPending();
    if (m_nState == e_State_Idle || !m_pRequest || !m_pRequest->IsCompleted())
        return;
    const int32_t nStatus = m_pRequest->GetResponseCode();
    // Kept in a local because EndRequest and RequestList change m_nState while the answer is still
    // being handled.
    const int32_t nState = m_nState;
    if (nState == e_State_List)
    {
        if (nStatus != kMemberHttpOk)
            LogPrintf("MenuManageAllMember GetList: Network error by retrieving rights (Code %i).\n", nStatus);
        else
        {
            m_List.count = 0;
            if (!HTTPHelper::ReadRights(m_pRequest, m_List))
            {
                m_List.count = 0;
                LogPrintf("MenuManageAllMember GetList : Parse for GetList has failed.\n");
            }
            else
            {
                // FillRows goes first: FillButtons reads the names and records it sets, then shows
                // the rows.
                FillRows();
                FillButtons();
            }
        }
        m_pRequest->Release();
        m_pRequest = nullptr;
        return EndRequest();
    }
    if (nState == e_State_PublicRight)
    {
        if (nStatus == kMemberHttpOk && !HTTPHelper::ReadPublicRight(m_pRequest, m_PublicRight))
            LogPrintf("MenuManageAllMember GetList : Parse for get public right has failed.\n");
        m_pRequest->Release();
        m_pRequest = nullptr;
        EndRequest();
        // The list is queued even if the public right could not be read, so a failure there does
        // not stop the screen from listing players.
        return SetRequestState(e_State_SendList);
    }
    // An edit answered.
    if (nStatus == kMemberHttpOk || nStatus == kMemberHttpCreated)
    {
        // The handle is released before RequestList, because SendPending will store a new one in
        // the same member.
        ApplyEdit(nState);
        m_pRequest->Release();
        m_pRequest = nullptr;
        return RequestList(m_nPageStart);
    }
    // A refusal carries the service's own code in its body. The two known codes, for rank and for
    // rights, become a message on the screen for kMessageSeconds; others are only logged.
    if (nStatus == kMemberHttpForbidden)
    {
        m_Error = SCloudError();
        if (!HTTPHelper::ReadError(m_pRequest, m_Error))
            LogPrintf("MenuManageAllMember Edit : Error parse has failed.\n");
        else if (m_Error.CustomErrorCode == kServiceCodeRank || m_Error.CustomErrorCode == kServiceCodeRights)
        {
            m_nMessageText = m_Error.CustomErrorCode == kServiceCodeRank ? kTextRefusedRank : kTextRefusedRights;
            m_fMessageTimer = kMessageSeconds;
        }
        else
            LogPrintf("MenuManageAllMember Edit : Network error by retrieving rights other than full list (Code %i).\n",
                      nStatus);
    }
    else
        LogPrintf("MenuManageAllMember Edit : Network error (Code %i).\n", nStatus);
    m_pRequest->Release();
    m_pRequest = nullptr;
    EndRequest();
}

void CMenuManageAllMember::SelectMenu(int32_t nId)
{
    // Refusing input until idle keeps m_nSelected, the mode and the page unchanged while a request
    // depends on them.
    if (m_nState != e_State_Idle || GetState() == e_MenuState_Closing)
        return;
    if (nId >= 0 && nId < e_Id_FirstRank)
        return;
    if (nId >= e_Id_FirstRank && nId < e_Id_FirstMinus)
    {
        // The remainder gives the row only as long as the id bases are multiples of 100 and a page
        // has at most 100 rows.
        m_nSelected = nId % 100;
        if (!m_pMenuList)
            return;
        // The choice of ranks 1 to 4, each with what the rank may do, under the row's rank column.
        m_pMenuList->PushMenu(kMenuChoiceList, 1, 0);
        if (CMenuChoiceList* pChoices = CMenuChoiceList::Get())
        {
            pChoices->ClearChoices();
            // Added in rank order from 1, which is what lets OnRankChosen turn an entry into a
            // rank by adding 1.
            for (int32_t r = 1; r <= kBannedRank; ++r)
                pChoices->AddChoice(CTextTable::GetText(static_cast<int32_t>(Network::PresetNameText(r))),
                                    m_apRankPopUps[r].get());
            // Rows are 45 apart, so row 3 puts the list at 333 + 135 = 468.
            const float y = 333.0f + static_cast<float>(m_nSelected) * 45.0f; // the row's rank button
            // The callback looks the screen up again instead of capturing it, so an answer that
            // finds no screen is dropped.
            pChoices->ShowAt(1075.0f, y, 310.0f, [](int32_t nAnswer) {
                if (CMenuManageAllMember* pScreen = Get())
                    pScreen->OnRankChosen(nAnswer);
            });
        }
        return;
    }
    if (nId >= e_Id_FirstMinus && nId < e_Id_FirstMinus + kMaxRows)
    {
        m_nSelected = nId % 100;
        // Only a player with a record of their own has something to delete, and only if their rank
        // is below the local one.
        if (m_nSelected < m_nRowCount && m_aRows[m_nSelected].bMember && m_aRows[m_nSelected].bEditable)
            SetRequestState(e_State_SendDelete);
        return;
    }
    switch (nId)
    {
    case e_Id_PreviousMode:
    case e_Id_NextMode:
        // The paging values belong to the mode being left. Clearing the total also hides the page
        // arrows until a friend count sets it again.
        m_nPageStart = 0;
        m_nTotal = 0;
        m_bMore = false;
        m_nMode = ListNavigation::Wrap(m_nMode, nId == e_Id_NextMode ? 1 : -1, kModes);
        return RequestList(0);
    case e_Id_PreviousPage:
        if (m_nPageStart != 0)
        {
            m_bMore = false;
            RequestList(ListNavigation::PreviousPageStart(m_nPageStart, kMaxRows));
        }
        return;
    case e_Id_NextPage:
        if (m_bMore)
        {
            // Cleared until FillRows works it out for the new page.
            m_bMore = false;
            RequestList(ListNavigation::NextPageStart(m_nPageStart, kMaxRows));
        }
        return;
    case e_Id_SortPlayers: LogPrintf("Sorting by players\n"); return;
    case e_Id_SortRank: LogPrintf("Sorting by rank\n"); return;
    default: CGameMenu::SelectMenu(nId); return;
    }
}

void CMenuManageAllMember::OnCloseStart(float)
{
    PlayMenuSound(kInterfaceSoundBack);
}

// A request still under way is dropped with its answer. EndRequest is then needed to take the busy
// display off, as no later Update will do it for this request.
void CMenuManageAllMember::OnClosed()
{
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    if (m_nState != e_State_Idle)
        EndRequest();
    CGameMenu::OnClosed();
    if (GetNextMenu() == -2 && m_pMenuList)
        m_pMenuList->PushMenu(kMenuJoinRaid, 1, 0);
}

void CMenuManageAllMember::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DrawSprite(420.0f, 108.0f, kPanelOuterTexture, 1080.0f, 916.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    DrawSprite(440.0f, 208.0f, kPanelInnerTexture, 1040.0f, 731.0f, 171, 5.0f, fAlpha, 255, false, 0xFF000000u);
    DrawButtonPrompt(420.0f, 108.0f, 0x10200B6, true, -1);
    draw.DrawQuad(440.0f, 128.0f, 1040.0f, 50.0f, kWhole, kBlankTexture, ApplyFade(0xFF000000u, fAlpha));
    if (const GlyphCode* pTitle = CTextTable::GetText(kModeTitles[std::clamp(m_nMode, 0, kModes - 1)]))
        draw.DrawTextCentred(960.0f, 153.0f, pTitle, kDefaultFontId, 35.0f, ApplyFade(0xFFFF940Au, fAlpha), 0.0f, 0xFF000000u);
    // The message stays at full strength until 2.5 seconds are left, then fades: at 1.25 seconds
    // its alpha is one half.
    if (GetMessageText() >= 0)
        if (const GlyphCode* pMessage = CTextTable::GetText(m_nMessageText))
            draw.DrawText(440.0f, 238.0f, pMessage, kDefaultFontId, 25.0f,
                          ApplyFade(0xFF800000u, std::clamp(m_fMessageTimer / 2.5f, 0.0f, 1.0f)), 0.0f, 0xFF000000u);
    DrawPageBar(fAlpha);
    CGameMenu::DrawMain();
}

bool CMenuManageAllMember::ArePageArrowsShown() const
{
    return m_nTotal >= kMaxRows;
}

// Runs on each draw and sets the arrows' visibility before the early return, so they are also
// hidden when the total drops below a page.
void CMenuManageAllMember::DrawPageBar(float fAlpha)
{
    const bool bShown = ArePageArrowsShown();
    if (CEIHM_ButtonMatrix* pArrows = GetMatrix(kPageArrowMatrix))
        for (const int32_t nColumn : kPageArrowColumns)
            if (CEIHM_Button* pArrow = pArrows->GetButton(0, nColumn))
                pArrow->SetVisible(bShown);
    m_aPageLabel[0] = 0;
    if (!bShown)
        return;
    // "Page n/m": any remainder of the total counts as a further page.
    const int32_t nPages = m_nTotal / kMaxRows + (m_nTotal % kMaxRows != 0 ? 1 : 0);
    int32_t nLength = 0;
    const int32_t nCapacity = int32_t(sizeof(m_aPageLabel) / sizeof(m_aPageLabel[0]));
    // nLength + 1 < nCapacity keeps one place free for the closing zero, here and in the loop that
    // adds the numbers.
    for (const GlyphCode* p = CTextTable::GetText(kTextPage); p && *p && nLength + 1 < nCapacity; ++p)
        m_aPageLabel[nLength++] = *p;
    char sPages[32];
    // Pages count from 1: a start of 0 is page 1 and a start of kMaxRows is page 2.
    std::snprintf(sPages, sizeof(sPages), " %i/%i", static_cast<int>(m_nPageStart / kMaxRows + 1), static_cast<int>(nPages));
    GlyphCode aPages[32] = {};
    if (CZorvFont::ToGlyphs(sPages, aPages, 32) > 0)
        for (const GlyphCode* p = aPages; *p && nLength + 1 < nCapacity; ++p)
            m_aPageLabel[nLength++] = *p;
    m_aPageLabel[nLength] = 0;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    draw.DrawQuad(kPageBarX, kPageBarY, kPageBarWidth, kPageBarHeight, kWhole, kBlankTexture,
                  ApplyFade(0xFF000000u, fAlpha));
    draw.DrawTextCentred(kPageBarX + kPageBarWidth * 0.5f, kPageBarY + kPageBarHeight * 0.5f, m_aPageLabel, kDefaultFontId,
                         35.0f, ApplyFade(0xFFFF940Au, fAlpha), 0.0f, 0xFF000000u);
}
