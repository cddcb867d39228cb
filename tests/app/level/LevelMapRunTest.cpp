// The level map and the pause menu's developer screens in the sample camp (the direct start enters the camp
// first), run as the game runs on the memory device with stepped time and injected input. With the developer
// cheat mode unlocked: pause → "Spawn Npc" → the first description stands 210 ahead of the player on the
// floor; pause → "Build" → the player's placement mode starts, and the use button sets the workshop down. Then
// a short map press opens the level map, two zoom presses take it to zoom level 2, and the last frame
// ("LevelMap.png", kept beside the test binary) shows the camp's map picture, the player's arrow, the
// workshop's map icon and the talker's icon (he offers the camp quest, so he shows wherever he stands) at
// their projected places, and with the entity debug display on, the spawned NPC as a square of the host's
// grey and the camp's wood on the floor as its item's icon. Before that picture, with the map still open, the player steps aside and asks "Build" again: the
// frame "LevelMapCarried.png" shows the carried workshop's icon where its ghost stands, and the workshops
// struck a moment before under construction (their alert's ten seconds) where they stand.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/debug/CheatKeys.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/texture/ImageDecode.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoStates.h"
#include "game/player/character/Personnage.h"
#include "tools/sample_data/SampleData.h"
#include "ui/camp/pause/MenuBuilding.h"
#include "ui/camp/pause/MenuSpawnNpc.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuLevelMap.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace apptest;

namespace level_map_run_test
{
namespace fs = std::filesystem;
constexpr int32_t kMapFrameWidth = 640, kMapFrameHeight = 360;
constexpr int32_t kZoomGoal = CMenuLevelMap::kActionZoom;
constexpr int32_t kUnlockKey = 0x2E; // any key: the test's one-key cheat sequence
constexpr float kCarryStepAside = 400.0f; // the player carries the second workshop this far from the first
constexpr int32_t kAlertFrames = 330;     // a struck building's ten seconds of alert, and a little more

enum EStep
{
    e_Step_Ready,
    e_Step_PauseForSpawn,
    e_Step_Spawning,
    e_Step_PauseForBuild,
    e_Step_Building,
    e_Step_Map,
    e_Step_Zoom,
    e_Step_PauseForCarry,
    e_Step_Carrying,
    e_Step_AlertOver,
    e_Step_Shot,
    e_Step_Done,
};

// The frame's pixel at a design point, as (r, g, b).
struct SShot
{
    SDecodedImage image;
    bool Load(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const char* pReason = nullptr;
        return file.good() && DecodePng(bytes.data(), bytes.size(), &image, &pReason);
    }
    // The pixels within nRadius of the design point whose colour is close to 0xRRGGBB.
    int CountNear(float x, float y, int nRadius, uint32_t nRgb) const
    {
        float fx = 0.0f, fy = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
        const int cx = int(fx * float(image.m_nWidth)), cy = int(fy * float(image.m_nHeight));
        int n = 0;
        for (int py = std::max(cy - nRadius, 0); py <= std::min(cy + nRadius, int(image.m_nHeight) - 1); ++py)
            for (int px = std::max(cx - nRadius, 0); px <= std::min(cx + nRadius, int(image.m_nWidth) - 1); ++px)
            {
                const uint8_t* p = &image.m_aRgba[(size_t(py) * image.m_nWidth + size_t(px)) * 4];
                bool bClose = true;
                for (int c = 0; c < 3; ++c)
                    bClose = bClose && std::abs(int(p[c]) - int((nRgb >> (16 - 8 * c)) & 0xFF)) <= 40;
                n += bClose ? 1 : 0;
            }
        return n;
    }
    // The largest channel sum of the pixels within nRadius of the design point.
    int MaxAround(float x, float y, int nRadius, int* pDarkest) const
    {
        float fx = 0.0f, fy = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
        const int cx = int(fx * float(image.m_nWidth)), cy = int(fy * float(image.m_nHeight));
        int nMax = -1;
        *pDarkest = 1000;
        for (int py = cy - nRadius; py <= cy + nRadius; ++py)
            for (int px = cx - nRadius; px <= cx + nRadius; ++px)
            {
                if (px < 0 || py < 0 || px >= int(image.m_nWidth) || py >= int(image.m_nHeight))
                    continue;
                const size_t i = (size_t(py) * image.m_nWidth + size_t(px)) * 4;
                const int nSum = image.m_aRgba[i] + image.m_aRgba[i + 1] + image.m_aRgba[i + 2];
                nMax = std::max(nMax, nSum);
                *pDarkest = std::min(*pDarkest, nSum);
            }
        return nMax;
    }
};

TEST(LevelMapRun, LevelMapAndDeveloperScreensInTheCamp)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, kMapFrameWidth, kMapFrameHeight);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args.insert(run.Startup().args.begin() + 2, {"-framepng", "LevelMap.png"});
    EStep eStep = e_Step_Ready;
    int32_t nReadyFrames = 0, nStepFrame = 0;
    // What the run saw.
    int32_t nSpawned = -1;
    float fSpawnDistance = -1.0f, fSpawnHeight = 1e9f;
    bool bPlacing = false, bMapOpen = false, bEntered = false, bCarrying = false, bMapOpenCarrying = false;
    float afGhost[2] = {-1e9f, -1e9f}, afWood[2] = {-1e9f, -1e9f};
    std::vector<std::array<float, 2>> struckWorkshops;
    int32_t nZoomLevel = -1;
    float fPlayerX = 0.0f, fPlayerY = 0.0f;
    float afWorkshop[2] = {-1e9f, -1e9f}, afTalker[2] = {-1e9f, -1e9f}, afSpawned[2] = {-1e9f, -1e9f};
    const bool bNetworkDebugWas = GetDebugKeyState().bNetworkDebug;
    fs::path shot;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 2400)
            game.RequestQuit();
        if (eStep == e_Step_Done || !pMenus || !game.IsLevelLoaded() || !game.IsLevelStartFadeDone() || !pSession ||
            pSession->GetPlayerCount() == 0)
            return;
        CPersonnage* pPlayer = pSession->GetPlayer(0);
        if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            nReadyFrames = 0;
            // The placed workshop's tutorial: the map press waits until it has gone.
            if (eStep == e_Step_Map)
                nStepFrame = int32_t(game.GetFrameCount());
            return;
        }
        const int32_t nFrame = int32_t(game.GetFrameCount());
        switch (eStep)
        {
        case e_Step_Ready:
            // The direct start plays the camp's level as the editor's: the game enters the camp itself, where
            // the map shows the buildings and the NPCs one talks to.
            if (game.GetLevelKind() != e_LevelKind_Camp)
            {
                if (!bEntered)
                    apptest::EnterTheCamp(game);
                bEntered = true;
                return;
            }
            if (++nReadyFrames < 30 || pMenus->IsAnyOpenMenuBlocking() || !pPlayer)
                return;
            {
                const int32_t aKeys[] = {kUnlockKey, -1};
                game.GetCheatSequence().SetSequence(aKeys);
                game.GetCheatSequence().Step(kUnlockKey);
            }
            game.OpenPauseMenu();
            eStep = e_Step_PauseForSpawn;
            nStepFrame = nFrame;
            return;
        case e_Step_PauseForSpawn:
            if (nFrame < nStepFrame + 20)
                return;
            CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_SpawnNpc);
            eStep = e_Step_Spawning;
            nStepFrame = nFrame;
            return;
        case e_Step_Spawning:
            if (nFrame == nStepFrame + 20 && pMenus->GetTopMenu() == CMenuSpawnNpc::kMenuIndex)
                CMenuSpawnNpc::Get()->SelectMenu(0);
            if (nFrame < nStepFrame + 40 || game.GetState() != IMainGameValues::e_StatePlay)
                return;
            if (game.GetSpawnedEntityCount() > 0)
            {
                nSpawned = game.GetSpawnedEntity(0);
                CGameEntity* pNpc = CGameEntityManager::Get()->FindByNetworkId(nSpawned);
                if (pNpc && pPlayer)
                {
                    SEntityPosition at;
                    pNpc->GetPosition(&at);
                    const SVec3& p = pPlayer->GetLogicalPosition();
                    fSpawnDistance = std::hypot(at.x - p.x, at.z - p.z);
                    fSpawnHeight = at.y - p.y;
                }
            }
            game.OpenPauseMenu();
            eStep = e_Step_PauseForBuild;
            nStepFrame = nFrame;
            return;
        case e_Step_PauseForBuild:
            if (nFrame < nStepFrame + 20)
                return;
            CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_Build);
            eStep = e_Step_Building;
            nStepFrame = nFrame;
            return;
        case e_Step_Building:
            if (nFrame == nStepFrame + 20 && pMenus->GetTopMenu() == CMenuBuilding::kMenuIndex)
                CMenuBuilding::Get()->SelectMenu(CMenuBuilding::e_Button_Build);
            if (pPlayer && pPlayer->GetActionState() == e_PersoState_PlaceBuilding)
                bPlacing = true;
            // The use button sets the workshop down where its ghost stands.
            if (bPlacing && nFrame == nStepFrame + 39)
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
            else if (nFrame == nStepFrame + 40)
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
            if (nFrame < nStepFrame + 60)
                return;
            if (pPlayer && pPlayer->GetActionState() == e_PersoState_PlaceBuilding)
                pPlayer->EndPlaceBuilding();
            eStep = e_Step_Map;
            nStepFrame = nFrame;
            return;
        case e_Step_Map:
            // A short map press.
            if (nFrame == nStepFrame + 10)
                apptest::ForceGoal(e_PadGoal_Chat, e_ButtonJustPressed);
            else if (nFrame == nStepFrame + 11)
                apptest::ForceGoal(e_PadGoal_Chat, e_ButtonNoForcedState);
            if (nFrame < nStepFrame + 20)
                return;
            bMapOpen = pMenus->IsMenuInStack(CMenuLevelMap::kMenuIndex);
            eStep = bMapOpen ? e_Step_Zoom : e_Step_Done;
            nStepFrame = nFrame;
            if (!bMapOpen)
                game.RequestQuit();
            return;
        case e_Step_Zoom:
            // The entity debug display on: the map shows every entity as a square of its owner's colour.
            GetDebugKeyState().bNetworkDebug = true;
            // Two presses of the zoom: zoom level 2.
            for (const int32_t nAt : {2, 6})
            {
                if (nFrame == nStepFrame + nAt)
                    apptest::ForceGoal(kZoomGoal, e_ButtonJustPressed);
                else if (nFrame == nStepFrame + nAt + 1)
                    apptest::ForceGoal(kZoomGoal, e_ButtonNoForcedState);
            }
            if (nFrame < nStepFrame + 60)
                return;
            eStep = e_Step_PauseForCarry;
            nStepFrame = nFrame;
            return;
        case e_Step_PauseForCarry:
            // With the map open, the player steps away from the workshops and asks "Build" again: he carries
            // a workshop to place it.
            if (nFrame == nStepFrame + 1 && pPlayer)
            {
                const SVec3& p = pPlayer->GetLogicalPosition();
                const float aAside[3] = {p.x + kCarryStepAside, p.y, p.z};
                pPlayer->SetPosition(aAside, true);
            }
            if (nFrame == nStepFrame + 2)
                game.OpenPauseMenu();
            if (nFrame < nStepFrame + 20)
                return;
            CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_Build);
            eStep = e_Step_Carrying;
            nStepFrame = nFrame;
            return;
        case e_Step_Carrying:
            if (nFrame == nStepFrame + 20 && pMenus->GetTopMenu() == CMenuBuilding::kMenuIndex)
                CMenuBuilding::Get()->SelectMenu(CMenuBuilding::e_Button_Build);
            // A blow to the standing workshops: for the ten seconds of its alert the map shows each under
            // construction.
            if (nFrame == nStepFrame + 40)
                for (CGameEntity* pBuilding : apptest::Buildings())
                    if (pBuilding && pBuilding->GetEntityType() == kEntityTypeCampBuilding)
                    {
                        HitInfo hit;
                        hit.m_nHitKind = uint8_t(e_HitKind_Melee);
                        hit.m_fDamage = 1.0f;
                        pBuilding->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
                    }
            if (nFrame < nStepFrame + 50)
                return;
            // The carried workshop's icon where its ghost stands, on the map that stayed open; the struck
            // workshops' under-construction sprites where they stand.
            bCarrying = pPlayer && pPlayer->GetActionState() == e_PersoState_PlaceBuilding;
            bMapOpenCarrying = pMenus->IsMenuInStack(CMenuLevelMap::kMenuIndex);
            if (const CMenuLevelMap* pMap = CMenuLevelMap::Get(); pMap && bCarrying)
            {
                const SVec3& g = pPlayer->GetPlacement().vGhost;
                const float af[3] = {g.x, g.y, g.z};
                pMap->ProjectToScreen(af, &afGhost[0], &afGhost[1]);
                for (CGameEntity* pBuilding : apptest::Buildings())
                {
                    SBuildingInfo info;
                    if (pBuilding && pBuilding->GetEntityType() == kEntityTypeCampBuilding)
                        pBuilding->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
                    if (uint32_t(info.nBuildingId) == HashStringId("ID_WORKSHOP"))
                    {
                        struckWorkshops.emplace_back();
                        pMap->ProjectToScreen(info.aPosition, &struckWorkshops.back()[0], &struckWorkshops.back()[1]);
                    }
                }
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    pDisplay->m_pSwapChain->SaveFramePng("LevelMapCarried.png");
            }
            if (bCarrying)
                pPlayer->EndPlaceBuilding();
            eStep = e_Step_AlertOver;
            nStepFrame = nFrame;
            return;
        case e_Step_AlertOver:
            // The workshops' alerts run out before the last picture.
            if (nFrame < nStepFrame + kAlertFrames)
                return;
            eStep = e_Step_Shot;
            return;
        case e_Step_Shot:
            if (const CMenuLevelMap* pMap = CMenuLevelMap::Get())
            {
                nZoomLevel = pMap->GetZoomLevel();
                const SVec3& p = pPlayer->GetLogicalPosition();
                const float af[3] = {p.x, p.y, p.z};
                pMap->ProjectToScreen(af, &fPlayerX, &fPlayerY);
                // The spawned NPC (no map icon of its own) as a debug square.
                if (CGameEntity* pNpc = CGameEntityManager::Get()->FindByNetworkId(nSpawned))
                {
                    SEntityPosition at;
                    pNpc->GetPosition(&at);
                    const float afAt[3] = {at.x, at.y, at.z};
                    pMap->ProjectToScreen(afAt, &afSpawned[0], &afSpawned[1]);
                }
                // The camp's wood on the floor, a world item carrying its item: its icon on the debug display.
                if (CGameEntityManager* pManager = CGameEntityManager::Get())
                    for (int32_t i = 0; i < pManager->GetCount(); ++i)
                    {
                        CGameEntity* pEntity = pManager->GetByIndex(i);
                        int32_t nItem = 0;
                        if (pEntity && pEntity->IsActive())
                            pEntity->SendDrawMessage(CMenuLevelMap::kMsgCarriedItem, &nItem, int32_t(sizeof(nItem)));
                        if (nItem == 0 || uint32_t(nItem) != HashStringId(SampleData::kCampWoodId))
                            continue;
                        SEntityPosition at;
                        pEntity->GetPosition(&at);
                        const float afAt[3] = {at.x, at.y, at.z};
                        pMap->ProjectToScreen(afAt, &afWood[0], &afWood[1]);
                    }
                // The workshop where its draw half stands it; the talker among the frame's characters.
                for (CGameEntity* pBuilding : apptest::Buildings())
                {
                    SBuildingInfo info;
                    if (pBuilding && pBuilding->GetEntityType() == kEntityTypeCampBuilding)
                        pBuilding->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
                    if (uint32_t(info.nBuildingId) == HashStringId("ID_WORKSHOP"))
                        pMap->ProjectToScreen(info.aPosition, &afWorkshop[0], &afWorkshop[1]);
                }
                for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
                    if (CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
                        pCharacter && pCharacter->IsTalkable())
                    {
                        float afAt[3] = {};
                        pCharacter->GetPosition(afAt);
                        pMap->ProjectToScreen(afAt, &afTalker[0], &afTalker[1]);
                    }
            }
            eStep = e_Step_Done;
            game.RequestQuit();
            return;
        case e_Step_Done: return;
        }
    });
    const int nResult = run.Play();
    GetDebugKeyState().bNetworkDebug = bNetworkDebugWas;
    ASSERT_EQ(nResult, 0);
    EXPECT_GE(nSpawned, 0) << "Spawn Npc spawned and recorded nothing";
    EXPECT_NEAR(fSpawnDistance, CMenuSpawnNpc::kSpawnDistance, 5.0f) << "210 ahead of the player";
    EXPECT_LT(std::fabs(fSpawnHeight), 60.0f) << "on the floor, not 150 above it";
    EXPECT_TRUE(bPlacing) << "Build opened the player's placement mode";
    ASSERT_TRUE(bMapOpen) << "the map press opened no map";
    EXPECT_EQ(nZoomLevel, 2);
    SShot image;
    ASSERT_TRUE(image.Load(fs::path(run.Startup().sWorkingFolder) / "LevelMap.png"));
    KeepRunPictures(run.Root(), keep, {"LevelMap.png", "LevelMapCarried.png"});
    // The player's arrow: white and black texels at its projected place.
    int nDarkest = 0;
    const int nBrightest = image.MaxAround(fPlayerX, fPlayerY, 4, &nDarkest);
    EXPECT_GE(nBrightest, 3 * 240) << "the arrow's white core at (" << fPlayerX << ", " << fPlayerY << ")";
    EXPECT_LE(nDarkest, 3 * 20) << "the arrow's black edge";
    // The workshop's icon (light blue) and the talker's (pink) at their places.
    EXPECT_GE(image.CountNear(afWorkshop[0], afWorkshop[1], 10, 0x30C8E8u), 4)
        << "the workshop's map icon at (" << afWorkshop[0] << ", " << afWorkshop[1] << ")";
    EXPECT_GE(image.CountNear(afTalker[0], afTalker[1], 10, 0xE848D8u), 4)
        << "the talker's map icon at (" << afTalker[0] << ", " << afTalker[1] << ")";
    // The entity debug display's square of the spawned NPC: grey, the host's colour, on the dark map.
    int nSquareDarkest = 0;
    EXPECT_GE(image.MaxAround(afSpawned[0], afSpawned[1], 2, &nSquareDarkest), 3 * 60)
        << "the spawned NPC's debug square at (" << afSpawned[0] << ", " << afSpawned[1] << ")";
    // The wood on the floor as its item's icon (its orange, three quarters opaque over the dark map).
    EXPECT_GE(image.CountNear(afWood[0], afWood[1], 8, 0xA86C36u), 4)
        << "the wood's icon at (" << afWood[0] << ", " << afWood[1] << ")";
    // Carrying the workshop to place it, with the map open: its icon where its ghost stands.
    EXPECT_TRUE(bCarrying) << "Build opened no placement the second time";
    EXPECT_TRUE(bMapOpenCarrying) << "the map closed as the placement began";
    SShot carried;
    ASSERT_TRUE(carried.Load(fs::path(run.Startup().sWorkingFolder) / "LevelMapCarried.png"));
    EXPECT_GE(carried.CountNear(afGhost[0], afGhost[1], 10, 0x30C8E8u), 4)
        << "the carried workshop's icon at (" << afGhost[0] << ", " << afGhost[1] << ")";
    // The struck workshops under construction (orange), none where the ghost stands.
    ASSERT_FALSE(struckWorkshops.empty());
    for (const std::array<float, 2>& at : struckWorkshops)
    {
        EXPECT_GT(std::hypot(at[0] - afGhost[0], at[1] - afGhost[1]), 60.0f) << "a workshop under the ghost";
        EXPECT_GE(carried.CountNear(at[0], at[1], 10, 0xF09020u), 4)
            << "a struck workshop's under-construction sprite at (" << at[0] << ", " << at[1] << ")";
        EXPECT_EQ(carried.CountNear(at[0], at[1], 6, 0x30C8E8u), 0) << "its own icon in its place";
    }
}
} // namespace level_map_run_test
