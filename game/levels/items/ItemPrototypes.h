#pragma once
// The item prototype table: one default item per item kind, found by the kind's keyword, from which new
// items of that kind are cloned: meshes, gameplay surfaces, light sources, effect sources, triggers, player
// and navigation-mesh spawns, and the spawn points of doors and movable objects. The prototypes live until
// the process ends. Main thread only.
#include <cstdint>

class CEditorItem;

enum EEditorItemKind : int32_t
{
    e_ItemKindMesh = 0,
    e_ItemKindSurface = 1,
    e_ItemKindLight = 2,
    e_ItemKindFx = 3,
    e_ItemKindTrigger = 4,
    e_ItemKindPlayerSpawn = 5,
    e_ItemKindNavMeshSpawn = 6,
    e_ItemKindDoor = 7,
    e_ItemKindMovable = 8,
    e_ItemKindCount = 9,
};

// The prototype of the keyword ("mesh", "surface", "light", "fx", "trigger", "Pspawn", "NMspawn", "door",
// "movable", matched exactly); a missing or unknown keyword gives "mesh". The kind goes to pKind when given.
const CEditorItem& FindItemPrototype(const char* pKeyword, int32_t* pKind);
