#pragma once
// The camp's components that a player or a building carries: its skills, its global level and its
// crafting, whose behaviour comes with the camp (here they carry their kinds), and the saved-status
// component that puts its entity in the camp manager's list of saved entities. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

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

// Presentation half only, without state: while its entity is in use (from its reset to its deactivation)
// the entity stands in the camp manager's list of entities that travel in the camp save.
class CGameComponent_SaveBaseStatus : public CGameComponent
{
public:
    class CDrawClass : public CGC_DrawInterface
    {
    public:
        ~CDrawClass() override;
        void Reset() override;
        void Deactivate() override;
    };
    CGameComponent_SaveBaseStatus() : CGameComponent(e_ComponentKind_Generic, nullptr, new CDrawClass) {}
};
