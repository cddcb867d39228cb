#include "ui/frontend/title/MenuLocal.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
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
    m_Entries.SetStartButtons(true);
    m_Entries.Add(kEntryX, kContinueY, kEntryWidth, kEntryHeight, e_Entry_Continue, kIconContinue, kIconContinueLit);
    m_Entries.Add(kEntryX, kNewGameY, kEntryWidth, kEntryHeight, e_Entry_NewGame, kIconNewGame, kIconNewGameLit);
}

CMenuLocal::~CMenuLocal() = default;

void CMenuLocal::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuLocal");
    m_Entries.SetCaption(e_Entry_Continue, CTextTable::GetText(kTextContinue));
    m_Entries.SetCaption(e_Entry_NewGame, CTextTable::GetText(kTextNewGame));
    m_bHasSave = false;
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnCheckCampSave)
        shell.pfnCheckCampSave();
    m_bCursorPlaced = false;
    m_bAsking = false;
    m_nChoice = kMenuCodeNone;
    m_Entries.SetShown(e_Entry_Continue, false);
    m_Entries.SetShown(e_Entry_NewGame, false);
    m_Entries.SetHighlight(CMenuEntryColumn::kNone);
}

void CMenuLocal::Update(float dt)
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (FrontDoorCanSave())
    {
        FrontDoorSetBusy(false);
        m_bHasSave = shell.pfnHasCampSave && shell.pfnHasCampSave();
        m_Entries.SetShown(e_Entry_NewGame, true);
        m_Entries.SetShown(e_Entry_Continue, m_bHasSave);
        if (CMenuEntryColumn::SEntry* pNew = m_Entries.Find(e_Entry_NewGame))
            pNew->y = m_bHasSave ? kNewGameY : kNewGameAloneY;
        if (!m_Entries.IsSelectable(m_Entries.GetHighlight()))
            m_Entries.SetHighlight(m_bHasSave ? e_Entry_Continue : e_Entry_NewGame);
        const bool bPad = shell.pfnIsFirstPlayerOnPad && shell.pfnIsFirstPlayerOnPad();
        if (bPad && !m_bCursorPlaced)
        {
            const CMenuEntryColumn::SEntry* e = m_Entries.Find(m_bHasSave ? e_Entry_Continue : e_Entry_NewGame);
            SetCursorPosition(e->x + e->fWidth * 0.5f, e->y + e->fHeight * 0.5f);
            m_bCursorPlaced = true;
        }
    }
    else
    {
        FrontDoorSetBusy(true);
        m_Entries.SetShown(e_Entry_Continue, false);
        m_Entries.SetShown(e_Entry_NewGame, false);
    }
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open || !IsInTopLayer() || m_bAsking || m_nChoice != kMenuCodeNone)
        return;
    const int32_t nCode = m_Entries.ReadInput();
    if (nCode != CMenuEntryColumn::kNone)
        SelectMenu(nCode);
}

void CMenuLocal::SelectMenu(int32_t nCode)
{
    if (m_nChoice != kMenuCodeNone || m_bAsking || GetState() == e_MenuState_Closing)
        return;
    if (nCode != kMenuCodeBack && !m_Entries.IsSelectable(nCode))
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
        m_bAsking = true;
        shell.pfnAskConfirmation(kTextConfirmNewGame, &CMenuLocal::OnNewGameAnswer);
        return;
    }
    if (nCode == e_Entry_Continue)
        PlayMenuSound(kInterfaceSoundContinue);
    else if (nCode == e_Entry_NewGame)
        PlayMenuSound(kInterfaceSoundNewGame);
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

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
    PlayMenuSound(kInterfaceSoundNewGame);
    pScreen->m_nChoice = e_Entry_NewGame;
    pScreen->OnClosed();
}

void CMenuLocal::OnCloseStart(float)
{
    if (m_nChoice == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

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
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    if (nCode == kMenuCodeNone)
        return;
    const SFrontDoorShell& shell = GetFrontDoorShell();
    switch (nCode)
    {
    case e_Entry_Continue: StartLocalGame(); break;
    case e_Entry_NewGame:
        if (shell.pfnDeleteCampSave)
            shell.pfnDeleteCampSave();
        if (shell.pfnSetNewGame)
            shell.pfnSetNewGame(true);
        StartLocalGame();
        break;
    default:
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->PushMenu(kMenuStartGame, 1, 0);
        break;
    }
}

void CMenuLocal::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CMenuStartGame::DrawLogo(fAlpha);
    CGameMenu::DrawMain();
    m_Entries.Draw(kLargeFontId, fAlpha);
}
