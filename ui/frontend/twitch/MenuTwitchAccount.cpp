/*
 * Shows the stored account token in masked form and lets the player replace, copy or cut it
 * through clipboard messages, or open the login page. The constructor lays out three button
 * matrices; Open fills the value button through ShowToken, and OnMessage calls ShowToken again
 * after each change so the button follows the stored token. The token itself stays with the
 * installed services, and this class keeps only the masked glyphs. Button presses reach SelectMenu
 * as codes, and OnClosed brings the settings screen back.
 */
#include "ui/frontend/twitch/MenuTwitchAccount.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/twitch/TwitchScreenServices.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <cstring>
#include <string>

namespace
{
constexpr float kAccPanelX = 480.0f, kAccPanelY = 270.0f, kAccPanelW = 960.0f, kAccPanelH = 540.0f;
constexpr int32_t kAccTextLabel = 0x1023E65;
constexpr int32_t kAccTextLogin = 0x1023E66;
constexpr int32_t kAccTextValidate = 0x1023142;
constexpr int32_t kAccTextCancel = 0x1023143;
constexpr int32_t kAccTextTitle = 0x1023E64;
} // namespace

CMenuTwitchAccount* CMenuTwitchAccount::Get()
{
    return FindMenu<CMenuTwitchAccount>(kMenuIndex);
}

CMenuTwitchAccount::CMenuTwitchAccount()
{
    m_fOpenTime = kTransitionTime;
    m_fCloseTime = kTransitionTime;
    SetMatrixCount(3);
    SetMatrix(new CEIHM_ButtonMatrix(1, 1), 0, true);
    // The widths follow the panel: 0.3 * 960 - 40 = 248 for the label and 0.7 * 960 - 40 = 632 for
    // the value. The x positions are fixed numbers, so a change to kAccPanelW resizes both buttons
    // without moving them.
    auto* pLabel = new CGameButton(500.0f, 380.0f, int32_t(kDefaultFontId), nullptr, 0, 0.3f * kAccPanelW - 40.0f, 60.0f);
    pLabel->m_nClickSound = kInterfaceSoundClick;
    pLabel->SetText(CTextTable::GetText(kAccTextLabel), 30.0f, true, false, int32_t(kDefaultFontId), 0, 0);
    AddButton(pLabel, 0, Code(0, 0), 0, 0);
    SetMatrix(new CEIHM_ButtonMatrix(1, 1), 1, false);
    // Gets no text here; ShowToken sets it when the screen opens. m_pValue must keep pointing at
    // this button for as long as messages can arrive.
    m_pValue = new CGameButton(768.0f, 380.0f, int32_t(kDefaultFontId), nullptr, 0, 0.7f * kAccPanelW - 40.0f, 60.0f);
    AddButton(m_pValue, 1, Code(1, 0), 0, 0);
    SetMatrix(new CEIHM_ButtonMatrix(1, 3), 2, false);
    AddButton(new CGameButton(1100.0f, 450.0f, int32_t(kDefaultFontId), CTextTable::GetText(kAccTextLogin), 0, 300.0f, 60.0f), 2,
              kCodeLogin, 0, 0);
    AddButton(new CButtonMenu(1220.0f, 730.0f, int32_t(kLargeFontId), CTextTable::GetText(kAccTextValidate),
                              200.0f, 60.0f),
              2, kCodeValidate, 0, 1);
    AddButton(new CButtonMenu(1000.0f, 730.0f, int32_t(kLargeFontId), CTextTable::GetText(kAccTextCancel), 200.0f,
                              60.0f),
              2, kCodeCancel, 0, 2);
}

void CMenuTwitchAccount::ShowToken()
{
    const ITwitchScreenServices* pServices = TwitchScreens::GetServices();
    const std::string shown = TwitchScreens::MaskToken(pServices ? pServices->GetToken() : "");
    // The mask of a 1,023-byte token is just as long, more than the 512 glyphs of m_aShown, so the
    // capacity has to go with it.
    TextToGlyphs(m_aShown, shown.c_str(), kShownCapacity);
    m_pValue->SetText(m_aShown, 25.0f, true, false, int32_t(kDefaultFontId), 0, 0);
}

void CMenuTwitchAccount::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuTwitchAccount");
    ShowToken();
}

void CMenuTwitchAccount::OnMessage(int32_t nCode, void* pData, int32_t nSize)
{
    ITwitchScreenServices* pServices = TwitchScreens::GetServices();
    if (!pServices)
        return;
    switch (nCode)
    {
    case e_MenuMessageCopy:
    case e_MenuMessageCut:
        // The clipboard gets the real token, not the masked text. For a cut this must come before
        // SetToken(""), or there would be nothing left to write.
        MenuMessages::WriteSelection(nCode, pData, nSize, pServices->GetToken());
        if (nCode == e_MenuMessageCut)
        {
            pServices->SetToken("");
            ShowToken();
        }
        return;
    case e_MenuMessagePaste:
    {
        std::string pasted;
        // The limit is 1,023 + 6 = 1,029 bytes, so a token of full length still fits with its
        // prefix. When the read fails, the stored token stays as it was.
        if (!MenuMessages::ReadPaste(nCode, pData, nSize, pasted, size_t(kTokenCapacity) - 1 + std::strlen(kChatTokenPrefix)))
            return;
        pServices->SetToken("");
        const size_t nPrefix = std::strlen(kChatTokenPrefix);
        // Only an exact prefix at the very start is dropped, and only once: "oauth:abcd" becomes
        // "abcd".
        if (pasted.compare(0, nPrefix, kChatTokenPrefix) == 0)
            pasted.erase(0, nPrefix);
        // Needed for a paste without the prefix, which may be up to 6 bytes over the token's own
        // limit.
        if (pasted.size() > size_t(kTokenCapacity) - 1)
            pasted.resize(size_t(kTokenCapacity) - 1);
        pServices->SetToken(pasted.c_str());
        // Wipes the local copy of the secret. It must follow SetToken, since zeroing first would
        // store an empty token.
        std::fill(pasted.begin(), pasted.end(), '\0');
        ShowToken();
        return;
    }
    default:
        return;
    }
}

void CMenuTwitchAccount::SelectMenu(int32_t nCode)
{
    // Negative codes are not buttons of this screen, so the base class deals with them.
    if (nCode < 0)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    ITwitchScreenServices* pServices = TwitchScreens::GetServices();
    if (nCode == kCodeLogin)
    {
        char aAddress[kAddressCapacity];
        // The host is a temporary string that lives until the whole condition has been evaluated,
        // long enough for the address to be copied into aAddress. The browser is asked only when
        // the build succeeds.
        if (pServices && TwitchScreens::BuildLoginAddress(pServices->GetWebServiceHost().c_str(), aAddress,
                                                          sizeof aAddress))
            pServices->OpenBrowser(aAddress);
    }
    else if (nCode == kCodeValidate)
    {
        // A failed write is only logged; the base class still gets the code, as it does when no
        // services are installed.
        if (pServices && !pServices->SaveOptions())
            LogPrintf("CMenuTwitchAccount: options.xml could not be written\n");
        CGameMenu::SelectMenu(nCode);
        return;
    }
    else if (nCode == kCodeCancel)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    // Reached by login and by the label and value buttons (codes 0 and 1). Validate and cancel
    // have returned by now.
    ResetMatrices();
}

void CMenuTwitchAccount::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuTwitchAccount::OnClosed()
{
    CGameMenu::OnClosed();
    if (m_pMenuList)
        m_pMenuList->PushMenu(kMenuTwitch, 1, 0);
}

void CMenuTwitchAccount::DrawMain()
{
    const float a = GetTransitionRatio();
    DrawSprite(kAccPanelX, kAccPanelY, kPanelOuterTexture, kAccPanelW, kAccPanelH, -1, 0.0f, a, 255, false, 0xFF000000u);
    // The inner panel ends at y = 280 + 440 = 720 and the outer one at 270 + 540 = 810, which
    // leaves a strip for the buttons placed at y = 730. Both are drawn before the base class so
    // that the buttons land on top.
    DrawSprite(490.0f, 280.0f, kPanelInnerTexture, 940.0f, 440.0f, -1, 0.0f, a, 255, false, 0xFF000000u);
    DrawButtonPrompt(kAccPanelX, kAccPanelY, kAccTextTitle, true, -1);
    CGameMenu::DrawMain();
}
