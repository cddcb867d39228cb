/*
 * Lists the NPC descriptions and spawns the chosen one in front of the first player. Open fetches
 * the names through a hook and fills rows created once by the constructor; Update keeps the
 * highlight, the matrix cursor and the scroll in step. SelectMenu merely stores the code and
 * starts closing, and OnClosed does the spawning once the menu is gone. A row's number is used
 * directly as the description index, so the name list must keep the table's order without gaps.
 */
#include "ui/camp/pause/MenuSpawnNpc.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GroundHeight.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/Personnage.h"
#include "ui/camp/pause/ButtonCrafting.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <utility>

namespace
{
// Starts with the hooks this file can supply; SetShellHooks replaces the whole set, not single
// entries.
CMenuSpawnNpc::SShellHooks s_SpawnHooks = CMenuSpawnNpc::GameHooks(); // main thread
constexpr int32_t kNoSpawnCode = -100;

void GameListDescriptions(std::vector<std::string>& out)
{
    out.clear();
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const int32_t nCount = pTable ? pTable->GetDescriptionCount() : 0;
    if (nCount > CMenuSpawnNpc::kMaxRows)
        LogPrintf("CMenuSpawnNpc: %d NPC descriptions, the first %d listed\n", nCount, CMenuSpawnNpc::kMaxRows);
    for (int32_t n = 0; n < std::min(nCount, CMenuSpawnNpc::kMaxRows); ++n)
    {
        const SNpcDescription* pDescription = pTable->GetDescription(n);
        // A missing description still adds an empty name, because skipping it would shift later
        // rows off their description index. Names are cut one short of the capacity to leave room
        // for the terminator.
        out.push_back(pDescription ? pDescription->sName.substr(0, CMenuSpawnNpc::kNameCapacity - 1) : std::string());
    }
}
} // namespace

// Sets the listing and the spawning; the remaining hooks keep their defaults.
CMenuSpawnNpc::SShellHooks CMenuSpawnNpc::GameHooks()
{
    SShellHooks hooks;
    hooks.pfnListDescriptions = &GameListDescriptions;
    hooks.pfnSpawn = &CMenuSpawnNpc::SpawnBeforeFirstPlayer;
    return hooks;
}

CMenuSpawnNpc::SShellHooks CMenuSpawnNpc::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_SpawnHooks, hooks);
}

CMenuSpawnNpc* CMenuSpawnNpc::Get()
{
    return FindMenu<CMenuSpawnNpc>(kMenuIndex);
}

// Takes a pooled entity of the description's type, sets it on the ground ahead of the player and
// returns its network id. It returns -1 without a pool or player, for a negative index, or when no
// entity can be had.
int32_t CMenuSpawnNpc::SpawnBeforeFirstPlayer(int32_t nDescription)
{
    CEntityPool* pPool = CEntityPool::Get();
    const CGameSession* pSession = CGameSession::Get();
    CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
    if (!pPool || !pPlayer || nDescription < 0)
        return -1;
    // Each description has its own entity type: description 3 is type kEntityTypeNpcFirst + 3.
    const int32_t nType = kEntityTypeNpcFirst + nDescription;
    CGameEntity* pEntity = pPool->TakeEntity(nType);
    if (!pEntity)
    {
        // None free: an active one of the type is recycled, and the pool asked once more.
        CGameEntityManager* pManager = CGameEntityManager::Get();
        if (CGameEntity* pActive = pManager ? pManager->FindByType(nType) : nullptr)
        {
            // The recycle request has to come before the second take, which may still fail and is
            // then handled below.
            pManager->RequestRecycle(pActive->GetNetworkId());
            pEntity = pPool->TakeEntity(nType);
        }
    }
    if (!pEntity)
    {
        LogPrintf("CMenuSpawnNpc: no entity of type %d to spawn\n", nType);
        return -1;
    }
    float afForward[3] = {0.0f, 0.0f, 1.0f};
    pPlayer->GetDirection(afForward);
    const SVec3& vPlayer = pPlayer->GetLogicalPosition();
    // The spot is raised by kSpawnRaise because the ground is searched for beneath it; starting
    // higher also finds ground that rises a little ahead of the player.
    SVec3 vSpot(vPlayer.x + kSpawnDistance * afForward[0], vPlayer.y + kSpawnDistance * afForward[1] + kSpawnRaise,
                vPlayer.z + kSpawnDistance * afForward[2]);
    float fGround = vSpot.y;
    // When no ground is found, the spot keeps its raised height.
    if (FindGroundHeightUnder(vSpot, &fGround))
        vSpot.y = fGround;
    // Entities of another class are not moved. The character gets the player's own direction, so
    // it faces away from the player.
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity))
    {
        const float afSpot[3] = {vSpot.x, vSpot.y, vSpot.z};
        pCharacter->SetPosition(afSpot, true);
        pCharacter->SetDirection(afForward);
    }
    int32_t nGroup = kSpawnGroupId;
    pEntity->SendGameplayMessage(kMsgGroupId, &nGroup, int32_t(sizeof(nGroup)));
    LogPrintf("CMenuSpawnNpc: NPC %d (type %d) spawned at (%.0f, %.0f, %.0f)\n", pEntity->GetNetworkId(), nType,
              double(vSpot.x), double(vSpot.y), double(vSpot.z));
    return pEntity->GetNetworkId();
}

CMenuSpawnNpc::CMenuSpawnNpc()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kMaxRows, 1), 0, true);
    for (int32_t i = 0; i < kMaxRows; ++i)
    {
        // Each row is given its own caption buffer here. Open later rewrites that buffer without
        // passing the row a new one, so the buffers belong to the menu for as long as the rows do.
        auto* pRow = new CButtonCrafting(kRowX, kRowY + kRowHeight * float(i), m_aaCaptions[i], 0);
        pRow->SetVisible(false);
        // The pointer is kept only when AddButton reports 0, hence the null tests wherever
        // m_apRows is used.
        m_apRows[i] = AddButton(pRow, 0, i, i, 0) == 0 ? pRow : nullptr;
    }
}

void CMenuSpawnNpc::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuSpawnNpc");
    m_Names.clear();
    if (s_SpawnHooks.pfnListDescriptions)
        s_SpawnHooks.pfnListDescriptions(m_Names);
    // An installed hook may return more names than there are rows; the surplus is dropped so that
    // GetRowCount stays within the arrays.
    if (int32_t(m_Names.size()) > kMaxRows)
        m_Names.resize(kMaxRows);
    for (int32_t i = 0; i < kMaxRows; ++i)
    {
        const bool bShown = i < GetRowCount();
        // Emptied first, so a hidden row does not keep a name from an earlier opening.
        m_aaCaptions[i][0] = 0;
        if (bShown)
            CZorvFont::ToGlyphs(m_Names[size_t(i)].c_str(), m_aaCaptions[i], kNameCapacity);
        if (m_apRows[i])
            m_apRows[i]->SetVisible(bShown);
    }
    m_nHighlight = 0;
    m_nCode = kNoSpawnCode;
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
    {
        // Static, so the zone's id outlives this opening and Ensure is handed the same one next
        // time.
        static int32_t s_nListZone = -1; // main thread
        SClipZoneRect zone;
        SClipZoneRect::Set(&zone, kRowX, kRowY, kRowX + kRowWidth, kListBottom, kListFeather, kListFeather,
                           e_ClipAlignCentre);
        CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
        view.nZone = CEIHM_ClipZone::Ensure(s_nListZone, zone);
        // The content height follows the number of names, not kMaxRows, so the hidden rows add
        // nothing to scroll through.
        view.content = {kRowX, kRowY, kRowX + kRowWidth, kRowHeight * float(GetRowCount()) + kRowY};
        view.fWheelSpeed = kWheelSpeed;
        view.fDragSpeed = kDragSpeed;
        view.fStickSpeed = kStickSpeed;
        pList->SetScrollView(view);
        // Scrolling by the negated offset returns the list to its top.
        pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
        // The cursor must agree with m_nHighlight, since Update moves the highlight to wherever
        // the cursor stands.
        pList->SetCursor(0, 0);
    }
    ShowHighlight();
}

// The matrix's offset becomes negative as the list moves up; the sign is flipped so that callers
// get the distance scrolled down.
float CMenuSpawnNpc::GetScroll() const
{
    const CEIHM_ButtonMatrix* pList = GetMatrix(0);
    return pList ? -pList->GetScrollY() : 0.0f;
}

int32_t CMenuSpawnNpc::RowAt(float fX, float fY) const
{
    if (fX < kRowX || fX >= kRowX + kRowWidth || fY < kRowY || fY >= kListBottom)
        return -1;
    // The scroll is added back to go from screen to list: half a row below kRowY with two rows
    // scrolled away gives 2.5, so row 2.
    const int32_t n = int32_t((fY + GetScroll() - kRowY) / kRowHeight);
    return n >= 0 && n < GetRowCount() ? n : -1;
}

void CMenuSpawnNpc::KeepHighlightInView()
{
    CEIHM_ButtonMatrix* pList = GetMatrix(0);
    if (!pList)
        return;
    // Scrolls just far enough. ScrollBy takes a difference, so current minus wanted scroll is
    // passed: with 100 scrolled and 60 wanted, +40 takes the matrix from -100 to -60.
    const float fTop = kRowY + kRowHeight * float(m_nHighlight), fScroll = GetScroll();
    if (fTop - fScroll < kRowY)
        pList->ScrollBy(0.0f, fScroll - (fTop - kRowY));
    else if (fTop + kRowHeight - fScroll > kListBottom)
        pList->ScrollBy(0.0f, fScroll - (fTop + kRowHeight - kListBottom));
}

void CMenuSpawnNpc::ShowHighlight()
{
    // A pressed row is left alone, because it has yet to report its code and a new state would
    // replace the press.
    for (int32_t i = 0; i < GetRowCount(); ++i)
        if (CButtonCrafting* pRow = m_apRows[i]; pRow && pRow->GetState() != e_ButtonState_Pressed)
            pRow->SetStateFromMatrix(i == m_nHighlight ? e_ButtonState_Highlighted : e_ButtonState_Normal);
}

void CMenuSpawnNpc::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    const int32_t nRows = GetRowCount();
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    // The pointer lights the row it is on (the matrix's cursor follows it).
    if (const CEIHM_ButtonMatrix* pList = GetMatrix(0); pList && pList->GetCursorRow() != m_nHighlight &&
                                                       pList->GetCursorRow() < nRows)
    {
        m_nHighlight = pList->GetCursorRow();
        ShowHighlight();
    }
    const int32_t nBefore = m_nHighlight;
    // Steps m_nHighlight in place, so the old value is kept to tell whether it moved.
    ListNavigation::WrapByPad(m_nHighlight, nRows);
    if (m_nHighlight != nBefore)
    {
        // The cursor follows the pad's step; otherwise the pointer test above would pull the
        // highlight back on the next update.
        if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
            pList->SetCursor(m_nHighlight, 0);
        KeepHighlightInView();
        ShowHighlight();
    }
    // With an empty list the highlight is still 0, so the count is tested to keep hidden row 0
    // from being pressed.
    if (nRows > 0 && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
        if (CButtonCrafting* pRow = m_apRows[m_nHighlight])
            pRow->SetStateFromMatrix(e_ButtonState_Pressed); // it reports its row after its delay
}

void CMenuSpawnNpc::SelectMenu(int32_t nCode)
{
    // Once closing has begun, further codes are ignored, so the first choice stands until
    // OnClosed.
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    m_nCode = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuSpawnNpc::OnClosed()
{
    CGameMenu::OnClosed();
    // The code is taken and cleared before any hook runs, so a hook that opens this menu again
    // finds no old choice.
    const int32_t nCode = m_nCode;
    m_nCode = kNoSpawnCode;
    // Anything that is not a row, such as kNoSpawnCode, leads back to the pause menu instead of
    // spawning.
    if (nCode < 0 || nCode >= GetRowCount())
    {
        if (s_SpawnHooks.pfnOpenPauseMenu)
            s_SpawnHooks.pfnOpenPauseMenu();
        return;
    }
    // A failed spawn gives -1 and is not registered, yet play resumes all the same.
    const int32_t nNetworkId = s_SpawnHooks.pfnSpawn ? s_SpawnHooks.pfnSpawn(nCode) : -1;
    if (nNetworkId >= 0 && s_SpawnHooks.pfnRegisterSpawned)
        s_SpawnHooks.pfnRegisterSpawned(nNetworkId);
    if (s_SpawnHooks.pfnReturnToPlay)
        s_SpawnHooks.pfnReturnToPlay();
}

void CMenuSpawnNpc::DrawMain()
{
    // The list's buttons draw their own panels (CButtonCrafting): the matrices' pass draws them.
    CGameMenu::DrawMain();
}
