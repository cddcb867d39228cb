// The bunker's two NPCs in the built game, on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it), in stepped game time, started as a player starts the bunker:
// "-device gl +direct_start +level Raids/Showcase/Bunker/save.xml". Its raid places the escort and the watcher
// on the flat block's NPC surface. The pictures are saved beside the test binary.
// - By day the escort wears the walker's body and the watcher, standing in the player's view, is drawn far
//   outside the level ("BunkerDay.png").
// - The chat wheel, opened by the chat key and held open near the escort, shows the companions' orders (its
//   sixth category) at once; the mouse points at "Follow me" and letting the chat action go sends it: the
//   escort, which stood until then, follows the player, and the order shows as a bubble over the player who
//   gave it ("BunkerOrderBubble.png").
// - The player stands far off: the escort runs after him at its full life's run speed and stops near him;
//   wounded to a fifth of its life, it runs after him again, slower, with the walk's animation (its limp).
// - "Stay here", pointed at on the wheel's other side: the escort goes back to its idle behaviour and stands
//   while the player walks off.
// - At 21:00 the escort wears the spitter's body and the watcher is drawn where it stands ("BunkerNight.png").
// - Out of the player's view for longer than its forget time, the watcher has no target; on his screen, it takes
//   him as its target and runs away from him.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/render/device/Display.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/MenuIds.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/AlertFlee.h"
#include "game/npc/behaviours/NpcFollow.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/presentation/NpcOverlays.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/WalkerSamples.h"
#include "tools/sample_data/showcase/BunkerNpcs.h"
#include "ui/hud/HudRadialChat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kNpcsFrameWidth = 320, kNpcsFrameHeight = 240;
constexpr double kStep = 1.0 / 30.0;
constexpr float kEscortWoundedFraction = 0.2f; // of its life
constexpr float kFarFromEscort = 900.0f;    // where the player stands to be run after
constexpr int32_t kRunAt = 15, kCoverFrames = 25; // frames after the player moved off
constexpr float kWatchDistance = 400.0f;
// Frames the watcher stays out of the player's view: longer than it remembers him.
constexpr int32_t kForgetFrames = int32_t((SampleData::kWatcherForgetTime + 1.0f) * 30.0f);


template <class T>
T* ComponentOf(const CGameEntity_Character& npc, int32_t* pIndex = nullptr)
{
    for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<T*>(npc.GetComponent(i)))
        {
            if (pIndex)
                *pIndex = i;
            return p;
        }
    return nullptr;
}

float FlatDistance(const float* a, const float* b)
{
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}

// Where the NPC is drawn: its characters's answer to the displayed-position question.
void DrawnPosition(CGameEntity_Character& npc, float* pOut3)
{
    float a[3] = {0.0f, 0.0f, 0.0f};
    npc.SendDrawMessage(e_DrawPosDisplayed, a, int32_t(sizeof(a)));
    std::memcpy(pOut3, a, sizeof(a));
}

bool IsFar(const float* p)
{
    return std::fabs(p[0] - kNpcFarPosition[0]) < 1.0f && std::fabs(p[2] - kNpcFarPosition[2]) < 1.0f;
}

// The player put on the floor fDistance units from the point along +x (or -x when bBack), facing it.
bool StandPlayerAway(CPersonnage& player, const float* pFrom, float fDistance, bool bBack)
{
    const float x = pFrom[0] + (bBack ? -fDistance : fDistance);
    if (!g_pKelvarWorld)
        return false;
    g_pKelvarWorld->DropToFloor(SVec3(x, pFrom[1] + 100.0f, pFrom[2]));
    if (WorldQueryResult.m_nHitState != e_WorldHit_Polygon)
        return false;
    player.TeleportTo(SVec3(x, WorldQueryResult.m_fGroundHeight, pFrom[2]));
    const float aFacing[3] = {bBack ? 1.0f : -1.0f, 0.0f, 0.0f};
    player.SetDirection(aFacing);
    return true;
}

// Whether a character standing there, that tall, is on the first view's screen, as its on-screen perception
// tells it: its foot and head both project inside the display.
bool OnScreen(const float* pFoot3, float fHeight)
{
    const float aHead[3] = {pFoot3[0], pFoot3[1] + fHeight, pFoot3[2]};
    float a[2], b[2];
    CKelvarCamera::ProjectToScreen(0, pFoot3, a);
    CKelvarCamera::ProjectToScreen(0, aHead, b);
    int32_t nW = 640, nH = 480;
    if (CKelvarCamera::GetEnvironment().m_pDisplaySize)
        CKelvarCamera::GetEnvironment().m_pDisplaySize(&nW, &nH);
    const auto inside = [&](const float* s) { return s[0] >= 0.0f && s[0] <= float(nW) && s[1] >= 0.0f && s[1] <= float(nH); };
    return inside(a) && inside(b);
}

// A floor point fDistance units about the centre that is (or is not) on the first view's screen; false when
// none of sixteen directions gives one.
bool SpotAround(const float* pCentre3, float fDistance, bool bOnScreen, float* pOut3)
{
    constexpr int32_t kDirections = 16;
    for (int32_t i = 0; i < kDirections && g_pKelvarWorld; ++i)
    {
        const float a = 6.2831853f * float(i) / float(kDirections);
        const float x = pCentre3[0] + std::cos(a) * fDistance, z = pCentre3[2] + std::sin(a) * fDistance;
        g_pKelvarWorld->DropToFloor(SVec3(x, pCentre3[1] + 100.0f, z));
        if (WorldQueryResult.m_nHitState != e_WorldHit_Polygon)
            continue;
        const float v[3] = {x, WorldQueryResult.m_fGroundHeight, z};
        if (OnScreen(v, 180.0f) == bOnScreen)
        {
            std::memcpy(pOut3, v, sizeof(v));
            return true;
        }
    }
    return false;
}

// What one chase of the escort after the player showed.
struct SChase
{
    float fRunSpeed = -1.0f;    // its locomotion's speed half a second into the run
    float fCovered = -1.0f;     // the ground it covered in the next kCoverFrames frames
    int32_t nRunAnim = -1;      // the animation its body played while it ran
    bool bStoppedNear = false;  // it came back to its "near the player" state
    float fEndDistance = -1.0f; // from the player, once near
};

enum EStep
{
    e_StepFind,
    e_StepDay,
    e_StepWheelOpen,
    e_StepWheelKey,
    e_StepWheelShown,
    e_StepFollowing,
    e_StepChase,
    e_StepWound,
    e_StepSecondChase,
    e_StepStayWheel,
    e_StepStayed,
    e_StepNight,
    e_StepWatch,
    e_StepDone,
};
} // namespace

TEST(BunkerNpcsRun, TheEscortFollowsOnOrderRunsByItsLifeAndTheWatcherShowsAtNightAndFleesWhenSeen)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    CSampleCampRun run(szData, kNpcsFrameWidth, kNpcsFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    run.KeepWalkersWhereTheCampPlacesThem();
    run.Startup().args = {"-device", "gl", "+direct_start", "+level", "Raids/Showcase/Bunker/save.xml"};
    inputtest::CFakeInputScope input;
    const bool bWasActive = WindowActive().load();

    EStep eStep = e_StepFind;
    int32_t nInPlay = 0, nStepAt = 0;
    CGameEntity_Character* pEscort = nullptr;
    CGameEntity_Character* pWatcher = nullptr;
    // By day.
    int32_t nDayBody = -1, nBodies = 0;
    bool bWatcherFarByDay = false, bWatcherBodyFarByDay = false, bDaySaved = false;
    // The wheel.
    bool bWheelOffered = false, bWheelShownOrders = false, bOrdersSaved = false, bWheelByKey = false;
    int32_t nWheelCategory = -1;
    bool bFollowingBefore = true, bFollowing = false;
    int32_t nFollowedPlayer = -1, nFollowActive = -1, nFollowIndex = -1;
    std::string sBubble;
    float fBubbleTime = -1.0f;
    bool bBubbleSaved = false;
    // "Stay here".
    bool bStayWheel = false, bFollowingAfterStay = true;
    int32_t nStayActive = -1, nIdleIndex = -1;
    float fStayMoved = -1.0f, fStayFromPlayer = -1.0f;
    float aStayAt[3] = {};
    // The chases.
    SChase full, wounded;
    SChase* pChase = nullptr;
    int32_t nChaseAt = 0;
    float aChaseFrom[3] = {};
    float fWoundedFraction = -1.0f;
    // At night.
    int32_t nNightBody = -1;
    bool bWatcherShownAtNight = false, bNightSaved = false;
    float fWatcherBodyGap = -1.0f;
    // Seen.
    bool bOnScreen = false, bOffScreen = false;
    int32_t nForgottenTarget = -9, nPlayerId = -1;
    int32_t nWatcherTarget = -1, nWatcherActive = -1, nFleeIndex = -1;
    float fWatcherStart = -1.0f, fWatcherEnd = -1.0f;

    bool bOpenGL = false;
    run.SetFrameHook(kStep, 6000, [&](CMainGame& game) {
        WindowActive().store(true);
        bOpenGL = bOpenGL || DrawsThroughOpenGL();
        CloseTutorial();
        MarkTutorialsSeen();
        CPersonnage* pPlayer = PlayerInLevel(game, game.GetLevelKind());
        const CDisplay* pDisplay = GetDisplay();
        if (!pPlayer || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        nPlayerId = pPlayer->GetNetworkId();
        pPlayer->SetKeyboardMouseMode(true);
        const auto next = [&](EStep e) {
            eStep = e;
            nStepAt = nInPlay;
        };
        const int32_t nIn = nInPlay - nStepAt;
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        switch (eStep)
        {
        case e_StepFind:
            if (nInPlay < 60)
                break;
            pEscort = ActiveSampleNpcOfKind(SampleData::kEscortNpc);
            pWatcher = ActiveSampleNpcOfKind(SampleData::kWatcherNpc);
            if (!pEscort || !pWatcher || !pCycle)
            {
                game.RequestQuit();
                break;
            }
            // The day held at 10:00.
            pCycle->m_bRunning = false;
            pCycle->m_fHourOffset += 10.0f - pCycle->GetHour();
            if (auto* pMesh = ComponentOf<CNpcMeshComponent>(*pEscort))
                nDayBody = pMesh->GetShownBody(), nBodies = pMesh->GetBodyCount();
            if (const auto* pHandler = ComponentOf<CGameComponent_Follow_StateHandler>(*pEscort))
                bFollowingBefore = pHandler->IsFollowing();
            // The watcher stands in the player's view: by day it is drawn outside the level all the same.
            if (float v[3], p[3]; (pPlayer->GetPosition(p), SpotAround(p, kWatchDistance, true, v)))
                pWatcher->SetPosition(v, true);
            next(e_StepDay);
            break;
        case e_StepDay:
            if (nIn == 3)
            {
                float a[3];
                DrawnPosition(*pWatcher, a);
                bWatcherFarByDay = IsFar(a);
                const auto* pMesh = ComponentOf<CNpcMeshComponent>(*pWatcher);
                const CMorvaInstance* pBody = pMesh ? pMesh->GetInstance() : nullptr;
                bWatcherBodyFarByDay = pBody && std::fabs(pBody->m_vPosition.x - kNpcFarPosition[0]) < 1.0f;
                bDaySaved = pDisplay->m_pSwapChain->SaveFramePng("BunkerDay.png");
                next(e_StepWheelOpen);
            }
            break;
        case e_StepWheelOpen:
            // The chat action pressed: the player's key opens the wheel; the mouse right of the centre points
            // at the first order.
            if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
            {
                pMouse->m_Cursor.SetX(0.9f * pMouse->m_Cursor.m_fMaxX);
                pMouse->m_Cursor.SetY(0.5f * pMouse->m_Cursor.m_fMaxY);
            }
            ForceGoal(e_PadGoal_RadialChat, e_ButtonJustPressed);
            next(e_StepWheelKey);
            break;
        case e_StepWheelKey:
            // Then held while the wheel is up.
            bWheelByKey = MainGameIsMenuInStack(kMenuHudRadialChat);
            if (bWheelByKey || nIn >= 10)
            {
                ForceGoal(e_PadGoal_RadialChat, e_ButtonHeld);
                next(e_StepWheelShown);
            }
            break;
        case e_StepWheelShown:
            if (nIn == 1)
                if (const CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                {
                    bWheelOffered = pWheel->IsCategoryEnabled(CHUDRadialChat::kCommandCategory);
                    nWheelCategory = pWheel->GetCategory();
                }
            if (nIn == 4)
            {
                bOrdersSaved = pDisplay->m_pSwapChain->SaveFramePng("BunkerOrders.png");
                if (const CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                    bWheelShownOrders = pWheel->GetCategory() == CHUDRadialChat::kCommandCategory;
                // Let go: the pointed order goes.
                ForceGoal(e_PadGoal_RadialChat, e_ButtonNoForcedState);
            }
            if (nIn == 12)
                next(e_StepFollowing);
            break;
        case e_StepFollowing:
            if (nIn == 10)
            {
                if (const auto* pHandler = ComponentOf<CGameComponent_Follow_StateHandler>(*pEscort))
                    bFollowing = pHandler->IsFollowing();
                if (const auto* pFollow = ComponentOf<CGameComponent_Follow>(*pEscort, &nFollowIndex))
                    nFollowedPlayer = pFollow->GetBlock().nPlayer;
                nFollowActive = pEscort->GetBrain() ? pEscort->GetBrain()->GetActiveBehaviour() : -1;
                // The order went to the player's session as a chat line: its bubble over him.
                sBubble = pPlayer->GetChatBubble();
                fBubbleTime = pPlayer->GetChatBubbleTime();
                bBubbleSaved = pDisplay->m_pSwapChain->SaveFramePng("BunkerOrderBubble.png");
                if (!bFollowing)
                {
                    game.RequestQuit();
                    break;
                }
                next(e_StepChase);
                pChase = &full;
                nChaseAt = -1;
            }
            break;
        case e_StepChase:
        case e_StepSecondChase:
        {
            const auto* pMove = ComponentOf<CGameComponent_Move_WalkRun_Dependent_Life>(*pEscort);
            float e[3], p[3];
            pEscort->GetGameplayPosition(e);
            pPlayer->GetPosition(p);
            if (nIn == 1 && !StandPlayerAway(*pPlayer, e, kFarFromEscort, eStep == e_StepSecondChase))
            {
                game.RequestQuit();
                break;
            }
            // Its speed once it runs, then the ground it covers in the next 25 frames (still over 500 units off).
            if (nIn == kRunAt && pMove)
            {
                pChase->fRunSpeed = pMove->GetSpeed();
                std::memcpy(aChaseFrom, e, sizeof(aChaseFrom));
                nChaseAt = nIn;
                if (CAnimPlayer* pAnims = pEscort->GetAnimationBank())
                    pChase->nRunAnim = pAnims->GetCurrentAnim(0);
            }
            if (nChaseAt > 0 && nIn == nChaseAt + kCoverFrames)
                pChase->fCovered = FlatDistance(aChaseFrom, e);
            const auto* pFollow = ComponentOf<CGameComponent_Follow>(*pEscort);
            if (nIn > 60 && pFollow && pFollow->GetBlock().nState == CGameComponent_Follow::e_Near)
            {
                pChase->bStoppedNear = true;
                pChase->fEndDistance = FlatDistance(e, p);
            }
            if (pChase->bStoppedNear || nIn > 30 * 15)
                next(eStep == e_StepChase ? e_StepWound : e_StepStayWheel);
            break;
        }
        case e_StepWound:
            if (nIn == 1)
            {
                struct
                {
                    float fLife;
                    uint8_t bFlag;
                } maximum = {-1.0f, 0};
                pEscort->SendGameplayMessage(e_MsgLifeGetMaximum, &maximum, 8);
                auto set = maximum;
                set.fLife = maximum.fLife * kEscortWoundedFraction;
                pEscort->SendGameplayMessage(e_MsgLifeSet, &set, 8);
            }
            // The shown life follows the replicated one a few frames later.
            if (nIn == 20)
            {
                fWoundedFraction = -1.0f;
                pEscort->SendDrawMessage(e_MsgLifeGetFraction, &fWoundedFraction, 4);
                pChase = &wounded;
                nChaseAt = -1;
                next(e_StepSecondChase);
            }
            break;
        case e_StepStayWheel:
            // The wheel again, the mouse left of the centre: the second order, "Stay here".
            if (nIn == 1)
            {
                if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
                {
                    pMouse->m_Cursor.SetX(0.1f * pMouse->m_Cursor.m_fMaxX);
                    pMouse->m_Cursor.SetY(0.5f * pMouse->m_Cursor.m_fMaxY);
                }
                ForceGoal(e_PadGoal_RadialChat, e_ButtonJustPressed);
            }
            if (nIn == 2)
                ForceGoal(e_PadGoal_RadialChat, e_ButtonHeld);
            if (nIn == 5)
            {
                if (const CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                    bStayWheel = MainGameIsMenuInStack(kMenuHudRadialChat) &&
                                 pWheel->GetCategory() == CHUDRadialChat::kCommandCategory;
                ForceGoal(e_PadGoal_RadialChat, e_ButtonNoForcedState);
            }
            // The wheel closes, sending the order, once its closing has played.
            if (nIn == 30)
            {
                if (const auto* pHandler = ComponentOf<CGameComponent_Follow_StateHandler>(*pEscort))
                    bFollowingAfterStay = pHandler->IsFollowing();
                nStayActive = pEscort->GetBrain() ? pEscort->GetBrain()->GetActiveBehaviour() : -1;
                nIdleIndex = pEscort->FindComponentIndex(e_ComponentKind_Idle);
                // The player walks off; the escort stays where it stood.
                pEscort->GetGameplayPosition(aStayAt);
                if (!StandPlayerAway(*pPlayer, aStayAt, kFarFromEscort, false))
                {
                    game.RequestQuit();
                    break;
                }
                next(e_StepStayed);
            }
            break;
        case e_StepStayed:
            if (nIn == 60)
            {
                float e[3], p[3];
                pEscort->GetGameplayPosition(e);
                pPlayer->GetPosition(p);
                fStayMoved = FlatDistance(aStayAt, e);
                fStayFromPlayer = FlatDistance(e, p);
                next(e_StepNight);
            }
            break;
        case e_StepNight:
            if (nIn == 1)
                pCycle->m_fHourOffset += 21.0f - pCycle->GetHour();
            // The watcher in the player's view again for the night's picture.
            if (nIn == 40)
                if (float v[3], p[3]; (pPlayer->GetPosition(p), SpotAround(p, kWatchDistance, true, v)))
                    pWatcher->SetPosition(v, true);
            // The mesh asks its conditions once a second.
            if (nIn == 45)
            {
                if (const auto* pMesh = ComponentOf<CNpcMeshComponent>(*pEscort))
                    nNightBody = pMesh->GetShownBody();
                float a[3], g[3];
                DrawnPosition(*pWatcher, a);
                pWatcher->GetGameplayPosition(g);
                bWatcherShownAtNight = !IsFar(a) && FlatDistance(a, g) < 50.0f;
                const auto* pMesh = ComponentOf<CNpcMeshComponent>(*pWatcher);
                if (const CMorvaInstance* pBody = pMesh ? pMesh->GetInstance() : nullptr)
                    fWatcherBodyGap = std::hypot(pBody->m_vPosition.x - g[0], pBody->m_vPosition.z - g[2]);
                bNightSaved = pDisplay->m_pSwapChain->SaveFramePng("BunkerNight.png");
                next(e_StepWatch);
            }
            break;
        case e_StepWatch:
        {
            float w[3], p[3];
            pWatcher->GetGameplayPosition(w);
            pPlayer->GetPosition(p);
            const CGameComponent_AggroInterface* pAggro = CGameComponent_AggroInterface::Of(pWatcher);
            // Out of the player's view for longer than it remembers him: it forgets him.
            if (nIn == 1)
            {
                float v[3];
                if (!SpotAround(p, kWatchDistance, false, v))
                {
                    game.RequestQuit();
                    break;
                }
                pWatcher->SetPosition(v, true);
            }
            if (nIn == kForgetFrames)
            {
                nForgottenTarget = pAggro ? pAggro->GetTargetId() : -9;
                bOffScreen = !OnScreen(w, pWatcher->GetHeight());
                // Then in his view: his screen feeds its aggro.
                float v[3];
                if (!SpotAround(p, kWatchDistance, true, v))
                {
                    game.RequestQuit();
                    break;
                }
                pWatcher->SetPosition(v, true);
                fWatcherStart = FlatDistance(v, p);
                ComponentOf<CGameComponent_Flee>(*pWatcher, &nFleeIndex);
            }
            if (nIn == kForgetFrames + 10)
            {
                nWatcherTarget = pAggro ? pAggro->GetTargetId() : -9;
                bOnScreen = OnScreen(w, pWatcher->GetHeight());
            }
            if (nIn > kForgetFrames && nWatcherActive != nFleeIndex && pWatcher->GetBrain())
                nWatcherActive = pWatcher->GetBrain()->GetActiveBehaviour();
            if (nIn == kForgetFrames + 70)
            {
                fWatcherEnd = FlatDistance(w, p);
                next(e_StepDone);
                game.RequestQuit();
            }
            break;
        }
        case e_StepDone:
            break;
        }
    });
    const fs::path keep = fs::current_path(); // beside the test binary
    const int nResult = run.Play();
    run.Restore();
    WindowActive().store(bWasActive);
    KeepRunPictures(run.Root(), keep, {"BunkerDay.png", "BunkerOrders.png", "BunkerOrderBubble.png", "BunkerNight.png"});
    LogPrintf("BunkerNpcsRun: bodies %d (day %d, night %d); wheel category %d; following %d player %d; "
              "full run %.0f (covered %.0f, anim %d, near %d at %.0f); wounded %.2f run %.0f (covered %.0f, anim %d, "
              "near %d at %.0f); watcher far by day %d, shown at night %d (body %.0f off); on screen %d target %d, "
              "active %d (flee %d), %.0f -> %.0f; bubble \"%s\"; stay: following %d, active %d (idle %d), moved %.0f, "
              "player %.0f off\n",
              nBodies, nDayBody, nNightBody, nWheelCategory, int(bFollowing), nFollowedPlayer, double(full.fRunSpeed),
              double(full.fCovered), full.nRunAnim, int(full.bStoppedNear), double(full.fEndDistance),
              double(fWoundedFraction), double(wounded.fRunSpeed), double(wounded.fCovered), wounded.nRunAnim,
              int(wounded.bStoppedNear), double(wounded.fEndDistance), int(bWatcherFarByDay), int(bWatcherShownAtNight),
              double(fWatcherBodyGap), int(bOnScreen), nWatcherTarget, nWatcherActive, nFleeIndex,
              double(fWatcherStart), double(fWatcherEnd), sBubble.c_str(), int(bFollowingAfterStay), nStayActive,
              nIdleIndex, double(fStayMoved), double(fStayFromPlayer));
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_NE(pEscort, nullptr) << "the bunker's raid placed no escort";
    ASSERT_NE(pWatcher, nullptr) << "the bunker's raid placed no watcher";

    // By day: the walker's body of three; the watcher out of the world's sight.
    EXPECT_EQ(nBodies, 3);
    EXPECT_EQ(nDayBody, 0);
    EXPECT_TRUE(bWatcherFarByDay) << "by day the watcher is drawn outside the level";
    EXPECT_TRUE(bWatcherBodyFarByDay) << "its body too";
    EXPECT_TRUE(bDaySaved);

    // The wheel opened on the companions' orders; "Follow me" sent: the escort follows the player.
    EXPECT_TRUE(bWheelByKey) << "the chat key opened the wheel in play";
    EXPECT_TRUE(bWheelOffered) << "a companion stands in the level";
    EXPECT_EQ(nWheelCategory, CHUDRadialChat::kCommandCategory) << "the escort is in range: its orders show first";
    EXPECT_TRUE(bWheelShownOrders);
    EXPECT_TRUE(bOrdersSaved);
    EXPECT_FALSE(bFollowingBefore) << "it stands until ordered";
    ASSERT_TRUE(bFollowing) << "the order reached the escort";
    EXPECT_EQ(nFollowedPlayer, nPlayerId);
    EXPECT_EQ(nFollowActive, nFollowIndex) << "its brain runs the follow behaviour";
    EXPECT_EQ(sBubble, "\xA4" "CHAT_BUBBLE Follow me") << "the order shows over the player who gave it";
    EXPECT_GT(fBubbleTime, 0.0f) << "the bubble still shows";
    EXPECT_TRUE(bBubbleSaved);

    // Whole, it runs at its full run speed and stops near the player.
    EXPECT_NEAR(full.fRunSpeed, SampleData::kEscortRunSpeedAtFullLife, 1.0f);
    EXPECT_GT(full.fCovered, 0.8f * SampleData::kEscortRunSpeedAtFullLife * float(kCoverFrames * kStep))
        << "the ground its run covered";
    EXPECT_EQ(full.nRunAnim, int32_t(SampleData::e_WalkerRun));
    EXPECT_TRUE(full.bStoppedNear);
    EXPECT_LT(full.fEndDistance, SampleData::kEscortStartRunDistance);
    // Wounded to a fifth: slower, limping.
    EXPECT_NEAR(fWoundedFraction, kEscortWoundedFraction, 0.02f);
    const float fWoundedSpeed = SampleData::kEscortRunSpeedAtNoLife +
                                (SampleData::kEscortRunSpeedAtFullLife - SampleData::kEscortRunSpeedAtNoLife) * fWoundedFraction;
    EXPECT_NEAR(wounded.fRunSpeed, fWoundedSpeed, 3.0f);
    EXPECT_LT(wounded.fCovered, full.fCovered);
    EXPECT_EQ(wounded.nRunAnim, int32_t(SampleData::e_WalkerWalk)) << "under a third of its life it runs with the walk";
    EXPECT_TRUE(wounded.bStoppedNear);

    // "Stay here": back to its idle behaviour; it stands while the player walks off.
    EXPECT_TRUE(bStayWheel) << "the wheel opened on the orders again";
    EXPECT_FALSE(bFollowingAfterStay) << "the order reached the escort";
    EXPECT_GE(nIdleIndex, 0);
    EXPECT_EQ(nStayActive, nIdleIndex) << "its brain runs the idle behaviour";
    EXPECT_LT(fStayMoved, 5.0f) << "it stayed where it stood";
    EXPECT_GT(fStayFromPlayer, 0.8f * kFarFromEscort) << "the player far off";

    // At 21:00: the spitter's body; the watcher stands where it is.
    EXPECT_EQ(nNightBody, 1);
    EXPECT_TRUE(bWatcherShownAtNight);
    EXPECT_GE(fWatcherBodyGap, 0.0f);
    EXPECT_LT(fWatcherBodyGap, 50.0f) << "its body is drawn where it stands";
    EXPECT_TRUE(bNightSaved);

    // Unseen for longer than its forget time, the watcher has no target; seen, it takes the player as its
    // target and runs away.
    EXPECT_TRUE(bOffScreen);
    EXPECT_EQ(nForgottenTarget, -1) << "it forgot the player out of his view";
    EXPECT_TRUE(bOnScreen) << "the watcher stood in the player's view";
    EXPECT_EQ(nWatcherTarget, nPlayerId) << "the player's screen fed its aggro";
    EXPECT_EQ(nWatcherActive, nFleeIndex) << "it chose to flee";
    EXPECT_GT(fWatcherEnd, fWatcherStart + 150.0f) << "it ran away from the player";
}
