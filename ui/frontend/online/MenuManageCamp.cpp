/*
 * Edits a camp's player limit, friendly fire, public flag and default rank, and carries validated
 * values to the camp parameters and the cloud-save service. Open copies the current parameters
 * into the members, and the controls change those copies through SelectMenu. Validate writes them
 * back and, over a running camp, starts at most one request for the public right. Update polls
 * that request each frame and closes the screen once it has ended, whether or not it succeeded.
 * The request handle and its kind belong together: the kind says how to read the answer and blocks
 * input while a change is pending.
 */
#include "ui/frontend/online/MenuManageCamp.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "net/session/NetworkCampParams.h"
#include "net/session/RightsPresets.h"
#include "online/account/LevelKinds.h"
#include "online/http/SaveHttp.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/online/PopUpRights.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

namespace
{
constexpr int32_t kMcHttpOk = 200;

// What the shell installs (main thread).
struct SManageCampShared
{
    // A hook may be null; each use tests it first.
    CMenuManageCamp::SShellHooks hooks;
};
SManageCampShared s_Camp;
} // namespace

// Returns the hooks that were installed before, so a caller can put them back.
CMenuManageCamp::SShellHooks CMenuManageCamp::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_Camp.hooks, hooks);
}

CMenuManageCamp* CMenuManageCamp::Get()
{
    return FindMenu<CMenuManageCamp>(kMenuIndex);
}

// The next-menu code counts only once the screen has left the opening and open states; until then,
// or without a screen, the result is 2.
int32_t CMenuManageCamp::GetResult()
{
    const CMenuManageCamp* pScreen = Get();
    if (!pScreen || pScreen->GetState() == e_MenuState_Open || pScreen->GetState() == e_MenuState_Opening)
        return e_Result_Open;
    if (pScreen->GetNextMenu() == e_Id_Validate)
        return e_Result_Validated;
    if (pScreen->GetNextMenu() == e_Id_Cancel || pScreen->GetNextMenu() == kMenuCodeBack)
        return e_Result_Cancelled;
    return e_Result_Open;
}

// The inverse of the reading in Update, which turns the same four fields back into a rank with
// GetPreset. Both clear bHasAuthor, since this right belongs to the public and not to a player.
SRights CMenuManageCamp::PublicRightFromRank(int32_t nRank)
{
    Network::SRightsFields fields;
    fields.bHasAuthor = false;
    Network::ApplyPreset(fields, nRank);
    SRights right;
    right.Read = fields.bRead;
    right.Write = fields.bWrite;
    right.Category = fields.nCategory;
    right.flags = fields.nRights;
    return right;
}

CMenuManageCamp::CMenuManageCamp()
{
    for (int32_t r = 0; r < 5; ++r)
        m_apRankPopUps[r] = std::make_unique<CPopUpRights>(r);
    BuildWidgets();
}

CPopUpRights* CMenuManageCamp::GetRankPopUp(int32_t nRank) const
{
    return nRank >= 0 && nRank < 5 ? m_apRankPopUps[nRank].get() : nullptr;
}

CMenuManageCamp::~CMenuManageCamp()
{
    if (m_pRequest)
        m_pRequest->Release();
}

void CMenuManageCamp::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuManageCamp");
    m_bModified = false;
    // Without the hook the screen takes itself to be creating a camp, and so sends no requests.
    m_bCreating = !s_Camp.hooks.pfnGetLevelKind || s_Camp.hooks.pfnGetLevelKind() == e_LevelKind_Menu;
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    // The local values are shown at once; over a running camp the service's answer replaces the
    // default rank later, in Update.
    LoadParams();
    if (!m_bCreating)
    {
        m_nRequestKind = e_Request_GetPublicRight;
        m_pRequest = HTTPHelper::GetPublicRight(SaveHTTP::GetToken(), SaveHTTP::GetMeta().Id);
    }
}

void CMenuManageCamp::LoadParams()
{
    const Network::SCampParams& params = Network::CNetworkCampParams::GetParams();
    m_nPlayers = std::clamp(params.nMaxPlayers, kMinPlayers, kMaxPlayers);
    m_nFriendlyFire = std::clamp(params.nFriendlyFirePercent, kMinFriendlyFire, kMaxFriendlyFire);
    // Only the low byte counts as the flag: 1 is public, while 0x100 would read as private.
    m_bPublic = (params.nPublic & 0xFF) != 0;
    SetDefaultRank(params.nDefaultRights);
    ShowValues();
}

// Leaves m_bModified alone, because loaded values and service answers also come through here; a
// player's choice was already marked in SelectMenu.
void CMenuManageCamp::SetDefaultRank(int32_t nRank)
{
    m_nDefaultRank = nRank;
    ShowValues();
}

// ShowValues must come before SelectMenu, which pulls the values back from the widgets: in the
// other order the old number would return. A step from 4 to 5 is clamped to 4.
void CMenuManageCamp::SetPlayers(int32_t nPlayers)
{
    m_nPlayers = std::clamp(nPlayers, kMinPlayers, kMaxPlayers);
    ShowValues();
    SelectMenu(e_Id_Players);
}

void CMenuManageCamp::SetFriendlyFire(int32_t nPercent)
{
    m_nFriendlyFire = std::clamp(nPercent, kMinFriendlyFire, kMaxFriendlyFire);
    ShowValues();
    SelectMenu(e_Id_FriendlyFire);
}

void CMenuManageCamp::SetPublic(bool bPublic)
{
    m_bPublic = bPublic;
    ShowValues();
    SelectMenu(e_Id_Public);
}

void CMenuManageCamp::OnRankChosen(int32_t nEntry)
{
    // The test also guards the index into the two-entry table: entry 0 gives rank 2 and entry 1
    // gives rank 3.
    if (nEntry == 0 || nEntry == 1)
        SetDefaultRank(kRankChoices[nEntry]);
}

// Calls the base class directly. Going through this class's SelectMenu would lead back here for
// Cancel, without end, and would start Validate again for Validate.
void CMenuManageCamp::CloseWith(int32_t nId)
{
    CGameMenu::SelectMenu(nId);
}

void CMenuManageCamp::OnLeaveAnswer(int32_t nAnswer)
{
    // The screen is looked up again because the answer comes later, through a plain function
    // pointer. Cancel closes without asking a second time.
    if (CMenuManageCamp* pScreen = Get(); pScreen && nAnswer == 0)
        pScreen->SelectMenu(e_Id_Cancel);
}

void CMenuManageCamp::SelectMenu(int32_t nId)
{
    // While the public right is changed the screen waits; the first reading does not hold it.
    if (GetState() == e_MenuState_Closing || (m_nRequestKind != e_Request_None && m_nRequestKind != e_Request_GetPublicRight))
        return;
    if (nId >= e_Id_Players && nId <= e_Id_DefaultRights)
    {
        m_bModified = true;
        PullValues();
        if (nId != e_Id_DefaultRights || !m_pMenuList)
            return;
        // The ranks the public may get, each with what it may do, under the default-rights value.
        m_pMenuList->PushMenu(kMenuChoiceList, 1, 0);
        // Looked up after the push, and tested in case the list is not there.
        if (CMenuChoiceList* pChoices = CMenuChoiceList::Get())
        {
            pChoices->ClearChoices();
            // The order of kRankChoices sets the entry numbers that OnRankChosen receives. The
            // pop-ups stay owned by this screen.
            for (const int32_t nRank : kRankChoices)
                pChoices->AddChoice(CTextTable::GetText(static_cast<int32_t>(Network::PresetNameText(nRank))),
                                    m_apRankPopUps[nRank].get());
            pChoices->ShowAt(1124.0f, 590.0f, 248.0f, [](int32_t nAnswer) {
                if (CMenuManageCamp* pScreen = Get())
                    pScreen->OnRankChosen(nAnswer);
            });
        }
        return;
    }
    if (nId == e_Id_Default)
    {
        LogPrintf("SelectMenu index : %i - Set to default\n", nId);
        // Restores the camp's current parameters, not fixed defaults. m_bModified keeps its value,
        // so leaving afterwards still asks.
        LoadParams();
        return;
    }
    if (nId == e_Id_Validate)
        return Validate();
    // Every other id, the back code included, ends here: with nothing changed it closes as
    // cancelled, otherwise the player is asked first.
    if (nId == e_Id_Cancel || !m_bModified)
        return CloseWith(e_Id_Cancel);
    if (s_Camp.hooks.pfnShowConfirm)
        s_Camp.hooks.pfnShowConfirm(kTextConfirmLeave, &CMenuManageCamp::OnLeaveAnswer);
    else
        CloseWith(e_Id_Cancel);
}

void CMenuManageCamp::Validate()
{
    LogPrintf("SelectMenu index : %i - Validate changes\n", static_cast<int>(e_Id_Validate));
    LogPrintf("Nb max players : %i\nFriendly fire : %i\nPublic game : %i\nDefault rights : %i\n", m_nPlayers,
              m_nFriendlyFire, m_bPublic ? 1 : 0, m_nDefaultRank);
    Network::SCampParams params;
    params.nPublic = m_bPublic ? 1 : 0;
    params.nFriendlyFirePercent = m_nFriendlyFire;
    params.nMaxPlayers = m_nPlayers;
    params.nDefaultRights = m_nDefaultRank;
    // Must be read before SetParams below overwrites the old flag, since the choice of request
    // depends on the old and new states.
    const bool bWasPublic = (Network::CNetworkCampParams::GetParams().nPublic & 0xFF) != 0;
    // Drops a first reading that is still pending, so its late answer cannot replace the rank
    // being validated.
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    Network::CNetworkCampParams::Get().SetParams(params);
    if (m_bCreating)
        return CloseWith(e_Id_Validate);
    const SCloudToken& token = SaveHTTP::GetToken();
    const uint32_t nSave = SaveHTTP::GetMeta().Id;
    // Public before and after puts the right, even if the rank is the same; public to private
    // deletes it; private to public posts it; private throughout needs no request and closes at
    // once.
    if (bWasPublic && m_bPublic)
    {
        m_nRequestedRank = m_nDefaultRank;
        m_nRequestKind = e_Request_PutPublicRight;
        m_pRequest = HTTPHelper::PutPublicRight(token, nSave, PublicRightFromRank(m_nRequestedRank));
    }
    else if (bWasPublic)
    {
        m_nRequestKind = e_Request_DeletePublicRight;
        m_pRequest = HTTPHelper::DeletePublicRight(token, nSave);
    }
    else if (m_bPublic)
    {
        m_nRequestedRank = m_nDefaultRank;
        m_nRequestKind = e_Request_PostPublicRight;
        m_pRequest = HTTPHelper::PostPublicRight(token, nSave, PublicRightFromRank(m_nRequestedRank));
    }
    else
        CloseWith(e_Id_Validate);
}

// Gives -1, and so no step, while a request is pending or another menu, such as the rank list, is
// on top.
int32_t CMenuManageCamp::PadStepTarget() const
{
    if (GetState() != e_MenuState_Open || m_nRequestKind != e_Request_None || !m_pMenuList ||
        m_pMenuList->GetTopMenu() != kMenuIndex)
        return -1;
    if (m_pPlayersSelector && m_pPlayersSelector->GetState() == e_ButtonState_Highlighted)
        return e_Id_Players;
    if (m_pFireSelector && m_pFireSelector->GetState() == e_ButtonState_Highlighted)
        return e_Id_FriendlyFire;
    return -1;
}

void CMenuManageCamp::Update(float dt)
{
    // The selector highlighted as the frame's presses came: a pad steps it with left and right.
    const int32_t nTarget = PadStepTarget();
    // Right and left pressed together cancel out to 0. One right press turns 10 % friendly fire
    // into 20 %, and SetFriendlyFire clamps at the maximum.
    const int32_t nStep = nTarget < 0 ? 0
                                      : (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right) ? 1 : 0) -
                                            (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left) ? 1 : 0);
    CGameMenu::Update(dt);
    if (nStep != 0 && nTarget == e_Id_Players)
        SetPlayers(m_nPlayers + nStep);
    else if (nStep != 0 && nTarget == e_Id_FriendlyFire)
        SetFriendlyFire(m_nFriendlyFire + nStep * kPadFriendlyFireStep);
    if (m_nRequestKind == e_Request_None)
        return;
    // A kind without a handle means the request never started. A failed reading leaves the screen
    // open; a failed change still closes it as validated, because the parameters were already set.
    if (!m_pRequest)
    {
        LogPrintf("Camp settings: the public-right request could not be sent\n");
        const bool bClose = m_nRequestKind != e_Request_GetPublicRight;
        m_nRequestKind = e_Request_None;
        if (bClose)
            CloseWith(e_Id_Validate);
        return;
    }
    if (!m_pRequest->IsCompleted())
        return;
    const int32_t nStatus = m_pRequest->GetResponseCode();
    // Kept in a local because the member is cleared before the last test below.
    const int32_t nKind = m_nRequestKind;
    if (nKind == e_Request_GetPublicRight)
    {
        SRights right;
        if (nStatus == kMcHttpOk && HTTPHelper::ReadPublicRight(m_pRequest, right))
        {
            Network::SRightsFields fields;
            fields.bHasAuthor = false;
            fields.bRead = right.Read;
            fields.bWrite = right.Write;
            fields.nCategory = right.Category;
            fields.nRights = right.flags;
            SetDefaultRank(Network::GetPreset(fields));
        }
        else
            LogPrintf("Camp settings: no public right read (status %d); the camp's default rank stays\n", nStatus);
    }
    else
    {
        if (nStatus == kMcHttpOk)
        {
            SetDefaultRank(m_nRequestedRank);
            if (s_Camp.hooks.pfnRightsChanged)
                s_Camp.hooks.pfnRightsChanged();
        }
        else
            LogPrintf("Camp settings: the public right was not changed (status %d)\n", nStatus);
    }
    m_pRequest->Release();
    // Cleared so that neither OnClosed nor the destructor releases the handle a second time.
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    if (nKind != e_Request_GetPublicRight)
        CloseWith(e_Id_Validate);
}

void CMenuManageCamp::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuManageCamp::OnClosed()
{
    CGameMenu::OnClosed();
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    const int32_t nNext = GetNextMenu();
    // Over a running camp these three exits lead back to the games list; when creating, nothing is
    // pushed and GetResult gives the outcome.
    if ((nNext == kMenuCodeBack || nNext == e_Id_Validate || nNext == e_Id_Cancel) && !m_bCreating && m_pMenuList)
        m_pMenuList->PushMenu(kMenuJoinRaid, 1, 0);
}
