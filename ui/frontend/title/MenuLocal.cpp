/*
 * Offers continue and new game for the local campaign, depending on whether a save exists. Open
 * asks the shell to check for a save, and Update polls the answer, showing, hiding and moving the
 * buttons to match. SelectMenu only records the choice in m_nChoice and starts the closing;
 * OnClosed carries it out. A new game over an existing save takes a detour through the shell's
 * confirmation, whose answer comes back to OnNewGameAnswer.
 */
#include "ui/frontend/title/MenuLocal.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/frontend/title/ButtonMenuStart.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/frontend/title/MenuStartGame.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

CMenuLocal* CMenuLocal::Get()
{
    return FindMenu<CMenuLocal>(kMenuIndex);
}

CMenuLocal::CMenuLocal()
{
    // Two start buttons in one column: continue at row 0, new game at row 1, each with its click sound.
    SetMatrixCount(1);
    SetMatrix(new CEIHM_ButtonMatrix(kEntryCount, 1), 0, true);
    m_apEntries[e_Entry_Continue] = new CButtonMenuStart(m_aCaptions[e_Entry_Continue], kEntryX, kContinueY,
                                                         kIconContinue, kIconContinueLit);
    m_apEntries[e_Entry_Continue]->m_nClickSound = kInterfaceSoundContinue;
    m_apEntries[e_Entry_NewGame] = new CButtonMenuStart(m_aCaptions[e_Entry_NewGame], kEntryX, kNewGameY,
                                                        kIconNewGame, kIconNewGameLit);
    m_apEntries[e_Entry_NewGame]->m_nClickSound = kInterfaceSoundNewGame;
    // Code and row are the same number k, and Update relies on this when it compares the cursor's
    // row with an entry code.
    for (int32_t k = 0; k < kEntryCount; ++k)
        AddButton(m_apEntries[k], 0, k, k, 0);
}

// Null for a code outside the entries, including back, so callers must test the result.
CButtonMenuStart* CMenuLocal::GetEntry(int32_t nCode) const
{
    return nCode >= 0 && nCode < kEntryCount ? m_apEntries[nCode] : nullptr;
}

CMenuLocal::~CMenuLocal() = default;

void CMenuLocal::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuLocal");
    CopyCaption(m_aCaptions[e_Entry_Continue], kCaptionCapacity, CTextTable::GetText(kTextContinue));
    CopyCaption(m_aCaptions[e_Entry_NewGame], kCaptionCapacity, CTextTable::GetText(kTextNewGame));
    // Assumes no save until Update has read the answer; both buttons stay hidden until then.
    m_bHasSave = false;
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnCheckCampSave)
        shell.pfnCheckCampSave();
    m_bCursorPlaced = false;
    m_bAsking = false;
    m_nChoice = kMenuCodeNone;
    for (CButtonMenuStart* p : m_apEntries)
        p->SetVisible(false);
}

void CMenuLocal::Update(float dt)
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (FrontDoorCanSave())
    {
        FrontDoorSetBusy(false);
        // Read again at each update, so continue appears as soon as the shell reports a save.
        m_bHasSave = shell.pfnHasCampSave && shell.pfnHasCampSave();
        CButtonMenuStart* pNew = m_apEntries[e_Entry_NewGame];
        pNew->SetVisible(true);
        m_apEntries[e_Entry_Continue]->SetVisible(m_bHasSave);
        // Without a save, new game moves to its stand-alone position, since continue is hidden.
        pNew->MoveTo(kEntryX, m_bHasSave ? kNewGameY : kNewGameAloneY);
        // The matrix's cursor on a shown entry: continue when there is a save.
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0); pMatrix && !m_bHasSave && pMatrix->GetCursorRow() == e_Entry_Continue)
            pMatrix->SetCursor(e_Entry_NewGame, 0);
        const bool bPad = shell.pfnIsFirstPlayerOnPad && shell.pfnIsFirstPlayerOnPad();
        if (bPad && !m_bCursorPlaced)
        {
            // The rectangle is read after MoveTo, so the pointer lands on the button's final
            // place. It is placed once per opening; repeating it would pull the pointer back every
            // frame.
            const CEIHM_Button::SRect r = m_apEntries[m_bHasSave ? e_Entry_Continue : e_Entry_NewGame]->GetRect();
            SetCursorPosition(r.fX + r.fWidth * 0.5f, r.fY + r.fHeight * 0.5f);
            m_bCursorPlaced = true;
        }
    }
    else
    {
        FrontDoorSetBusy(true);
        for (CButtonMenuStart* p : m_apEntries)
            p->SetVisible(false);
    }
    // The base updates last and so works with this frame's visibility and positions.
    CGameMenu::Update(dt);
}

void CMenuLocal::SelectMenu(int32_t nCode)
{
    // One choice per opening: input is ignored once a choice is made, while the question is open,
    // or during closing.
    if (m_nChoice != kMenuCodeNone || m_bAsking || GetState() == e_MenuState_Closing)
        return;
    // Back is always accepted, but an entry must exist and be visible.
    if (nCode != kMenuCodeBack && (!GetEntry(nCode) || !GetEntry(nCode)->IsVisible()))
    {
        ResetMatrices();
        return;
    }
    LogPrintf("Local game screen: entry %d\n", nCode);
    if (nCode == e_Entry_NewGame && m_bHasSave)
    {
        const SFrontDoorShell& shell = GetFrontDoorShell();
        if (!shell.pfnAskConfirmation)
        {
            LogPrintf("Local game screen: no confirmation hook\n");
            ResetMatrices();
            return;
        }
        // Set before the hook is called: if the answer arrived during the call, setting it
        // afterwards would leave the screen locked.
        m_bAsking = true;
        shell.pfnAskConfirmation(kTextConfirmNewGame, &CMenuLocal::OnNewGameAnswer);
        return;
    }
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

// Static, because the hook takes a plain function; the screen is looked up again when the answer
// comes. An answer of 0 means yes, and any other value returns to the choice.
void CMenuLocal::OnNewGameAnswer(int32_t nAnswer)
{
    CMenuLocal* pScreen = Get();
    if (!pScreen)
    {
        LogPrintf("Local game screen: a new-game answer (%d) without the screen\n", nAnswer);
        return;
    }
    pScreen->m_bAsking = false;
    if (nAnswer != 0)
    {
        pScreen->ResetMatrices();
        return;
    }
    pScreen->m_nChoice = e_Entry_NewGame;
    // Acts on the choice directly, without going through SelectMenu and its closing.
    pScreen->OnClosed();
}

void CMenuLocal::OnCloseStart(float)
{
    // Only back needs a sound here, as the entries carry their own click sounds.
    if (m_nChoice == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

// A missing hook or a session that fails to start is only logged.
void CMenuLocal::StartLocalGame()
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (!shell.pfnStartLocalGame)
    {
        LogPrintf("Local game screen: no session hook\n");
        return;
    }
    if (!shell.pfnStartLocalGame())
        LogPrintf("Local game screen: the local session was not created\n");
}

void CMenuLocal::OnClosed()
{
    CGameMenu::OnClosed();
    // The choice is taken and cleared first, so a second OnClosed, such as a real close after
    // OnNewGameAnswer called it, finds nothing to do.
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    if (nCode == kMenuCodeNone)
        return;
    const SFrontDoorShell& shell = GetFrontDoorShell();
    switch (nCode)
    {
    case e_Entry_Continue: StartLocalGame(); break;
    case e_Entry_NewGame:
        // The old save is deleted and the new-game mark set before the session starts.
        if (shell.pfnDeleteCampSave)
            shell.pfnDeleteCampSave();
        if (shell.pfnSetNewGame)
            shell.pfnSetNewGame(true);
        StartLocalGame();
        break;
    default:
        // Back is the choice that ends up here, since SelectMenu turns away unknown codes.
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->PushMenu(kMenuStartGame, 1, 0);
        break;
    }
}

void CMenuLocal::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    // The logo is drawn first, so the base's drawing lies over it.
    CMenuStartGame::DrawLogo(fAlpha);
    CGameMenu::DrawMain();
}
