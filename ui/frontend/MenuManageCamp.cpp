/*
 * Edits a camp's player limit, friendly fire, public flag and default rank and, when the camp is
 * not being created, carries the public right over to the save's server. Open loads the current
 * parameters and may start reading that right; Validate stores the edited parameters and may start
 * a request to change it. Update polls the one request the screen holds and, after a change,
 * closes the screen whatever the answer was. m_nRequestKind tells what is pending, and SelectMenu
 * refuses input while that is a change.
 */
#include "ui/frontend/MenuManageCamp.h"

#include <algorithm>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "net/NetworkCampParams.h"
#include "net/RightsPresets.h"
#include "online/SaveHttp.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"

namespace
{
constexpr int32_t kMcHttpOk = 200;

// What the shell installs (main thread).
struct SManageCampShared
{
    CMenuManageCamp::SShellHooks hooks;
};
SManageCampShared s_Camp;

// The format must take exactly one int: "%d %%" with 50 gives "50 %". Text beyond 31 characters is
// cut off.
void FormatNumber(GlyphCode* pOut, size_t nCapacity, const char* pFormat, int32_t nValue)
{
    char text[32];
    std::snprintf(text, sizeof(text), pFormat, static_cast<int>(nValue));
    TextToGlyphs(pOut, text, nCapacity);
}
} // namespace

// Replaces the whole set, so a hook left empty in the argument is gone afterwards. The old set is
// returned so that the caller can put it back.
CMenuManageCamp::SShellHooks CMenuManageCamp::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_Camp.hooks;
    s_Camp.hooks = hooks;
    return previous;
}

CMenuManageCamp* CMenuManageCamp::Get()
{
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    // Null without a menu list, and also when the menu at this index is of another class.
    return pMenus ? dynamic_cast<CMenuManageCamp*>(pMenus->GetMenu(kMenuIndex)) : nullptr;
}

// Reads the outcome from the menu's state and its next-menu code. A missing screen and an unknown
// code also give e_Result_Open, so that value does not prove that the screen is up.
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

// Spells a rank out as the single rights the server call takes. Update goes the opposite way with
// GetPreset, also with bHasAuthor false.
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
    // Without the hook the camp counts as being created, and then no request is ever sent.
    m_bCreating = !s_Camp.hooks.pfnGetLevelKind || s_Camp.hooks.pfnGetLevelKind() == 0;
    // Released before the pointer is overwritten, or a request left from an earlier opening would
    // be lost.
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    LoadParams();
    if (!m_bCreating)
    {
        // The kind stays set even if the call gives no request; Update recognises a failed send by
        // exactly that pair.
        m_nRequestKind = e_Request_GetPublicRight;
        m_pRequest = HTTPHelper::GetPublicRight(SaveHTTP::GetToken(), SaveHTTP::GetMeta().Id);
    }
}

void CMenuManageCamp::LoadParams()
{
    const Network::SCampParams& params = Network::CNetworkCampParams::GetParams();
    // Stored values outside the limits are shown, and later validated, as the nearest limit.
    m_nPlayers = std::clamp(params.nMaxPlayers, kMinPlayers, kMaxPlayers);
    m_nFriendlyFire = std::clamp(params.nFriendlyFirePercent, kMinFriendlyFire, kMaxFriendlyFire);
    // Only the low byte counts: 0x100 reads as private, 0x101 as public. Validate tests the old
    // flag the same way.
    m_bPublic = (params.nPublic & 0xFF) != 0;
    SetDefaultRank(params.nDefaultRights);
}

void CMenuManageCamp::SetDefaultRank(int32_t nRank)
{
    m_nDefaultRank = nRank;
}

void CMenuManageCamp::SetPlayers(int32_t nPlayers)
{
    // The value is stored first; SelectMenu then only marks the screen as modified.
    m_nPlayers = std::clamp(nPlayers, kMinPlayers, kMaxPlayers);
    SelectMenu(e_Id_Players);
}

void CMenuManageCamp::SetFriendlyFire(int32_t nPercent)
{
    m_nFriendlyFire = std::clamp(nPercent, kMinFriendlyFire, kMaxFriendlyFire);
    SelectMenu(e_Id_FriendlyFire);
}

void CMenuManageCamp::SetPublic(bool bPublic)
{
    m_bPublic = bPublic;
    SelectMenu(e_Id_Public);
}

void CMenuManageCamp::OnRankChosen(int32_t nEntry)
{
    // Any other entry keeps the current rank, and the test also keeps the index inside
    // kRankChoices.
    if (nEntry == 0 || nEntry == 1)
        SetDefaultRank(kRankChoices[nEntry]);
}

void CMenuManageCamp::CloseWith(int32_t nId)
{
    // The base version is named on purpose: the override would send e_Id_Cancel straight back here
    // without end.
    CGameMenu::SelectMenu(nId);
}

void CMenuManageCamp::OnLeaveAnswer(int32_t nAnswer)
{
    // The answer comes through a plain callback, so the screen is looked up again and may be gone.
    // Only 0 leaves; other answers keep it open with its edits.
    if (CMenuManageCamp* pScreen = Get(); pScreen && nAnswer == 0)
        pScreen->SelectMenu(e_Id_Cancel);
}

void CMenuManageCamp::SelectMenu(int32_t nId)
{
    // While the public right is changed the screen waits; the first reading does not hold it.
    if (GetState() == e_MenuState_Closing || (m_nRequestKind != e_Request_None && m_nRequestKind != e_Request_GetPublicRight))
        return;
    // The settings rows only mark the screen as modified; the default rights row also opens the
    // choice list, whose pick is handled by OnRankChosen.
    if (nId >= e_Id_Players && nId <= e_Id_DefaultRights)
    {
        m_bModified = true;
        if (nId == e_Id_DefaultRights && m_pMenuList)
            m_pMenuList->PushMenu(kMenuChoiceList, 1, 0);
        return;
    }
    if (nId == e_Id_Default)
    {
        LogPrintf("SelectMenu index : %i - Set to default\n", nId);
        // Goes back to the camp's stored parameters, not to fixed values. m_bModified stays as it
        // was, so leaving after an earlier edit still asks.
        LoadParams();
        return;
    }
    if (nId == e_Id_Validate)
        return Validate();
    // Back and other codes end up here too and close as a cancel when nothing was modified.
    if (nId == e_Id_Cancel || !m_bModified)
        return CloseWith(e_Id_Cancel);
    if (s_Camp.hooks.pfnShowConfirm)
        s_Camp.hooks.pfnShowConfirm(kTextConfirmLeave, &CMenuManageCamp::OnLeaveAnswer);
    else
        CloseWith(e_Id_Cancel);
}

// The parameters are stored in each case; outside creation the old and new public flags then pick
// the request. Public to public replaces the right, public to private deletes it, private to
// public posts a new one, and private to private sends nothing and closes at once.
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
    // Has to be read before SetParams stores the new flag, or the old and new states could not be
    // told apart.
    const bool bWasPublic = (Network::CNetworkCampParams::GetParams().nPublic & 0xFF) != 0;
    // Drops a first reading that is still under way, so its late answer cannot overwrite the rank
    // just chosen.
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    Network::CNetworkCampParams::Get().SetParams(params);
    if (m_bCreating)
        return CloseWith(e_Id_Validate);
    const SCloudToken& token = SaveHTTP::GetToken();
    const uint32_t nSave = SaveHTTP::GetMeta().Id;
    if (bWasPublic && m_bPublic)
    {
        // The rank that was sent is remembered, and Update sets it again once the server has
        // accepted it.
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

void CMenuManageCamp::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_nRequestKind == e_Request_None)
        return;
    // A kind without a request means that sending failed. A failed reading is just forgotten; a
    // failed change still closes as validated, because the parameters are already stored.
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
    // Copied because m_nRequestKind is cleared before the last test needs it.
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
    // Released only now, since ReadPublicRight above still takes its data from the request.
    m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    if (nKind != e_Request_GetPublicRight)
        CloseWith(e_Id_Validate);
}

void CMenuManageCamp::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kSoundBack);
}

void CMenuManageCamp::OnClosed()
{
    CGameMenu::OnClosed();
    // A request still running is given up here, so the next opening starts with none.
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
    m_nRequestKind = e_Request_None;
    const int32_t nNext = GetNextMenu();
    // While creating, nothing is pushed here; the outcome can still be read through GetResult.
    if ((nNext == kMenuCodeBack || nNext == e_Id_Validate || nNext == e_Id_Cancel) && !m_bCreating && m_pMenuList)
        m_pMenuList->PushMenu(kMenuRaidJoining, 1, 0);
}

void CMenuManageCamp::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The black quad reaches far past the design area and dims what lies behind to about 70
    // percent (178 of 255).
    draw.DrawQuad(0.0f, 0.0f, kDesignWidth * 3.0f, kDesignHeight * 3.0f, kWhole, kBlankTexture,
                  ApplyFade(0xFF000000u, fAlpha * 178.0f / 255.0f));
    DrawSprite(480.0f, 270.0f, kPanelOuterTexture, 960.0f, 540.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    DrawSprite(500.0f, 290.0f, kPanelInnerTexture, 920.0f, 432.0f, 171, 5.0f, fAlpha, 255, false, 0xFF000000u);
    DrawButtonPrompt(480.0f, 270.0f, m_bCreating ? kTitleCreate : kTitleRunning, false, -1);
    // The default rank applies to a public camp only; as the last row it can go without moving the
    // others.
    const int32_t nRows = m_bPublic ? 4 : 3;
    for (int32_t i = 0; i < nRows; ++i)
    {
        // Rows start at 380, 450, 520 and 590, each 60 high with a gap of 10.
        const float y = 380.0f + static_cast<float>(i) * 70.0f;
        draw.DrawQuad(520.0f, y, 584.0f, 60.0f, kWhole, kBlankTexture, ApplyFade(0xFF000000u, fAlpha));
        if (const GlyphCode* pLabel = CTextTable::GetText(kLabelTexts[i]))
            draw.DrawText(540.0f, y + 15.0f, pLabel, kTitleFont, 30.0f, ApplyFade(kTitleColour, fAlpha), 0.0f, 0xFF000000u);
        GlyphCode value[64] = {};
        const GlyphCode* pValue = value;
        switch (i)
        {
        case 0: FormatNumber(value, 64, "%d", m_nPlayers); break;
        case 1: FormatNumber(value, 64, "%d %%", m_nFriendlyFire); break;
        case 2: TextToGlyphs(value, m_bPublic ? "X" : "", 64); break;
        // The rank's name may have no text, so pValue can be null and is tested before drawing.
        default: pValue = CTextTable::GetText(static_cast<int32_t>(Network::PresetNameText(m_nDefaultRank))); break;
        }
        draw.DrawQuad(1124.0f, y, 248.0f, 60.0f, kWhole, kBlankTexture, ApplyFade(0xFF000000u, fAlpha));
        if (pValue)
            draw.DrawTextCentred(1248.0f, y + 30.0f, pValue, kTitleFont, 30.0f, ApplyFade(0xFF7F4A05u, fAlpha), 0.0f,
                                 0xFF000000u);
    }
    if (m_bCreating)
        DrawMenuButton(500.0f, 730.0f, 200.0f, 60.0f, CTextTable::GetText(0x1023144), kButtonMenuFont, false, fAlpha);
    DrawMenuButton(1000.0f, 730.0f, 200.0f, 60.0f, CTextTable::GetText(0x1023143), kButtonMenuFont, false, fAlpha);
    DrawMenuButton(1220.0f, 730.0f, 200.0f, 60.0f, CTextTable::GetText(0x1023142), kButtonMenuFont, false, fAlpha);
    CGameMenu::DrawMain();
}
