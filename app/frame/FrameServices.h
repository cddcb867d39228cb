#pragma once
// The services the frame loop steps, in one list (FrameServices.cpp). Each service runs at one point of the
// frame and, within its point, in the order of the list:
//
//   e_FrameServicesBeforeState  CMainGame::Frame, step 5, before the game state; only outside the menu state
//                               over the menu level
//       1 the network layer's frame flag
//   e_FrameServicesUpdateBegin  CMainGame::Update, step 1, once the views are set up
//       2 the network layer's game frame step
//       3 the effects' world inputs (the day-and-night cycle, the game clock, the players' lamps)
//   e_FrameServicesAfterState   CMainGame::Frame, step 7, after the game state
//       4 the account manager          5 the local connection (receive and send)
//       6 the save transfer between peers (its chunks and its progress line)
//       7 the Steam stats              8 the maintenance notices
//       9 the rank boards (when Steam's are available)
//       10 the HTTP clients (saves, stats, Twitch)
//       11 the network notices          12 the network game (the match-making room's events)
//       13 the warnings                14 the Twitch chat
//   e_FrameServicesAfterFrame   the main loop (app/startup/GameMain.cpp), after the frame, its test hook and
//                               its close checks; not after the frame that quits the game
//       15 the Steam callbacks         16 the save service
//       17 the network rights' requests
//       18 the lobby controller        19 the network tick (object table, write and read passes)
//
// While a level loads the frame loop stands still and the loading-screen thread steps some of these on its
// own turns (app/level/LoadingScreenThread.cpp). Main thread.
#include <cstdint>

enum EFrameServicesPoint : int32_t
{
    e_FrameServicesBeforeState = 0,
    e_FrameServicesUpdateBegin = 1,
    e_FrameServicesAfterState = 2,
    e_FrameServicesAfterFrame = 3,
};

// Steps the services of that point, in the list's order. fFrameSeconds: this frame's time.
void StepFrameServices(EFrameServicesPoint ePoint, float fFrameSeconds);
