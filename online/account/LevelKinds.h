#pragma once
// The kinds of level a level load is given: the main game's level kind, which the account manager keeps
// and the achievements read (only the camp and the raids count). They index the level path table. Every
// user includes this header; no other file defines a level kind.
#include <cstdint>

enum ELevelKind : int32_t
{
    e_LevelKind_Menu = 0,   // the menu and title level (the front end)
    e_LevelKind_Camp = 1,   // the camp
    e_LevelKind_Raid = 2,   // a raid
    e_LevelKind_Editor = 3, // the level editor's level (and the direct start)
    e_LevelKindCount = 4,
};
