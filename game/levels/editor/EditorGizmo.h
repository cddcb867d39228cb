#pragma once
// The level editor's transform gizmo: drawn at the centre of the selected items (up to 50), it moves them
// along its arms or planes, turns them with its rings or scales them, in world axes or in the axes of the
// single selected item, optionally keeping them on the ground. An item moved into another cell of the
// level's grid goes to that cell's block. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CBlockGrid;
class CEditorItem;

class CEditorGizmo
{
public:
    static constexpr int32_t kMaxItems = 50;
    static constexpr float kDefaultSize = 100.0f;
    static constexpr float kSnapRange = 300.0f;

    enum EMode : int32_t
    {
        e_ModeTranslate = 0,
        e_ModeRotate = 1,
        e_ModeScale = 2,
    };

    // The ground height under a point (raised by the range first); false when there is none. The default
    // asks the process-wide world.
    using FGroundHeight = bool (*)(const SVec3& vFrom, float* pHeight);
    static void SetGroundQuery(FGroundHeight pfnQuery);

    explicit CEditorGizmo(CBlockGrid* pGrid = nullptr);
    void SetGrid(CBlockGrid* pGrid) { m_pGrid = pGrid; }

    // The item's index: -1 when 50 are selected; an item already there keeps its index.
    int32_t AddItem(CEditorItem* pItem);
    bool RemoveItem(CEditorItem* pItem);
    void Clear();
    void SetSize(float fSize);
    void ResetPick();
    void RecomputePivot();

    // Picks a ring (rotation) or a handle (translation, scale) with the segment; false when none.
    bool Pick(const SVec3& vStart, const SVec3& vEnd);
    // Moves, turns or scales the items by the pointer's movement between the two points; false when
    // nothing is picked, the points are equal, there is no item or the selection cannot move.
    bool Drag(const SVec3& vFrom, const SVec3& vTo);
    // Sets the item's world position; an item whose parent is a block of the grid goes to the block of
    // the position's cell when that cell lies in the grid and differs from its own.
    void MoveItemToCell(CEditorItem* pItem, const SVec3& vPosition);
    void Draw() const;
    // Every selected item passes its transform on (its children and the entities it places).
    void NotifyItems();

    void SetMode(int32_t nMode) { m_nMode = nMode >= e_ModeTranslate && nMode <= e_ModeScale ? nMode : e_ModeTranslate; }
    int32_t GetMode() const { return m_nMode; }
    void SetGlobal(bool bGlobal) { m_bGlobal = bGlobal ? 1 : 0; }
    bool IsGlobal() const { return m_bGlobal != 0; }
    void SetGroundSnap(bool bSnap) { m_bGroundSnap = bSnap ? 1 : 0; }
    bool IsEnabled() const { return m_bEnabled != 0; }
    // The grabbed handle's axis weights (all 0: none), as a pick sets them.
    void SetActiveAxis(const SVec3& vWeights)
    {
        m_afWeights[0] = vWeights.x;
        m_afWeights[1] = vWeights.y;
        m_afWeights[2] = vWeights.z;
    }
    bool HasPick() const { return m_afWeights[0] != 0.0f || m_afWeights[1] != 0.0f || m_afWeights[2] != 0.0f; }
    const float* GetWeights() const { return m_afWeights; }
    int32_t GetCount() const { return int32_t(m_nCount); }
    CEditorItem* GetItem(int32_t n) const { return n >= 0 && n < int32_t(m_nCount) ? m_apItems[n] : nullptr; }
    const SVec3& GetPivot() const { return m_vPivot; }
    const SVec3& GetLastStep() const { return m_vLastStep; }
    const float* GetRotation() const { return m_afRotation; }
    float GetSize() const { return m_fSize; }

private:
    // Arm n's vector (size long) in the direction the gizmo draws and picks it.
    SVec3 Arm(int32_t n) const;
    // The gizmo's axis n, turned in local mode, unit long.
    SVec3 Axis(int32_t n) const;
    bool PickRings(const SVec3& vStart, const SVec3& vEnd);
    bool PickHandles(const SVec3& vStart, const SVec3& vEnd);
    void DragTranslate(const SVec3& d);
    void DragRotate(const SVec3& d);
    void DragScale(const SVec3& d);
    uint32_t PartColour(uint32_t nColour, bool bX, bool bY, bool bZ) const;

    SVec3 m_avAxes[3];
    SVec3 m_vPivot;
    float m_afRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SVec3 m_vShownPivot;
    SVec3 m_vLineA;
    SVec3 m_vLineB;
    float m_afWeights[3] = {};
    SVec3 m_vLastStep;
    float m_fSize = kDefaultSize;
    uint8_t m_abDisplay[2] = {1, 1};
    uint8_t m_bEnabled = 1;
    uint8_t m_bGlobal = 0;
    int32_t m_nMode = e_ModeTranslate;
    float m_fSnapRange = kSnapRange;
    uint8_t m_bGroundSnap = 0;
    CEditorItem* m_apItems[kMaxItems] = {};
    uint32_t m_nCount = 0;
    CBlockGrid* m_pGrid = nullptr;
};

// The point's height becomes the ground's under it (looked for from range above) when the ground lies less
// than the range from it; otherwise the point keeps its height.
void SnapToGround(SVec3& vPoint, float fRange);
