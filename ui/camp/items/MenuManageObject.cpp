/*
 * Runs a small panel of item actions, laid out beside the item they act on. SetData has to come
 * first: it keeps the inventory and handle, picks the buttons from the flags and works out the
 * positions that Update hit-tests and DrawMain draws. Input ends in SelectMenu, which acts at once
 * or pushes the quantity screen and records in m_nWait what the number is for. A later Update,
 * finding that screen off the stack, sends the request. Network events, item use and the
 * achievement go through the replaceable table s_ManageSources.
 */
#include "ui/camp/items/MenuManageObject.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/Personnage.h"
#include "online/stats/Trophy.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"
#include "game/camp/services/CampEventRecords.h"

#include <algorithm>
#include <bit>
#include <random>
#include <utility>

namespace
{
void GameSend(int32_t nTarget, uint16_t nEvent, SInventoryEvent* pEvent)
{
    CGameEntity::SendNetworkEvent(nTarget, nEvent, pEvent ? &pEvent->m_PackList : nullptr, true, false);
}

// Negative ids are turned down before the lookup, so -1 for no receiver is not searched for.
bool GameEntityExists(int32_t nNetworkId)
{
    const CGameEntityManager* pEntities = CGameEntityManager::Get();
    return nNetworkId >= 0 && pEntities && pEntities->FindByNetworkId(nNetworkId);
}

bool GameUseItem(CGameComponent_Inventory* pInventory, int32_t nHandle)
{
    auto* pPlayer = dynamic_cast<CPersonnage*>(pInventory ? pInventory->GetEntity() : nullptr);
    if (!pPlayer)
        return false;
    pPlayer->UseSlotItem(nHandle);
    return true;
}

CMenuManageObject::SSources s_ManageSources = CMenuManageObject::GameSources(); // main thread

// Indexed by EAction, so the order has to stay remove, use, give, modules.
constexpr int32_t kActionSprites[CMenuManageObject::kActions] = {0x103d8, 0x103d6, 0x103d7, 0x103d5};
constexpr int32_t kActionTexts[CMenuManageObject::kActions] = {0x1023735, 0x102372d, 0x1023741, 0x1023731};
} // namespace

CMenuManageObject::SSources CMenuManageObject::GameSources()
{
    SSources s;
    s.pfnSend = &GameSend;
    s.pfnEntityExists = &GameEntityExists;
    s.pfnUseItem = &GameUseItem;
    s.pfnAchievement = [](int32_t n) { CTrophy::Trigger(n); };
    // The weapon is set here, before SelectMenu pushes the modules screen, because that screen's
    // Open reads it to build the list and the slots.
    s.pfnSetModulesWeapon = [](CGameComponent_Inventory* pInventory, int32_t nHandle) {
        CMenuModules* pModules = CMenuModules::Get();
        if (!pModules || !pInventory)
            return false;
        pModules->SetOwner(pInventory->GetEntity());
        pModules->SetWeapon(pInventory, nHandle);
        return true;
    };
    return s;
}

// Hands back the previous table so that a caller can restore it. Each entry is tested for null
// where it is called, so a table may leave some empty.
CMenuManageObject::SSources CMenuManageObject::SetSources(const SSources& sources)
{
    return std::exchange(s_ManageSources, sources);
}

CMenuManageObject* CMenuManageObject::Get()
{
    return FindMenu<CMenuManageObject>(kMenuIndex);
}

// The four low bits of nFlags choose the actions. popcount also counts higher bits into the width,
// while the loop below places no button for them, so nFlags must hold only those four. The
// inventory is kept as a raw pointer and must outlive the panel's use of it.
void CMenuManageObject::SetData(float x, float y, float fSize, int32_t nFlags, CGameComponent_Inventory* pInventory,
                                int32_t nItemHandle, int32_t nTarget)
{
    m_nFlags = nFlags;
    m_nActions = std::popcount(uint32_t(nFlags));
    std::fill(std::begin(m_abShown), std::end(m_abShown), false);
    m_nSelected = 0;
    if (m_nActions == 0)
        return; // the screen closes itself on its next update
    m_pInventory = pInventory;
    m_nHandle = nItemHandle;
    const float n = float(m_nActions);
    // Each button takes 60 with gaps of 20 around it: two give 20 * 3 + 60 * 2 = 180 and four give
    // 340. One would come to 100, too narrow for the 150 wide back button, hence the fixed 180.
    m_fWidth = m_nActions == 1 ? 180.0f : 20.0f * (n + 1.0f) + kButtonSize * n;
    m_fX = x - m_fWidth;
    m_fY = y - fSize / 2.0f;
    if (m_fX < 0.0f)
        m_fX = x + fSize; // no room on the left: the item's right
    // With y 950 and a size of 60 the top is 920; 920 + 180 passes 1080, so the panel moves up to
    // 830.
    if (m_fY + kPanelHeight > kDesignHeight)
        m_fY -= 90.0f;
    float fButtonX = m_fX + 20.0f;
    for (int32_t a = 0; a < kActions; ++a)
    {
        if (!(nFlags & (1 << a)))
            continue;
        m_abShown[a] = true;
        m_afButtonX[a] = fButtonX;
        m_afButtonY[a] = m_fY + 20.0f;
        fButtonX += kButtonStep;
    }
    m_nTarget = m_abShown[e_Action_Give] ? nTarget : -1;
}

bool CMenuManageObject::IsActionShown(int32_t nAction) const
{
    return nAction >= 0 && nAction < kActions && m_nActions > 0 && m_abShown[nAction];
}

void CMenuManageObject::GetActionPosition(int32_t nAction, float* pX, float* pY) const
{
    *pX = IsActionShown(nAction) ? m_afButtonX[nAction] : 0.0f;
    *pY = IsActionShown(nAction) ? m_afButtonY[nAction] : 0.0f;
}

// Looks the stack up again by handle on each call, since it can go away while the panel is open;
// callers have to handle null.
const SItemStack* CMenuManageObject::Item() const
{
    return m_pInventory ? m_pInventory->GetInventory().GetItem(m_nHandle) : nullptr;
}

int32_t CMenuManageObject::OwnerId() const
{
    return m_pInventory && m_pInventory->GetEntity() ? m_pInventory->GetEntity()->GetNetworkId() : -1;
}

bool CMenuManageObject::TargetExists() const
{
    return m_nTarget >= 0 && s_ManageSources.pfnEntityExists && s_ManageSources.pfnEntityExists(m_nTarget);
}

void CMenuManageObject::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuManageObject");
    m_nWait = e_Wait_None;
}

// Sends the request without waiting for an answer. The inventory's owner gets the take request
// with the receiver as nRequester, then both get an empty Changed event. When the item is gone or
// the count is not positive, nothing is sent and the achievement is not triggered.
void CMenuManageObject::Give(int32_t nCount)
{
    const SItemStack* pItem = Item();
    if (!pItem || nCount <= 0 || !s_ManageSources.pfnSend)
        return;
    if (s_ManageSources.pfnAchievement)
        s_ManageSources.pfnAchievement(kGiveAchievement);
    SInventoryEvent give;
    give.nHandle = m_nHandle;
    give.nDefinition = pItem->nDefinition;
    give.nCount = nCount;
    give.nRequester = m_nTarget;
    give.nFlag = 1;
    const int32_t nOwner = OwnerId();
    s_ManageSources.pfnSend(nOwner, e_InventoryEventTryTake, &give);
    s_ManageSources.pfnSend(nOwner, CampRecords::e_CampEvent_Changed, nullptr);
    s_ManageSources.pfnSend(m_nTarget, CampRecords::e_CampEvent_Changed, nullptr);
}

// The range offered is 1 to the stack's count. m_nWait is set only after the push; set without it,
// the next Update would find the screen off the stack and read a result nobody chose.
void CMenuManageObject::OpenQuantity(int32_t nWait)
{
    const SItemStack* pItem = Item();
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pItem || !pMenus)
        return;
    pMenus->PushMenu(kMenuStacksSelection, 1, 0);
    if (auto* pQuantity = dynamic_cast<CMenuStacksSelection*>(pMenus->GetMenu(kMenuStacksSelection)))
        pQuantity->SetData(pItem->nDefinition, 1, int32_t(pItem->GetCount()));
    m_nWait = nWait;
}

void CMenuManageObject::Update(float dt)
{
    if (m_nActions == 0 && GetState() == e_MenuState_Open)
        SelectMenu(kMenuCodeBack);
    CEIHM_MenuList* pMenus = GetMenuList();
    // The quantity screen leaving the stack is the signal that its result can be read. m_nWait is
    // cleared before acting, so one answer sends one request. A result of 0 or less sends nothing
    // and the panel stays open.
    if (m_nWait != e_Wait_None && pMenus && !pMenus->IsMenuInStack(kMenuStacksSelection))
    {
        const auto* pQuantity = dynamic_cast<const CMenuStacksSelection*>(pMenus->GetMenu(kMenuStacksSelection));
        const int32_t nChosen = pQuantity ? pQuantity->GetResult() : 0;
        const int32_t nWait = m_nWait;
        m_nWait = e_Wait_None;
        if (nWait == e_Wait_Remove && nChosen > 0)
        {
            SInventoryEvent remove;
            remove.nHandle = m_nHandle;
            remove.nCount = nChosen;
            remove.nRequester = OwnerId();
            if (const SItemStack* pItem = Item())
                remove.nDefinition = pItem->nDefinition;
            if (s_ManageSources.pfnSend)
                s_ManageSources.pfnSend(OwnerId(), e_InventoryEventTryRemove, &remove);
            m_nCloseCode = kMenuCodeBack;
            CGameMenu::SelectMenu(kMenuCodeBack);
        }
        else if (nWait == e_Wait_Give && nChosen > 0)
        {
            // The receiver may have left while the quantity was being chosen; the panel then stays
            // open with give dimmed.
            if (TargetExists())
            {
                Give(nChosen);
                CGameMenu::SelectMenu(kMenuCodeBack);
            }
            else
                m_nTarget = -1;
        }
    }
    // A receiver that left: the give button dims.
    if (m_nTarget >= 0 && IsActionShown(e_Action_Give) && !TargetExists())
        m_nTarget = -1;
    CGameMenu::Update(dt);
    // Only the top screen reads input, so presses meant for the quantity screen above do not reach
    // these buttons.
    if (GetState() != e_MenuState_Open || !IsInTopLayer() || m_nActions == 0)
        return;
    SMouseRead mouse;
    const bool bMouse = ReadMenuMouse(mouse);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    // m_nSelected counts shown buttons, not action codes. With use and modules shown (flags
    // 0b1010) anShown is {1, 3}, and selection 1 means action 3.
    int32_t anShown[kActions];
    int32_t nShown = 0;
    for (int32_t a = 0; a < kActions; ++a)
        if (m_abShown[a])
            anShown[nShown++] = a;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right))
        m_nSelected = ListNavigation::Clamp(m_nSelected, 1, nShown);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left))
        m_nSelected = ListNavigation::Clamp(m_nSelected, -1, nShown);
    if (bMouse && mouse.bClick)
    {
        for (int32_t i = 0; i < nShown; ++i)
        {
            const int32_t a = anShown[i];
            if (mouse.fX >= m_afButtonX[a] && mouse.fX < m_afButtonX[a] + kButtonSize && mouse.fY >= m_afButtonY[a] &&
                mouse.fY < m_afButtonY[a] + kButtonSize)
            {
                m_nSelected = i;
                SelectMenu(a);
                return;
            }
        }
        // These bounds repeat the rectangle DrawMain gives the back button; change both together.
        const float fBackX = m_fX + m_fWidth / 2.0f - 75.0f, fBackY = m_fY + 100.0f;
        if (mouse.fX >= fBackX && mouse.fX < fBackX + 150.0f && mouse.fY >= fBackY && mouse.fY < fBackY + 60.0f)
            SelectMenu(kMenuCodeBack);
    }
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) && nShown > 0)
        SelectMenu(anShown[std::clamp(m_nSelected, 0, nShown - 1)]);
}

void CMenuManageObject::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode >= 0 && nCode < kActions && !IsActionShown(nCode))
        return;
    CEIHM_MenuList* pMenus = GetMenuList();
    switch (nCode)
    {
    case e_Action_Remove:
        OpenQuantity(e_Wait_Remove);
        break;
    case e_Action_Use:
    {
        const SItemStack* pItem = Item();
        if (!pItem)
            break; // the item went: nothing to use
        // The records carry no gauge values yet: every use plays the first pair of sounds.
        static std::minstd_rand s_Random(0x5EED); // main thread
        PlayMenuSound(520 + int32_t(s_Random() % 2));
        if (s_ManageSources.pfnUseItem)
            s_ManageSources.pfnUseItem(m_pInventory, m_nHandle);
        CGameMenu::SelectMenu(e_Action_Use);
        break;
    }
    case e_Action_Give:
    {
        if (!TargetExists())
        {
            m_nTarget = -1;
            break;
        }
        const SItemStack* pItem = Item();
        // A stack of one is given at once, a vanished item sends nothing and only passes the code
        // to the base class, and a larger stack asks for the number first.
        if (pItem && pItem->GetCount() == 1)
        {
            Give(1);
            CGameMenu::SelectMenu(e_Action_Give);
        }
        else if (!pItem)
            CGameMenu::SelectMenu(e_Action_Give);
        else
            OpenQuantity(e_Wait_Give);
        break;
    }
    case e_Action_Modules:
        // The weapon is handed over before the push, and this panel leaves the stack only once the
        // modules screen is on it. When the source returns false, the stack is left as it is.
        if (s_ManageSources.pfnSetModulesWeapon && s_ManageSources.pfnSetModulesWeapon(m_pInventory, m_nHandle) && pMenus)
        {
            pMenus->PushMenu(kMenuModules, 1, 0);
            pMenus->TakeOffStack(kMenuIndex);
        }
        break;
    default:
        CGameMenu::SelectMenu(nCode);
        break;
    }
    ResetMatrices();
}

void CMenuManageObject::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuManageObject::DrawMain()
{
    if (!IsInTopLayer() && IsHiddenByModules())
        return;
    if (m_nActions == 0)
        return;
    const float fAlpha = GetTransitionRatio();
    DrawSprite(m_fX - 5.0f, m_fY, kPanelOuterTexture, m_fWidth, kPanelHeight, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    CGameMenu::DrawMain();
    int32_t nShown = 0;
    for (int32_t a = 0; a < kActions; ++a)
    {
        if (!m_abShown[a])
            continue;
        // nShown counts the buttons drawn so far, the same numbering m_nSelected uses in Update. A
        // dimmed give button keeps its grey even when selected.
        const bool bLit = nShown++ == m_nSelected;
        const bool bDim = a == e_Action_Give && m_nTarget < 0;
        DrawSprite(m_afButtonX[a], m_afButtonY[a], kBlankTexture, kButtonSize, kButtonSize, -1, 0.0f, fAlpha, 255, false,
                   bDim ? 0x90808080u : (bLit ? 0xFF79671Cu : 0xE5000000u));
        // The action's sprite fitted into its button; the give sprite dimmed without a receiver.
        float fSpriteWidth = 0.0f, fSpriteHeight = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(kActionSprites[a], false, &fSpriteWidth, &fSpriteHeight);
        const float fLargest = std::max(fSpriteWidth, fSpriteHeight);
        // A sprite without a size is skipped, which also avoids dividing by zero. Otherwise the
        // longer side fills the button: 120 by 90 gets scale 0.5, becomes 60 by 45 and sits 7.5
        // below the button's top.
        if (fLargest > 0.0f)
        {
            const float fScale = kButtonSize / fLargest;
            const uint32_t nTint = FadeColour(kUntinted, bDim ? float(0x90) / 255.0f : 1.0f);
            GetDrawInterface().DrawMenuSprite(kActionSprites[a], false,
                                              m_afButtonX[a] + (kButtonSize - fSpriteWidth * fScale) / 2.0f,
                                              m_afButtonY[a] + (kButtonSize - fSpriteHeight * fScale) / 2.0f, fScale,
                                              fScale, nTint, false);
        }
        (void)kActionTexts[a];
    }
    DrawMenuButton(m_fX + m_fWidth / 2.0f - 75.0f, m_fY + 100.0f, 150.0f, 60.0f, nullptr, kLargeFontId, false, fAlpha);
}
