/*
 * Shows one building name at a time, steps through the list with two arrows and asks for the
 * chosen building to be placed. Open fills the list through a hook, and Update turns pad or key
 * presses into the same codes the buttons report, so SelectMenu handles both. Build and back are
 * stored in m_nCode and acted on in OnClosed, once the menu has closed. The hooks are shared by
 * the whole class and can be swapped through SetShellHooks.
 */
#include "ui/camp/pause/MenuBuilding.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/player/character/Personnage.h"
#include "ui/camp/pause/ButtonValidation.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"

#include <utility>

namespace
{
CMenuBuilding::SShellHooks s_BuildingHooks = CMenuBuilding::GameHooks(); // main thread
// Means that no closing code is pending; Open and OnClosed both put it back.
constexpr int32_t kNoBuildingCode = -100;

// Sends the placement event to the first player's own entity, with the building and a count but no
// item. False when there is no session or player.
bool GamePlaceBuilding(int32_t nBuildingId)
{
    const CGameSession* pSession = CGameSession::Get();
    const CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
    if (!pPlayer)
        return false;
    SBuildingRequest request;
    request.nBuildingId = nBuildingId;
    request.nA = -1; // no item handle
    request.nB = -1; // no definition
    request.nCount = CMenuBuilding::kPlaceCount;
    request.nC = pPlayer->GetNetworkId();
    return CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), e_PlacementEvent_Open, &request.m_PackList, true,
                                         false);
}

// Without game data the list comes out empty. Missing records are skipped, so a position in the
// list may differ from the database index; the id stored with each name is what identifies the
// building.
void GameListBuildings(std::vector<CMenuBuilding::SBuildingEntry>& out)
{
    out.clear();
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t n = 0; pData && n < pData->GetBuildingCount(); ++n)
        if (const SBuildingRecord* pBuilding = pData->GetBuilding(n))
            out.push_back({int32_t(pBuilding->nId), pBuilding->sId});
}

// The left and top edges belong to the box, the right and bottom ones do not, so two touching
// boxes never both claim a point.
bool InBox(float fX, float fY, float x, float y, float fWidth, float fHeight)
{
    return fX >= x && fX < x + fWidth && fY >= y && fY < y + fHeight;
}
} // namespace

CMenuBuilding::SShellHooks CMenuBuilding::GameHooks()
{
    // Sets the two game hooks here; OnClosed tests the return-to-play hook before calling it.
    SShellHooks hooks;
    hooks.pfnPlaceBuilding = &GamePlaceBuilding;
    hooks.pfnListBuildings = &GameListBuildings;
    return hooks;
}

// Replaces the whole set at once and returns the previous one, which lets the caller restore it
// later.
CMenuBuilding::SShellHooks CMenuBuilding::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_BuildingHooks, hooks);
}

CMenuBuilding* CMenuBuilding::Get()
{
    return FindMenu<CMenuBuilding>(kMenuIndex);
}

namespace
{
// An arrow: the interface sprite centred on its place, grey at rest and white while lit.
CGameButton* MakeArrowButton(float x, float y, int32_t nSprite)
{
    // The button is placed by its top left corner but the icon by its centre, so only the button
    // is moved back by half the size.
    const float fHalf = CMenuBuilding::kArrowSize / 2.0f;
    auto* pButton = new CGameButton(x - fHalf, y - fHalf, int32_t(kDefaultFontId), nullptr, 0, CMenuBuilding::kArrowSize,
                                    CMenuBuilding::kArrowSize);
    pButton->m_nClickSound = kInterfaceSoundClick;
    CEIHM_Button::SIcon icon;
    icon.nSprite = nSprite;
    icon.bFromTable = true;
    icon.fX = x;
    icon.fY = y;
    icon.fScaleX = icon.fScaleY = CMenuBuilding::kArrowScale;
    icon.nCentred = 1;
    // Each state gets its own copy of the icon; the colour is the one thing that differs.
    for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
    {
        icon.nColour = s == e_ButtonState_Highlighted ? 0xFFFFFFFFu : 0xFF808080u;
        pButton->AddIcon(s, icon);
    }
    return pButton;
}
} // namespace

CMenuBuilding::CMenuBuilding()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, e_Button_Count), 0, true);
    AddButton(MakeArrowButton(kPreviousX, kArrowY, MenuSprites::kArrowPreviousKeys), 0, e_Button_Previous, 0, 0);
    AddButton(MakeArrowButton(kNextX, kArrowY, MenuSprites::kArrowNextKeys), 0, e_Button_Next, 0, 1);
    // The caption buffer is handed over now and filled in Open, so it has to live as long as the
    // button does.
    AddButton(new CButtonValidation(kBuildX, kBuildY, kBuildWidth, kBuildHeight, m_aBuildCaption, e_Button_Build), 0,
              e_Button_Build, 0, 2);
}

// Repeats the geometry the constructor gives the buttons, arrows around their centre and Build
// from its corner; a change to one must be made in the other. Gives -1 outside all three.
int32_t CMenuBuilding::ButtonAt(float fX, float fY)
{
    const float fHalf = kArrowSize / 2.0f;
    if (InBox(fX, fY, kPreviousX - fHalf, kArrowY - fHalf, kArrowSize, kArrowSize))
        return e_Button_Previous;
    if (InBox(fX, fY, kNextX - fHalf, kArrowY - fHalf, kArrowSize, kArrowSize))
        return e_Button_Next;
    if (InBox(fX, fY, kBuildX, kBuildY, kBuildWidth, kBuildHeight))
        return e_Button_Build;
    return -1;
}

void CMenuBuilding::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuBuilding");
    CZorvFont::ToGlyphs("Build", m_aBuildCaption, 16);
    m_Entries.clear();
    if (s_BuildingHooks.pfnListBuildings)
        s_BuildingHooks.pfnListBuildings(m_Entries);
    // The choice survives from one opening to the next and falls back to the first entry when the
    // list has become too short: choice 5 of 3 entries becomes 0. With an empty list it is 0 as
    // well, which is why later uses compare it with the size again.
    if (m_nChoice >= int32_t(m_Entries.size()))
        m_nChoice = 0;
    m_nCode = kNoBuildingCode;
}

void CMenuBuilding::Update(float dt)
{
    CGameMenu::Update(dt);
    // Input counts only while the menu is fully open and in the top layer, so presses meant for a
    // menu above it do not move the choice.
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    // One press is handled per update, and back wins when several arrive together.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left))
        SelectMenu(e_Button_Previous);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right))
        SelectMenu(e_Button_Next);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
        SelectMenu(e_Button_Build);
    // The mouse presses the matrix's buttons, which report their codes after their delays.
}

void CMenuBuilding::SelectMenu(int32_t nCode)
{
    // Buttons report after a delay, so a code can still arrive while the menu is closing; dropping
    // it keeps the stored code unchanged.
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    const int32_t nCount = int32_t(m_Entries.size());
    // Without a description there is nothing to step through or to build.
    if (nCode == e_Button_Previous || nCode == e_Button_Next || nCode == e_Button_Build)
    {
        // Back is not part of this test, so an empty list can still be left.
        if (nCount == 0)
        {
            LogPrintf("CMenuBuilding: no building description\n");
            ResetMatrices();
            return;
        }
    }
    if (nCode == e_Button_Previous)
    {
        // Arrow codes return before the base call, so they change the choice and leave the menu
        // open.
        m_nChoice = ListNavigation::Wrap(m_nChoice, -1, nCount);
        ResetMatrices();
        return;
    }
    if (nCode == e_Button_Next)
    {
        m_nChoice = ListNavigation::Wrap(m_nChoice, 1, nCount);
        ResetMatrices();
        return;
    }
    if (nCode != e_Button_Build && nCode != kMenuCodeBack)
        return;
    // Stored before the base call starts the close, because OnClosed reads it.
    m_nCode = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuBuilding::OnClosed()
{
    CGameMenu::OnClosed();
    const int32_t nCode = m_nCode;
    // Cleared before the hooks run, so one choice is acted on once.
    m_nCode = kNoBuildingCode;
    if (nCode == e_Button_Build && m_nChoice < int32_t(m_Entries.size()))
    {
        const SBuildingEntry& entry = m_Entries[size_t(m_nChoice)];
        LogPrintf("CMenuBuilding: place building %d (%s)\n", entry.nBuildingId, entry.sName.c_str());
        // A missing hook and a failed request end in the same message, and neither stops the
        // return to play below.
        if (!s_BuildingHooks.pfnPlaceBuilding || !s_BuildingHooks.pfnPlaceBuilding(entry.nBuildingId))
            LogPrintf("CMenuBuilding: no player to place building %d\n", entry.nBuildingId);
    }
    // Runs after back as well as after a build, and after the placement request has been sent.
    if (s_BuildingHooks.pfnReturnToPlay)
        s_BuildingHooks.pfnReturnToPlay();
    else
        LogPrintf("CMenuBuilding: no return-to-play hook\n");
}

void CMenuBuilding::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    // The panel comes first so that the name and the buttons are drawn over it.
    DrawSprite(kPanelX, kPanelY, kBlankTexture, kPanelWidth, kPanelHeight, -1, 0.0f, fAlpha, 255, false, kPanelColour);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (m_nChoice < int32_t(m_Entries.size()))
        draw.DrawString(kNameX, kNameY, e_TextAlignLeft, m_Entries[size_t(m_nChoice)].sName.c_str(), kDefaultFontId, kNameSize,
                        FadeColour(kNameColour, 1.0f));
    // The arrows and "Build": the matrix's buttons.
    CGameMenu::DrawMain();
}
