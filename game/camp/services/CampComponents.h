#pragma once
// The camp's components that a player or a building carries: its skills, its global level and its
// crafting queue (each in its own file), and the saved-status component that puts its entity in the camp
// manager's list of saved entities. Main thread only.
#include <cstdint>

#include "game/entities/entity/ComponentKinds.h"
#include "game/camp/containers/Craft.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/camp/services/Skills.h"
#include "game/entities/entity/GameComponent.h"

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
