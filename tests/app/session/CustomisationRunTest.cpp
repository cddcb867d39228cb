// The customisation screen over the sample camp, drawn by the OpenGL device in stepped game time (the memory
// device, used when OpenGL tests are skipped, draws no meshes and its frame is not checked): the player's
// character stands as the screen's preview in front of the camera under the stage (85 units deep, facing the
// camera, sized by the interface) and shows through the screen's panel, and turning it on the screen turns
// the model about the vertical. Its arrows choose the second hair style and the second body, which clamps
// the first body's choices; cancel puts the opening look back. Back in play, the character-screens goal
// opens the equipment screen, whose preview shows the same character on its own stage (under (520, 950),
// 85 deep, scale share 0.19); the modules screen pushed over it shows its weapon's model turning on the left
// panel.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/session/CustomisationPreview.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/EngineLight.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/player/weapons/PersoEquipment.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PadGoals.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/coop/MenuPlayerCustomization.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
constexpr int32_t kCustoWidth = 640, kCustoHeight = 360;

// The equipment preview's pose and the in-hands weapon's preview pose (its animation set's customisation
// animation); each preview light's distance from the preview's place moved along camera 0's rows by its
// offset.
void RecordEquipmentPreviewPose(const CEIHM_MenuList& menus, CMorvaInstance& preview, int32_t* pPose,
                                int32_t* pWant, float* pLightOff)
{
    const auto* pScreen = dynamic_cast<const CMenuCharacterSlots*>(menus.GetMenu(CMenuCharacterSlots::kMenuIndex));
    const CWeaponAnimSetsXML* pSets = CWeaponAnimSetsXML::Get();
    if (!pScreen || !pScreen->GetEquipment() || !pSets)
        return;
    if (const SWeaponAnimSet* pSet = pSets->GetAnimSet(pScreen->GetEquipment()->GetInHandsAnimSet()))
        *pWant = pSet->nCustomize;
    if (const CAnimPlayer* pAnims = preview.GetAnimPlayer(); pAnims && pAnims->GetRowCount() > 0)
        *pPose = pAnims->GetCurrentAnim(0);
    float afCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, afCamera);
    for (int32_t n = 0; n < CMenuCharacterSlots::kPreviewLights; ++n)
    {
        const SFxLightEntry* pEntry = pScreen->GetPreviewLight(n);
        if (!pEntry || !pEntry->m_pLight)
            continue;
        float afAt[4];
        pEntry->m_pLight->GetPosition(afAt);
        const float* pOffset = CMenuCharacterSlots::kPreviewLightSpecs[n].afOffset;
        float fOff2 = 0.0f;
        for (int32_t i = 0; i < 3; ++i)
        {
            const float fWant = preview.m_aPosition[i] + pOffset[0] * afCamera[i] + pOffset[1] * afCamera[3 + i] +
                                pOffset[2] * afCamera[6 + i];
            fOff2 += (afAt[i] - fWant) * (afAt[i] - fWant);
        }
        pLightOff[n] = std::sqrt(fOff2);
    }
}

// Where the fitted sample sight shows on the modules screen: a band round the middle of the weapon's tank,
// over the stage point (design units).
constexpr float kSightLeft = 540.0f, kSightRight = 620.0f, kSightTop = 360.0f, kSightBottom = 440.0f;

float CustoDot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

TEST(CustomisationRun, ThePreviewStandsUnderTheStageFacingTheCameraAndTurns)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // Without OpenGL the memory device draws the screen and no mesh: the placement is checked, not the pixels.
    const bool bWantOpenGL = std::getenv("ROOKFIELD_SKIP_GL_TESTS") == nullptr;
    const std::filesystem::path keep = std::filesystem::current_path(); // the frames are kept beside the test binary
    CSampleCampRun run(szData, kCustoWidth, kCustoHeight);
    ASSERT_TRUE(run.IsReady());
    run.KeepWalkersWhereTheCampPlacesThem(); // the screens over a quiet camp: no walker comes into the frames
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", bWantOpenGL ? "gl" : "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 2000, .bQuietNpcs = true,
                                .nLevelKind = e_LevelKind_Editor, .bAnyState = true});
    constexpr float kTurn = 1.5f; // radians: a quarter of a second at full pad pressure
    // The mouse's drags on the screen opened again (design units): one right of the model's half, one over it.
    constexpr float kRightDragFrom = 1880.0f, kRightDragTo = 1915.0f, kLeftDragFrom = 300.0f, kLeftDragTo = 500.0f;
    constexpr float kDragY = 120.0f;
    bool bCustoAgainOpen = false;
    float fRotationAtReopen = -1.0f, fRotationAfterRightDrag = -1.0f, fRotationAfterLeftDrag = -1.0f;
    int32_t nReadyFrames = 0, nOpenedAt = -1, nTopAtCheck = -1;
    bool bHadPreview = false, bOpenGL = false;
    std::vector<uint32_t> frame;
    bool bDone = false, bPlaced = false;
    float fDepth = -1.0f, fScale = -1.0f, fWantScale = -1.0f, fRotation = -1.0f;
    float afCameraRight[3] = {}, afCameraUp[3] = {}, afRight0[3] = {}, afUp0[3] = {}, afRight1[3] = {};
    // The equipment screen's turn: the goal pressed at nGoalAt, the screen looked at 12 frames later.
    int32_t nGoalAt = -1;
    bool bEquipmentOpen = false;
    float fEquipmentDepth = -1.0f, fEquipmentScale = -1.0f, afEquipmentUp[3] = {};
    std::vector<uint32_t> equipmentFrame;
    // The equipment preview's pose (the animation on its row 0) against the in-hands weapon's preview pose,
    // and its two lights' distances from where they stand round the preview.
    int32_t nEquipmentPose = -2, nWantPose = -1;
    float afLightOff[2] = {-1.0f, -1.0f};
    // The weapon in the player's hands drawn on the equipment preview: its distance from the preview.
    float fWornOff = -1.0f;
    // The modules screen's weapon, looked at 10 frames after the screen was pushed over the equipment.
    const SObjectRecord* pWeaponRecord = nullptr;
    bool bModulesPushed = false;
    float fWeaponDepth = -1.0f, fWeaponScale = -1.0f;
    float afWeaponCentre[3] = {}, fCentreOff = -1.0f;
    bool bWeaponCentre = false;
    std::vector<uint32_t> modulesFrame;
    // The flamethrower's sight (put in the bag) dragged by the mouse from its row onto the weapon after that:
    // the slot it took and the frame that shows it.
    int32_t nSight = -1, nSightSlot = -1, nFittedSight = -1;
    std::vector<uint32_t> fittedFrame;
    // The looks chosen on the screen: the opening one, the first body's, the second body's, the character's
    // after cancel; the counts of the body, head, hair and hair colour rows; the previews shown.
    SApparenceRecord opening, firstBody, secondBody, cancelled;
    int32_t anFirstCounts[4] = {}, anSecondCounts[4] = {};
    const CMorvaInstance *pFirstBodyPreview = nullptr, *pSecondBodyPreview = nullptr;
    bool bCancelled = false;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const bool bInLevel = preamble.Step(game) != nullptr;
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (bDone || !pMenus || !bInLevel || ++nReadyFrames < 30)
            return;
        if (nOpenedAt < 0)
        {
            if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
            {
                CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
                nReadyFrames = 0;
                return;
            }
            pMenus->PushMenu(CMenuPlayerCustomization::kMenuIndex, 1, 1);
            nOpenedAt = game.GetFrameCount();
            return;
        }
        const int32_t nSince = game.GetFrameCount() - nOpenedAt;
        const CMorvaInstance* pPreview = GetCustomisationPreviewInstance();
        if (nSince == 12) // open, drawn and presented
        {
            nTopAtCheck = pMenus->GetTopMenu();
            bHadPreview = pPreview != nullptr;
            if (!IsMenuOpenOnTop(*pMenus, CMenuPlayerCustomization::kMenuIndex) || !pPreview)
            {
                bDone = true;
                game.RequestQuit();
                return;
            }
            bPlaced = true;
            if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            {
                bOpenGL = Gpu::LastDeviceChoiceReport().m_nDevice == Gpu::e_DeviceOpenGL;
                frame = pDisplay->m_pSwapChain->GetFrameImage();
                pDisplay->SaveLastFramePng((run.Root() / "Bin" / "Customisation.png").string().c_str());
            }
            fDepth = CKelvarCamera::GetDepthInFront(0, pPreview->m_aPosition);
            fScale = pPreview->m_aScale[0];
            fWantScale = 1080.0f / CEIHM_DrawInterface::GetDisplayDesignHeight() * 0.215f *
                         (0.7f + 0.3f * GetPlayerOptions().m_fInterfaceScale);
            float afCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            CKelvarCamera::GetCameraMatrix(0, afCamera);
            for (int32_t i = 0; i < 3; ++i)
            {
                afCameraRight[i] = afCamera[i];
                afCameraUp[i] = afCamera[3 + i];
                afRight0[i] = pPreview->m_aOrientation[i];
                afUp0[i] = pPreview->m_aOrientation[3 + i];
            }
            CMenuPlayerCustomization::Get()->TurnByPad(1.0f, kTurn / CMenuPlayerCustomization::kTurnSpeed);
            return;
        }
        CMenuPlayerCustomization* pScreen = CMenuPlayerCustomization::Get();
        if (nSince == 16 && pPreview)
        {
            fRotation = pScreen->GetRotation();
            for (int32_t i = 0; i < 3; ++i)
                afRight1[i] = pPreview->m_aOrientation[i];
            // The next arrows walk to the first body's second hair style in its second colour and its second
            // head (the opening look is drawn at random).
            opening = pScreen->GetAppearance();
            const auto nextUntil = [&](int32_t nRow, int32_t nWant) {
                for (int32_t n = 0; n < 4 && pScreen->GetAppearance().ab[CMenuPlayerCustomization::RowByte(nRow)] != nWant; ++n)
                    pScreen->SelectMenu(nRow + CMenuPlayerCustomization::kRowCount);
            };
            nextUntil(0, 0);
            nextUntil(2, 2);
            nextUntil(3, 1);
            nextUntil(1, 1);
            firstBody = pScreen->GetAppearance();
            for (int32_t r = 0; r < 4; ++r)
                anFirstCounts[r] = pScreen->GetRow(r).nCount;
            return;
        }
        if (nSince == 17 && pScreen)
        {
            pFirstBodyPreview = pPreview;
            pScreen->SelectMenu(CMenuPlayerCustomization::kRowCount); // the next body
            secondBody = pScreen->GetAppearance();
            for (int32_t r = 0; r < 4; ++r)
                anSecondCounts[r] = pScreen->GetRow(r).nCount;
            return;
        }
        // The character takes the second body's model once its look reaches the draw half: waited for.
        if (nSince > 17 && !bCancelled && pScreen)
        {
            if (pPreview == pFirstBodyPreview && nSince < 90)
                return;
            bCancelled = true;
            pSecondBodyPreview = pPreview;
            pScreen->SelectMenu(CMenuPlayerCustomization::kCodeCancel); // the opening look back; it closes
            if (CPersonnage* pPlayer = pSession->GetPlayer(0))
                pPlayer->SendGameplayMessage(CPersoComponent_Apparence::kMessageGet, &cancelled, sizeof(cancelled));
            return;
        }
        CPaddleManager* pPads = CPaddleManager::Get();
        CPaddleManager::SPlayerGoal* pGoal = pPads ? pPads->FindPlayerGoal(0, e_PadGoal_CharacterScreens) : nullptr;
        if (nSince > 16 && nGoalAt < 0)
        {
            if (nSince > 400)
            {
                bDone = true;
                game.RequestQuit();
                return;
            }
            if (pMenus->IsMenuInStack(CMenuPlayerCustomization::kMenuIndex) || pMenus->IsAnyOpenMenuBlocking())
                return;
            if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
            {
                CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
                return;
            }
            if (pGoal)
                pGoal->m_eForcedState = e_ButtonJustPressed;
            nGoalAt = int32_t(game.GetFrameCount());
            return;
        }
        if (nGoalAt >= 0 && int32_t(game.GetFrameCount()) == nGoalAt + 1 && pGoal)
            pGoal->m_eForcedState = e_ButtonNoForcedState;
        if (nGoalAt >= 0 && int32_t(game.GetFrameCount()) == nGoalAt + 12)
        {
            bEquipmentOpen = pMenus->IsMenuInStack(CMenuCharacterSlots::kMenuIndex);
            if (pPreview)
            {
                fEquipmentDepth = CKelvarCamera::GetDepthInFront(0, pPreview->m_aPosition);
                fEquipmentScale = pPreview->m_aScale[0];
                for (int32_t i = 0; i < 3; ++i)
                    afEquipmentUp[i] = pPreview->m_aOrientation[3 + i];
                RecordEquipmentPreviewPose(*pMenus, *GetCustomisationPreviewInstance(), &nEquipmentPose, &nWantPose, afLightOff);
                const CPersonnage* pWearer = pSession->GetPlayer(0);
                const CPersoAttachments* pWorn = pWearer ? pWearer->GetAttachments() : nullptr;
                if (const CMorvaInstance* pWeapon = pWorn ? pWorn->GetInHandsMesh() : nullptr)
                {
                    const float d[3] = {pWeapon->m_aPosition[0] - pPreview->m_aPosition[0],
                                        pWeapon->m_aPosition[1] - pPreview->m_aPosition[1],
                                        pWeapon->m_aPosition[2] - pPreview->m_aPosition[2]};
                    fWornOff = std::sqrt(CustoDot(d, d));
                }
            }
            if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            {
                equipmentFrame = pDisplay->m_pSwapChain->GetFrameImage();
                pDisplay->SaveLastFramePng((run.Root() / "Bin" / "Equipment.png").string().c_str());
            }
            // The modules screen over the sample flamethrower (put in the player's bag), a model of the
            // game's size with its tank in red.
            CPersonnage* pPlayer = pSession->GetPlayer(0);
            const CGameDataXML* pData = CGameDataXML::Get();
            const int32_t nWeapon = pData ? pData->FindObjectIndexByName("ID_FLAMETHROWER") : -1;
            if (pPlayer && pPlayer->GetInventory() && nWeapon >= 0 && CMenuModules::Get())
            {
                pWeaponRecord = pData->GetObjectRecord(nWeapon);
                SInventory& bag = pPlayer->GetInventory()->GetInventory();
                int32_t nHandle = -1;
                if (bag.GetItems(nWeapon, &nHandle, 1) != 1)
                    bag.Add(MakeItemStack(nWeapon, 1), false);
                nSight = pData->FindObjectIndexByName("ID_FLAMETHROWER_SIGHT");
                if (const SObjectRecord* pSight = nSight >= 0 ? pData->GetObjectRecord(nSight) : nullptr)
                {
                    nSightSlot = pSight->nModuleType;
                    bag.Add(MakeItemStack(nSight, 1), false);
                }
                if (bag.GetItems(nWeapon, &nHandle, 1) == 1)
                {
                    CMenuModules::Get()->SetOwner(pPlayer);
                    CMenuModules::Get()->SetWeapon(pPlayer->GetInventory(), nHandle);
                    bModulesPushed = pMenus->PushMenu(CMenuModules::kMenuIndex, 1, 1) == CEIHM_MenuList::kDone;
                }
            }
            if (!bModulesPushed)
            {
                bDone = true;
                game.RequestQuit();
            }
            return;
        }
        if (nGoalAt >= 0 && int32_t(game.GetFrameCount()) == nGoalAt + 22)
        {
            const CMorvaInstance* pWeapon =
                pWeaponRecord && !pWeaponRecord->meshes.empty() ? pWeaponRecord->meshes.front().pInstance : nullptr;
            if (pWeapon && pMenus->IsMenuInStack(CMenuModules::kMenuIndex))
            {
                // The model's centre bone where the instance places it.
                const int32_t nHierarchy = MeshGetHierarchy(pWeapon->m_nMesh);
                const int32_t nNode = nHierarchy >= 0 ? HierarchyFindNode(nHierarchy, NameToId("SK_Center")) : -1;
                const float* pRest = MeshGetBoneTransforms(pWeapon->m_nMesh);
                if (nNode >= 0 && pRest)
                {
                    const float* pBone = pRest + size_t(nNode) * 12;
                    for (int32_t i = 0; i < 3; ++i)
                        afWeaponCentre[i] = pWeapon->m_aPosition[i] +
                                            pWeapon->m_aScale[0] * (pBone[3] * pWeapon->m_aOrientation[i] +
                                                                    pBone[7] * pWeapon->m_aOrientation[3 + i] +
                                                                    pBone[11] * pWeapon->m_aOrientation[6 + i]);
                    float afStage[3];
                    bWeaponCentre = CEIHM_DrawInterface::ScreenToWorld(CMenuModules::kWeaponX, CMenuModules::kWeaponY,
                                                                       afStage, CMenuModules::kWeaponDepth);
                    const float afOff[3] = {afWeaponCentre[0] - afStage[0], afWeaponCentre[1] - afStage[1],
                                            afWeaponCentre[2] - afStage[2]};
                    fCentreOff = std::sqrt(CustoDot(afOff, afOff));
                }
                fWeaponDepth = CKelvarCamera::GetDepthInFront(0, afWeaponCentre);
                fWeaponScale = pWeapon->m_aScale[0];
            }
            if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            {
                modulesFrame = pDisplay->m_pSwapChain->GetFrameImage();
                pDisplay->SaveLastFramePng((run.Root() / "Bin" / "Modules.png").string().c_str());
            }
            // The player takes the mouse: its pointer over the sight's row, the screen's only listed module.
            if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
                pInput->SetPointerSuppressed(false);
            PlaceDesignMouse(input.m_backend, CMenuModules::kListX + CMenuModules::kListWidth * 0.5f,
                            CMenuModules::kListY + CMenuModules::kListHeight * 0.5f);
            input.m_backend.m_Mouse.nMoveX = 8;
            return;
        }
        // The row pressed, carried over the weapon and let go there: the sight takes its own slot.
        const int32_t nAfter = nGoalAt >= 0 ? int32_t(game.GetFrameCount()) - nGoalAt : -1;
        if (nAfter == 23)
            input.m_backend.m_Mouse.nMoveX = 0;
        if (nAfter == 24)
            input.m_backend.m_Mouse.aButtons[0] = 0x80;
        if (nAfter == 26)
            PlaceDesignMouse(input.m_backend, CMenuModules::kModelX + CMenuModules::kModelWidth * 0.5f,
                            CMenuModules::kModelY + CMenuModules::kModelHeight * 0.5f);
        if (nAfter == 28)
            input.m_backend.m_Mouse.aButtons[0] = 0;
        if (nAfter == 34)
        {
            if (CMenuModules* pModules = CMenuModules::Get())
                nFittedSight = pModules->GetSlotModule(nSightSlot);
            if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            {
                fittedFrame = pDisplay->m_pSwapChain->GetFrameImage();
                pDisplay->SaveLastFramePng((run.Root() / "Bin" / "ModulesFitted.png").string().c_str());
            }
            // The customisation screen once more, now that the player holds the mouse.
            pMenus->PushMenu(CMenuPlayerCustomization::kMenuIndex, 1, 1);
        }
        // Its model dragged twice by the mouse: from the right half (it stays), then over the model's half (it
        // turns by the pointer's travel).
        CMenuPlayerCustomization* pCusto = CMenuPlayerCustomization::Get();
        switch (nAfter - 34)
        {
        case 12:
            bCustoAgainOpen = IsMenuOpenOnTop(*pMenus, CMenuPlayerCustomization::kMenuIndex);
            fRotationAtReopen = pCusto ? pCusto->GetRotation() : -1.0f;
            PlaceDesignMouse(input.m_backend, kRightDragFrom, kDragY);
            break;
        case 13: input.m_backend.m_Mouse.aButtons[0] = 0x80; break;
        case 14: PlaceDesignMouse(input.m_backend, kRightDragTo, kDragY); break;
        case 15: input.m_backend.m_Mouse.aButtons[0] = 0; break;
        case 16:
            fRotationAfterRightDrag = pCusto ? pCusto->GetRotation() : -1.0f;
            PlaceDesignMouse(input.m_backend, kLeftDragFrom, kDragY);
            break;
        case 17: input.m_backend.m_Mouse.aButtons[0] = 0x80; break;
        case 18: PlaceDesignMouse(input.m_backend, kLeftDragTo, kDragY); break;
        case 19: input.m_backend.m_Mouse.aButtons[0] = 0; break;
        case 20:
            fRotationAfterLeftDrag = pCusto ? pCusto->GetRotation() : -1.0f;
            bDone = true;
            game.RequestQuit();
            break;
        default: break;
        }
    });
    const int nResult = run.Play();
    run.Restore();
    preamble.Restore();
    for (const char* szFrame : {"Customisation.png", "Equipment.png", "Modules.png", "ModulesFitted.png"})
    {
        std::error_code error; // a frame the run did not reach is not kept
        std::filesystem::copy_file(run.Root() / "Bin" / szFrame, keep / szFrame,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bPlaced) << "the screen did not open with a preview: top " << nTopAtCheck << ", preview " << bHadPreview;
    EXPECT_NEAR(fDepth, kCustomisationPreviewDepth, 1.0f);
    EXPECT_NEAR(fScale, fWantScale, 1e-3f);
    // Facing the camera: its right row is the camera's reversed, its up row the camera's.
    EXPECT_NEAR(CustoDot(afRight0, afCameraRight), -1.0f, 1e-3f);
    EXPECT_NEAR(CustoDot(afUp0, afCameraUp), 1.0f, 1e-3f);
    // Turned about the vertical by the screen's rotation.
    EXPECT_NEAR(fRotation, kTurn, 1e-3f);
    EXPECT_NEAR(CustoDot(afRight1, afRight0), std::cos(kTurn), 1e-3f);
    EXPECT_NEAR(CustoDot(afRight1, afCameraUp), 0.0f, 1e-3f);
    // The mouse: a drag begun right of the model's half leaves it; one over it turns it by 5/1000 of a radian a
    // design unit of the pointer's travel (a pixel of this frame is three design units).
    EXPECT_TRUE(bCustoAgainOpen) << "the customisation screen opened again";
    EXPECT_FLOAT_EQ(fRotationAtReopen, 0.0f) << "each opening starts unturned";
    EXPECT_FLOAT_EQ(fRotationAfterRightDrag, 0.0f) << "a drag from the right half";
    EXPECT_NEAR(fRotationAfterLeftDrag, (kLeftDragTo - kLeftDragFrom) * 5.0f / 1000.0f, 0.05f) << "a drag over the model";
    // Two bodies in the list; the first one's second hair style (of two) in its second colour and its second
    // head. The second body has one head and one hair style: choosing it clamps both, and its own model shows.
    EXPECT_EQ((std::vector<int32_t>(anFirstCounts, anFirstCounts + 4)), (std::vector<int32_t>{2, 2, 3, 2}));
    EXPECT_EQ((std::vector<int32_t>{firstBody.ab[0], firstBody.ab[1], firstBody.ab[7], firstBody.ab[9]}),
              (std::vector<int32_t>{0, 1, 2, 1}));
    EXPECT_EQ((std::vector<int32_t>(anSecondCounts, anSecondCounts + 4)), (std::vector<int32_t>{2, 1, 2, 1}));
    EXPECT_EQ((std::vector<int32_t>{secondBody.ab[0], secondBody.ab[1], secondBody.ab[7], secondBody.ab[9]}),
              (std::vector<int32_t>{1, 0, 1, 0}));
    ASSERT_NE(pSecondBodyPreview, nullptr);
    EXPECT_NE(pSecondBodyPreview, pFirstBodyPreview) << "the second body's own preview model";
    EXPECT_TRUE(cancelled == opening) << "cancel puts back the opening look";
    // The equipment screen's preview: the same character on the screen's stage.
    ASSERT_TRUE(bEquipmentOpen) << "the goal did not open the equipment screen";
    EXPECT_NEAR(fEquipmentDepth, 85.0f, 1.0f);
    EXPECT_NEAR(fEquipmentScale, fWantScale * 0.19f / kCustomisationPreviewScale, 1e-3f);
    EXPECT_NEAR(CustoDot(afEquipmentUp, afCameraUp), 1.0f, 1e-3f);
    EXPECT_GE(nWantPose, 0) << "the player holds a weapon with a preview pose";
    EXPECT_EQ(nEquipmentPose, nWantPose) << "the character holds its weapon in the preview";
    EXPECT_GE(fWornOff, 0.0f) << "the player has a weapon in his hands";
    EXPECT_LT(fWornOff, 0.01f) << "the preview wears the weapon in the player's hands";
    for (const float fOff : afLightOff)
        EXPECT_NEAR(fOff, 0.0f, 0.01f) << "a preview light where it stands round the preview";
    // The modules screen's weapon: its model 85 deep, sized by the weapon's kind.
    ASSERT_TRUE(bModulesPushed) << "the modules screen did not open over the weapon";
    ASSERT_NE(pWeaponRecord, nullptr);
    // Its centre bone stands on the stage point, 85 deep.
    ASSERT_TRUE(bWeaponCentre) << "the weapon's model has no centre bone";
    EXPECT_NEAR(fWeaponDepth, CMenuModules::kWeaponDepth, 1.0f);
    EXPECT_NEAR(fCentreOff, 0.0f, 0.1f) << "the centre bone's distance from the stage point";
    EXPECT_NEAR(fWeaponScale, fWantScale * CMenuModules::WeaponPreviewScale(pWeaponRecord->weapon.nWeaponType) /
                                  kCustomisationPreviewScale, 1e-3f);
    // The sight dropped on the weapon went to its own slot.
    ASSERT_GE(nSight, 0) << "no sample sight";
    EXPECT_EQ(nFittedSight, nSight) << "the sight's slot " << nSightSlot;
    if (!bWantOpenGL)
        return;
    ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    // The sample character is a blue box: above the stage's foot, in the left half, its blue shows through
    // the panel; further right on the panel, over the camp's ground, none does.
    ASSERT_EQ(frame.size(), size_t(kCustoWidth) * kCustoHeight);
    const auto share = [&](float x, float y, float w, float h, bool bRed) {
        int32_t nHits = 0, nAll = 0;
        for (int32_t py = int32_t(y / 1080.0f * kCustoHeight); py < int32_t((y + h) / 1080.0f * kCustoHeight); ++py)
            for (int32_t px = int32_t(x / 1920.0f * kCustoWidth); px < int32_t((x + w) / 1920.0f * kCustoWidth); ++px)
            {
                const uint32_t t = frame[size_t(py) * kCustoWidth + size_t(px)];
                const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
                // The body's darker squares, under the camp's flickering fires, stand about 40 above red.
                nHits += bRed ? r > g + 25 && r > b + 25 : b > r + 30 && b > g + 15;
                ++nAll;
            }
        return nAll ? float(nHits) / float(nAll) : 0.0f;
    };
    const auto blueShare = [&](float x, float y, float w, float h) { return share(x, y, w, h, false); };
    const float fModel = blueShare(kCustomisationPreviewX - 40.0f, 700.0f, 80.0f, 200.0f);
    const float fAside = blueShare(700.0f, 700.0f, 200.0f, 200.0f);
    EXPECT_GT(fModel, 0.8f) << "the preview's share of blue over the stage's foot";
    EXPECT_LT(fAside, 0.1f) << "blue beside the preview";
    // On the equipment screen the character's blue stands above the stage's foot at x 520, between the
    // slot columns; none shows left of it, between the slot boxes and the box.
    ASSERT_EQ(equipmentFrame.size(), frame.size());
    frame = equipmentFrame;
    const float fEquipmentModel = blueShare(520.0f - 30.0f, 780.0f, 60.0f, 130.0f);
    const float fEquipmentAside = blueShare(250.0f, 650.0f, 80.0f, 150.0f);
    EXPECT_GT(fEquipmentModel, 0.8f) << "the equipment preview's share of blue over its stage's foot";
    EXPECT_LT(fEquipmentAside, 0.1f) << "blue beside the equipment preview";
    // On the modules screen the weapon's red tank shows through the left panel about the stage point, on
    // which it is centred; none shows on either side of it, inside the slot columns.
    ASSERT_EQ(modulesFrame.size(), frame.size());
    frame = modulesFrame;
    const float fWeaponModel = share(430.0f, 300.0f, 190.0f, 200.0f, true);
    const float fWeaponLeft = share(200.0f, 250.0f, 150.0f, 250.0f, true);
    const float fWeaponRight = share(740.0f, 250.0f, 90.0f, 250.0f, true);
    EXPECT_GT(fWeaponModel, 0.5f) << "the weapon's share of red about the stage point";
    EXPECT_LT(fWeaponLeft, 0.1f) << "red left of the weapon";
    EXPECT_LT(fWeaponRight, 0.1f) << "red right of the weapon";
    // Fitted, the sight's green band stands on the model round the tank; none showed before.
    const auto greenShare = [&](const std::vector<uint32_t>& image) {
        int32_t nHits = 0, nAll = 0;
        for (int32_t py = int32_t(kSightTop / 1080.0f * kCustoHeight); py < int32_t(kSightBottom / 1080.0f * kCustoHeight); ++py)
            for (int32_t px = int32_t(kSightLeft / 1920.0f * kCustoWidth); px < int32_t(kSightRight / 1920.0f * kCustoWidth); ++px)
            {
                const uint32_t t = image[size_t(py) * kCustoWidth + size_t(px)];
                const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
                nHits += g > r + 25 && g > b + 25;
                ++nAll;
            }
        return nAll ? float(nHits) / float(nAll) : 0.0f;
    };
    ASSERT_EQ(fittedFrame.size(), frame.size());
    EXPECT_LT(greenShare(modulesFrame), 0.05f) << "green over the tank before the sight was fitted";
    EXPECT_GT(greenShare(fittedFrame), 0.5f) << "the fitted sight's share of green over the tank";
}
