#pragma once
// The camp's components that a player carries: its skills, its global level and its crafting. Their
// behaviour comes with the camp; here they carry their kinds. Main thread only.
#include <cstdint>

#include "game/entities/GameComponent.h"

enum ECampComponentKind : int32_t
{
    e_ComponentKind_Craft = 30,
    e_ComponentKind_Skills = 37,
};

class CGameComponent_Skills : public CGameComponent
{
public:
    CGameComponent_Skills() : CGameComponent(e_ComponentKind_Skills, nullptr, nullptr) {}
};

class CGameComponent_GlobalLevel : public CGameComponent
{
public:
    CGameComponent_GlobalLevel() : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr) {}
};

class CGameComponent_Craft : public CGameComponent
{
public:
    CGameComponent_Craft() : CGameComponent(e_ComponentKind_Craft, nullptr, nullptr) {}
};
