// A torch laid down in the built game on the sample camp, on the OpenGL device (EGL surfaceless, llvmpipe
// without a GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it), in stepped game time: the player stands beside the
// camp's bramble patch with a torch in his bag and removes it as the inventory's remove action does (event
// 294 to his own inventory); the torch lies burning on the ground in front of him, the patch catches fire
// from it, throws flames and smoke, and is burnt away. The frame of the burning patch is saved beside the
// test binary as "TorchBrambles.png". Then, once the last of the patch's flames, smoke and ash have gone, the
// torch is seen lying there: its dark stick's pixels go when its ground object is hidden for a few frames and
// come back once it is shown again ("TorchOnTheGround.png").
// Last the player, standing by it, presses the use input: the torch leaves the ground and is back in his bag.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/render/device/Display.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/blasts/FxBrambles.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/objects/hazards/Brambles.h"
#include "game/player/actions/PersoDroppedItems.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/items/MenuManageObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kTorchFrameWidth = 320, kTorchFrameHeight = 180;
// The steps, in frames of play (30 a second); the run gives up at kTorchGiveUpAt.
constexpr int32_t kTorchPlaceAt = 10, kTorchRemoveAt = 40, kTorchGiveUpAt = 1500;
constexpr float kTorchStandOff = 95.0f; // the player's distance from the patch's centre
// Once the patch is gone and none of its effects is left in the pool (its falling ash and drifting smoke,
// drawn where they fell, would darken the frames about the torch as they please): the frame of the torch
// drawn, its object hidden, then the frame without it, and shown again, the frame with it again (frames after
// the effects end; the rendering may lag a frame behind).
constexpr int32_t kTorchLookAt = 2, kTorchHiddenFor = 4;
// Points along the torch's stick (from its laid end towards its burning tip at 70), clear of its flame.
constexpr float kTorchStickPoints[] = {8.0f, 20.0f, 32.0f};

// The torch's dark stick on the lit ground: the pixels about the projections of the stick's points (3 pixels
// about each) that both frames with the torch show darker, by more than 40 in red + green + blue, than the
// frame without it (its flame's flicker brightens pixels, never darkens both).
int32_t TorchStickPixels(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& hidden,
                         const std::vector<uint32_t>& back, const std::vector<std::pair<int32_t, int32_t>>& points)
{
    const size_t nSize = size_t(kTorchFrameWidth) * kTorchFrameHeight;
    if (shown.size() != nSize || hidden.size() != nSize || back.size() != nSize)
        return -1;
    const auto sum = [](uint32_t t) { return int32_t(t & 0xFF) + int32_t((t >> 8) & 0xFF) + int32_t((t >> 16) & 0xFF); };
    int32_t n = 0;
    std::vector<bool> counted(nSize, false);
    for (const auto& [cx, cy] : points)
        for (int32_t y = std::max(0, cy - 3); y <= std::min(kTorchFrameHeight - 1, cy + 3); ++y)
            for (int32_t x = std::max(0, cx - 3); x <= std::min(kTorchFrameWidth - 1, cx + 3); ++x)
            {
                const size_t i = size_t(y) * kTorchFrameWidth + x;
                if (counted[i])
                    continue;
                counted[i] = true;
                n += sum(hidden[i]) - sum(shown[i]) > 40 && sum(hidden[i]) - sum(back[i]) > 40 ? 1 : 0;
            }
    return n;
}

// The patch's flames and smoke puffs in the pool; with bAll, its ash and hit bits too.
int32_t TorchBrambleParticles(bool bAll = false)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    int32_t n = 0;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        n += pPool->GetParticle(i)->m_pfnUpdate == &BrambleFlameUpdate ? 1 : 0;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const auto pfnUpdate = pPool->GetSprite(i)->m_pfnUpdate;
        const bool bBit = pfnUpdate == &BrambleAshUpdate || pfnUpdate == &BrambleHitUpdate;
        n += pfnUpdate == &BrambleSmokeUpdate || (bAll && bBit) ? 1 : 0;
    }
    return n;
}

TEST(TorchBramblesRun, ATorchRemovedFromTheBagLiesBurningAndBurnsTheBramblePatchAway)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "TorchBrambles.png"; // beside the test binary
    const fs::path keepTorch = fs::current_path() / "TorchOnTheGround.png";
    CSampleCampRun run(szData, kTorchFrameWidth, kTorchFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 4000, .bQuietNpcs = true, .bCloseTutorial = true,
                                .nLevelKind = e_LevelKind_Editor});
    int32_t nInPlay = 0, nTorch = -1, nHandle = -1, nBagBefore = -1, nBagAfter = -1;
    int32_t nLaidAt = -1, nFireAt = -1, nGoneAt = -1, nMaxEffects = 0, nFuel = -1;
    float fTorchDistance = -1.0f, fBurnt = -1.0f, aPatch[3] = {0, 0, 0};
    bool bSaved = false, bHiddenAfter = false, bTorchSaved = false;
    int32_t nTorchSlot = -1, nTorchWorldId = -1, nLookedAt = -1, nClearAt = -1;
    // The pick-up: the frame the use input is pressed (the torch being the player's target then), the frame
    // the torch has left the ground, and the torches in the bag then.
    int32_t nUsedAt = -1, nTakenAt = -1, nBagTaken = -1;
    bool bTargeted = false;
    std::vector<uint32_t> torchShown, torchHidden, torchBack;
    std::vector<std::pair<int32_t, int32_t>> stick; // the stick's points on the frame, in pixels
    CRonces* pPatch = nullptr;
    const auto bagCount = [&](CPersonnage& player) {
        CGameComponent_Inventory* pInventory = player.GetInventory();
        const SItemStack* pStack = pInventory ? pInventory->GetInventory().GetItem(nHandle) : nullptr;
        return pStack && pStack->nDefinition == nTorch ? int32_t(pStack->GetCount()) : 0;
    };
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        const CDisplay* pDisplay = GetDisplay();
        if (!pPlayer)
            return;
        ++nInPlay;
        if (nInPlay == kTorchPlaceAt)
        {
            pPatch = CRonces::GetFirst();
            const CGameDataXML* pData = CGameDataXML::Get();
            nTorch = pData ? pData->FindObjectIndexByName(CWorldItemManager::kBurningItemName) : -1;
            CGameComponent_Inventory* pInventory = pPlayer->GetInventory();
            if (!pPatch || nTorch < 0 || !pInventory)
            {
                game.RequestQuit();
                return;
            }
            aPatch[0] = pPatch->m_vPosition.x, aPatch[1] = pPatch->m_vPosition.y, aPatch[2] = pPatch->m_vPosition.z;
            nHandle = pInventory->GetInventory().Add(MakeItemStack(nTorch, 2), true);
            nBagBefore = bagCount(*pPlayer);
            // Beside the patch, facing it.
            pPlayer->TeleportTo(SVec3(aPatch[0] + kTorchStandOff, aPatch[1], aPatch[2]));
            const float aToPatch[3] = {-1.0f, 0.0f, 0.0f};
            pPlayer->SetDirection(aToPatch);
        }
        if (nInPlay == kTorchRemoveAt && nHandle >= 0)
        {
            const float aToPatch[3] = {-1.0f, 0.0f, 0.0f};
            pPlayer->SetDirection(aToPatch);
            // The remove action of the inventory's item panel: one torch out of the bag.
            SInventoryEvent remove;
            remove.nHandle = nHandle;
            remove.nDefinition = nTorch;
            remove.nCount = 1;
            remove.nRequester = pPlayer->GetNetworkId();
            CMenuManageObject::GameSources().pfnSend(pPlayer->GetNetworkId(), e_InventoryEventTryRemove, &remove);
        }
        if (nInPlay <= kTorchRemoveAt || !pPatch)
            return;
        if (nLaidAt < 0)
            if (const CWorldItemManager* pItems = CWorldItemManager::Get())
                for (int32_t i = 0; i < pItems->GetCapacity(); ++i)
                    if (const SWorldItemSlot* pSlot = pItems->GetSlot(i); pSlot && pSlot->nDefinition == nTorch)
                    {
                        nLaidAt = nInPlay;
                        nTorchSlot = i;
                        nTorchWorldId = pSlot->nWorldId;
                        nFuel = pSlot->nCount;
                        nBagAfter = bagCount(*pPlayer);
                        fTorchDistance = std::hypot(pSlot->aPosition[0] - aPatch[0], pSlot->aPosition[2] - aPatch[2]);
                    }
        if (nFireAt < 0 && pPatch->GetState() != CRonces::e_Standing)
            nFireAt = nInPlay;
        nMaxEffects = std::max(nMaxEffects, TorchBrambleParticles());
        if (nFireAt >= 0 && nInPlay == nFireAt + 60 && pDisplay && pDisplay->m_pSwapChain)
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("TorchBrambles.png");
        if (nGoneAt < 0 && pPatch->GetState() == CRonces::e_BurntAway)
        {
            nGoneAt = nInPlay;
            fBurnt = pPatch->GetBurnTime();
            bHiddenAfter = pPatch->IsHidden();
        }
        if (nGoneAt >= 0 && nClearAt < 0 && TorchBrambleParticles(true) == 0)
            nClearAt = nInPlay;
        // The torch on the ground, once the burning patch's effects have all gone: seen, hidden, seen again.
        CWorldItemManager* pItems = CWorldItemManager::Get();
        const SWorldItemSlot* pTorch = pItems && nTorchSlot >= 0 ? pItems->GetSlot(nTorchSlot) : nullptr;
        const bool bTorchThere = pTorch && pTorch->nWorldId == nTorchWorldId && pTorch->nDefinition == nTorch;
        if (nClearAt >= 0 && nLookedAt < 0 && bTorchThere && pDisplay && pDisplay->m_pSwapChain)
        {
            const int32_t k = nInPlay - nClearAt;
            if (k == kTorchLookAt)
            {
                for (float t : kTorchStickPoints)
                {
                    float aAt[3], aScreen[2] = {-1.0f, -1.0f};
                    for (int32_t c = 0; c < 3; ++c)
                        aAt[c] = pTorch->aDisplayPosition[c] + t * pTorch->aOrientation[c];
                    CKelvarCamera::ProjectToScreen(0, aAt, aScreen); // the 640 x 480 design screen
                    stick.emplace_back(int32_t(aScreen[0] * kTorchFrameWidth / 640.0f),
                                       int32_t(aScreen[1] * kTorchFrameHeight / 480.0f));
                }
                torchShown = pDisplay->m_pSwapChain->GetFrameImage();
                bTorchSaved = pDisplay->m_pSwapChain->SaveFramePng("TorchOnTheGround.png");
                pItems->UpdateObject(nTorchWorldId, 0, pTorch->fLifetime);
            }
            else if (k == kTorchLookAt + kTorchHiddenFor)
            {
                torchHidden = pDisplay->m_pSwapChain->GetFrameImage();
                pItems->UpdateObject(nTorchWorldId, 1, pTorch->fLifetime);
            }
            else if (k == kTorchLookAt + 2 * kTorchHiddenFor)
            {
                torchBack = pDisplay->m_pSwapChain->GetFrameImage();
                nLookedAt = nInPlay;
            }
        }
        // The torch seen: the player takes it back with the use input, pressed for one frame.
        if (nLookedAt >= 0 && nUsedAt < 0 && nInPlay >= nLookedAt + 2)
        {
            const SPersoInteraction& target = pPlayer->GetInteraction();
            bTargeted = target.nKind == e_Interaction_GroundObject && target.nTarget == nTorchWorldId;
            ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
            nUsedAt = nInPlay;
        }
        else if (nUsedAt >= 0 && nInPlay == nUsedAt + 1)
            ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
        if (nUsedAt >= 0 && nTakenAt < 0 && pItems && pItems->FindSlotByWorldId(nTorchWorldId) < 0)
        {
            nTakenAt = nInPlay;
            CGameComponent_Inventory* pInventory = pPlayer->GetInventory();
            int32_t aHandles[8];
            const int32_t n = pInventory ? pInventory->GetInventory().GetItems(nTorch, aHandles, 8) : 0;
            nBagTaken = 0;
            for (int32_t i = 0; i < n; ++i)
                nBagTaken += int32_t(pInventory->GetInventory().GetItem(aHandles[i])->GetCount());
        }
        const bool bLookDone = nLookedAt >= 0 || (nGoneAt >= 0 && !bTorchThere);
        const bool bTakeDone = nLookedAt < 0 || nTakenAt >= 0 || (nUsedAt >= 0 && nInPlay > nUsedAt + 60);
        if ((nGoneAt >= 0 && bSaved && bLookDone && bTakeDone) || nInPlay >= kTorchGiveUpAt)
            game.RequestQuit();
    });
    const int nResult = run.Play();
    ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    run.Restore();
    preamble.Restore();
    LogPrintf("TorchBramblesRun: patch at (%.0f, %.0f, %.0f), torch laid at frame %d (fuel %d, %.0f from the patch), "
              "fire at %d, burnt away at %d after %.2f s, at most %d flames and puffs\n",
              double(aPatch[0]), double(aPatch[1]), double(aPatch[2]), nLaidAt, nFuel, double(fTorchDistance),
              nFireAt, nGoneAt, double(fBurnt), nMaxEffects);
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_NE(pPatch, nullptr) << "the sample camp has no bramble patch";
    ASSERT_GE(nTorch, 0) << "the sample data has no torch";
    EXPECT_EQ(nBagBefore, 2);
    ASSERT_GT(nLaidAt, 0) << "the removed torch never lay on the ground";
    EXPECT_EQ(nBagAfter, 1) << "one torch left the bag";
    EXPECT_EQ(nFuel, kDroppedTorchFuel) << "a torch from the bag is full";
    EXPECT_LT(fTorchDistance, CRonces::kCatchRadius) << "laid in front of the player, by the patch";
    ASSERT_GE(nFireAt, nLaidAt) << "the patch never caught fire";
    EXPECT_LE(nFireAt - nLaidAt, 3) << "it catches at once";
    EXPECT_GT(nMaxEffects, 5) << "flames and smoke while it burns";
    ASSERT_GT(nGoneAt, nFireAt) << "it never burnt away";
    // Burnt for its whole burning time of game time, a frame more at most.
    EXPECT_GE(fBurnt, CRonces::kBurnTime);
    EXPECT_LT(fBurnt, CRonces::kBurnTime + 0.2f);
    EXPECT_GT(nGoneAt - nFireAt, 30 * 5) << "many frames of burning";
    EXPECT_TRUE(bHiddenAfter);
    EXPECT_TRUE(bSaved);
    if (bSaved)
        fs::copy_file(root / "Bin/TorchBrambles.png", keep, fs::copy_options::overwrite_existing);
    // The game's own log tells the story.
    const std::string sLog = ReadText(root / "Bin/Log.txt");
    EXPECT_NE(sLog.find("burning torch(es) down"), std::string::npos);
    EXPECT_NE(sLog.find("catch fire"), std::string::npos);
    EXPECT_NE(sLog.find("burnt away"), std::string::npos);

    // The laid torch is drawn: its stick's pixels go when its object is hidden and come back when shown.
    ASSERT_GE(nClearAt, nGoneAt) << "the burnt patch's smoke and ash never went";
    ASSERT_GT(nLookedAt, 0) << "the torch no longer lay on the ground once the patch's smoke had gone";
    ASSERT_EQ(stick.size(), std::size(kTorchStickPoints));
    for (const auto& [x, y] : stick)
        EXPECT_TRUE(x >= 0 && x < kTorchFrameWidth && y >= 0 && y < kTorchFrameHeight)
            << "the torch projects off the frame at " << x << ", " << y;
    const int32_t nStick = TorchStickPixels(torchShown, torchHidden, torchBack, stick);
    LogPrintf("TorchBramblesRun: the torch's stick at (%d, %d) to (%d, %d): %d pixels darker where it lies\n",
              stick.front().first, stick.front().second, stick.back().first, stick.back().second, nStick);
    EXPECT_GE(nStick, 3) << "the laid torch is not drawn (" << nStick << " pixels of its stick)";
    EXPECT_TRUE(bTorchSaved);
    if (bTorchSaved)
        fs::copy_file(root / "Bin/TorchOnTheGround.png", keepTorch, fs::copy_options::overwrite_existing);

    // The use input takes the torch back: off the ground, into the bag (burning it lay with its fuel as its
    // count; it comes back as one torch).
    EXPECT_TRUE(bTargeted) << "the torch at the player's feet is not his target";
    ASSERT_GT(nUsedAt, 0);
    ASSERT_GT(nTakenAt, 0) << "the torch never left the ground";
    EXPECT_LE(nTakenAt - nUsedAt, 2) << "taken at once";
    EXPECT_EQ(nBagTaken, 2) << "the torch is back in the bag";
    EXPECT_NE(sLog.find("takes 1 x ID_TORCH from the ground"), std::string::npos);
}
} // namespace
