#pragma once
// The draw-list layers that the game's own draws use, by number (the engine's passes name theirs in
// EDrawLayer, engine/render/frame/draw/DrawList.h).
#include <cstdint>

enum EGameDrawLayer : int32_t
{
    e_GameLayer_Debug3D = 0,     // debug lines and triangles in the world, after the scene
    e_GameLayer_Billboards = 7,  // billboards of the screen overlay and the blasts' streaks
    e_GameLayer_Screen2D = 8,    // the frame's 2D list: the interface, the overlay, 2D debug draws
    e_GameLayer_FogOfWar = 10,   // the map's fog of war
    e_GameLayer_FireStrips = 21, // the fires' flame strips
    e_GameLayer_MapPicture = 30, // the level map's picture, drawn and flushed on its own
};
