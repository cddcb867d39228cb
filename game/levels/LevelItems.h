#pragma once
// Level items: the placed-item base with its transform, parent and owned children, the two kinds of spawn
// item, and the grid blocks, which carry a block mesh with its items and answer which of their zone items
// holds a position. Items groups are in ItemsGroup.h. The editor's side of the items (drawing, writing,
// picking) comes with the level editor. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world/SceneVector.h"

namespace tinyxml2
{
class XMLElement;
}

// The base of every placed level item: a local transform, a parent and owned children, and the flag
// word that decides whether the item is shown and updated (only while the word is 0).
class CEditorItem
{
public:
    static constexpr uint16_t kFlagHidden = 0x1;   // bit 0: hidden (a group's unchosen variants)
    static constexpr uint16_t kFlagDisabled = 0x2; // bit 1: disabled by the group's conditions

    CEditorItem() = default;
    virtual ~CEditorItem() = default;
    CEditorItem& operator=(const CEditorItem&) = delete;

    // World position of the item: its local position carried through its parents. A parent chain
    // longer than 64 items (a loop) stops there, logged.
    static void GetWorldPosition(const CEditorItem* pItem, SVec3* pOut);

    // A new item of the same kind with the same transform, flags and copies of the children.
    virtual std::unique_ptr<CEditorItem> Clone() const;
    // Settings from a level or group file element; the base lets its children read it.
    virtual bool ReadXml(const tinyxml2::XMLElement* pElement);
    // The item comes into play; the base activates its children (with 1).
    virtual void Activate(int32_t nArg);

    // rotation := the given rows (three axis rows, row-major).
    void SetRotation(const float* pRows);
    void SetPosition(const SVec3& v) { m_vLocalPosition = v; }
    void SetScale(const SVec3& v) { m_vScale = v; }
    const float* GetRotationRows() const { return m_aRotation; }

    // Takes the child (parent set to this item); null is ignored.
    CEditorItem* AddChild(std::unique_ptr<CEditorItem> pChild);
    int32_t GetChildCount() const { return static_cast<int32_t>(m_Children.size()); }
    // Child i, null outside the children.
    CEditorItem* GetChild(int32_t i) const;
    void DeleteChildren() { m_Children.clear(); }

    SVec3 m_vLocalPosition;
    float m_aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SVec3 m_vScale{1.0f, 1.0f, 1.0f};
    CEditorItem* m_pParent = nullptr;
    uint16_t m_nFlags = 0;      // kFlagHidden | kFlagDisabled
    uint16_t m_nCategory = 0;   // 1 items group, 2 gameplay surface, 3 spawn point, 0 others
    bool m_bHideable = true;    // an items group may draw "no variant"

protected:
    // Copies the transform, flags and children (cloned); the parent stays unset.
    CEditorItem(const CEditorItem& other);

private:
    std::vector<std::unique_ptr<CEditorItem>> m_Children;
};

// Reads exactly n floats ("%f %f ...", n at most 9) from the element's attribute into pOut; false, pOut
// untouched, when the attribute is missing or holds fewer numbers.
bool ReadXmlFloats(const tinyxml2::XMLElement* pElement, const char* pName, float* pOut, int n);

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
    CPlayerSpawn() = default;
    ~CPlayerSpawn() override;
    std::unique_ptr<CEditorItem> Clone() const override;
    void Activate(int32_t nArg = 0) override;

private:
    CPlayerSpawn(const CPlayerSpawn& other) = default;
};

// A spawn point on the navigation mesh; the same registration as player spawns.
class CNavMeshSpawn : public CEditorItem
{
public:
    CNavMeshSpawn() = default;
    ~CNavMeshSpawn() override;
    std::unique_ptr<CEditorItem> Clone() const override;
    void Activate(int32_t nArg = 0) override;

private:
    CNavMeshSpawn(const CNavMeshSpawn& other) = default;
};

// Axis-aligned zone item of a block, in world units.
struct SZoneBox
{
    SVec3 m_vMin;
    SVec3 m_vMax;
};

// A grid block item (one 2,000-unit cell of the level grid): one block mesh turned by quarter turns, with
// the items placed on it (the items groups of its LOD file) as children.
class CBlock : public CEditorItem
{
public:
    CBlock() = default;
    std::unique_ptr<CEditorItem> Clone() const override;

    // Index of the zone item that holds the position, -1 when none.
    virtual int32_t FindZoneAt(const SVec3& vPosition) const;
    using CEditorItem::SetRotation;
    // Quarter turns about the vertical axis: 0..3 sets the rotation rows (cos a, 0, -sin a), (0, 1, 0),
    // (sin a, 0, cos a) for a = k x pi/2 and keeps k; other values are ignored.
    void SetRotation(int32_t nQuarterTurns);
    int32_t GetRotation() const { return m_nRotation; }

    // The item base (transform, flags, children cloned), the mesh and the quarter turns of the item.
    void CopyFrom(const CBlock& other);
    // Takes the template's mesh and items while keeping its own position, quarter turns and scale; a null
    // template does nothing.
    void ReplaceContent(const CBlock* pTemplate);
    // Takes the mesh file and, beside it, its LOD file's items groups as children (LoadLodFile). The mesh
    // itself is the renderer's; true.
    bool LoadMeshAndLod(const char* pPath);

    std::string m_sMeshFile;          // the block definition's mesh placed here; empty: none
    std::vector<SZoneBox> m_Zones;
    mutable int32_t m_nZoneQueries = 0; // main thread: FindZoneAt calls

private:
    CBlock(const CBlock& other) = default;
    int32_t m_nRotation = 0;
};
