// The camp's buildings' screens in the built game on the sample camp, in stepped game time. The designer's
// workshop, used, opens its bar with its crafting tab: the crafting screen lists the workshop's recipes
// with their ingredient and product slots ("CampWorkshopCraft.png"). The camp's storage chest: the player places the
// chest from its kit's building; while planks go into it the chest stands under the player's aim and the
// frame drawn holds it in the hidden objects' layer ("CampChestAimed.png"); the player's use at the chest opens its bar, whose next
// tab shows the pair of lists (the player's bag 14 beside the chest's stock 15), and the planks' row dragged from the chest onto
// the bag's list, its quantity confirmed, moves the planks into the player's bag. The frame with the pair
// is saved beside the test binary ("CampChest.png"). The workshop's craft button spends the player's planks and
// the chest kit waits in the workshop's queue until the recipe's time has passed ("CampWorkshopCrafting.png").
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/camp/containers/Craft.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/buildings/BuildingMeshes.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/CampChestSamples.h"
#include "ui/camp/craft/ButtonMaterial.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"
#include "game/levels/level/ClickableList.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/entities/items/ItemStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kChestFrameLimit = 6000; // 200 s of game time
constexpr int32_t kChestPlanks = 3;

// The camp's chest buildings (the chest list the screens read).
std::vector<CGameEntity*> ChestBuildings()
{
    std::vector<CGameEntity*> chests(16, nullptr);
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    chests.resize(size_t(pLoader ? pLoader->GetChestBuildings(chests.data(), int32_t(chests.size())) : 0));
    return chests;
}

CGameComponent_Inventory* ChestInventoryOf(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(n)) : nullptr;
}

int32_t ChestCount(const CGameComponent_Inventory* pInventory, int32_t nDefinition)
{
    if (!pInventory || nDefinition < 0)
        return -1;
    int32_t aHandles[8];
    const SInventory& inventory = pInventory->GetInventory();
    int32_t n = 0;
    for (int32_t i = 0, k = inventory.GetItems(nDefinition, aHandles, 8); i < k; ++i)
        if (const SItemStack* pStack = inventory.GetItem(aHandles[i]))
            n += int32_t(pStack->GetCount());
    return n;
}

// The designer's workshop: the special building standing on its spot; null before the level places it.
CGameEntity* FindWorkshop()
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    for (int32_t i = 0; pManager && i < pManager->GetCount(); ++i)
        if (CGameEntity* p = pManager->GetByIndex(i);
            p && p->IsActive() && p->GetEntityType() == kEntityTypeSpecialBuilding)
        {
            SBuildingInfo info;
            p->SendGameplayMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
            if (info.nBuildingId == int32_t(HashStringId("ID_WORKSHOP")))
                return p;
        }
    return nullptr;
}

// The player's use of the designer's workshop by his own input, as a player walks up to it and presses use:
// he is set 150 units before it on his side of it, facing it; once his search for what stands before him
// finds it there, the use input is pressed for one frame and let go in the next.
class CWorkshopUse
{
public:
    static constexpr float kStandOff = 150.0f;
    static constexpr int32_t kPatience = 300; // frames the search may take to find it
    // Each frame before the use: true in the frame the input is pressed.
    bool Step(CPersonnage& player, CGameEntity& workshop, int32_t nFrame)
    {
        if (m_nPressedAt >= 0)
            return false;
        if (m_nPlacedAt < 0)
        {
            SEntityPosition at;
            workshop.GetPosition(&at);
            const SVec3& v = player.GetLogicalPosition();
            float dx = v.x - at.x, dz = v.z - at.z;
            const float l = std::hypot(dx, dz);
            dx = l > 1.0f ? dx / l : 0.0f;
            dz = l > 1.0f ? dz / l : 1.0f;
            const float aStand[3] = {at.x + dx * kStandOff, at.y + 10.0f, at.z + dz * kStandOff};
            player.SetPosition(aStand, true);
            player.GetMover().SetFacing(SVec3(-dx, 0.0f, -dz));
            m_nPlacedAt = nFrame;
            return false;
        }
        const SPersoInteraction& t = player.GetInteraction();
        if (t.nKind != e_Interaction_CampObject || t.nTarget != workshop.GetNetworkId())
            return false;
        ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
        m_nPressedAt = nFrame;
        return true;
    }
    // Every frame: lets the input go in the frame after the press.
    void LetGo(int32_t nFrame) const
    {
        if (m_nPressedAt >= 0 && nFrame == m_nPressedAt + 1)
            ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    }
    // Puts items into the player's bag, in the first frame it is asked only.
    void GiveOnce(const CPersonnage& player, const char* pItem, int32_t nCount)
    {
        if (m_bGiven)
            return;
        SItemTransferEvent transfer;
        transfer.nId = int32_t(HashStringId(pItem));
        transfer.nCount = nCount;
        CGameEntity::SendNetworkEvent(player.GetNetworkId(), e_InventoryEventTryAdd, &transfer.m_PackList, true, false);
        m_bGiven = true;
    }
    // The search never found the workshop before the player.
    bool HasFailed(int32_t nFrame) const { return m_nPressedAt < 0 && m_nPlacedAt >= 0 && nFrame > m_nPlacedAt + kPatience; }
    bool WasPressed() const { return m_nPressedAt >= 0; }

private:
    int32_t m_nPlacedAt = -1, m_nPressedAt = -1;
    bool m_bGiven = false;
};

// Whether the published frame's hidden objects' layer holds a draw of one of the building's mesh instances
// (asked of the building by slot, draw message 135).
bool InHiddenObjectsLayer(CGameEntity& building)
{
    struct SSlotInstance
    {
        CMorvaInstance* pInstance;
        int32_t nSlot;
    };
    struct SLook
    {
        std::vector<int32_t> handles;
        bool bFound = false;
    } look;
    for (int32_t nSlot = 0; nSlot < CBuildingMeshes::kSlots; ++nSlot)
    {
        SSlotInstance query{nullptr, nSlot};
        building.SendDrawMessage(CGameComponent_Building::CDrawClass::kMessageSlotInstance, &query, int32_t(sizeof(query)));
        if (query.pInstance && query.pInstance->m_nId != -1)
            look.handles.push_back(int32_t(uint32_t(query.pInstance->m_nId) & INSTANCE_SLOT_MASK));
    }
    if (const DrawList* pLists = DrawList::Get(); pLists && !look.handles.empty())
        pLists->ForEachCommand(e_DrawLayers, DrawLayerBit(e_DrawLayerHiddenObjects),
                               [](const DrawCommand& c, void* p) {
                                   auto* pLook = static_cast<SLook*>(p);
                                   const auto* pRecord = c.m_nKind == 0 ? static_cast<const RenderDrawRecord*>(c.m_pPayload) : nullptr;
                                   if (pRecord && pRecord->m_pItem &&
                                       std::find(pLook->handles.begin(), pLook->handles.end(),
                                                 pRecord->m_pItem->m_nInstanceHandle) != pLook->handles.end())
                                       pLook->bFound = true;
                               },
                               &look);
    return look.bFound;
}

// The list position of the definition's row on the screen; -1 when it does not show.
int32_t ChestRowOf(const CMenuInventory& list, int32_t nDefinition)
{
    for (int32_t p = 0; p < list.GetShownCount() && list.GetInventory(); ++p)
        if (const SItemStack* pStack = list.GetInventory()->GetInventory().GetItem(list.GetRowHandle(p));
            pStack && pStack->nDefinition == nDefinition)
            return p;
    return -1;
}

constexpr int32_t kCraftRunWidth = 640, kCraftRunHeight = 360;
// Frames the run waits for the presented picture to show what the screen has just shown (the picture of a
// frame reaches the swap chain a frame or two after its hook).
constexpr int32_t kCraftPictureFrames = 10;

struct SCraftRgb
{
    int r = 0, g = 0, b = 0;
};

// The last presented frame's colour at a design point, through the menus' own transform; false without a
// frame of the run's size.
bool CraftFramePixel(float x, float y, SCraftRgb* pOut)
{
    const CDisplay* pDisplay = GetDisplay();
    if (!pDisplay || !pDisplay->m_pSwapChain)
        return false;
    const std::vector<uint32_t>& texels = pDisplay->m_pSwapChain->GetFrameImage();
    if (texels.size() != size_t(kCraftRunWidth) * size_t(kCraftRunHeight))
        return false;
    float fx = 0.0f, fy = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
    const int32_t px = std::clamp(int32_t(fx * float(kCraftRunWidth)), 0, kCraftRunWidth - 1);
    const int32_t py = std::clamp(int32_t(fy * float(kCraftRunHeight)), 0, kCraftRunHeight - 1);
    const uint32_t t = texels[size_t(py) * size_t(kCraftRunWidth) + size_t(px)];
    *pOut = {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
    return true;
}

// Whether the button is drawn in the last presented frame: each of nine points spread over its rectangle
// (its panel, frame, caption or picture) stands clearly apart from the plain row background beside it,
// which is what those points show while nothing of the button is drawn.
bool CraftButtonDrawn(const CEIHM_Button* pButton, const SCraftRgb& row)
{
    if (!pButton || !pButton->IsVisible())
        return false;
    const CEIHM_ButtonMatrix* pMatrix = pButton->GetOwner();
    const CEIHM_Button::SRect rect = pButton->GetRect();
    const float x = rect.fX + (pMatrix ? pMatrix->GetScrollX() : 0.0f);
    const float y = rect.fY + (pMatrix ? pMatrix->GetScrollY() : 0.0f);
    for (const float fu : {0.2f, 0.5f, 0.8f})
        for (const float fv : {0.25f, 0.5f, 0.75f})
        {
            SCraftRgb at;
            if (!CraftFramePixel(x + fu * rect.fWidth, y + fv * rect.fHeight, &at))
                return false;
            if (std::max({std::abs(at.r - row.r), std::abs(at.g - row.g), std::abs(at.b - row.b)}) < 40)
                return false;
        }
    return true;
}

// The plain row background of a crafting row: left of its craft button, below its waiting count.
bool CraftRowBackground(int32_t nRow, SCraftRgb* pOut)
{
    return CraftFramePixel(CMenuCraft::kCraftX - 30.0f, CMenuCraft::kRowTop + CMenuCraft::kRowStep * float(nRow) + 150.0f,
                           pOut);
}

// Whether every craft button the screen shows is drawn where it stands (at least one shown).
bool CraftButtonsDrawn(const CMenuCraft& screen)
{
    bool bAll = screen.GetRowCount() > 0;
    for (int32_t r = 0; r < screen.GetRowCount(); ++r)
        if (SCraftRgb row; screen.GetCraftButton(r)->IsVisible())
            bAll = bAll && CraftRowBackground(r, &row) && CraftButtonDrawn(screen.GetCraftButton(r), row);
    return bAll;
}

// Whether an ingredient slot's count icons are drawn in the last presented frame: the own-items icon left of
// its count and, on the line below, the chests' icon (the sample icons: blue and brown), both clear of the
// row background beside them.
bool CraftCountIconsDrawn(const CMenuCraft& screen, int32_t nRow, const SCraftRgb& row, bool* pOwn, bool* pChest)
{
    const CButtonMaterial* pSlot = screen.GetMaterialButton(nRow, 0);
    *pOwn = *pChest = false;
    if (!pSlot || !pSlot->IsVisible())
        return false;
    const CEIHM_ButtonMatrix* pMatrix = pSlot->GetOwner();
    const CEIHM_Button::SRect rect = pSlot->GetRect();
    const float x = rect.fX + (pMatrix ? pMatrix->GetScrollX() : 0.0f);
    const float Y = rect.fY + (pMatrix ? pMatrix->GetScrollY() : 0.0f) + rect.fHeight;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(CButtonMaterial::kOwnIcon, false, &w, &h);
    const auto Apart = [&](const SCraftRgb& at) {
        return std::max({std::abs(at.r - row.r), std::abs(at.g - row.g), std::abs(at.b - row.b)}) >= 40;
    };
    SCraftRgb own, chest;
    if (!CraftFramePixel(x - 4.0f, Y + 0.5f * h, &own) || !CraftFramePixel(x - 4.0f, Y + 0.45f * w + 0.5f * h, &chest))
        return false;
    *pOwn = w > 0.0f && Apart(own) && own.b > own.r + 40;
    *pChest = w > 0.0f && Apart(chest) && chest.r > chest.b + 40;
    return *pOwn && *pChest;
}
} // namespace

TEST(CampBuildingScreensRun, APlacedChestsPlanksDraggedOntoTheBagsListReachTheBag)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampChest.png";
    const fs::path keepAimed = fs::current_path() / "CampChestAimed.png";
    CSampleCampRun run(szData, 640, 360);
    ASSERT_TRUE(run.IsReady());
    enum EStep
    {
        e_EnterCamp,
        e_Place,
        e_Confirm,
        e_Fill,
        e_Use,
        e_Drag,
        e_Moved,
        e_Done
    };
    EStep eStep = e_EnterCamp;
    int32_t nStepFrame = 0;
    CGameEntity* pChest = nullptr;
    int32_t nPlank = -1;
    int32_t nChestBefore = -1, nBagBefore = -1, nChestAfter = -1, nBagAfter = -1;
    std::vector<int32_t> stacked;
    int32_t nChestListOwner = -1, nBagListOwner = -1, nPlankRow = -1;
    int32_t nStateUnderBar = -1;
    bool bQuantityAsked = false, bSaved = false, bUseSent = false, bFoundByPlayer = false, bAimedDrawn = false, bAimedSaved = false;
    run.SetFrameHook(1.0 / 30.0, kChestFrameLimit, [&](CMainGame& game) {
        const int32_t nFrame = game.GetFrameCount();
        CloseTutorial();
        CEIHM_MenuList* pMenus = GetMenuList();
        PutNpcsOnThePlayersTeam();
        switch (eStep)
        {
        case e_EnterCamp:
            if (PlayerInLevel(game, e_LevelKind_Editor))
            {
                EnterTheCamp(game);
                eStep = e_Place;
                nStepFrame = nFrame;
            }
            return;
        case e_Place:
        {
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
            if (!pPlayer || nFrame < nStepFrame + 30)
                return;
            if (const CGameDataXML* pData = CGameDataXML::Get())
                nPlank = pData->FindObjectIndexByName("ID_PLANK");
            pPlayer->OpenPlacement(HashStringId(SampleData::kCampChestBuilding), 1, -1, 0, -1);
            eStep = e_Confirm;
            nStepFrame = nFrame;
            return;
        }
        case e_Confirm:
        {
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
            if (!pPlayer)
                return;
            // The use button confirms the ghost ahead of the player.
            const int32_t nAt = nFrame - nStepFrame;
            StepBuildingPlacement(*pPlayer, SampleData::kCampChestBuilding, nAt);
            if (const std::vector<CGameEntity*> chests = ChestBuildings(); !chests.empty())
            {
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                pChest = chests.front();
                eStep = e_Fill;
                nStepFrame = nFrame;
            }
            else if (nAt > 900)
            {
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                ADD_FAILURE() << "no chest placed (player state " << int32_t(pPlayer->GetActionState()) << ")";
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Fill:
        {
            // Planks into the chest, as an item event to its owner.
            if (nFrame == nStepFrame + 30)
            {
                SItemTransferEvent transfer;
                transfer.nId = int32_t(HashStringId("ID_PLANK"));
                transfer.nCount = kChestPlanks;
                CGameEntity::SendNetworkEvent(pChest->GetNetworkId(), e_InventoryEventTryAdd, &transfer.m_PackList,
                                              true, false);
            }
            // The chest stands before the player, under his aim: his own search for what stands before him
            // finds it in the entity grid and tells it so each frame, and the frame drawn holds it in the
            // hidden objects' layer, its silhouette where the scene stands before it (the frame is kept).
            if (const CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
                pPlayer && pPlayer->GetInteraction().nKind == e_Interaction_CampObject &&
                pPlayer->GetInteraction().nTarget == pChest->GetNetworkId())
                bFoundByPlayer = true;
            if (!bAimedDrawn && InHiddenObjectsLayer(*pChest))
            {
                bAimedDrawn = true;
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    bAimedSaved = pDisplay->m_pSwapChain->SaveFramePng("CampChestAimed.png");
            }
            if ((ChestCount(ChestInventoryOf(pChest), nPlank) >= kChestPlanks && bAimedDrawn) || nFrame > nStepFrame + 300)
            {
                eStep = e_Use;
                nStepFrame = nFrame;
            }
            return;
        }
        case e_Use:
        {
            // The use input, pressed for one frame, is let go.
            if (bUseSent && nFrame == nStepFrame + 1)
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
            // Once used, the chest's bar holds the game in the menu state.
            CPersonnage* pPlayer = bUseSent ? PlayerUnderScreens(game, e_LevelKind_Camp) : PlayerInLevel(game, e_LevelKind_Camp);
            if (!pPlayer || !pMenus)
                return;
            // The player presses use while his search finds the chest before him: his interaction opens its
            // bar on the information tab; the bar's next tab is the chest's stock. The use waits for the
            // player to be in play: a tutorial the camp opens meanwhile holds the game's state until it is
            // closed.
            if (!bUseSent)
            {
                const SPersoInteraction& t = pPlayer->GetInteraction();
                if (t.nKind == e_Interaction_CampObject && t.nTarget == pChest->GetNetworkId())
                {
                    apptest::ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
                    bUseSent = true;
                    nStepFrame = nFrame;
                }
                else if (nFrame - nStepFrame > 300)
                {
                    ADD_FAILURE() << "the player's search lost the chest before him";
                    eStep = e_Done;
                    game.RequestQuit();
                }
                return;
            }
            const int32_t nAt = nFrame - nStepFrame;
            const bool bBar = pMenus->IsMenuInStack(CMenuCategory::kMenuIndex);
            const bool bOpen = pMenus->IsMenuInStack(kMenuContainerInventory);
            if (bBar && !bOpen && nAt % 20 == 9)
                if (auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                    pBar->SelectMenu(CMenuCategory::kNextCode);
            if (bOpen)
            {
                // The pair opens with its tab: the drag starts once its screens have come in (e_Drag waits).
                eStep = e_Drag;
                nStepFrame = nFrame;
            }
            else if (nAt > 600)
            {
                ADD_FAILURE() << "the chest's screens never opened";
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Drag:
        {
            auto* pBag = dynamic_cast<CMenuInventory*>(pMenus->GetMenu(kMenuPlayerInventory));
            auto* pStock = dynamic_cast<CMenuInventory*>(pMenus->GetMenu(kMenuContainerInventory));
            if (!pBag || !pStock)
                return;
            if (nFrame == nStepFrame + 30)
            {
                for (int32_t i = 0; i < pMenus->GetStackDepth(); ++i)
                    stacked.push_back(pMenus->GetStackEntry(i));
                nStateUnderBar = game.GetState();
                nChestListOwner = pStock->GetOwnerId();
                nBagListOwner = pBag->GetOwnerId();
                nChestBefore = ChestCount(pStock->GetInventory(), nPlank);
                nBagBefore = ChestCount(pBag->GetInventory(), nPlank);
                nPlankRow = ChestRowOf(*pStock, nPlank);
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampChest.png");
                if (nPlankRow < 0)
                {
                    eStep = e_Done;
                    game.RequestQuit();
                    return;
                }
                // The mouse drags the planks' row of the chest's list and lets go over the bag's drop zone.
                *CEIHM_InputStatus::GetDragEntry(CEIHM_InputStatus::kMouseDevice) = {
                    4 * nPlankRow, kMenuContainerInventory, true};
                pBag->m_nLastPointer = CEIHM_InputStatus::kMouseDevice;
                pBag->SelectMenu(CMenuInventory::e_Action_Drop);
            }
            // A stack of three: the quantity screen asks 1..3, starting at 3; confirmed as it stands.
            if (nFrame > nStepFrame + 30 && pMenus->IsMenuInStack(CMenuStacksSelection::kMenuIndex) &&
                IsMenuOpenOnTop(*pMenus, CMenuStacksSelection::kMenuIndex))
            {
                bQuantityAsked = true;
                pMenus->GetMenu(CMenuStacksSelection::kMenuIndex)->SelectMenu(CMenuStacksSelection::e_Code_Confirm);
                eStep = e_Moved;
                nStepFrame = nFrame;
            }
            else if (nFrame > nStepFrame + 300)
            {
                eStep = e_Moved;
                nStepFrame = nFrame;
            }
            return;
        }
        case e_Moved:
        {
            auto* pBag = dynamic_cast<CMenuInventory*>(pMenus->GetMenu(kMenuPlayerInventory));
            auto* pStock = dynamic_cast<CMenuInventory*>(pMenus->GetMenu(kMenuContainerInventory));
            nChestAfter = pStock ? ChestCount(pStock->GetInventory(), nPlank) : -1;
            nBagAfter = pBag ? ChestCount(pBag->GetInventory(), nPlank) : -1;
            if (nBagAfter >= nBagBefore + kChestPlanks || nFrame > nStepFrame + 300)
            {
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Done:
            return;
        }
    });
    const int nResult = run.Play();
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / "CampChest.png", keep, fs::copy_options::overwrite_existing);
    if (bAimedSaved)
        fs::copy_file(run.Root() / "Bin" / "CampChestAimed.png", keepAimed, fs::copy_options::overwrite_existing);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_NE(pChest, nullptr) << "no chest in the camp's chest list";
    ASSERT_GE(nPlank, 0);
    const auto Has = [&](int32_t n) { return std::find(stacked.begin(), stacked.end(), n) != stacked.end(); };
    EXPECT_TRUE(Has(CMenuCategory::kMenuIndex));
    EXPECT_TRUE(Has(kMenuPlayerInventory));
    EXPECT_TRUE(Has(kMenuContainerInventory));
    EXPECT_EQ(nStateUnderBar, IMainGameValues::e_StateMenu) << "the bar is a full-screen menu over the game";
    EXPECT_EQ(nChestListOwner, pChest->GetNetworkId()) << "the chest's stock in 15";
    EXPECT_NE(nBagListOwner, -1);
    EXPECT_NE(nBagListOwner, nChestListOwner) << "the player's bag in 14";
    EXPECT_EQ(nChestBefore, kChestPlanks);
    EXPECT_GE(nPlankRow, 0) << "the planks show in the chest's list";
    EXPECT_TRUE(bFoundByPlayer) << "the player's search never found the chest before him";
    EXPECT_TRUE(bAimedDrawn) << "the chest under the player's aim never reached the hidden objects' layer";
    EXPECT_TRUE(bAimedSaved);
    EXPECT_TRUE(bQuantityAsked) << "a stack of three asks its quantity";
    EXPECT_EQ(nBagAfter, nBagBefore + kChestPlanks) << "the planks reach the player's bag";
    EXPECT_EQ(nChestAfter, 0) << "and leave the chest";
    EXPECT_TRUE(bSaved);
    EXPECT_TRUE(fs::exists(keep));
}

TEST(CampBuildingScreensRun, TheDesignersWorkshopOpensItsCraftingTabWithItsRecipes)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampWorkshopCraft.png";
    CSampleCampRun run(szData, 640, 360);
    ASSERT_TRUE(run.IsReady());
    CGameEntity* pWorkshop = nullptr;
    int32_t nUsedAt = -1, nTabAt = -1, nTabs = -1;
    bool bCraftStacked = false, bCraftOwned = false, bSaved = false, bDone = false;
    std::vector<std::string> recipes;
    int32_t nSlotsShown = 0, nProductsShown = 0;
    CWorkshopUse use;
    run.SetFrameHook(1.0 / 30.0, kChestFrameLimit, [&](CMainGame& game) {
        const int32_t nFrame = game.GetFrameCount();
        use.LetGo(nFrame);
        CloseTutorial();
        CEIHM_MenuList* pMenus = GetMenuList();
        PutNpcsOnThePlayersTeam();
        if (bDone || !pMenus || !(nUsedAt < 0 ? PlayerInLevel(game, e_LevelKind_Editor) : PlayerUnderScreens(game, e_LevelKind_Editor)))
            return;
        if (!pWorkshop)
        {
            pWorkshop = FindWorkshop();
            if (!pWorkshop && nFrame > 900)
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        if (nUsedAt < 0)
        {
            // The player's use at the building, by his use input.
            if (CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Editor); pPlayer && use.Step(*pPlayer, *pWorkshop, nFrame))
                nUsedAt = nFrame;
            else if (use.HasFailed(nFrame))
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex));
        if (nTabAt < 0 && nFrame >= nUsedAt + 20)
        {
            nTabs = pBar && pMenus->IsMenuInStack(CMenuCategory::kMenuIndex) ? pBar->GetEntryCount() : -1;
            // The information tab is chosen; the next is the crafting tab.
            if (pBar)
                pBar->SelectMenu(CMenuCategory::kNextCode);
            nTabAt = nFrame;
            return;
        }
        if (nTabAt >= 0 && nFrame == nTabAt + 40)
        {
            bCraftStacked = pMenus->IsMenuInStack(CMenuCraft::kMenuIndex);
            if (const auto* pCraft = dynamic_cast<const CMenuCraft*>(pMenus->GetMenu(CMenuCraft::kMenuIndex)))
            {
                bCraftOwned = pCraft->GetOwner() == pWorkshop;
                const CGameDataXML* pData = CGameDataXML::Get();
                for (int32_t r = 0; r < pCraft->GetRowCount(); ++r)
                {
                    const SRecipeRecord* pRecipe = pData ? pData->GetRecipe(pCraft->GetRow(r)->nRecipe) : nullptr;
                    recipes.push_back(pRecipe ? pRecipe->sId : "?");
                    for (int32_t c = 0; c < CMenuCraft::kColumns; ++c)
                        if (const CButtonMaterial* pSlot = pCraft->GetMaterialButton(r, c); pSlot && pSlot->IsVisible())
                            ++(pSlot->IsProduct() ? nProductsShown : nSlotsShown);
                }
            }
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampWorkshopCraft.png");
            bDone = true;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / "CampWorkshopCraft.png", keep, fs::copy_options::overwrite_existing);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_NE(pWorkshop, nullptr) << "no designer's workshop in the camp";
    ASSERT_TRUE(use.WasPressed()) << "the player's search never found the workshop before him";
    EXPECT_GE(nTabs, 2) << "the information tab and the crafting tab";
    EXPECT_TRUE(bCraftStacked) << "the crafting tab opens the crafting screen";
    EXPECT_TRUE(bCraftOwned) << "filled for the workshop";
    // The workshop's recipes (the spikes' only while their condition holds), each with one ingredient (planks)
    // and one product (a kit).
    const auto Lists = [&](const char* sz) { return std::find(recipes.begin(), recipes.end(), sz) != recipes.end(); };
    EXPECT_TRUE(Lists("RECIPE_WORKSHOP"));
    EXPECT_TRUE(Lists("RECIPE_CHEST"));
    EXPECT_FALSE(Lists("RECIPE_CAMP_BANDAGE")) << "the camp's own";
    EXPECT_EQ(nSlotsShown, int32_t(recipes.size()));
    EXPECT_EQ(nProductsShown, int32_t(recipes.size()));
    EXPECT_TRUE(bSaved);
}

namespace
{
double s_fWorkshopClock = 1.0e6; // the stepped wall clock of the workshop's run, seconds (main thread)

// Stacks of the definition in the inventory: the finished ones, and the pending crafts.
void CountKits(const CGameComponent_Inventory* pInventory, int32_t nDefinition, int32_t* pFinal, int32_t* pPending)
{
    *pFinal = *pPending = 0;
    if (!pInventory || nDefinition < 0)
        return;
    int32_t aHandles[8];
    const SInventory& inventory = pInventory->GetInventory();
    for (int32_t i = 0, k = inventory.GetItems(nDefinition, aHandles, 8); i < k; ++i)
        if (const SItemStack* pStack = inventory.GetItem(aHandles[i]))
            *(pStack->nKind == e_StackCraft ? pPending : pFinal) += int32_t(pStack->GetCount());
}
} // namespace

// The workshop crafts in time: the crafting screen's craft button spends the player's planks, the workshop's
// queue holds the chest kit's order (the row shows it waiting, the frame the rows' craft buttons,
// "CampWorkshopCrafting.png"), and once the
// recipe's 5 s have passed on the wall clock (stepped with the game) the kit lies finished in the workshop.
TEST(CampBuildingScreensRun, TheWorkshopCraftsAChestKitInItsRecipesTime)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampWorkshopCrafting.png";
    CSampleCampRun run(szData, 640, 360);
    ASSERT_TRUE(run.IsReady());
    const FSystemTimeSource pfnPreviousClock = SetSystemTimeSource([] { return s_fWorkshopClock; });
    CGameEntity* pWorkshop = nullptr;
    int32_t nUsedAt = -1, nTabAt = -1, nCraftAt = -1, nRow = -1, nKit = -1;
    int32_t nWaiting = -1, nWaitingAfter = -1, nPendingKits = -1, nFinalKits = 0, nPlanksAfter = -1;
    double fQueuedAt = -1.0, fDoneAt = -1.0, fCraftedAt = -1.0;
    int32_t nDoneFrame = -1;
    bool bSaved = false, bDone = false, bCraftDrawn = false;
    CWorkshopUse use;
    run.SetFrameHook(1.0 / 30.0, kChestFrameLimit, [&](CMainGame& game) {
        s_fWorkshopClock += 1.0 / 30.0;
        const int32_t nFrame = game.GetFrameCount();
        use.LetGo(nFrame);
        CloseTutorial();
        CEIHM_MenuList* pMenus = GetMenuList();
        PutNpcsOnThePlayersTeam();
        // Once used, the workshop's bar holds the game in the menu state.
        CPersonnage* pPlayer = nUsedAt < 0 ? PlayerInLevel(game, e_LevelKind_Editor) : PlayerUnderScreens(game, e_LevelKind_Editor);
        if (bDone || !pMenus || !pPlayer)
            return;
        if (!pWorkshop)
        {
            pWorkshop = FindWorkshop();
            if (!pWorkshop && nFrame > 900)
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        if (nUsedAt < 0)
        {
            // Planks in the player's bag for the chest kit (two), then the player's use input at the workshop.
            use.GiveOnce(*pPlayer, "ID_PLANK", 2);
            if (use.Step(*pPlayer, *pWorkshop, nFrame))
                nUsedAt = nFrame;
            else if (use.HasFailed(nFrame))
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex));
        if (nTabAt < 0 && nFrame >= nUsedAt + 20)
        {
            if (pBar)
                pBar->SelectMenu(CMenuCategory::kNextCode);
            nTabAt = nFrame;
            return;
        }
        auto* pCraft = dynamic_cast<CMenuCraft*>(pMenus->GetMenu(CMenuCraft::kMenuIndex));
        const CGameDataXML* pData = CGameDataXML::Get();
        if (nTabAt < 0 || !pCraft || !pData)
            return;
        nKit = pData->FindObjectIndexByName(SampleData::kCampChestKit);
        if (nCraftAt < 0 && nFrame >= nTabAt + 40)
        {
            // The chest kit's row, craftable with the planks: its craft button.
            pCraft->Refresh();
            for (int32_t r = 0; r < pCraft->GetRowCount(); ++r)
                if (const SRecipeRecord* pRecipe = pData->GetRecipe(pCraft->GetRow(r)->nRecipe);
                    pRecipe && pRecipe->sId == "RECIPE_CHEST" && pCraft->GetRow(r)->nGroup == CMenuCraft::e_GroupCraftable)
                    nRow = r;
            if (nRow >= 0)
                pCraft->SelectMenu(nRow * CMenuCraft::kColumns + CMenuCraft::kCraftColumn);
            fCraftedAt = s_fWorkshopClock;
            nCraftAt = nFrame;
            if (nRow < 0)
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        if (nCraftAt < 0)
            return;
        int32_t nFinal = 0, nPending = 0;
        CountKits(ChestInventoryOf(pWorkshop), nKit, &nFinal, &nPending);
        pCraft->Refresh();
        // The kit's row now (the spent planks move it among the rows that miss their ingredients).
        int32_t nKitRow = -1;
        for (int32_t r = 0; r < pCraft->GetRowCount(); ++r)
            if (const SRecipeRecord* pRecipe = pData->GetRecipe(pCraft->GetRow(r)->nRecipe);
                pRecipe && pRecipe->sId == "RECIPE_CHEST")
                nKitRow = r;
        if (fQueuedAt < 0.0 && pCraft->GetWaitingCrafts(nKitRow) > 0)
        {
            // The order waits in the workshop's queue: the row shows it, the kit is pending.
            fQueuedAt = s_fWorkshopClock;
            nWaiting = pCraft->GetWaitingCrafts(nKitRow);
            nPendingKits = nPending;
            nPlanksAfter = ChestCount(ChestInventoryOf(pPlayer), pData->FindObjectIndexByName("ID_PLANK"));
            // The rows stood for a while before the craft: the frame shows their craft buttons.
            bCraftDrawn = CraftButtonsDrawn(*pCraft);
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampWorkshopCrafting.png");
        }
        if (fQueuedAt >= 0.0 && nFinal > 0 && fDoneAt < 0.0)
        {
            fDoneAt = s_fWorkshopClock;
            nFinalKits = nFinal;
            nDoneFrame = nFrame;
        }
        // Done: the screen's row stops showing the craft once the finished queue reaches it.
        if (fDoneAt >= 0.0)
        {
            nWaitingAfter = pCraft->GetWaitingCrafts(nKitRow);
            if (nWaitingAfter == 0 || nFrame > nDoneFrame + 60)
            {
                bDone = true;
                game.RequestQuit();
            }
        }
        if (nFrame > nCraftAt + 900)
        {
            bDone = true;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    SetSystemTimeSource(pfnPreviousClock);
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / "CampWorkshopCrafting.png", keep, fs::copy_options::overwrite_existing);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_NE(pWorkshop, nullptr) << "no designer's workshop in the camp";
    ASSERT_GE(nRow, 0) << "the chest kit is not craftable with the player's planks";
    ASSERT_GE(fQueuedAt, 0.0) << "no order waits in the workshop's queue";
    EXPECT_EQ(nWaiting, 1) << "the row shows the waiting craft";
    EXPECT_EQ(nPendingKits, 1) << "the kit is pending in the workshop";
    EXPECT_EQ(nPlanksAfter, 0) << "the planks are spent";
    ASSERT_GE(fDoneAt, 0.0) << "the order never ended";
    EXPECT_EQ(nFinalKits, 1);
    EXPECT_EQ(nWaitingAfter, 0) << "done: no craft waits any more";
    EXPECT_GE(fDoneAt - fCraftedAt, 5.0 - 1e-6) << "crafted in the recipe's 5 s, not at once";
    EXPECT_GT(fDoneAt, fQueuedAt) << "shown waiting before it was done";
    EXPECT_TRUE(bCraftDrawn) << "the frame shows nothing of the rows' craft buttons where they stand";
    EXPECT_TRUE(bSaved);
}

namespace
{
// The wall clock of the queue run: it moves only when the run moves it.
double s_fQueueRunClock = 1.0e6;
} // namespace

// The crafting screen's queue controls: two chest kits crafted at the workshop wait in its queue (the frame
// shows every row's craft button and the kit row's First and cancel where they stand, "CampWorkshopQueue.png").
// Two seconds into the first kit's five, the row's First moves
// the waiting kit to the front: it starts then, and the first one leaves the workshop's one active place
// paused with its three seconds left. The row's cancel then takes the last order out of the workshop's queue
// and its pending kit out of the workshop's inventory.
TEST(CampBuildingScreensRun, TheCraftingScreensCancelTakesAWaitingKitOutOfTheWorkshopsQueue)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampWorkshopQueue.png";
    const fs::path keepRefund = fs::current_path() / "CampWorkshopRefund.png";
    CSampleCampRun run(szData, 640, 360);
    ASSERT_TRUE(run.IsReady());
    // The wall clock stands still: no order ends while the run looks at the queue.
    s_fQueueRunClock = 1.0e6;
    const FSystemTimeSource pfnPreviousClock = SetSystemTimeSource([] { return s_fQueueRunClock; });
    CGameEntity* pWorkshop = nullptr;
    int32_t nUsedAt = -1, nTabAt = -1, nCrafts = 0, nLastCraftAt = -1, nCancelAt = -1, nFrontAt = -1;
    bool bFrontShown = false, bMovedToFront = false;
    CGameComponent_Craft::SOrder frontOrder, pausedOrder;
    const auto workshopQueue = [&]() -> const CGameComponent_Craft::SQueue* {
        const int32_t n = pWorkshop ? pWorkshop->FindComponentIndex(e_ComponentKind_Craft) : -1;
        const auto* pCraft = n >= 0 ? dynamic_cast<CGameComponent_Craft*>(pWorkshop->GetComponent(n)) : nullptr;
        return pCraft ? &pCraft->Gameplay()->GetQueue() : nullptr;
    };
    int32_t nWaitingBefore = -1, nPendingBefore = -1, nWaitingAfter = -1, nPendingAfter = -1;
    // After the cancel: the order's planks back in the workshop, shown in the kit row, and crafted again.
    int32_t nRefundShownAt = -1, nRecraftAt = -1, nPlank = -1;
    int32_t nRefundInWorkshop = -1, nRefundShownChest = -1, nRefundShownOwn = -1, nRefundGroup = -1;
    int32_t nPlanksAfterRecraft = -1, nPendingAfterRecraft = -1, nShownChestAfterRecraft = -1;
    bool bOwnIconDrawn = false, bChestIconDrawn = false, bRefundSaved = false;
    bool bControlsShown = false, bSaved = false, bDone = false;
    // The controls and craft buttons as the presented frames show them.
    int32_t nFrontShownAt = -1, nControlsShownAt = -1;
    bool bFrontDrawn = false, bCraftDrawn = false, bQueueControlsDrawn = false;
    CWorkshopUse use;
    run.SetFrameHook(1.0 / 30.0, kChestFrameLimit, [&](CMainGame& game) {
        const int32_t nFrame = game.GetFrameCount();
        use.LetGo(nFrame);
        CloseTutorial();
        CEIHM_MenuList* pMenus = GetMenuList();
        PutNpcsOnThePlayersTeam();
        // Once used, the workshop's bar holds the game in the menu state.
        CPersonnage* pPlayer = nUsedAt < 0 ? PlayerInLevel(game, e_LevelKind_Editor) : PlayerUnderScreens(game, e_LevelKind_Editor);
        if (bDone || !pMenus || !pPlayer)
            return;
        const auto Quit = [&] {
            bDone = true;
            game.RequestQuit();
        };
        if (!pWorkshop)
        {
            pWorkshop = FindWorkshop();
            if (!pWorkshop && nFrame > 900)
                Quit();
            return;
        }
        if (nUsedAt < 0)
        {
            // Planks for two chest kits, then the player's use input at the workshop.
            use.GiveOnce(*pPlayer, "ID_PLANK", 4);
            if (use.Step(*pPlayer, *pWorkshop, nFrame))
                nUsedAt = nFrame;
            else if (use.HasFailed(nFrame))
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex));
        if (nTabAt < 0 && nFrame >= nUsedAt + 20)
        {
            if (pBar)
                pBar->SelectMenu(CMenuCategory::kNextCode);
            nTabAt = nFrame;
            return;
        }
        auto* pCraft = dynamic_cast<CMenuCraft*>(pMenus->GetMenu(CMenuCraft::kMenuIndex));
        const CGameDataXML* pData = CGameDataXML::Get();
        if (nTabAt < 0 || !pCraft || !pData || nFrame < nTabAt + 40)
            return;
        if (nFrame > nTabAt + 900)
            return Quit();
        pCraft->Refresh();
        int32_t nKitRow = -1;
        for (int32_t r = 0; r < pCraft->GetRowCount(); ++r)
            if (const SRecipeRecord* pRecipe = pData->GetRecipe(pCraft->GetRow(r)->nRecipe);
                pRecipe && pRecipe->sId == "RECIPE_CHEST")
                nKitRow = r;
        if (nKitRow < 0)
            return Quit();
        int32_t nFinal = 0, nPending = 0;
        CountKits(ChestInventoryOf(pWorkshop), pData->FindObjectIndexByName(SampleData::kCampChestKit), &nFinal, &nPending);
        const int32_t nWaiting = pCraft->GetWaitingCrafts(nKitRow);
        if (nCrafts < 2)
        {
            // One craft at a time: the next once the last one's order waits in the queue.
            if (nWaiting == nCrafts && pCraft->GetRow(nKitRow)->nGroup == CMenuCraft::e_GroupCraftable &&
                (nLastCraftAt < 0 || nFrame >= nLastCraftAt + 10))
            {
                pCraft->SelectMenu(nKitRow * CMenuCraft::kColumns + CMenuCraft::kCraftColumn);
                ++nCrafts;
                nLastCraftAt = nFrame;
            }
            return;
        }
        if (nFrontAt < 0)
        {
            if (nWaiting < 2)
                return;
            const CEIHM_Button* pFront = pCraft->GetQueueButton(nKitRow, CMenuCraft::kQueueFrontColumn);
            bFrontShown = pFront && pFront->IsVisible() && pCraft->GetFrontPosition(nKitRow) == 1;
            // The player sees the row's First (and every row's craft button) before clicking it.
            if (nFrontShownAt < 0)
                nFrontShownAt = nFrame;
            if (SCraftRgb kitRow; CraftRowBackground(nKitRow, &kitRow))
                bFrontDrawn = bFrontDrawn || CraftButtonDrawn(pFront, kitRow);
            bCraftDrawn = bCraftDrawn || CraftButtonsDrawn(*pCraft);
            if (!(bFrontDrawn && bCraftDrawn) && nFrame < nFrontShownAt + kCraftPictureFrames)
                return;
            // Two seconds on, the player's click on the row's First.
            s_fQueueRunClock += 2.0;
            pCraft->SelectMenu(CMenuCraft::kQueueCodeBase + nKitRow * 2 + CMenuCraft::kQueueFrontColumn);
            nFrontAt = nFrame;
            return;
        }
        if (!bMovedToFront)
        {
            const CGameComponent_Craft::SQueue* pQueue = workshopQueue();
            if (pQueue && pQueue->nCount == 2 && pQueue->aOrders[1].fStart < 0.0)
            {
                frontOrder = pQueue->aOrders[0];
                pausedOrder = pQueue->aOrders[1];
                bMovedToFront = true;
            }
            if (!bMovedToFront && nFrame <= nFrontAt + 120)
                return;
            bMovedToFront = true;
        }
        if (nCancelAt < 0)
        {
            if (nWaiting < 2)
                return;
            nWaitingBefore = nWaiting;
            nPendingBefore = nPending;
            const CEIHM_Button* pCancel = pCraft->GetQueueButton(nKitRow, CMenuCraft::kQueueCancelColumn);
            bControlsShown = pCancel && pCancel->IsVisible() && pCraft->GetCancelPosition(nKitRow) == 1;
            // The paused kit waits behind the active one: the row shows its First beside its Cancel, and the
            // picture is taken once the frame shows them.
            if (nControlsShownAt < 0)
                nControlsShownAt = nFrame;
            if (SCraftRgb kitRow; CraftRowBackground(nKitRow, &kitRow))
                bQueueControlsDrawn =
                    CraftButtonDrawn(pCancel, kitRow) &&
                    CraftButtonDrawn(pCraft->GetQueueButton(nKitRow, CMenuCraft::kQueueFrontColumn), kitRow);
            if (!bQueueControlsDrawn && nFrame < nControlsShownAt + kCraftPictureFrames)
                return;
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampWorkshopQueue.png");
            // The player's click on the row's cancel.
            pCraft->SelectMenu(CMenuCraft::kQueueCodeBase + nKitRow * 2 + CMenuCraft::kQueueCancelColumn);
            nCancelAt = nFrame;
            return;
        }
        if (nWaitingAfter < 0)
        {
            if (nWaiting < nWaitingBefore || nFrame > nCancelAt + 120)
            {
                nWaitingAfter = nWaiting;
                nPendingAfter = nPending;
                if (nWaitingAfter != 1)
                    Quit();
            }
            return;
        }
        nPlank = pData->FindObjectIndexByName("ID_PLANK");
        const int32_t nWorkshopPlanks = ChestCount(ChestInventoryOf(pWorkshop), nPlank);
        const CMenuCraft::SCraftRow* pKit = pCraft->GetRow(nKitRow);
        if (nRecraftAt < 0)
        {
            // The cancelled order's planks are back in the workshop: the row counts them as the camp's and the
            // frame shows both count icons of its ingredient.
            if (nRefundShownAt < 0)
            {
                if (nWorkshopPlanks < 2 && nFrame <= nCancelAt + 120)
                    return;
                nRefundShownAt = nFrame;
            }
            nRefundInWorkshop = nWorkshopPlanks;
            nRefundShownOwn = pKit->aIngredients[0].nOwn;
            nRefundShownChest = pKit->aIngredients[0].nChest;
            nRefundGroup = pKit->nGroup;
            if (SCraftRgb kitRow; CraftRowBackground(nKitRow, &kitRow))
                CraftCountIconsDrawn(*pCraft, nKitRow, kitRow, &bOwnIconDrawn, &bChestIconDrawn);
            if (!(bOwnIconDrawn && bChestIconDrawn) && nFrame < nRefundShownAt + kCraftPictureFrames)
                return;
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bRefundSaved = pDisplay->m_pSwapChain->SaveFramePng("CampWorkshopRefund.png");
            // The player crafts the kit again from the planks the workshop holds.
            pCraft->SelectMenu(nKitRow * CMenuCraft::kColumns + CMenuCraft::kCraftColumn);
            nRecraftAt = nFrame;
            return;
        }
        if ((nPending == 2 && nWorkshopPlanks == 0) || nFrame > nRecraftAt + 120)
        {
            nPlanksAfterRecraft = nWorkshopPlanks;
            nPendingAfterRecraft = nPending;
            nShownChestAfterRecraft = pKit->aIngredients[0].nChest;
            Quit();
        }
    });
    const int nResult = run.Play();
    SetSystemTimeSource(pfnPreviousClock);
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / "CampWorkshopQueue.png", keep, fs::copy_options::overwrite_existing);
    if (bRefundSaved)
        fs::copy_file(run.Root() / "Bin" / "CampWorkshopRefund.png", keepRefund, fs::copy_options::overwrite_existing);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_NE(pWorkshop, nullptr) << "no designer's workshop in the camp";
    ASSERT_EQ(nCrafts, 2) << "two chest kits crafted";
    ASSERT_EQ(nWaitingBefore, 2) << "both kits wait in the workshop's queue";
    EXPECT_EQ(nPendingBefore, 2);
    EXPECT_TRUE(bFrontShown) << "the kit's row shows its First for the order waiting at position 1";
    EXPECT_DOUBLE_EQ(frontOrder.fStart, 1.0e6 + 2.0) << "the waiting kit starts when moved to the front";
    EXPECT_FLOAT_EQ(frontOrder.fDuration, 5.0f);
    EXPECT_LT(pausedOrder.fStart, 0.0) << "the first kit left the active place";
    EXPECT_FLOAT_EQ(pausedOrder.fDuration, 3.0f) << "paused with its time left";
    EXPECT_TRUE(bFrontDrawn) << "the frame shows nothing of the row's First where it stands";
    EXPECT_TRUE(bCraftDrawn) << "the frame shows nothing of the rows' craft buttons where they stand";
    EXPECT_TRUE(bControlsShown) << "the kit's row shows its cancel for the order at position 1";
    EXPECT_TRUE(bQueueControlsDrawn) << "the frame shows the kit row's First and Cancel before the cancel";
    EXPECT_EQ(nWaitingAfter, 1) << "the cancelled order left the queue";
    EXPECT_EQ(nPendingAfter, 1) << "its pending kit left the workshop";
    EXPECT_TRUE(bSaved);
    // The cancelled kit's planks went back to the workshop; the row shows them as the camp's stock, with both
    // count icons drawn, and crafting the kit again takes them from the workshop.
    EXPECT_EQ(nRefundInWorkshop, 2) << "the cancelled order's planks are in the workshop";
    EXPECT_EQ(nRefundShownOwn, 0);
    EXPECT_EQ(nRefundShownChest, 2) << "the kit row counts the workshop's planks";
    EXPECT_EQ(nRefundGroup, CMenuCraft::e_GroupCraftable);
    EXPECT_TRUE(bOwnIconDrawn) << "the frame shows no own-items icon beside the ingredient's count";
    EXPECT_TRUE(bChestIconDrawn) << "the frame shows no chest icon beside the ingredient's chest count";
    EXPECT_TRUE(bRefundSaved);
    EXPECT_EQ(nPlanksAfterRecraft, 0) << "the new craft took the workshop's planks";
    EXPECT_EQ(nPendingAfterRecraft, 2) << "the kit crafted again waits in the workshop";
    EXPECT_EQ(nShownChestAfterRecraft, 0) << "the row no longer counts planks that were spent";
}
