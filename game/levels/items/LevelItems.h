#pragma once
// Level items: the placed-object base (CGameInstance) and the item base (CEditorItem) with its owned
// children, named-children map, gameplay name and zones; the queries game code runs over item trees; the
// spawn items, gameplay surfaces, triggers with the process-wide table of active triggers, and the grid
// blocks. Items groups are in ItemsGroup.h. The editor's side of the items (drawing, options) comes with
// the level editor. Main thread only; the process-wide tables are unguarded.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/debug/Log.h" // KELVAR_PRINTF
#include "engine/scene/world/SceneVector.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}
class CMorvaInstance;

// An oriented box: centre, three unit axes and the half extent along each (world units).
struct SOrientedBox
{
    SVec3 vCentre;
    SVec3 aAxes[3] = {SVec3(1, 0, 0), SVec3(0, 1, 0), SVec3(0, 0, 1)};
    SVec3 vExtents; // half sizes along the axes, >= 0

    bool Contains(const SVec3& vPoint) const;
    // The box as three half-axis vectors (axis x extent).
    void GetHalfAxes(SVec3* pOut3) const;
};

// The box of a CPU-mesh node (a house, trigger or other volume node): centre the node's translation, axes
// the directions of its three axis columns, half extents their lengths times fExtentScale (the level
// items read them x 100).
SOrientedBox CpuNodeBox(int32_t hCpuMesh, int32_t nNode, float fExtentScale);

// The separating-axis test of the segment (centre, unit direction, half length) against the box given by
// its centre and three half-axis vectors: the three box axes, then the cross products of the direction
// with them.
bool SegmentHitsOrientedBox(const SVec3& vSegmentCentre, const SVec3& vDirection, float fHalfLength,
                            const SVec3& vBoxCentre, const SVec3* pHalfAxes3);

// The placed-object base: a transform relative to the parent item, visibility and the render instance of
// the object's mesh (not owned: neither destructor releases it, copies share it).
class CGameInstance
{
public:
    CGameInstance() = default;
    virtual ~CGameInstance() = default;

    // Hands the item's transform to the mesh instance and submits it for drawing; nothing without one.
    virtual void Update();
    // With half sizes: centre the position, axes the rotation rows times the half sizes. Without: the box
    // of the mesh scaled per axis (centre the position plus the mesh's centre turned with the item); false
    // without a mesh.
    virtual bool GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const;
    // rotation := the given rows (three axis rows, row-major); null is ignored.
    virtual void SetRotation(const float* pRows);
    virtual void SetPosition(const SVec3& v) { m_vLocalPosition = v; }
    virtual void SetScale(const SVec3& v) { m_vScale = v; }
    virtual void SetVisible(uint8_t bVisible) { m_bVisible = bVisible; }
    const float* GetRotationRows() const { return m_aRotation; }

    SVec3 m_vLocalPosition;
    float m_aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // rows: the item's axes (points are row vectors)
    SVec3 m_vScale{1.0f, 1.0f, 1.0f};
    uint8_t m_bVisible = 1;
    bool m_bCameraHoleTest = true;             // false: the instance is drawn without the camera-hole test
    void* m_pMeshInstance = nullptr;           // the engine render instance of the mesh, not owned
    int32_t m_nMesh = -1;                      // the mesh the instance shows, -1 none

protected:
    CGameInstance(const CGameInstance&) = default;
    CGameInstance& operator=(const CGameInstance&) = default;
    // The mesh instance takes the transform (its cached frame stamps forgotten, so that items sharing one
    // instance each draw it where they stand), builds its render item and submits it. Nothing without one.
    void ApplyMeshTransform(const SVec3& vPosition, const float* pRows9, const SVec3& vScale) const;
};

// A zone of an item: an oriented box from one house node of the item's mesh, the pair of digits that
// chains it with the other zones of the same pair, and the children whose world position lies inside it.
struct SItemZone
{
    SOrientedBox localBox;   // in the item's space, extents already x 100; the item's world transform
                             // places it when asked
    uint8_t aPair[2] = {0, 0};
    int32_t nPrevious = -1;  // nearest earlier zone with the same pair
    int32_t nNext = -1;      // nearest later zone with the same pair
    std::vector<uint16_t> children; // positions in the item's children, at most kMaxMembers

    static constexpr size_t kMaxMembers = 64;
    // Adds a member; a 65th is refused (false, logged).
    bool AddMember(uint16_t nPosition);
};

// The base of every placed level item: a transform relative to its parent, owned children (some
// registered under a name id), the flag word that decides whether the item is shown, queried and
// updated (only while it is 0), a gameplay name with its id, and the zones built from its mesh's house
// nodes, which hide their children while a player stands in them.
class CEditorItem : public CGameInstance
{
public:
    static constexpr uint16_t kFlagHidden = 0x1;   // bit 0: hidden by the editor or the level file
    static constexpr uint16_t kFlagDisabled = 0x2; // bit 1: hidden by the item's conditions
    static constexpr int32_t kMaxZones = 128;
    static constexpr int32_t kMaxGameplayNames = 512;
    static constexpr uint16_t kMaxChildren = 0xFFFF;

    CEditorItem() = default;
    ~CEditorItem() override;
    CEditorItem& operator=(const CEditorItem&) = delete;

    // ---- virtual operations ----
    // The mesh instance takes the item's world transform; then the zones' children shown, the zone boxes placed, and the children of every
    // zone chain that holds a player hidden; then every child that is not hidden, recursively.
    void Update() override;
    // The base box with the parent's world position added to the centre.
    bool GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const override;
    // Settings from a level or group file element; the base lets its children read it. True.
    virtual bool ReadXml(const tinyxml2::XMLElement* pElement);
    // False without children; otherwise an "info" element under the parent into which every child writes.
    virtual bool WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const;
    // A new item of the same kind, a copy of this one (CopyFrom).
    virtual std::unique_ptr<CEditorItem> Clone() const;
    virtual void NotifyChildren(int32_t nFlag);
    // Nothing when hidden or nArg is 0; otherwise the children are activated with 1.
    virtual void Activate(int32_t nArg);
    // Deactivates every child (each told its position).
    virtual void Deactivate(int32_t nPositionInParent);
    virtual void SyncTransform(int32_t nFlag);
    // Children (hidden ones only when asked) whose box the segment hits, while the capacity lasts; with the
    // recursive flag each visited child's own hits follow it. The number stored.
    virtual int32_t CollectHits(CEditorItem** ppOut, int32_t nCapacity, const SVec3& vCentre, const SVec3& vDirection,
                                float fHalfLength, const SVec3* pHalfSizes, bool bRecursive, bool bIncludeHidden);
    // The first descendant whose box the segment hits (each child before its own children); null when none.
    virtual CEditorItem* FindFirstHit(const SVec3& vCentre, const SVec3& vDirection, float fHalfLength,
                                      const SVec3* pHalfSizes, bool bRecursive, bool bIncludeHidden);
    virtual void UpdateConditions(int32_t nVisibleOnly);
    // The editor's lines about the item, from (x, *pY) in screen fractions, *pY moving 0.02 down a line; the
    // base draws nothing.
    virtual void DrawInfo(float x, float* pY) const {}
    // The item's options in the editor's options panel (top-left and bottom-right corners in screen
    // fractions) and a click in it; the base has none.
    virtual void DrawOptions(float x0, float y0, float x1, float y1) {}
    virtual void ClickOptions(float x0, float y0, float x1, float y1) {}
    // The editor's selected draw: with a non-zero flag every child's selected draw (with 1); the base draws
    // nothing of its own. Items groups box their chosen variant (CItemsGroup::DrawSelected).
    virtual void DrawSelected(int32_t nFlag) const;
    // The item's highlight box: a debug box of that half size on each world axis at its world position in
    // the colour; with bRecurse the same for every child that is not hidden, at any depth.
    void DrawHighlightBox(uint32_t nColour, float fSize, bool bRecurse) const;
    // The item's box as debug lines in the colour: with half sizes, those along its world axes about its
    // world position; without, its mesh's box (GetOrientedBox; nothing without a mesh). With bRecursive its
    // children's too.
    void DrawBounds(uint32_t nColour, const SVec3* pHalfSizes, bool bRecursive) const;
    // The selection's boxes: a hidden item in kBoundsHiddenColour, its children left out; otherwise
    // kBoundsDeletableColour when editable and deletable, kBoundsEditableColour when editable only and
    // kBoundsLockedColour when not editable; with bRecursive every child the same way.
    void DrawSelectionBounds(const SVec3* pHalfSizes, bool bRecursive) const;
    static constexpr uint32_t kBoundsHiddenColour = 0x707070;
    static constexpr uint32_t kBoundsDeletableColour = 0x006060;
    static constexpr uint32_t kBoundsEditableColour = 0x00F000;
    static constexpr uint32_t kBoundsLockedColour = 0x902020;
    // Appends the child (parent set to this item), registered under the name's id, or without a name under
    // the child's own name when it has one, and in every zone holding its world position. True when a zone
    // took it; false also for a null child or a full children array (the child is then destroyed, logged).
    virtual bool AddChild(std::unique_ptr<CEditorItem> pChild, const char* pName = nullptr);
    // Takes the child out (the last child moves into its place) and hands it back; null when it is not a
    // child of this item.
    virtual std::unique_ptr<CEditorItem> RemoveChild(CEditorItem* pChild);

    // ---- tree ----
    CEditorItem* const* GetChildren(int32_t* pCount) const;
    int32_t GetChildCount() const { return static_cast<int32_t>(m_Children.size()); }
    CEditorItem* GetChild(int32_t i) const; // null outside the children
    CEditorItem* GetParent() const { return m_pParent; }
    void SetParent(CEditorItem* pParent) { m_pParent = pParent; }
    uint16_t GetKind() const { return m_nCategory; }
    const char* GetName() const { return m_pName; }
    int32_t GetId() const { return m_nId; }
    bool IsHidden() const { return m_nFlags != 0; }
    // The parent's RemoveChild with this item: the item comes back owned; null without a parent.
    std::unique_ptr<CEditorItem> RemoveFromParent();
    // Destroys every child (deactivated first).
    void DeleteChildren();
    // Copies the transform, mesh reference, flags, kind, name and id, the editor bytes and the zones, and
    // replaces the children by clones of the other's; the parent stays.
    void CopyFrom(const CEditorItem& other);

    // ---- meshes ----
    // A new engine instance of its own for the item (an earlier one, possibly shared, is left to its owner)
    // showing the data-relative mesh,
    // with the animation bank beside the mesh ("/Mocap.big") when nCount is positive and bAnimations set;
    // then the house zones of the mesh. False (the instance dropped, the item without one) when the mesh
    // does not load.
    bool LoadMesh(const char* pPath, int32_t nRows, int32_t nCount, bool bAnimations);

    // ---- queries over the tree ----
    // This item when its id matches, then (recursive) the matching descendants, depth first, while the
    // capacity lasts; hidden descendants only when asked. The count stored.
    int32_t FindItemsById(int32_t nId, CEditorItem** ppOut, int32_t nCapacity, bool bRecursive, bool bIncludeHidden);
    int32_t FindItemsByName(const char* pName, CEditorItem** ppOut, int32_t nCapacity, bool bRecursive,
                            bool bIncludeHidden);
    // The entries of the named-children map, plus (recursive) those of the descendants.
    int32_t CountNamedChildren(bool bRecursive, bool bIncludeHidden) const;
    // Adds every (id, position) entry of the visible named children (hidden ones when asked), and
    // (recursive) the descendants'.
    void CollectIdEntries(std::multimap<int32_t, uint16_t>* pOut, bool bRecursive, bool bIncludeHidden) const;
    // The distinct ids among those entries, in id order, at most the capacity; their number in *pCount.
    void CollectIds(int32_t* pOut, int32_t nCapacity, int32_t* pCount, bool bRecursive, bool bIncludeHidden) const;
    // World positions (3 floats each) of the children registered under the id (hidden ones only when asked),
    // then (recursive) those of each child's own tree in child order, while a whole position fits in the
    // capacity (in floats). Their number in *pCount.
    void CollectItemPositions(int32_t nId, float* pOut, int32_t nCapacityFloats, int32_t* pCount, bool bRecursive,
                              bool bIncludeHidden) const;
    void CollectItemPositionsByName(const char* pName, float* pOut, int32_t nCapacityFloats, int32_t* pCount,
                                    bool bRecursive, bool bIncludeHidden) const;

    // ---- world transform ----
    // Parent's world position + (parent's world scale x position) x parent's world rotation. A parent
    // chain longer than 64 items (a loop) is cut there, logged.
    SVec3 GetWorldPosition() const;
    static void GetWorldPosition(const CEditorItem* pItem, SVec3* pOut);
    // Own rotation x parent's world rotation (rows).
    void GetWorldRotation(float* pOut9) const;
    // Parent's world scale x own scale, component-wise.
    SVec3 GetWorldScale() const;
    // The position that puts the item at that world point under its parent.
    void SetWorldPosition(const SVec3& vPoint);

    // ---- zones ----
    // Rebuilds the zones from the house nodes (flag 0x800) of the CPU mesh: box from the node transform
    // with its extents x 100; pair from the name's last two characters (a digit's value, 0 for another
    // character or a name shorter than two). At most kMaxZones: further nodes are left out, logged.
    void BuildZones(int32_t hCpuMesh);
    // Adds one zone with that local box and pair, chained with the earlier zones of its pair; its index,
    // or -1 (logged) when kMaxZones are held. The children already inside it join it.
    int32_t AddZone(const SOrientedBox& localBox, uint8_t nPairFirst, uint8_t nPairSecond);
    void ClearZones() { m_Zones.clear(); }
    int32_t GetZoneCount() const { return static_cast<int32_t>(m_Zones.size()); }
    const SItemZone* GetZone(int32_t n) const;
    // The first own zone whose box (world scale applied) holds the point; with the recursive flag, else the
    // first answer of a visible child. -1 when none.
    int32_t FindZoneAt(const SVec3& vPoint, bool bRecursive) const;

    // The box, given in this item's space, carried by its world transform (extents times the world scale).
    SOrientedBox PlaceInWorld(const SOrientedBox& local) const;

    // ---- gameplay names ----
    // Null clears the name (the id stays). Otherwise the item refers to the table's text (added when new)
    // and takes its hash as id; false, item unchanged, when the table is full ("Maximum gameplay surfaces
    // names reached (%d), increase the limit").
    bool SetGameplayName(const char* pName);

    CEditorItem* m_pParent = nullptr;
    uint16_t m_nFlags = 0;      // kFlagHidden | kFlagDisabled
    uint16_t m_nCategory = 0;   // kind: 1 items group, 2 gameplay surface or trigger, 3 spawn point, 0 others
    uint8_t m_bSolid = 1;       // takes part in the collision file and the navigation obstacles
    uint8_t m_bDeletable = 0;   // placed in the editor, which may delete it
    bool m_bHideable = true;    // an items group may draw "no variant"
    uint8_t m_bEditable = 1;
    uint8_t m_bMovable = 0;     // the editor's gizmo may move, turn and scale it
    mutable int32_t m_nZoneQueries = 0; // FindZoneAt calls (main thread)

protected:
    // CopyFrom of the other item; the parent stays unset.
    CEditorItem(const CEditorItem& other);

private:
    struct SWorldTransform
    {
        SVec3 vPosition;
        float aRotation[9];
        SVec3 vScale;
    };
    void GetWorldTransform(SWorldTransform* pOut) const;
    static SOrientedBox PlaceBox(const SOrientedBox& local, const SWorldTransform& world);
    void CollectPositions(int32_t nId, float* pOut, int32_t nCapacityFloats, int32_t* pCount, bool bRecursive,
                          bool bIncludeHidden) const;

    std::vector<CEditorItem*> m_Children; // owned
    std::multimap<int32_t, uint16_t> m_NamedChildren; // name id -> position in m_Children
    const char* m_pName = nullptr; // a text of the gameplay names table
    int32_t m_nId = 0;             // name hash, 0 when never named
    std::vector<SItemZone> m_Zones;
};

// The id of a gameplay name: 5381, then hash x 33 XOR each character as a signed byte.
int32_t GameplayNameId(const char* pName);
// Position of the text in the gameplay names table, -1 when absent.
int32_t FindGameplayName(const char* pName);
int32_t GetGameplayNameCount();
// The text at that position of the table; null outside it.
const char* GetGameplayName(int32_t nIndex);
// Empties the table (the level close, once its items are gone).
void ClearGameplayNames();

// Where the level items find the players that hide zones: up to nCapacity world positions of the active
// players; their number. Installed by the layer that owns the players; none means no player.
using FActivePlayerPositions = int32_t (*)(SVec3* pOut, int32_t nCapacity);
void SetActivePlayerPositions(FActivePlayerPositions pfnPositions);
// The installed answer (0 without one).
int32_t CollectActivePlayerPositions(SVec3* pOut, int32_t nCapacity);

// The editor's debug display of items (on while the editor shows the items' spheres): the level items
// draw their debug shapes only while it is on. Off at start; main thread.
void SetItemDebugDisplay(bool bOn);
bool IsItemDebugDisplayOn();
// Raised while the editor's lists draw item thumbnails: items draw without the camera-hole test, with the
// level meshes' render-flag value (kThumbnailRenderFlags, engine semantic 9 of their draw records), and
// effects stay where they are.
constexpr int32_t kThumbnailRenderFlags = 4;
void SetDrawingItemThumbnails(bool bOn);
bool IsDrawingItemThumbnails();
// The trigger display (the debug key that shows triggers and quest information): while it is on, or the
// editor's debug display of items, triggers place their meshes to be drawn. Off at start; main thread.
void SetTriggerDisplay(bool bOn);
bool IsTriggerDisplayOn();
// One line of an item's editor information (white, text scale 7) at (x, *pY); *pY moves 0.02 down.
void DrawItemInfoLine(float x, float* pY, const char* pFormat, ...) KELVAR_PRINTF(3, 4);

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
    virtual void AddNavMeshSpawn(CNavMeshSpawn* pSpawn) = 0;
    virtual void RemoveNavMeshSpawn(CNavMeshSpawn* pSpawn) = 0;
};
// Main thread. Null when no level object exists.
void SetSpawnRegistry(ISpawnRegistry* pRegistry);
ISpawnRegistry* GetSpawnRegistry();

// A place where players may start ("Pspawn"): offered to the level's player-spawn list on its first
// activation (a full list leaves it out, flagged as listed all the same), off the list when destroyed, so
// the list never holds a destroyed spawn. Shown as a sphere while the editor shows items.
class CPlayerSpawn : public CEditorItem
{
public:
    static constexpr uint32_t kColour = 0xF060F0;
    CPlayerSpawn() = default;
    ~CPlayerSpawn() override;
    std::unique_ptr<CEditorItem> Clone() const override;
    void Activate(int32_t nArg = 0) override;
    void Update() override;
    // The spawn box: centred on the world position, the half size given or 25 x the scale a side.
    bool GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const override;
    // An element of "type" "Pspawn" flags the spawn as listed (true); any other lets the children read it
    // (false).
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    void DrawInfo(float x, float* pY) const override;
    bool IsListed() const { return m_bListed; }

private:
    // A copy is not listed.
    CPlayerSpawn(const CPlayerSpawn& other) : CEditorItem(other) {}
    bool m_bListed = false;
};

// A place on the navigation mesh from which NPCs may be spawned ("NMspawn"): the same listing in the
// level's navigation-mesh spawn list.
class CNavMeshSpawn : public CEditorItem
{
public:
    static constexpr uint32_t kColour = 0x50F080;
    CNavMeshSpawn() = default;
    ~CNavMeshSpawn() override;
    std::unique_ptr<CEditorItem> Clone() const override;
    void Activate(int32_t nArg = 0) override;
    void Update() override;
    bool GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const override;
    void DrawInfo(float x, float* pY) const override;
    bool IsListed() const { return m_bListed; }

private:
    CNavMeshSpawn(const CNavMeshSpawn& other) = default;
    bool m_bListed = false;
};

class CGameEntity;

// A placeholder for a pooled game entity ("door" 2003, "movable" 2005): activated, it takes an entity of
// its kind from the entity pools, places it on itself and hands it its description (an XML data file);
// then every move of the spawn point moves the entity. Item category 3, not part of the navigation build.
class CSpawnPoint : public CEditorItem
{
public:
    static constexpr int32_t kNameChars = 63;
    static constexpr int32_t kPathChars = 255;
    static constexpr uint32_t kColour = 0xFFFFFF;
    // Entity messages.
    static constexpr int32_t kMessageSetPosition = 16;
    static constexpr int32_t kMessageSetOrientation = 17;
    static constexpr int32_t kMessageDrawOptions = 133;
    static constexpr int32_t kMessageClickOptions = 134;

    CSpawnPoint();
    std::unique_ptr<CEditorItem> Clone() const override;
    // With an entity: its position, orientation and the element go to it. Without: "type" names the kind
    // and the first child element's "file" gives a mesh. Then the children read the element. True.
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // The entity writes its state under the element (true); without one nothing (false).
    bool WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const override;
    // Nothing while hidden or disabled. With an entity, it is placed again; without, one of the kind is
    // taken from the pools, placed and handed the description file (an unknown kind, a missing file or an
    // empty pool spawns nothing, logged, and the children stay inactive).
    void Activate(int32_t nArg) override;
    // The entity goes back to the pools.
    void Deactivate(int32_t nPositionInParent) override;
    // A moved spawn point moves its entity, whose state then goes to every player of the session again.
    void SetPosition(const SVec3& v) override;
    void SetRotation(const float* pRows) override;
    // The entity follows the item's world transform when the local peer holds role 1 (its state sent
    // again).
    void SyncTransform(int32_t nFlag) override;
    void Update() override;
    void DrawInfo(float x, float* pY) const override;
    void DrawOptions(float x0, float y0, float x1, float y1) override;
    void ClickOptions(float x0, float y0, float x1, float y1) override;

    void SetName(const char* pName);
    void SetFilePath(const char* pPath);
    const char* GetSpawnName() const { return m_sName; }
    const char* GetFilePath() const { return m_sFile; }
    CGameEntity* GetEntity() const { return m_pEntity; }
    // The entity type of a kind keyword ("door" 2003, "movable" 2005); -1 for another.
    static int32_t EntityTypeOf(const char* pName);

private:
    CSpawnPoint(const CSpawnPoint& other);
    void SendTransform();
    // Message 17 in the layout the entity reads.
    void SendOrientation();

    char m_sName[kNameChars + 1] = {};
    char m_sFile[kPathChars + 1] = {};
    CGameEntity* m_pEntity = nullptr;
};

// A grid block item (one 2,000-unit cell of the level grid): one block mesh turned by quarter turns, with
// the items placed on it (the items groups of its LOD file) as children; its zones and its children's
// answer which zone holds a position.
class CBlock : public CEditorItem
{
public:
    CBlock() = default;
    std::unique_ptr<CEditorItem> Clone() const override;
    // In view when it has a mesh and the box of its 2,000-unit cell (half extents 1,000) touches a view
    // other than view 31 alone; then the item base's update (its transform, zones and shown children).
    void Update() override;
    bool IsInView() const { return m_bInView; }
    // The grid's visible list.
    CBlock* GetNextVisible() const { return m_pNextVisible; }
    void SetNextVisible(CBlock* pNext) { m_pNextVisible = pNext; }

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
    // Takes the mesh file, gives the block its engine instance of that mesh when the level's engine
    // instance table exists (a mesh that does not load leaves it without one: never drawn), and, beside
    // the mesh, its LOD file's items groups as children (LoadLodFile). True.
    bool LoadMeshAndLod(const char* pPath);


    std::string m_sMeshFile;          // the block definition's mesh placed here; empty: none
    int32_t m_nFloorZone = -1;        // the world's floor zone under the block's centre, -1 none
    // A mesh placed here (its engine instance or the definition's file).
    bool HasMesh() const { return m_pMeshInstance || !m_sMeshFile.empty(); }

protected:
    CBlock(const CBlock& other);
    // The view test of Update: with a mesh, whether the cell's box touches a view other than view 31
    // alone; kept as the block's in-view flag.
    bool TestInView();

private:
    int32_t m_nRotation = 0;
    bool m_bInView = false; // the block touched a view in its last update
    CBlock* m_pNextVisible = nullptr;
};

// A gameplay surface: an invisible item outlining an area where the raid logic spawns resources or
// enemies. Its gameplay name (the "id" of its group file) is its type.
class CGameplaySurface : public CEditorItem
{
public:
    // Kind 2, state 0, no container link, no geometry (the builds leave it out).
    CGameplaySurface();
    std::unique_ptr<CEditorItem> Clone() const override;
    // Needs "file" (the mesh, through the mesh cache with "anim" animations, 0 when absent) and a parent
    // element with "id", which becomes the gameplay name; false without either or when the mesh does not
    // load (logged).
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // Only while the editor shows the items: in play its mesh is never moved.
    void Update() override;
    // "Type : Spawn ( kind )", "ID : name", then the resource and stack or the enemies.
    void DrawInfo(float x, float* pY) const override;

    std::string m_sMeshFile;
    int32_t m_nState = 0;
    int32_t m_nContainerEntityId = -1; // the container entity placed here, -1 none
    int32_t m_nContainerSlot = -1;
    int32_t m_nSpawnKind = 0;          // 0 none, 1 resources, 2 enemies
    uint16_t m_nEnemyCount = 0;
    int32_t m_nResource = -1;          // object record index of the resource, -1 none
    uint16_t m_nStack = 0;
    int32_t m_anRaidValues[2] = {-1, -1};

private:
    CGameplaySurface(const CGameplaySurface& other);
};

// A trigger: an item whose oriented volume answers trigger queries while it is in the active table.
class CGameplayTrigger : public CEditorItem
{
public:
    static constexpr int32_t kMaxActive = 64;

    CGameplayTrigger();
    // Leaves the active table.
    ~CGameplayTrigger() override;
    std::unique_ptr<CEditorItem> Clone() const override;
    // Needs "file" (the mesh, loaded through the mesh cache with the animation "anim", 0 when absent) and a
    // parent element with "id", which becomes the gameplay name; false without either or when the mesh does
    // not load (logged). The volume is the box of the mesh's last trigger node, extents x 100; true when
    // the mesh has nodes.
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // Nothing when hidden. In the table already: it leaves it. Otherwise it enters it (when fewer than 64
    // are there, else it is activated without being registered, logged), the children are activated and
    // the volume takes the world transform.
    void Activate(int32_t nArg) override;
    void Deactivate(int32_t nPositionInParent) override;
    void UpdateConditions(int32_t nVisibleOnly) override;
    // Its mesh is placed only while triggers are shown (the trigger display or the editor's items).
    void Update() override;
    // "Type : Trigger." and "ID : <name>".
    void DrawInfo(float x, float* pY) const override;

    // The volume in the trigger's own space (from the mesh's trigger nodes, extents x 100).
    void SetLocalVolume(const SOrientedBox& box) { m_LocalVolume = box; }
    const SOrientedBox& GetVolume() const { return m_Volume; }
    // The volume placed by the trigger's world position, rotation and scale.
    void PlaceVolume();

    std::string m_sMeshFile;

private:
    CGameplayTrigger(const CGameplayTrigger& other);
    SOrientedBox m_LocalVolume;
    SOrientedBox m_Volume;
};

// The id of the first active, non-hidden trigger whose volume holds the point; 0 when none.
int32_t FindTriggerAt(const SVec3& vPoint);
// True when an active, non-hidden trigger with that id holds the point.
bool IsInTrigger(const SVec3& vPoint, int32_t nId);
int32_t GetActiveTriggerCount();
// Empties the active triggers table (the level close).
void ClearTriggers();
