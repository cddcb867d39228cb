#pragma once
// Level items as the shell's level object sees them: placed editor items with a parent chain, the two
// kinds of spawn item, and the grid blocks that answer which of their zone items holds a position.
// The level editor's full item model comes with the levels; these keep what the shell reads.
#include <cstdint>
#include <vector>

#include "engine/scene/SceneVector.h"

class CEditorItem
{
public:
    virtual ~CEditorItem() = default;

    // World position of the item: its local position carried through its parents. A parent chain
    // longer than 64 items (a loop) stops there, logged.
    static void GetWorldPosition(const CEditorItem* pItem, SVec3* pOut);

    SVec3 m_vLocalPosition;
    CEditorItem* m_pParent = nullptr;
};

// A place where players appear; registers with the level object when activated.
class CPlayerSpawn : public CEditorItem
{
};

// A spawn point on the navigation mesh; registers with the level object when activated.
class CNavMeshSpawn : public CEditorItem
{
};

// Axis-aligned zone item of a block, in world units.
struct SZoneBox
{
    SVec3 m_vMin;
    SVec3 m_vMax;
};

// A grid block item (one 2,000-unit cell of the level grid).
class CBlock : public CEditorItem
{
public:
    // Index of the zone item that holds the position, -1 when none.
    virtual int32_t FindZoneAt(const SVec3& vPosition) const;

    std::vector<SZoneBox> m_Zones;
    mutable int32_t m_nZoneQueries = 0; // main thread: FindZoneAt calls
};
