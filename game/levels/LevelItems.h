#pragma once
// Level items as the shell's level object sees them: placed editor items with a parent chain, the two
// kinds of spawn item, and the grid blocks that answer which of their zone items holds a position.
// The level editor's full item model comes with the levels; these keep what the shell reads.
#include <cstdint>
#include <string>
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

class CPlayerSpawn;
class CNavMeshSpawn;

// The level object's spawn lists, as the spawn items reach them (the level object installs itself).
class ISpawnRegistry
{
public:
    virtual ~ISpawnRegistry() = default;
    virtual void AddPlayerSpawn(CPlayerSpawn* pSpawn) = 0;
    virtual void RemovePlayerSpawn(CPlayerSpawn* pSpawn) = 0;
    virtual void AddNavSpawn(CNavMeshSpawn* pSpawn) = 0;
    virtual void RemoveNavSpawn(CNavMeshSpawn* pSpawn) = 0;
};
// Main thread. Null when no level object exists.
void SetSpawnRegistry(ISpawnRegistry* pRegistry);
ISpawnRegistry* GetSpawnRegistry();

// A place where players appear: listed by the level object when activated, taken off the list when
// destroyed, so the list never holds a destroyed spawn.
class CPlayerSpawn : public CEditorItem
{
public:
    ~CPlayerSpawn() override;
    void Activate();
};

// A spawn point on the navigation mesh; the same registration as player spawns.
class CNavMeshSpawn : public CEditorItem
{
public:
    ~CNavMeshSpawn() override;
    void Activate();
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
    // Quarter turns about the vertical axis (0..3; other values wrap).
    void SetRotation(int32_t nQuarterTurns) { m_nRotation = nQuarterTurns & 3; }
    int32_t GetRotation() const { return m_nRotation; }

    std::string m_sMeshFile;          // the block definition's mesh placed here; empty: none
    std::vector<SZoneBox> m_Zones;
    mutable int32_t m_nZoneQueries = 0; // main thread: FindZoneAt calls

private:
    int32_t m_nRotation = 0;
};
