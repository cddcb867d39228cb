#pragma once
// The front door's screens (start game, local game, character slot choice) reach the main game, the save
// layer and the game session through the hooks installed here.
#include <cstdint>

void InstallFrontDoorHooks();

// How the normal start opens the front door. The early-access notice (menu index 2) is due for an account
// whose first purchase lies before nNoticeBoughtBefore while the server time lies before nNoticeUntil
// (seconds since 1970; 0 leaves the notice out); the start-game screen (0) follows it. With bPressStart the
// press-start screen (1) comes first, and the notice or the start-game screen after it.
struct SFrontDoorStart
{
    bool bPressStart = false;
    int64_t nNoticeBoughtBefore = 0;
    int64_t nNoticeUntil = 0;
};
// Sets the start's choices; returns the previous ones. Main thread, before the first screen opens.
SFrontDoorStart SetFrontDoorStart(const SFrontDoorStart& start);
const SFrontDoorStart& GetFrontDoorStart();

// The notice's test for an account's first purchase and the server time.
bool IsEarlyAccessNoticeDue(const SFrontDoorStart& start, int64_t nFirstPurchase, int64_t nServerTime);
// The title screen: the early-access notice (2) when due for the platform's account now, else the
// start-game screen (0).
int32_t ChooseTitleMenu();
// The normal start's first screen: the press-start screen (1) when asked for, else the title screen.
int32_t ChooseFirstFrontDoorMenu();
