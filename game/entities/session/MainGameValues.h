#pragma once
// The main game object's values as the game layer reads them. The main game (above the game layer)
// installs its implementation at start-up; without one, the defaults below answer: no level running,
// not loading, level kind 0, not closing, no menu on the stack. Main thread only.
#include <cstdint>

#include "online/account/LevelKinds.h"

class CGameEntity;

class IMainGameValues
{
public:
    // The main game's states (GetState).
    enum EState : int32_t
    {
        e_StateMenu = 0,      // a full-screen menu over the running game; never paused
        e_StatePlay = 1,      // paused while a pause is requested
        e_StateVideo = 2,     // full-screen video only
        e_StateVideoOver = 3, // video over the running game
    };
    virtual ~IMainGameValues() = default;
    // 1 from the end of a level load until the next session change starts.
    virtual bool IsLevelRunning() const = 0;
    // Set from the start of a level load (and at start-up and during a level close) to its end.
    virtual bool IsLoading() const = 0;
    // The level kind given to the last level load (ELevelKind): 0 menu level, 1 camp level, 2 and 3 other play
    // levels.
    virtual int32_t GetLevelKind() const = 0;
    // A level close is pending.
    virtual bool IsClosing() const = 0;
    // The menu is on the menu stack.
    virtual bool IsMenuInStack(int32_t nMenu) const = 0;
    // Logs the error and opens the start menu's error page with the text of that id.
    virtual void ShowStartMenuError(uint32_t nTextId) = 0;
    // The network debug display switch of the main game.
    virtual bool IsNetworkDebugDisplay() const = 0;
    // The main game's debug listing switch (developer listings in the log).
    virtual bool IsDebugListing() const = 0;
    // The main game's state (0 start-up, 1 play, ...; the shell's numbering), its game mode, whether the
    // session is ready, and whether the start mode (game mode 29) holds players back.
    virtual int32_t GetState() const = 0;
    virtual int32_t GetGameMode() const = 0;
    virtual bool IsSessionReady() const = 0;
    virtual bool CheckStartMode() const = 0;
    // The run started straight in a level ("+direct_start"): the session asks for its own start there.
    virtual bool IsDirectStart() const = 0;
    // The game session's state: kSessionStatePlay while the level is played, else 0.
    static constexpr int32_t kSessionStatePlay = 2;
    virtual int32_t GetSessionState() const = 0;
    // Pushes the menu page on the menu stack, with that entity as the menu's owner (null: none).
    virtual void OpenMenu(int32_t nMenu, CGameEntity* pOwner) = 0;
    // The pad becomes the menus' controller and the main game opens its pause menu.
    virtual void OpenPauseMenu(int32_t nPad) = 0;
    // The main game's message screen (menu 51) with the text of that id, pushed on the menu stack.
    virtual void ShowMessageScreen(uint32_t nTextId) = 0;
    // The main game's option byte (0 by default); placed followers read its bit 0x08.
    virtual uint8_t GetOptionByte() const = 0;
    // The main game enters the state (EState): a screen over the running game sets e_StateMenu at its
    // opening and e_StatePlay at its close.
    virtual void SetState(int32_t nState) = 0;
};

// The installed values (null: the defaults answer); returns the previous one.
IMainGameValues* SetMainGameValues(IMainGameValues* pValues);
IMainGameValues* GetMainGameValues();

bool MainGameIsLevelRunning();
bool MainGameIsLoading();
int32_t MainGameGetLevelKind();
bool MainGameIsClosing();
bool MainGameIsMenuInStack(int32_t nMenu);
void MainGameShowStartMenuError(uint32_t nTextId);
void MainGameShowMessageScreen(uint32_t nTextId);
bool MainGameIsNetworkDebugDisplay();
uint8_t MainGameGetOptionByte();
bool MainGameIsDebugListing();
int32_t MainGameGetState();
int32_t MainGameGetGameMode();
bool MainGameIsSessionReady();
bool MainGameCheckStartMode();
bool MainGameIsDirectStart();
int32_t MainGameGetSessionState();
void MainGameOpenMenu(int32_t nMenu, CGameEntity* pOwner);
void MainGameOpenPauseMenu(int32_t nPad);
void MainGameSetState(int32_t nState);

// The game frame time: the duration of the current frame in seconds, 0 while the game is paused; every
// timer of the game layer advances by it. The frame loop stores it once a frame.
float GetGameFrameTime();
void SetGameFrameTime(float fSeconds);
