/*
 * Carries the party through a session move by polling the session manager once a frame and handing
 * the outcome to the application shell. Open clears the state of the previous showing, so
 * SetTarget has to come after it. Update then follows announced moves, waits for a running save,
 * steps a quit and reads the host record. A good result runs the callback and asks the shell to
 * leave the level; a bad one stores the status and closes the screen, and OnClosed turns that
 * status into the error text. The shell's hooks live in file-wide state that outlasts the screen.
 */
#include "ui/frontend/online/MenuConnectSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "online/stats/StatsSteam.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MainGameValues.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kStateMenu = 0;     // the main game's menu state
constexpr int32_t kHostRole = 0;
constexpr int32_t kRefusedResult = 1; // the host record's answer to a refused move
constexpr int32_t kRefusedLines = 1;
constexpr int32_t kFailedLines = 2;
constexpr uint8_t kConnectNoSessionOwner = 254; // owners 254 and 255 name no session move

// What the shell installs (main thread).
struct SConnectShell
{
    CMenuConnectSession::SShellHooks hooks;
};
SConnectShell s_Screen;

// Without the hook the kind is 0.
int32_t LevelKind()
{
    return s_Screen.hooks.pfnGetLevelKind ? s_Screen.hooks.pfnGetLevelKind() : 0;
}

} // namespace

CMenuConnectSession* CMenuConnectSession::Get()
{
    return FindMenu<CMenuConnectSession>(kMenuIndex);
}

// Update calls this each frame while the target is the quit. Two flags make the leave and the
// shell call happen once per opening, and true tells Update to go no further this frame. With
// frames of 0.25 s and the 0.5 s delay, the first call leaves the session, the second brings the
// delay to 0, calls pfnLeaveGame and returns false.
bool CMenuConnectSession::StepQuit(float fSeconds)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    if (!m_bLeaveSent)
    {
        m_bLeaveSent = true;
        // The role is read before Leave, so the answer belongs to the session being left; it
        // decides whether the save service is stopped and the lock counts as given up.
        const bool bHost = sessions.LocalPlayerHasRole(kHostRole);
        sessions.Leave();
        if (bHost)
        {
            LogPrintf("---- QUIT : GIVE UP LOCK\n");
            SaveHTTP::Stop();
            m_bLockGivenUp = true;
        }
    }
    m_fQuitDelay -= fSeconds;
    if (m_fQuitDelay > 0.0f)
        return true;
    if (!m_bGameLeft)
    {
        m_bGameLeft = true;
        LogPrintf("CMenuConnectSession leave game\n");
        if (s_Screen.hooks.pfnLeaveGame)
            s_Screen.hooks.pfnLeaveGame(true);
        else
            LogPrintf("Connection screen: no leave-game hook\n");
    }
    return false;
}
CMenuConnectSession::SShellHooks CMenuConnectSession::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_Screen.hooks, hooks);
}

void CMenuConnectSession::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuConnectSession");
    const SShellHooks& hooks = s_Screen.hooks;
    if (hooks.pfnSetState)
        hooks.pfnSetState(kStateMenu);
    LogPrintf("CMenuConnectSession Reset %.4f\n", GetPerfTimeSeconds());
    m_fTimer = 0.0f;
    m_nTarget = kTargetNone;
    m_bLeaveSent = false;
    m_bLockGivenUp = false;
    m_bGameLeft = false;
    m_fQuitDelay = kQuitDelay;
    m_pfnCallback = nullptr;
    m_nStatus = e_Status_Pending;
    // A missing hook counts as an incomplete table, so no camp save is asked for then.
    const bool bComplete = hooks.pfnIsPlayerTableComplete && hooks.pfnIsPlayerTableComplete();
    if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kHostRole) && LevelKind() == e_LevelKind_Camp && bComplete)
        CSaveXMLManagerPC::Get().RequestSaveBase();
    CStatsSteam::Get().RequestStore();
}

void CMenuConnectSession::SetTarget(int32_t nTarget, Callback pfnCallback)
{
    // A null callback keeps the one already stored, so the target can be changed without losing
    // it.
    m_nTarget = nTarget;
    if (pfnCallback)
        m_pfnCallback = pfnCallback;
}

void CMenuConnectSession::Update(float dt)
{
    CGameMenu::Update(dt);
    // The base update above still runs, so the transitions go on; a screen off the stack or
    // already closing takes no further session steps.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || GetState() == e_MenuState_Closing)
        return;
    m_fTimer += dt;
    if (m_fTimer > kSpinnerPeriod)
        m_fTimer = 0.0f;
    // A move the session's owner announced is made first: the party follows it and the wait starts again.
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const Network::SNextSessionRecord next = sessions.GetNextSessionRecord();
    // Once the announcing owner holds the host role, the same record no longer leads to Next, and
    // the frames go on to the steps below.
    if (next.nOwner < kConnectNoSessionOwner && int32_t(next.nOwner) != sessions.GetRoleOwner(kHostRole))
    {
        sessions.Next(next.nSession, next);
        m_fTimer = 0.0f;
        return;
    }
    // A running save finishes first.
    if (!CSaveXMLManagerPC::Get().CanSave())
        return;
    // After the delay StepQuit returns false on each further frame, and the quit goes on to the
    // host record like other moves.
    if (m_nTarget == kTargetQuit && StepQuit(dt))
        return;
    const Network::SHostRecord* pHost = Network::CNetworkSessions::Get().GetHostRecord();
    if (!pHost)
    {
        // While there is no host record the status falls back to pending, so a record that appears
        // later is handled afresh.
        m_nStatus = e_Status_Pending;
        return;
    }
    // A settled status ends the work here; otherwise the callback and the level change would be
    // repeated every frame.
    if (m_nStatus != e_Status_Pending)
        return;
    LogPrintf("MenuConnectSession end pending\n");
    if (pHost->nResult == 0)
    {
        if (m_pfnCallback)
            m_pfnCallback();
        if (s_Screen.hooks.pfnLeaveLevel)
            s_Screen.hooks.pfnLeaveLevel(kLevelFadeSeconds, m_nTarget, true);
        else
            LogPrintf("Connection screen: no leave-level hook\n");
        // The screen stays until the level load clears the stack.
        m_nStatus = e_Status_LevelChange;
        return;
    }
    // Result 1 is a refusal and other non-zero results are failures. The status is set before the
    // closing starts because OnClosed chooses its text by it.
    m_nStatus = pHost->nResult == kRefusedResult ? e_Status_Refused : e_Status_Failed;
    SelectMenu(0);
}

void CMenuConnectSession::SelectMenu(int32_t nId)
{
    if (nId != 0 || !m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || GetState() == e_MenuState_Closing)
        return;
    CGameMenu::SelectMenu(nId);
}

void CMenuConnectSession::OnClosed()
{
    CGameMenu::OnClosed();
    // A closing after neither a refusal nor a failure shows nothing.
    if (m_nStatus != e_Status_Refused && m_nStatus != e_Status_Failed)
        return;
    const bool bRefused = m_nStatus == e_Status_Refused;
    if (s_Screen.hooks.pfnShowError)
        s_Screen.hooks.pfnShowError(bRefused ? kTextRefused : kTextFailed, bRefused ? kRefusedLines : kFailedLines);
    else
        LogPrintf("Connection screen: the move was %s, and there is no error hook\n", bRefused ? "refused" : "failed");
}

// For a text 200 x 30 and a sprite 100 x 100, the scaled sprite is 85 x 85 and the box 365 x 135.
// The spinner's centre lies 42.5 + 15 = 57.5 from the box's left and the text starts at 57.5 +
// 42.5 + 25 = 125, which leaves 40 free on its right.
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

float CMenuConnectSession::SpinnerAngle(float fTimer)
{
    // Rounding down holds each angle for about 0.087 s (step / 6). At 0.1 s the quotient is 1.15,
    // so the angle is one step, -0.5233.
    return -std::floor(6.0f * fTimer / kSpinnerStep) * kSpinnerStep;
}

void CMenuConnectSession::DrawMain()
{
    CGameMenu::DrawMain();
    const float fTransition = GetTransitionRatio();
    const GlyphCode* pText = CTextTable::GetText(kTextWaiting);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kTextSize, &w, &h);
    const SWaitBox box = LayoutWaitBox(w, h);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    draw.DrawQuad(box.x, box.y, box.fWidth, box.fHeight, kWhole, kBlankTexture, ApplyFade(0xFF000000u, fTransition));
    // The interface draws sprites upright: the spinner shows its first step (SpinnerAngle gives the turn).
    draw.DrawSpriteCentred(box.fSpinnerX, box.fSpinnerY, GetMenuSprite(MenuSprites::kWaitPointer), kSpinnerScale,
                           kSpinnerScale, ApplyFade(0xFF808080u, fTransition));
    if (pText)
        draw.DrawText(box.fTextX, kTextY, pText, kDefaultFontId, kTextSize, ApplyFade(kFadeTextColour, fTransition), 0.0f,
                      0xFF000000u);
}
