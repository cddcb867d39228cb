/*
 * Runs the stream settings screen: a matrix of setting rows, with captions on the left and
 * controls on the right, and a second matrix with the connect and validate buttons. The
 * constructor builds one row per known poll, Open loads the stored values into the controls and
 * may start an account request, and Update polls that request for the account name. SelectMenu
 * decodes the button code into matrix, row and side; poll levels are chosen in a shared choice
 * list that answers through AnswerLevel. The services can be absent, and the screen then works
 * with defaults. OnClosed connects if auto-connect is stored, pushes the return menu and cancels a
 * pending request.
 */
#include "ui/frontend/twitch/MenuTwitch.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/twitch/TwitchScreenServices.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

namespace
{
constexpr float kTwPanelX = 480.0f, kTwPanelY = 108.0f, kTwPanelW = 920.0f, kTwPanelH = 850.0f;
constexpr float kTwContentX = 500.0f, kTwRowTop = 138.0f, kTwRowStep = 70.0f, kTwRowH = 60.0f;
// The caption column is 0.675 * 920 - 40 = 581 wide and ends at x 1081, 20 before the controls at
// 1101, which are 276 - 40 = 236 wide.
constexpr float kTwCaptionW = 0.675f * kTwPanelW - 40.0f;
constexpr float kTwControlX = 1101.0f, kTwControlW = 0.3f * kTwPanelW - 40.0f;
constexpr float kTwCaptionSize = 30.0f;
// In row order: account, auto-connect, notifications, interval. The constructor places the
// matching controls on rows 0 to 3, so both must change together.
constexpr int32_t kTwRowCaptions[CMenuTwitch::kFixedRows] = {0x1023E57, 0x1023E5A, 0x1024BB7, 0x1023E8C};
constexpr uint32_t kTwPlaceholderColour = 0xFF7F4A05u;
constexpr int32_t kTwTextLevelPopUp = 0x1023E60;
constexpr int32_t kTwTextValidate = 0x1023142;
constexpr int32_t kTwTextTitle = 0x1023E56;

ITwitchScreenServices* Services() { return TwitchScreens::GetServices(); }

// The choice list takes a plain function pointer, so the answer is passed on to the registered
// screen, or dropped if there is none.
void AnswerTwitchLevel(int32_t nChoice)
{
    if (CMenuTwitch* pScreen = CMenuTwitch::Get())
        pScreen->AnswerLevel(nChoice);
}

CGameButton* NewCaption(int32_t nRow, const GlyphCode* pText)
{
    auto* pButton = new CGameButton(kTwContentX, kTwRowTop + kTwRowStep * float(nRow), int32_t(kDefaultFontId), nullptr, 0,
                                    kTwCaptionW, kTwRowH);
    pButton->m_nPanelFrame = -1;
    pButton->m_nPanelColour = pButton->m_nBackColour = 0xFF000000u;
    pButton->m_nClickSound = kInterfaceSoundClick;
    pButton->SetText(pText, kTwCaptionSize, true, false, int32_t(kDefaultFontId), 0, 0);
    return pButton;
}
} // namespace

CMenuTwitch* CMenuTwitch::Get()
{
    return FindMenu<CMenuTwitch>(kMenuIndex);
}

CMenuTwitch::CMenuTwitch()
{
    m_fOpenTime = kTransitionTime;
    m_fCloseTime = kTransitionTime;
    // The polls known now (the poll list is read before the menus are made).
    if (ITwitchScreenServices* pServices = Services())
        for (int32_t n = 0; n < pServices->GetPollCount() && int32_t(m_polls.size()) < kMaxPolls; ++n)
        {
            STwitchPollInfo poll;
            if (!pServices->GetPoll(n, &poll))
                continue;
            SPollRow row;
            row.sName = poll.sName;
            // A negative title id means there is no table text; the poll's own name is shown
            // instead.
            if (poll.nTitleTextId >= 0)
                CopyCaption(row.aTitle, 128, CTextTable::GetText(poll.nTitleTextId));
            else
                TextToGlyphs(row.aTitle, poll.sName.c_str(), 128);
            m_polls.push_back(std::move(row));
        }
    // Runs parallel to m_polls, as ShowLevel uses one index for both.
    m_anShownLevels.assign(m_polls.size(), 0);
    const int32_t nRows = kFixedRows + int32_t(m_polls.size());
    SetMatrixCount(2);
    SetMatrix(new CGameButtonMatrix(nRows, 2), 0, true);
    for (int32_t r = 0; r < kFixedRows; ++r)
        AddButton(NewCaption(r, CTextTable::GetText(kTwRowCaptions[r])), 0, Code(0, r, false), r, 0);
    m_pAccount = new CGameButton(kTwControlX, kTwRowTop, int32_t(kDefaultFontId), nullptr, 0, kTwControlW, kTwRowH);
    m_pAccount->m_nClickSound = kInterfaceSoundClick;
    AddButton(m_pAccount, 0, Code(0, 0, true), 0, 1);
    m_pAutoConnect = new CButtonCheckBox(kTwControlX, kTwRowTop + kTwRowStep, kTwControlW, kTwRowH, false);
    AddButton(m_pAutoConnect, 0, Code(0, 1, true), 1, 1);
    m_pNotifications = new CButtonCheckBox(kTwControlX, kTwRowTop + 2.0f * kTwRowStep, kTwControlW, kTwRowH, false);
    AddButton(m_pNotifications, 0, Code(0, 2, true), 2, 1);
    m_pInterval = new CButtonQuantitySelection(kTwControlX, kTwRowTop + 3.0f * kTwRowStep, kTwControlW, kTwRowH, 20.0f, 25.0f);
    // The selector counts whole minutes, while the services keep seconds; Open and StoreSettings
    // convert.
    m_pInterval->SetMinimum(0);
    m_pInterval->SetMaximum(kMaxIntervalMinutes);
    m_pInterval->m_nValueLabelMode = CButtonQuantitySelection::e_ValueLabel_Below;
    AddButton(m_pInterval, 0, Code(0, 3, true), 3, 1);
    // All polls are in the vector by now, so the title buffers handed to the buttons no longer
    // move as it grows. Poll n stands on row kFixedRows + n, which SelectMenu and AnswerLevel
    // undo.
    for (size_t n = 0; n < m_polls.size(); ++n)
    {
        const int32_t r = kFixedRows + int32_t(n);
        auto* pTitle = new CButtonText(kTwContentX, kTwRowTop + kTwRowStep * float(r), kTwCaptionW, kTwRowH, m_polls[n].aTitle,
                                       int32_t(kDefaultFontId), true);
        AddButton(pTitle, 0, Code(0, r, false), r, 0);
        auto* pLevel = new CGameButton(kTwControlX, kTwRowTop + kTwRowStep * float(r), int32_t(kDefaultFontId), nullptr, 0, kTwControlW,
                                       kTwRowH);
        pLevel->m_nClickSound = kInterfaceSoundClick;
        pLevel->LinkPartner(new CGamePopUp(kTwTextLevelPopUp, 0, int32_t(kDefaultFontId), 22.0f, pLevel, 0xFF000000u,
                                           CEIHM_ButtonPopUp::e_PopUpSide_Below));
        m_polls[n].pLevel = pLevel;
        AddButton(pLevel, 0, Code(0, r, true), r, 1);
    }
    // This matrix has one row and two columns. The row number in the codes only tells the buttons
    // apart: 0 is connect, in the right column, and 1 is validate, in the left.
    SetMatrix(new CGameButtonMatrix(1, 2), 1, false);
    m_pConnect = new CButtonMenu(1180.0f, 878.0f, int32_t(kLargeFontId), CTextTable::GetText(kTextConnect),
                                 200.0f, 60.0f);
    AddButton(m_pConnect, 1, Code(1, 0, false), 0, 1);
    AddButton(new CButtonMenu(960.0f, 878.0f, int32_t(kLargeFontId), CTextTable::GetText(kTwTextValidate),
                              200.0f, 60.0f),
              1, Code(1, 1, false), 0, 0);
}

const GlyphCode* CMenuTwitch::GetAccountLine() const
{
    // The placeholder stands in until an account request has delivered a name.
    return m_bAccountKnown ? m_aAccountName : CTextTable::GetText(kTextAccountPlaceholder);
}

bool CMenuTwitch::IsConnectShown() const { return m_pConnect && m_pConnect->IsVisible(); }

void CMenuTwitch::ShowLevel(int32_t nPoll, int32_t nLevel)
{
    if (nPoll < 0 || nPoll >= int32_t(m_polls.size()))
        return;
    // Levels outside the list are clamped: -2 shows level 0, and kLevelCount shows the last one.
    // This changes the display only; AnswerLevel is what passes a choice to the services.
    const int32_t nShown = nLevel < 0 ? 0 : (nLevel >= kLevelCount ? kLevelCount - 1 : nLevel);
    m_anShownLevels[size_t(nPoll)] = nShown;
    m_polls[size_t(nPoll)].pLevel->SetText(CTextTable::GetText(kFirstLevelText + nShown), kTwCaptionSize, true, false,
                                           int32_t(kDefaultFontId), 0, 0);
}

void CMenuTwitch::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuTwitch");
    ITwitchScreenServices* pServices = Services();
    for (size_t n = 0; n < m_polls.size(); ++n)
    {
        // A result above 3 means no usable stored level, and the poll's default is taken. The 4
        // used without services leads into the same branch, which then gives level 0.
        int32_t nLevel = pServices ? pServices->FindInteraction(m_polls[n].sName.c_str()) : 4;
        if (nLevel > 3)
        {
            STwitchPollInfo poll;
            nLevel = pServices && pServices->GetPoll(int32_t(n), &poll) ? poll.nDefaultLevel : 0;
        }
        ShowLevel(int32_t(n), nLevel);
    }
    m_pAutoConnect->SetTicked(pServices && pServices->GetAutoConnect());
    m_pNotifications->SetTicked(pServices && pServices->GetNotifications());
    const int32_t nSeconds = pServices ? pServices->GetIntervalSeconds() : 300;
    m_pInterval->SetMinimum(0);
    m_pInterval->SetMaximum(kMaxIntervalMinutes);
    // Integer division rounds down to whole minutes: 300 s shows as 5, 90 s as 1.
    m_pInterval->SetValue(nSeconds / 60);
    // Away from a menu level, closing leads back to the pause menu; 0 makes OnClosed push nothing.
    m_nReturnMenu = pServices && pServices->GetLevelKind() != e_LevelKind_Menu ? kMenuPause : 0;
    m_bAccountKnown = false;
    m_bUserRequest = false;
    // Asked only with a non-empty token. The flag remembers whether a request is running, for
    // Update to poll and OnClosed to cancel.
    if (pServices && pServices->GetToken()[0] != '\0')
        m_bUserRequest = pServices->StartUserRequest(pServices->GetToken());
    m_pAccount->SetText(CTextTable::GetText(kTextAccountPlaceholder), kTwCaptionSize, true, false, int32_t(kDefaultFontId),
                        kTwPlaceholderColour, 0);
}

void CMenuTwitch::Update(float dt)
{
    ITwitchScreenServices* pServices = Services();
    const bool bConnected = pServices && pServices->GetChatState() == ITwitchScreenServices::e_ChatConnected;
    m_pConnect->SetText(CTextTable::GetText(bConnected ? kTextDisconnect : kTextConnect), 35.0f, true, false,
                        int32_t(kLargeFontId), 0x79671Cu, 0xFF000000u);
    // Follows the checkbox as it stands now, so ticking auto-connect hides the button before
    // anything is stored.
    m_pConnect->SetVisible(!m_pAutoConnect->IsTicked());
    CGameMenu::Update(dt);
    int32_t nStatus = 0;
    std::string body;
    if (m_bUserRequest && pServices && pServices->PollUserRequest(&nStatus, &body))
    {
        // Cleared on the first answer, good or bad, so a finished request is neither polled again
        // nor cancelled on closing.
        m_bUserRequest = false;
        std::string name;
        // Both status 200 and a readable name are needed; otherwise m_bAccountKnown stays false
        // and the placeholder remains.
        if (nStatus == 200 && TwitchScreens::ReadUserName(body, &name))
        {
            Utf8TextToGlyphs(m_aAccountName, name.c_str(), kNameCapacity);
            m_bAccountKnown = true;
            m_pAccount->SetText(m_aAccountName, kTwCaptionSize, true, false, int32_t(kDefaultFontId), 0, 0);
        }
        else
            LogPrintf("CMenuTwitch: the account request answered %d without a name; the placeholder stays\n",
                      int(nStatus));
    }
}

void CMenuTwitch::StoreSettings()
{
    ITwitchScreenServices* pServices = Services();
    if (!pServices)
        return;
    // SaveOptions receives no values itself, so the setters have to run before it. The interval
    // goes back to seconds: 5 minutes become 300.
    pServices->SetAutoConnect(m_pAutoConnect->IsTicked());
    pServices->SetNotifications(m_pNotifications->IsTicked());
    pServices->SetIntervalSeconds(m_pInterval->GetValue() * 60);
    if (!pServices->SaveOptions())
        LogPrintf("CMenuTwitch: options.xml could not be written\n");
}

void CMenuTwitch::SelectMenu(int32_t nCode)
{
    // Negative codes name no button here, so they skip the decoding and go straight to the base
    // class, without StoreSettings.
    if (nCode < 0)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    ITwitchScreenServices* pServices = Services();
    // Bit 0 is the matrix, bit 30 the right column and the bits between them the row. Code
    // 0x4000000A gives matrix 0, right side, and 0x20000005 & 0x1FFFFFFF = row 5; the mask removes
    // the shifted side bit.
    const int32_t nMatrix = nCode & 1;
    const int32_t nRow = (nCode >> 1) & 0x1FFFFFFF;
    const bool bRight = (nCode & (1 << 30)) != 0;
    if (nMatrix == 1)
    {
        // Both buttons of this matrix store the settings first. While the chat is still
        // connecting, a press on connect does no more than that.
        StoreSettings();
        if (nRow == 0 && pServices && pServices->GetChatState() != ITwitchScreenServices::e_ChatConnecting)
        {
            if (pServices->GetChatState() == ITwitchScreenServices::e_ChatConnected)
                pServices->Disconnect();
            else
                pServices->Connect(pServices->GetToken());
        }
        else if (nRow == 1)
        {
            m_nReturnMenu = pServices && pServices->GetLevelKind() != e_LevelKind_Menu ? kMenuPause : 0;
            CGameMenu::SelectMenu(nCode);
            return;
        }
    }
    else if (bRight && nRow == 0)
    {
        // OnClosed pushes whatever m_nReturnMenu holds, so the account screen opens once this one
        // has closed.
        m_nReturnMenu = kMenuTwitchAccount;
        CGameMenu::SelectMenu(nCode);
        return;
    }
    else if (bRight && nRow >= kFixedRows && nRow - kFixedRows < int32_t(m_polls.size()) && m_pMenuList)
    {
        // The answer brings only the level, so the row has to be remembered until AnswerLevel
        // runs.
        m_nChoiceRow = nRow;
        m_pMenuList->PushMenu(kChoiceList, 1, 1);
        if (CMenuChoiceList* pList = CMenuChoiceList::Get())
        {
            // The list is a shared screen and may still hold an earlier caller's choices.
            pList->ClearChoices();
            for (int32_t l = 0; l < kLevelCount; ++l)
                pList->AddChoice(CTextTable::GetText(kFirstLevelText + l), nullptr);
            const CEIHM_Button::SRect rect = m_polls[size_t(nRow - kFixedRows)].pLevel->GetRect();
            const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
            // The button's rectangle does not include scrolling: at y 500 with the matrix scrolled
            // by 70, the list belongs at 430.
            pList->ShowAt(rect.fX - (pMatrix ? pMatrix->GetScrollX() : 0.0f),
                          rect.fY - (pMatrix ? pMatrix->GetScrollY() : 0.0f), rect.fWidth, &AnswerTwitchLevel);
        }
    }
    // Reached by the presses that leave this screen open; those that close it have returned above.
    ResetMatrices();
}

void CMenuTwitch::AnswerLevel(int32_t nChoice)
{
    // Refuses an answer outside the levels, and one that arrives while no poll row has been
    // chosen.
    if (nChoice < 0 || nChoice >= kLevelCount || m_nChoiceRow < kFixedRows)
        return;
    const int32_t nPoll = m_nChoiceRow - kFixedRows;
    if (nPoll >= int32_t(m_polls.size()))
        return;
    ShowLevel(nPoll, nChoice);
    // A level goes to the services at once, unlike the other settings, which wait for
    // StoreSettings.
    if (ITwitchScreenServices* pServices = Services())
        pServices->SetInteraction(m_polls[size_t(nPoll)].sName.c_str(), nChoice);
}

void CMenuTwitch::OnCloseStart(float)
{
    // Only leaving by back plays this sound; the other ways out have a different next menu code.
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuTwitch::OnClosed()
{
    CGameMenu::OnClosed();
    ITwitchScreenServices* pServices = Services();
    // Asks the services and not the checkbox, so a tick that was not stored has no effect here.
    if (pServices && pServices->GetAutoConnect())
        pServices->Connect(pServices->GetToken());
    // Only a positive index is pushed: the pause menu or the account screen, as set by Open or
    // SelectMenu.
    if (m_pMenuList && m_nReturnMenu > 0)
        m_pMenuList->PushMenu(m_nReturnMenu, 1, 0);
    // A request still running is given up; the next Open starts a new one if there is a token.
    if (m_bUserRequest && pServices)
        pServices->CancelUserRequest();
    m_bUserRequest = false;
}

void CMenuTwitch::DrawMain()
{
    const float a = GetTransitionRatio();
    // The outer panel, then the inner one set in by 10, come before the base class draws the
    // buttons, so the buttons lie on top.
    DrawSprite(kTwPanelX, kTwPanelY, kPanelOuterTexture, kTwPanelW, kTwPanelH, -1, 0.0f, a, 255, false, 0xFF000000u);
    DrawSprite(490.0f, 118.0f, kPanelInnerTexture, 900.0f, 750.0f, -1, 0.0f, a, 255, false, 0xFF000000u);
    DrawButtonPrompt(kTwPanelX, kTwPanelY, kTwTextTitle, true, -1);
    ITwitchScreenServices* pServices = Services();
    if (pServices && pServices->IsPadPlayer())
        DrawTitle(kTwPanelX, kTwPanelY, kTwPanelW, kTwPanelH, kTextPadHint, 2);
    CGameMenu::DrawMain();
}
