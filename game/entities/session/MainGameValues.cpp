/*
 * Forwards the game layer's questions and requests to one installed IMainGameValues, and stores
 * the frame time beside it. Each forwarding function tests the pointer on its own call, so
 * installing or removing the implementation takes effect at once. Without one, queries give false
 * or 0 and requests are dropped, except that the two text screens write a log line instead.
 */
#include "game/entities/session/MainGameValues.h"

#include "engine/foundation/debug/Log.h"

namespace
{
IMainGameValues* s_pValues = nullptr; // main thread
float s_fGameFrameTime = 0.0f;        // main thread
} // namespace

// Handing back the previous pointer lets a caller install its own values for a while and restore
// the old ones afterwards. Nothing is deleted here, so the installer keeps the object alive while
// it is installed.
IMainGameValues* SetMainGameValues(IMainGameValues* pValues)
{
    IMainGameValues* pPrevious = s_pValues;
    s_pValues = pValues;
    return pPrevious;
}

IMainGameValues* GetMainGameValues()
{
    return s_pValues;
}

bool MainGameIsLevelRunning()
{
    return s_pValues && s_pValues->IsLevelRunning();
}

bool MainGameIsLoading()
{
    return s_pValues && s_pValues->IsLoading();
}

int32_t MainGameGetLevelKind()
{
    // The default 0 is also the menu level's kind, so 0 alone does not show that a main game is
    // installed.
    return s_pValues ? s_pValues->GetLevelKind() : 0;
}

bool MainGameIsClosing()
{
    return s_pValues && s_pValues->IsClosing();
}

bool MainGameIsMenuInStack(int32_t nMenu)
{
    return s_pValues && s_pValues->IsMenuInStack(nMenu);
}

void MainGameShowMessageScreen(uint32_t nTextId)
{
    if (s_pValues)
        s_pValues->ShowMessageScreen(nTextId);
    else
        LogPrintf("Message screen, textId %x (no main game)\n", nTextId);
}

void MainGameShowStartMenuError(uint32_t nTextId)
{
    if (s_pValues)
        s_pValues->ShowStartMenuError(nTextId);
    else
        LogPrintf("Start Menu Error, textId %x (no main game)\n", nTextId);
}

bool MainGameIsNetworkDebugDisplay()
{
    return s_pValues && s_pValues->IsNetworkDebugDisplay();
}

uint8_t MainGameGetOptionByte()
{
    return s_pValues ? s_pValues->GetOptionByte() : 0;
}

bool MainGameIsDebugListing()
{
    return s_pValues && s_pValues->IsDebugListing();
}

int32_t MainGameGetState()
{
    // Without a main game this equals e_StateMenu, not e_StatePlay.
    return s_pValues ? s_pValues->GetState() : 0;
}

int32_t MainGameGetGameMode()
{
    return s_pValues ? s_pValues->GetGameMode() : 0;
}

bool MainGameIsSessionReady()
{
    return s_pValues && s_pValues->IsSessionReady();
}

bool MainGameCheckStartMode()
{
    return s_pValues && s_pValues->CheckStartMode();
}

bool MainGameIsDirectStart()
{
    return s_pValues && s_pValues->IsDirectStart();
}

int32_t MainGameGetSessionState()
{
    return s_pValues ? s_pValues->GetSessionState() : 0;
}

void MainGameOpenMenu(int32_t nMenu, CGameEntity* pOwner)
{
    if (s_pValues)
        s_pValues->OpenMenu(nMenu, pOwner);
}

void MainGameOpenPauseMenu(int32_t nPad)
{
    if (s_pValues)
        s_pValues->OpenPauseMenu(nPad);
}

void MainGameSetState(int32_t nState)
{
    if (s_pValues)
        s_pValues->SetState(nState);
}

float GetGameFrameTime()
{
    // Holds the last stored value, 0 before the first store, and does not depend on the installed
    // values.
    return s_fGameFrameTime;
}

void SetGameFrameTime(float fSeconds)
{
    s_fGameFrameTime = fSeconds;
}
