// The cheat key sequence and the debug keys of the main game object, once a frame.
#include "app/debug/CheatKeys.h"
#include "net/object/NetworkObjectManager.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/data/config/GameConfig.h"
#include "app/MainGame.h"
#include "game/levels/level/CollisionDebugDraw.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/camp/services/CampManager.h"
#include "game/data/config/TuningFile.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/character/NpcEntityList.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/entities/session/LevelStartState.h"
#include "game/player/character/Personnage.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/objects/props/Obstacle.h"
#include "online/account/CheatModes.h"
#include "online/stats/StatsSteam.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>
#include <random>

namespace
{
// DebugKeyPressed and DebugKeyHeld take these values as they are, while the kScan constants below
// are PC scan codes and must pass through KeyOfScanCode first. The codes of the digit keys from 2
// on must stay consecutive, since HandleDebugKeys computes the join key of local player n as
// e_Key2 + n - 1.
enum EDebugKey : int32_t
{
    e_Key2 = 2, e_Key3 = 3, e_Key4 = 4, e_Key5 = 5, e_Key6 = 6, e_Key8 = 8, e_Key9 = 9, e_Key0 = 10,
    e_KeyMinus = 11, e_KeyEquals = 12, e_KeyBackspace = 13, e_KeyW = 16, e_KeyE = 17, e_KeyR = 18, e_KeyT = 19, e_KeyY = 20,
    e_KeyU = 21, e_KeyO = 23, e_KeyF = 32, e_KeyH = 34, e_KeyJ = 35, e_KeyK = 36, e_KeyL = 37, e_KeyZ = 43,
    e_KeyX = 44, e_KeyC = 45, e_KeyB = 47, e_KeyN = 48, e_KeyM = 49, e_KeyF3 = 60, e_KeyF4 = 61, e_KeyF5 = 62,
    e_KeyF6 = 63, e_KeyF7 = 64, e_KeyF8 = 65, e_KeyF9 = 66, e_KeyF10 = 67, e_KeyF11 = 84, e_KeyF12 = 85,
    e_KeyBracketOpen = 25, e_KeyBracketClose = 26, e_KeyApostrophe = 39, e_KeyPeriod = 51,
    e_KeyPad7 = 70, e_KeyPad8 = 71, e_KeyPad9 = 72, e_KeyPad4 = 74, e_KeyPad5 = 75, e_KeyPad6 = 76,
    e_KeyP = 24, e_KeyG = 33,
};
// The weather's level keys in their order: storm darkness, clouds, rain, wet skin, wet ground.
constexpr int32_t kWeatherLevelKeys[CFX_Meteo::e_LevelKeyCount] = {e_KeyEquals, e_KeyMinus, e_KeyBracketOpen,
                                                                   e_KeyBracketClose, e_KeyApostrophe};
constexpr int kScanLeftShift = 0x2A;
constexpr int kScanRightShift = 0x36;
constexpr float kHelpHintSeconds = 30.0f;
// The help and the hints: right-aligned lines in the design space, one below the other.
constexpr float kHelpRight = 1890.0f;
constexpr float kHelpTop = 300.0f;
constexpr float kHelpSize = 25.0f;   // also the line step
constexpr float kHintSize = 27.0f;   // also the line step
constexpr uint32_t kHelpColour = 0xFF808080u;
// PC scan codes of the debug camera's keys.
constexpr int kScanKeypadPlus = 0x4E;
constexpr int kScanKeypadMinus = 0x4A;
constexpr int kScanUp = 0xC8;
constexpr int kScanDown = 0xD0;
constexpr int kScanLeft = 0xCB;
constexpr int kScanRight = 0xCD;
// Distance, from the game camera's target point, at which the debug explosion and the debug land
// mine appear.
constexpr float kAheadDistance = 300.0f;
constexpr float kBuildingHitFraction = 0.1f;

// A point on the ground ahead of the players: the game camera follows them, so its target point moved
// along its flattened heading.
SVec3 PointAheadOfPlayers(float fDistance)
{
    float eye[3] = {};
    float target[3] = {};
    CKelvarCamera::GetPosition(0, eye);
    CKelvarCamera::GetTargetPoint(0, target);
    // Height is left out of the heading, so a steep camera does not shorten the distance. With the
    // eye at (0, 500, 0) and the target at (300, 0, 400) the length is 500 and the heading (0.6,
    // 0.8); 300 ahead gives (480, 0, 640).
    float dx = target[0] - eye[0];
    float dz = target[2] - eye[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    // A camera looking straight down has almost no horizontal heading; dividing by that length
    // would give a huge or invalid direction, so +z is taken instead.
    if (length > 1e-3f)
    {
        dx /= length;
        dz /= length;
    }
    else
    {
        dx = 0.0f;
        dz = 1.0f;
    }
    // The height is the target point's own. The ground at the new place is not looked up, so on a
    // slope the point can be above or below it.
    return SVec3(target[0] + dx * fDistance, target[1], target[2] + dz * fDistance);
}

constexpr int32_t kDebugHitKind = 15;
constexpr float kDebugHitShare = 0.98f;


// The capture flag of the first mouse (its exclusive mode), flipped; the debug state follows it.
void ToggleMouseCapture(SDebugKeyState& dbg)
{
    // The flag flips even when there is no first mouse or it is of another class: dynamic_cast
    // then gives null and only the SetExclusive call is left out.
    dbg.bMouseCaptured = !dbg.bMouseCaptured;
    if (auto* pMouse = dynamic_cast<CMousePCZozUre*>(CMouseZozUre::Get(0)))
        pMouse->SetExclusive(dbg.bMouseCaptured);
}

// Every NPC gets a push of random direction and a length between 200 and 700.
void PushEveryNpc()
{
    // Static, so it is seeded once and later presses continue the same random sequence.
    static std::mt19937 s_generator{std::random_device{}()}; // main thread
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> length(200.0f, 700.0f);
    // One angle and one length are drawn per call, so all receivers get the same push. The angle
    // covers a full turn in radians; angle 0 gives the direction (1, 0).
    const float a = angle(s_generator);
    CNpcEntityList::SPush push{std::cos(a), std::sin(a), length(s_generator)};
    // The push is a local passed by address, so a receiver must copy what it needs and not keep
    // the pointer.
    CNpcEntityList::Get().SendToAll(CNpcEntityList::kMessagePush, &push);
}
} // namespace

// Asks each keyboard slot in turn and stops at the first that reports the press, so any connected
// keyboard can drive the debug keys. Slots without a keyboard are skipped.
bool CMainGame::DebugKeyPressed(int32_t nKey) const
{
    for (int i = 0; i < kMaxKeyboards; ++i)
        if (const CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(i))
            if (pKeyboard->WasPressed(nKey))
                return true;
    return false;
}

// The same search as DebugKeyPressed, but on the down state; it suits actions that go on for as
// long as the key is down, such as camera movement and weather levels.
bool CMainGame::DebugKeyHeld(int32_t nKey) const
{
    for (int i = 0; i < kMaxKeyboards; ++i)
        if (const CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(i))
            if (pKeyboard->IsDown(nKey))
                return true;
    return false;
}

// Turns the arrow keys and the first mouse into the debug camera's input, which is rebuilt on each
// call. Unless the debug camera's slot is 0 it returns at once and leaves both the input and the
// speed factor as they were.
void CMainGame::PollDebugCamera()
{
    SDebugCamera& debug = CKelvarCamera::GetDebugCamera();
    if (debug.m_nSlot != 0)
        return;
    // Keypad + and - change the speed factor, kept in [0.01, 1].
    if (DebugKeyHeld(KeyOfScanCode(kScanKeypadPlus)))
        m_fDebugCameraFactor += 0.01f;
    // The step is per call and not scaled by time: going from 1 down to 0.01 takes about 99 calls
    // with the key held.
    if (DebugKeyHeld(KeyOfScanCode(kScanKeypadMinus)))
        m_fDebugCameraFactor -= 0.01f;
    // The lower bound keeps the factor above zero; at zero or below, the arrow keys would stop the
    // camera or drive it the wrong way.
    if (m_fDebugCameraFactor < 0.01f)
        m_fDebugCameraFactor = 0.01f;
    if (m_fDebugCameraFactor > 1.0f)
        m_fDebugCameraFactor = 1.0f;
    // A configured speed of 250 with a factor of 0.5 gives 250 / 500 * 0.5 = 0.25.
    const float speed = m_pGameConfig->m_fFreeCameraSpeed / 500.0f * m_fDebugCameraFactor;
    CameraInput& input = debug.m_Input;
    // Cleared first, so a direction whose key was released falls back to its default instead of
    // keeping the last amount.
    input = CameraInput{};
    if (DebugKeyHeld(KeyOfScanCode(kScanUp)))
        input.m_aAmounts[CameraInput::e_Forward] = speed;
    if (DebugKeyHeld(KeyOfScanCode(kScanDown)))
        input.m_aAmounts[CameraInput::e_Back] = speed;
    if (DebugKeyHeld(KeyOfScanCode(kScanLeft)))
        input.m_aAmounts[CameraInput::e_Left] = speed;
    if (DebugKeyHeld(KeyOfScanCode(kScanRight)))
        input.m_aAmounts[CameraInput::e_Right] = speed;
    if (const CMouseZozUre* pMouse = CMouseZozUre::Get(0))
    {
        // Half of 0.3 of the cursor's movement, so 20 units give 3. The keypad speed factor does
        // not apply to turning.
        const float dx = (pMouse->m_Cursor.m_fX - pMouse->m_Cursor.m_fPrevX) * 0.5f * 0.3f;
        float dy = (pMouse->m_Cursor.m_fY - pMouse->m_Cursor.m_fPrevY) * 0.5f * 0.3f;
        if (m_pGameConfig->m_bInvertY)
            dy = -dy;
        // The sign picks the direction and the amount itself stays non-negative: dx = -20 becomes
        // 3 on e_YawPlus, dx = 20 becomes 3 on e_YawMinus. The pitch below works the same way,
        // after the optional inversion.
        input.m_aAmounts[dx >= 0.0f ? CameraInput::e_YawMinus : CameraInput::e_YawPlus] = dx >= 0.0f ? dx : -dx;
        input.m_aAmounts[dy >= 0.0f ? CameraInput::e_PitchMinus : CameraInput::e_PitchPlus] = dy >= 0.0f ? dy : -dy;
    }
}

// Passes one key per call, the first pressed this frame, to the cheat sequence, and only while the
// combos menu is on top. Keys typed elsewhere therefore neither advance nor disturb it.
void CMainGame::CheatSequenceStep()
{
    const CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || pMenus->GetTopMenu() != kMenuCombos)
        return;
    if (m_CheatSequence.Step(FirstKeyPressedThisFrame()))
        ScreenPrintf("Cheat Advance %d", m_CheatSequence.GetPosition());
}

// Works as a series of gates, each returning early: the cheat sequence and the editor switch run
// in any state, the rest needs a level in play. Then debug mode off gives the hints and a few
// keys, and debug mode on gives the help and, with cheats unlocked and the window active, the full
// set. A new key belongs behind the gate whose conditions it needs.
void CMainGame::HandleDebugKeys()
{
    SDebugKeyState& dbg = GetDebugKeyState();
    // Counted afresh each frame by whichever block draws lines, the hints or the help.
    dbg.nHelpLines = 0;
    // 1: the cheat sequence.
    CheatSequenceStep();
    // 2: the level editor on and off, in editor mode only.
    if (m_pGameConfig->m_bLevelEditor && DebugKeyPressed(e_KeyBackspace))
    {
        ToggleMouseCapture(dbg);
        dbg.bLevelEditorActive = !dbg.bLevelEditorActive;
        // Refreshed only on leaving the editor, when the game goes on with its own camera; the rig
        // may not exist yet.
        if (!dbg.bLevelEditorActive && m_pCameraRig)
            m_pCameraRig->Refresh(0);
    }
    // 3: the rest needs players (a level in play) and the level editor off.
    if (!IsLevelLoaded() || m_nState.load() != IMainGameValues::e_StatePlay || dbg.bLevelEditorActive)
        return;
    // Read after CheatSequenceStep, so the value includes what this frame's key did to the
    // sequence.
    const bool bCheats = m_CheatSequence.IsUnlocked();
    // 4: the debug mode on and off (F5).
    if (bCheats && DebugKeyPressed(e_KeyF5))
    {
        // Flipped before the test below, so the press already selects this frame's branch.
        dbg.bDebugMode = !dbg.bDebugMode;
        ToggleMouseCapture(dbg);
    }
    if (!dbg.bDebugMode)
    {
        // 6: the hints of the first 30 s.
        if (bCheats && m_pClock->m_fGameTime < kHelpHintSeconds)
        {
            for (const char* pLine : {"Press F5 for DEBUG MODE", "U : simulate owner change",
                                      "K : spawn wave to attack buildings"})
            {
                GetDrawInterface().DrawString(kHelpRight, kHelpTop + kHintSize * float(dbg.nHelpLines),
                                              e_TextAlignRight, pLine, kDefaultFontId, kHintSize, kHelpColour);
                ++dbg.nHelpLines;
            }
        }
        if (bCheats)
        {
            // K, B and N have other actions in debug mode. The return that ends this block keeps
            // one press from doing both.
            if (DebugKeyPressed(e_KeyU))
                if (CGameSession* pSession = CGameSession::Get())
                    pSession->SimulateOwnerChange();
            if (DebugKeyPressed(e_KeyK))
                if (CCampManager* pCamp = CCampManager::Get())
                    pCamp->SendWaveEvents();
            if (DebugKeyPressed(e_KeyB))
                PushEveryNpc();
            if (DebugKeyPressed(e_KeyN))
                CNpcEntityList::Get().SendToAll(CNpcEntityList::kMessage113, nullptr);
        }
        return;
    }
    // 5: the help, then the keys while the window is active.
    for (int32_t i = 0; i < kDebugHelpLines; ++i)
    {
        GetDrawInterface().DrawString(kHelpRight, kHelpTop + kHelpSize * float(i), e_TextAlignRight,
                                      GetDebugHelpLine(i), kDefaultFontId, kHelpSize, kHelpColour);
        ++dbg.nHelpLines;
    }
    // The help above is drawn even when the window is inactive; only the keys are ignored then.
    if (!bCheats || !WindowActive().load())
        return;
    SCheatModes& cheats = GetCheatModes();
    // For flags that need no more than a flip. Where another object has to be told, a setter call
    // follows or the key has its own block.
    auto toggle = [this](int32_t nKey, bool& bFlag) {
        if (DebugKeyPressed(nKey))
            bFlag = !bFlag;
    };
    if (DebugKeyPressed(e_KeyF10))
        cheats.bIgnoreHit = cheats.bIgnoreHit ? 0 : 1;
    if (DebugKeyPressed(e_KeyF11))
    {
        dbg.bNpcAggro = !dbg.bNpcAggro;
        CGameComponent_Aggro_SimpleCone::SetDrawEnabled(dbg.bNpcAggro);
    }
    toggle(e_KeyF8, dbg.bPhysicsDraw);
    toggle(e_KeyF9, dbg.bPhysicsCollisions);
    if (DebugKeyPressed(e_KeyF7))
    {
        // The level's collision nodes drawn over the scene, or nothing of them.
        dbg.bStaticCollisions = !dbg.bStaticCollisions;
        CollisionVolumeDebugValue() = dbg.bStaticCollisions ? kCpuMeshDebugCollisionValue : 0.0f;
    }
    if (DebugKeyPressed(e_KeyY))
        m_bCheatDialogRequested = true;
    if (DebugKeyPressed(e_KeyT))
        cheats.bConstantFrameRate = cheats.bConstantFrameRate ? 0 : 1;
    if (DebugKeyPressed(e_KeyF6))
    {
        dbg.bShowNpcInfo = !dbg.bShowNpcInfo;
        CGameComponent_Aggro_SimpleCone::SetInfoEnabled(dbg.bShowNpcInfo);
    }
    toggle(e_KeyF12, dbg.bHud);
    toggle(e_KeyF5, dbg.bRenderDebug);
    if (DebugKeyPressed(e_KeyJ))
        StartBunkerQuake();
    if (DebugKeyPressed(e_KeyK))
    {
        const SVec3 vAt = PointAheadOfPlayers(kAheadDistance);
        const float P[3] = {vAt.x, vAt.y, vAt.z};
        SpawnLargeExplosionFx(P);
    }
    if (DebugKeyPressed(e_KeyL))
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->CreateLandMine(PointAheadOfPlayers(kAheadDistance));
    toggle(e_KeyN, dbg.bNetworkDebug);
    toggle(e_KeyO, dbg.bTriggerInfo);
    // Called on every frame that gets here, not only on a press, so the display follows the flag
    // even if something else changed it.
    SetTriggerDisplay(dbg.bTriggerInfo);
    toggle(e_Key8, dbg.bSky);
    // Kept in a variable because the key acts twice: it ends the weather status here and restarts
    // the tuning record further down, after the tuning file load. With 0 and 9 pressed in the same
    // frame, the file is loaded first.
    const bool bWeatherStep = DebugKeyPressed(e_Key9);
    if (bWeatherStep)
        if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->EndStatus();
    if (DebugKeyPressed(e_Key6))
        m_pGameConfig->m_bDebugDisplaySwitch = m_pGameConfig->m_bDebugDisplaySwitch ? 0 : 1;
    CGameSession* pSession = CGameSession::Get();
    // Starts at 1 because the first player is not joined by key: key 2 joins player 1, key 3
    // player 2, and so on up to the session's limit.
    for (int32_t nPlayer = 1; nPlayer < CGameSession::kMaxLocalPlayers; ++nPlayer)
        if (pSession && DebugKeyPressed(e_Key2 + nPlayer - 1))
            pSession->JoinLocalPlayer(nPlayer, nPlayer);
    toggle(e_Key5, dbg.bNetworkStats);
    SetTrafficDisplay(dbg.bNetworkStats);
    toggle(e_KeyEquals, dbg.bSky);
    if (DebugKeyPressed(e_KeyX))
    {
        dbg.bThirdPersonCamera = !dbg.bThirdPersonCamera;
        dbg.fFarDistance = dbg.bThirdPersonCamera ? 10000.0f : 2000.0f;
        dbg.fFarFactor = dbg.bThirdPersonCamera ? 0.6f : 0.85f;
        // This view always starts with the sky on; leaving it keeps the sky as it is.
        if (dbg.bThirdPersonCamera)
            dbg.bSky = true;
    }
    // Must come after the code above that changes bSky, so that one comparison covers it all. The
    // manager is called only when its state differs.
    if (CFxManager::Get().IsSkyDisplay() != dbg.bSky)
        CFxManager::Get().SetSkyDisplay(dbg.bSky);
    if (DebugKeyPressed(e_KeyF4))
    {
        dbg.bDebugCamera = !dbg.bDebugCamera;
        if (dbg.bDebugCamera)
            CKelvarCamera::SetDebugCamera(0);
        else
            CKelvarCamera::ClearDebugCamera();
    }
    // The animation viewer in the game update's place; F3 again gives the game its update back (the viewer
    // has no key of its own to leave it).
    if (DebugKeyPressed(e_KeyF3))
        m_nUpdateMode = m_nUpdateMode == 1 ? 0 : 1;
    if (DebugKeyPressed(e_KeyW))
    {
        // The debug camera is dropped first so that the view returns to the players. Its flag is
        // cleared too, otherwise the next F4 would switch off a camera that is already off.
        if (dbg.bDebugCamera)
        {
            dbg.bDebugCamera = false;
            CKelvarCamera::ClearDebugCamera();
        }
        CGameSession::ForEachPlayer([](CPersonnage& player) { player.ReturnToStartPosition(); });
        CLevelStartState::SetLevelStarted();
        // The game camera takes the players where they now stand, not where they were.
        if (m_pCameraRig)
            m_pCameraRig->Refresh(0);
    }
    if (DebugKeyPressed(e_KeyR))
        CObstacle::ReactivateAllObstacles();
    // Any non-zero mode becomes 0, and 0 becomes 1.
    if (pSession && DebugKeyPressed(e_KeyZ))
        pSession->SetSessionMode(pSession->GetSessionMode() ? 0 : 1);
    if (DebugKeyPressed(e_KeyB))
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->HitBuildings(kBuildingHitFraction);
    // Null without a session or a first player; the E, P, F and X actions below test it before
    // they use it.
    CPersonnage* pFirst = pSession ? pSession->GetPlayer(0) : nullptr;
    if (pFirst && DebugKeyPressed(e_KeyE))
    {
        // The first player takes the debug camera's place, facing its heading on the ground.
        const CKelvarCamera* pCamera = CKelvarCamera::GetDebugCamera().Chosen();
        // The heading comes from orientation elements 6 and 8, the first with its sign changed;
        // element 7, the vertical part, is dropped. A tilted camera leaves less than unit length,
        // hence the scaling: elements -0.3 and 0.4 give (0.3, 0.4), length 0.5, and so (0.6, 0.8).
        float x = -pCamera->m_aOrientation[6];
        float z = pCamera->m_aOrientation[8];
        const float length = std::sqrt(x * x + z * z);
        if (length > 1e-6f)
        {
            x /= length;
            z /= length;
        }
        else
        {
            // A camera looking straight up or down has no heading on the ground, so the player
            // faces +z.
            x = 0.0f;
            z = 1.0f;
        }
        const float aPosition[3] = {pCamera->m_aPosition[0], pCamera->m_aPosition[1], pCamera->m_aPosition[2]};
        const float aDirection[3] = {x, 0.0f, z};
        pFirst->SetPosition(aPosition, false);
        pFirst->SetDirection(aDirection);
    }
    if (pFirst && DebugKeyPressed(e_KeyP))
    {
        // The camera's place becomes the first player's saved position, written to the file.
        const CKelvarCamera* pCamera = CKelvarCamera::GetDebugCamera().Chosen();
        const SVec3 vPosition(pCamera->m_aPosition[0], pCamera->m_aPosition[1], pCamera->m_aPosition[2]);
        // Unlike the E key's direction, this one keeps the vertical element and is not flattened
        // or rescaled.
        const SVec3 vDirection(-pCamera->m_aOrientation[6], -pCamera->m_aOrientation[7], pCamera->m_aOrientation[8]);
        pFirst->SetSavedPosition(&vPosition, true, &vDirection);
    }
    if (DebugKeyPressed(e_KeyG))
        CGameSession::ForEachPlayer([](CPersonnage& player) { player.LoadSavedPosition(true); });
    if (pFirst && DebugKeyPressed(e_KeyF))
    {
        const SVec3& v = pFirst->GetLogicalPosition();
        // Puts the debug camera 170 above the player's logical position, at the same x and z.
        const float position[3] = {v.x, v.y + 170.0f, v.z};
        CKelvarCamera::SetDebugCameraPosition(position);
    }
    if (pFirst && DebugKeyPressed(e_KeyX))
    {
        // a death for the statistics where the first player stands
        const SVec3& v = pFirst->GetLogicalPosition();
        LogPrintf("RegisterDeath %f, %f\n", static_cast<double>(v.x), static_cast<double>(v.z));
        CStatsSteam::Get().RegisterDeath(v.x, v.y, v.z);
    }
    if (DebugKeyPressed(e_KeyC))
    {
        dbg.bMeleeCombos = !dbg.bMeleeCombos;
        CPersonnage::SetMeleeCombosDisplay(dbg.bMeleeCombos);
    }
    // O pressed or L held: one debug step.
    if (DebugKeyPressed(e_KeyO) || DebugKeyHeld(e_KeyL))
        m_nFrameFlags.fetch_or(e_FrameSingleStep);
    else
        m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FrameSingleStep));
    // the debug menu: keypad 8 and 5 move the selection, 9 and 7 change the mode, 6 and 4 edit the value
    static constexpr struct
    {
        // Each row ties a key to a member function of the debug menu. Another menu key needs only
        // another row, as the loop below handles them alike.
        int32_t nKey;
        void (CDebugMenu::*pfnAction)();
    } s_aMenuKeys[] = {{e_KeyPad8, &CDebugMenu::SelectPrevious}, {e_KeyPad5, &CDebugMenu::SelectNext},
                       {e_KeyPad9, &CDebugMenu::NextMode},       {e_KeyPad7, &CDebugMenu::PreviousMode},
                       {e_KeyPad6, &CDebugMenu::Increase},       {e_KeyPad4, &CDebugMenu::Decrease}};
    for (const auto& menuKey : s_aMenuKeys)
        if (DebugKeyPressed(menuKey.nKey))
            (GetDebugMenu().*menuKey.pfnAction)();
    if (DebugKeyPressed(e_Key0))
        LoadTuningFile("GeneralVars2.dat");
    if (bWeatherStep)
        RestartTuningRecord();
    if (DebugKeyPressed(e_KeyH))
    {
        dbg.bMeleeCollisions = !dbg.bMeleeCollisions;
        CPersonnage::SetMeleeCollisionsDisplay(dbg.bMeleeCollisions);
    }
    if (DebugKeyPressed(e_KeyF10))
    {
        dbg.bNpcGroups = !dbg.bNpcGroups;
        CGameComponent_NpcGroup::SetDrawEnabled(dbg.bNpcGroups);
    }
    // A held level key raises its weather level; with either Shift held it lowers it.
    const bool bDown = DebugKeyHeld(KeyOfScanCode(kScanLeftShift)) || DebugKeyHeld(KeyOfScanCode(kScanRightShift));
    // LevelKey is called on every frame the key is down. The index is the key's place in
    // kWeatherLevelKeys, so the apostrophe sends 4, the wet ground; the order of that table must
    // match the weather's level numbering.
    if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
        for (int32_t n = 0; n < CFX_Meteo::e_LevelKeyCount; ++n)
            if (DebugKeyHeld(kWeatherLevelKeys[n]))
                pMeteo->LevelKey(n, bDown);
    toggle(e_KeyPeriod, dbg.bRenderItemFlag);
    // The amount is a share of the life each player has now, not of the maximum: with 200 left it
    // is 196, with 50 left it is 49.
    if (DebugKeyPressed(e_KeyM))
        CGameSession::ForEachPlayer([](CPersonnage& player) { player.TakeHit(kDebugHitKind, player.GetLife() * kDebugHitShare); });
    if (DebugKeyPressed(e_KeyK))
    {
        dbg.bTrapsInfo = !dbg.bTrapsInfo;
        CCampManager::SetTrapsInfoEnabled(dbg.bTrapsInfo);
    }
}
