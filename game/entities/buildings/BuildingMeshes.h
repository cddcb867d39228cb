#pragma once
// The engine instances that show a camp building: for each of its 10 mesh slots a normal and a broken
// instance, loaded (hidden) through the level's instance table from the definition's meshes and kept for
// the life of the building's presentation (made and loaded through the presentation's services). One instance at most is shown: placed at the building's spot,
// turned by its angle, linked into the world cell under it, listed among the world queries' moving
// instances (so segment queries and collisions meet it) and submitted for drawing every frame. Main thread only.
#include <cstdint>
#include <memory>

class CMorvaInstance;
struct SBuildingRecord;

class CBuildingMeshes
{
public:
    static constexpr int32_t kSlots = 10;
    // Raised above the spot when its world cell is looked up, so a spot on a cell's floor finds that cell.
    static constexpr float kCellLookupLift = 20.0f;

    CBuildingMeshes();
    ~CBuildingMeshes();
    CBuildingMeshes(const CBuildingMeshes&) = delete;
    CBuildingMeshes& operator=(const CBuildingMeshes&) = delete;

    // Loads the first 10 mesh records of the definition into the slots (normal, and broken where the record
    // has one), every instance hidden and linked to the entity's network id. The instance shown is hidden.
    void Load(const SBuildingRecord& definition, int32_t nNetworkId);
    // Shows the slot's broken (when it has one and bBroken) or normal instance at the position, turned about
    // the vertical axis by fAngle; the instance shown before is hidden first. False for a slot without a
    // loaded mesh (nothing is shown then).
    bool Show(int32_t nSlot, bool bBroken, const float* pPosition3, float fAngle, int32_t nNetworkId);
    // Hides the instance shown (out of its world cell and the queries' list, disabled).
    void Hide();
    // The shown instance's tint (red, green, blue).
    void SetTint(const float* pRgb);
    // One frame of the shown instance: its frame data rebuilt and its mesh submitted for drawing.
    void Draw();
    // Everything hidden and out of the world (the building returns to its pool).
    void Release();

    CMorvaInstance* GetShown() const;
    // The slot's normal instance, null for a slot outside 0..9.
    CMorvaInstance* GetNormal(int32_t nSlot) const;
    bool IsLoaded(int32_t nSlot, bool bBroken) const;

private:
    struct SSlot;
    std::unique_ptr<SSlot[]> m_aSlots;
    CMorvaInstance* m_pShown = nullptr;
};
