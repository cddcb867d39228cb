/*
 * Runs the waiting screen of a move between sessions: it follows an announced next session, lets a
 * running save finish, then waits for the host record and turns its result into a level change or
 * an error. Open clears the state of the last use, SetTarget says where the move leads, and Update
 * does the rest frame by frame. The state is file-local and shared by these static functions, so
 * one such screen can be in use at a time. The shell's hooks do the work outside the menus, and
 * they outlive each reset.
 */
#include "ui/frontend/MenuConnectSession.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "net/NetworkLayer.h"
#include "online/SaveHttp.h"
#include "online/SaveXMLManager.h"
#include "online/StatsSteam.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MainGameValues.h"

namespace
{
constexpr int32_t kStateMenu = 0;     // the main game's menu state
constexpr int32_t kHostRole = 0;
constexpr int32_t kRefusedResult = 1; // the host record's answer to a refused move
constexpr int32_t kRefusedLines = 1;
constexpr int32_t kFailedLines = 2;
constexpr uint8_t kConnectNoSessionOwner = 254; // owners 254 and 255 name no session move

// Main thread.
struct SConnectState
{
    CMenuConnectSession::SShellHooks hooks;
    float fTimer = 0.0f;
    int32_t nTarget = CMenuConnectSession::kTargetNone;
    // These two flags keep StepQuit's one-time actions from running again, since it is called on
    // each frame of a quit.
    bool bLeaveSent = false;
    bool bLockGivenUp = false;
    bool bGameLeft = false;
    float fQuitDelay = CMenuConnectSession::kQuitDelay;
    CMenuConnectSession::Callback pfnCallback = nullptr;
};
SConnectState s_Screen;
// Kept apart from s_Screen, so Open has to reset it separately. It leaves Pending when a host
// record is read and falls back to Pending when the record is gone.
int32_t s_nStatus = CMenuConnectSession::e_Status_Pending; // main thread

// Without the hook the kind is 0.
int32_t LevelKind()
{
    return s_Screen.hooks.pfnGetLevelKind ? s_Screen.hooks.pfnGetLevelKind() : 0;
}

// The quit of an online game: the session is left at once (the host gives up the camp's lock), the game
// after the quit delay. True while the delay runs.
bool StepQuit(float fSeconds)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    if (!s_Screen.bLeaveSent)
    {
        s_Screen.bLeaveSent = true;
        // The role is read before Leave, because afterwards the session it belongs to has been
        // left.
        const bool bHost = sessions.LocalPlayerHasRole(kHostRole);
        sessions.Leave();
        if (bHost)
        {
            LogPrintf("---- QUIT : GIVE UP LOCK\n");
            SaveHTTP::Stop();
            s_Screen.bLockGivenUp = true;
        }
    }
    s_Screen.fQuitDelay -= fSeconds;
    if (s_Screen.fQuitDelay > 0.0f)
        return true;
    // Once the delay is over each later call comes through here and returns false, so Update goes
    // on to the host record. The flag limits the hook to one call.
    if (!s_Screen.bGameLeft)
    {
        s_Screen.bGameLeft = true;
        LogPrintf("CMenuConnectSession leave game\n");
        if (s_Screen.hooks.pfnLeaveGame)
            s_Screen.hooks.pfnLeaveGame(true);
        else
            LogPrintf("Connection screen: no leave-game hook\n");
    }
    return false;
}
} // namespace

int32_t CMenuConnectSession::GetStatus()
{
    return s_nStatus;
}

// Handing back the earlier hooks lets a caller put them back later.
CMenuConnectSession::SShellHooks CMenuConnectSession::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_Screen.hooks;
    s_Screen.hooks = hooks;
    return previous;
}

void CMenuConnectSession::Open()
{
    const SShellHooks& hooks = s_Screen.hooks;
    if (hooks.pfnSetState)
        hooks.pfnSetState(kStateMenu);
    LogPrintf("CMenuConnectSession Reset %.4f\n", GetPerfTimeSeconds());
    // A copy is needed here: the reference above points into s_Screen, which the next line
    // overwrites. After the hooks are restored, that reference reads them correctly again below.
    const SShellHooks kept = s_Screen.hooks;
    s_Screen = SConnectState{};
    s_Screen.hooks = kept;
    s_nStatus = e_Status_Pending;
    const bool bComplete = hooks.pfnIsPlayerTableComplete && hooks.pfnIsPlayerTableComplete();
    // The save is asked for by the host alone, in the camp, with a complete player table. A
    // missing table hook counts as incomplete.
    if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kHostRole) && LevelKind() == IMainGameValues::e_LevelKind_Camp && bComplete)
        CSaveXMLManagerPC::Get().RequestSaveBase();
    CStatsSteam::Get().RequestStore();
}

// Call this after Open, which resets both target and callback. A null callback keeps the one set
// earlier, so the target can be changed by itself.
void CMenuConnectSession::SetTarget(int32_t nTarget, Callback pfnCallback)
{
    s_Screen.nTarget = nTarget;
    if (pfnCallback)
        s_Screen.pfnCallback = pfnCallback;
}

int32_t CMenuConnectSession::GetTarget()
{
    return s_Screen.nTarget;
}

float CMenuConnectSession::GetTimer()
{
    return s_Screen.fTimer;
}

void CMenuConnectSession::Update(CEIHM_MenuList& menus, float fSeconds)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    s_Screen.fTimer += fSeconds;
    // The timer restarts at zero and drops the excess, so it stays within 0 to kSpinnerPeriod.
    if (s_Screen.fTimer > kSpinnerPeriod)
        s_Screen.fTimer = 0.0f;
    // A move the session's owner announced is made first: the party follows it and the wait starts again.
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const Network::SNextSessionRecord next = sessions.GetNextSessionRecord();
    // Owners below 254 can name a move, and a record whose owner holds the host role is passed
    // over. Returning at once leaves the host record unread until a later frame.
    if (next.nOwner < kConnectNoSessionOwner && int32_t(next.nOwner) != sessions.GetRoleOwner(kHostRole))
    {
        sessions.Next(next.nSession, next);
        s_Screen.fTimer = 0.0f;
        return;
    }
    // A running save finishes first.
    if (!CSaveXMLManagerPC::Get().CanSave())
        return;
    // During the quit delay the host record is not looked at. After it, the quit continues below
    // like any other target.
    if (s_Screen.nTarget == kTargetQuit && StepQuit(fSeconds))
        return;
    const Network::SHostRecord* pHost = Network::CNetworkSessions::Get().GetHostRecord();
    // This comes before the test for a settled status, so losing the record makes the screen wait
    // again and the next record is judged afresh.
    if (!pHost)
    {
        s_nStatus = e_Status_Pending;
        return;
    }
    if (s_nStatus != e_Status_Pending)
        return;
    LogPrintf("MenuConnectSession end pending\n");
    if (pHost->nResult == 0)
    {
        // The callback runs before the level is left, and the status set below keeps both from
        // running twice for one record.
        if (s_Screen.pfnCallback)
            s_Screen.pfnCallback();
        if (s_Screen.hooks.pfnLeaveLevel)
            s_Screen.hooks.pfnLeaveLevel(kLevelFadeSeconds, s_Screen.nTarget, true);
        else
            LogPrintf("Connection screen: no leave-level hook\n");
        // The screen stays until the level load clears the stack.
        s_nStatus = e_Status_LevelChange;
        return;
    }
    // Result 0 returned above, so 1 becomes Refused and another value, such as 2, becomes Failed.
    // The status must be set before SelectMenu, which picks the error text from it.
    s_nStatus = pHost->nResult == kRefusedResult ? e_Status_Refused : e_Status_Failed;
    SelectMenu(menus, 0);
}

// Closes the screen for code 0 only. If the menu could not be taken off the stack nothing more
// happens, so closing twice shows one error. Pending and LevelChange close without a message.
void CMenuConnectSession::SelectMenu(CEIHM_MenuList& menus, int32_t nId)
{
    if (nId != 0 || !menus.TakeOffStack(kMenuIndex))
        return;
    if (s_nStatus != e_Status_Refused && s_nStatus != e_Status_Failed)
        return;
    const bool bRefused = s_nStatus == e_Status_Refused;
    if (s_Screen.hooks.pfnShowError)
        s_Screen.hooks.pfnShowError(bRefused ? kTextRefused : kTextFailed, bRefused ? kRefusedLines : kFailedLines);
    else
        LogPrintf("Connection screen: the move was %s, and there is no error hook\n", bRefused ? "refused" : "failed");
}

// Sizes the box around spinner and text side by side and centres it on the screen. With a scaled
// sprite 40 wide and a text 200 wide, the box is 240 plus the margin; the spinner's centre lies 20
// plus the inset from the left edge, and the text starts 20 plus the gap after that centre.
CMenuConnectSession::SWaitBox CMenuConnectSession::LayoutWaitBox(float fTextWidth, float fTextHeight)
{
    float sw = 0.0f, sh = 0.0f;
    CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(MenuSprites::kWaitPointer), &sw, &sh);
    sw *= kSpinnerScale;
    sh *= kSpinnerScale;
    SWaitBox box;
    box.fWidth = sw + fTextWidth + kBoxMarginX;
    box.fHeight = std::max(fTextHeight, sh) + kBoxMarginY;
    box.x = CGameMenu::kCentreX - box.fWidth * 0.5f;
    box.y = CGameMenu::kCentreY - box.fHeight * 0.5f;
    box.fSpinnerX = box.x + sw * 0.5f + kSpinnerInset;
    box.fSpinnerY = CGameMenu::kCentreY;
    box.fTextX = box.fSpinnerX + sw * 0.5f + kTextGap;
    return box;
}

// Rounds the turn down to whole steps, so the spinner jumps instead of gliding. With a step of 45,
// say, a timer of 10 gives 60 / 45, floored to 1, and so -45.
float CMenuConnectSession::SpinnerAngle(float fTimer)
{
    return -std::floor(6.0f * fTimer / kSpinnerStep) * kSpinnerStep;
}

void CMenuConnectSession::Draw(const CEIHM_MenuList& menus, float fTransition)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    const GlyphCode* pText = CTextTable::GetText(kTextWaiting);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kTextFont, kTextSize, &w, &h);
    const SWaitBox box = LayoutWaitBox(w, h);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    draw.DrawQuad(box.x, box.y, box.fWidth, box.fHeight, kWhole, CGameMenu::kBlankTexture, 0xFF000000u);
    // The interface draws sprites upright: the spinner shows its first step (SpinnerAngle gives the turn).
    draw.DrawSpriteCentred(box.fSpinnerX, box.fSpinnerY, GetMenuSprite(MenuSprites::kWaitPointer), kSpinnerScale,
                           kSpinnerScale, 0xFF808080u);
    if (pText)
        draw.DrawText(box.fTextX, kTextY, pText, kTextFont, kTextSize,
                      CGameMenu::ApplyFade(CGameMenu::kFadeTextColour, fTransition), 0.0f, 0xFF000000u);
}

std::unique_ptr<CGameMenu> CMenuConnectSession::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuConnectSession";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuConnectSession::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float dt) { CMenuConnectSession::Update(menus, dt); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) {
        const CEIHM_Menu* pScreen = menus.GetMenu(kMenuIndex);
        // A screen missing from the list is drawn with a ratio of 1.
        CMenuConnectSession::Draw(menus, pScreen ? pScreen->GetTransitionRatio() : 1.0f);
    };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
