#pragma once
// What the front door's screens (the start-game screen, the local game screen and the character slot
// choice) ask of the application shell and the game session. The shell installs one set for the process;
// a null hook is skipped (a screen logs the skip where the step matters). Main thread only.
#include <cstdint>

struct SFrontDoorShell
{
    // The save layer is idle: screens freeze or hide their entries while it is busy.
    bool (*pfnCanSave)() = nullptr;
    // The busy pointer (the turning wait cursor) on or off.
    void (*pfnSetBusy)(bool bBusy) = nullptr;
    // The confirmation pop-up (menu index 50) with the text; its answer (0 confirmed, 1 declined, 2 back)
    // reaches the function once it has closed.
    void (*pfnAskConfirmation)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
    // The main game's local-game flag (1 local, 0 online).
    void (*pfnSetLocalGame)(int32_t nLocal) = nullptr;
    // A fade to black over the time, and the raid level set to the camp's (the credits' way out).
    void (*pfnFadeToBlack)(float fSeconds) = nullptr;
    void (*pfnSetCampRaidLevel)() = nullptr;
    // The title view: the main camera held at the eye, aimed at the target, and every local player turned
    // towards the eye.
    void (*pfnHoldTitleView)(const float* pEye, const float* pTarget) = nullptr;
    // Ends the process at once with exit code 0 once the rendering thread's frame is drawn (the log
    // flushed, no settings written).
    void (*pfnQuit)() = nullptr;

    // The local camp save: the save names reset to the local naming and its file looked for (at the
    // local screen's opening); then whether it was found.
    void (*pfnCheckCampSave)() = nullptr;
    bool (*pfnHasCampSave)() = nullptr;
    // Deletes the local camp save and its enciphered twin.
    void (*pfnDeleteCampSave)() = nullptr;
    // The main game's new-game flag, read by the next level load.
    void (*pfnSetNewGame)(bool bNew) = nullptr;
    // Creates the local session (default quest, raid level -1, kind 4); true when it was made, and the
    // game then leaves for its level (fade 0.5 s) in play.
    bool (*pfnStartLocalGame)() = nullptr;
    // The first local player plays with a pad (not the keyboard and the mouse).
    bool (*pfnIsFirstPlayerOnPad)() = nullptr;

    // The character slot choice: a present player of the session plays with the slot.
    bool (*pfnIsSlotPlayed)(int32_t nSlot) = nullptr;
    // The slot holds a character save (the slots are scanned again first when bRescan).
    bool (*pfnHasCharacterSave)(int32_t nSlot, bool bRescan) = nullptr;
    // Deletes the slot's character save.
    void (*pfnDeleteCharacterSave)(int32_t nSlot) = nullptr;
    // The main game's state (0 menu over the running game, 1 play).
    void (*pfnSetState)(int32_t nState) = nullptr;
    // The player takes the slot: a player other than the first joins with it; the chosen-slot table
    // records it; for the first player the session is asked to start.
    void (*pfnTakeSlot)(int32_t nPlayer, int32_t nSlot) = nullptr;
    // The session's joining-menu flag (set while the slot choice is open).
    void (*pfnSetJoiningMenu)(bool bOpen) = nullptr;
    // The controller of a local player (4: the keyboard).
    int32_t (*pfnGetPlayerController)(int32_t nPlayer) = nullptr;

    // The title screens: the platform statistics asked for; a start press (goal 16) of any player this
    // frame, its controller written; that controller made the first player's (the controls saved and
    // applied), the local player reset and the last used slot, the options and the menu preferences read;
    // a fade from black over the time.
    void (*pfnCheckStats)() = nullptr;
    bool (*pfnIsStartPressed)(int32_t* pController) = nullptr;
    void (*pfnTakeFirstPlayer)(int32_t nController) = nullptr;
    void (*pfnFadeFromBlack)(float fSeconds) = nullptr;
    // The main game's state (3: a video plays over the game) and the steady clock, in seconds.
    int32_t (*pfnGetMainState)() = nullptr;
    // The game's language is Thai (the early-access notice's lines are drawn smaller).
    bool (*pfnIsThaiLanguage)() = nullptr;
    double (*pfnSteadySeconds)() = nullptr;
    // The screen the press-start screen leads to: the early-access notice (2) when it is due, else the
    // start-game screen (0, also without the hook).
    int32_t (*pfnTitleMenu)() = nullptr;

    // The character import: the save names set to a camp's naming (character and camp save names from its
    // number) or, for -1, to the public naming; the current character save base name; a slot's character
    // level (-1 without one); and the copy of a slot's character save from one base name to another (false:
    // nothing was copied).
    void (*pfnSetSaveNames)(int32_t nCamp) = nullptr;
    const char* (*pfnGetCharacterSaveName)() = nullptr;
    int32_t (*pfnGetCharacterLevel)(int32_t nSlot) = nullptr;
    bool (*pfnCopyCharacterSave)(const char* pDestName, const char* pSourceName, int32_t nDestSlot,
                                 int32_t nSourceSlot) = nullptr;
};

// Installs the hooks; returns the previous ones.
SFrontDoorShell SetFrontDoorShell(const SFrontDoorShell& shell);
const SFrontDoorShell& GetFrontDoorShell();
// The save layer is idle (true without a hook).
bool FrontDoorCanSave();
void FrontDoorSetBusy(bool bBusy);
