#pragma once
// The player's screen-border walls: four invisible, collision-only walls per player that the movement
// resolution places at the edges of the shared camera's view for the sweep of that player's own move, so
// that players sharing one screen never walk out of the picture. Outside that sweep they are disabled:
// neither drawn nor solid. A single-player game never enables them.
//
// Each wall is a render instance of its own holding the unit collision box, which the placement moves,
// turns and scales; the instance poses its collision nodes with its own placement (the box's vertices
// follow bone 0). Main thread only.
#include <cstdint>
#include <memory>

#include "engine/scene/instance/MorvaInstance.h"

class CPersonnage;

class CMorvaInstanceBorderCollision : public CMorvaInstance
{
public:
    // The unit collision box every wall holds (data-relative).
    static constexpr const char* kMeshPath = "Objects/Collisions/Collision1x1/Collision1x1.cmh";
    // A disabled wall is not drawn and not solid.
    static constexpr uint32_t kDisabledFlag = e_InstanceFlag_NoCollision;
    // Added to the radius of the wall's bounds, so that the queries' sphere tests never leave it out.
    static constexpr float kBoundsMargin = 300300.0f;

    CMorvaInstanceBorderCollision();
    // Takes the wall out of the world, the level's instance table and the world queries' mobile list.
    ~CMorvaInstanceBorderCollision() override;
    CMorvaInstanceBorderCollision(const CMorvaInstanceBorderCollision&) = delete;
    CMorvaInstanceBorderCollision& operator=(const CMorvaInstanceBorderCollision&) = delete;

    // The wall belongs to its player, not to the world.
    bool IsOwnedByWorld() const override { return false; }

    // Places the wall: axes as rows (right, up, forward), a uniform scale and the position of the box's
    // centre; the collision follows at once. The wall is relinked at the position lifted by fLinkLift.
    void Place(const float* pAxes9, float fScale, const SVec3& vPosition, float fLinkLift);
    bool IsDisabled() const { return (m_nFlags & kDisabledFlag) != 0; }
    void SetDisabled(bool bDisabled);
    // The placement as the collision poses it (three rows of four).
    const float* GetPlacement() const { return m_aPlacement; }

private:
    float m_aPlacement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

// The wall set of one player: the player, then the four walls (left, right, top, bottom of the view). A
// wall that cannot be made is logged and left null.
class CPersoBorderWalls
{
public:
    static constexpr int32_t kWalls = 4;
    enum EWall : int32_t
    {
        e_Wall_Left,
        e_Wall_Right,
        e_Wall_Top,
        e_Wall_Bottom,
    };
    explicit CPersoBorderWalls(CPersonnage* pPlayer) : m_pPlayer(pPlayer) {}
    CPersonnage* GetPlayer() const { return m_pPlayer; }
    CMorvaInstanceBorderCollision* GetWall(int32_t n) const
    {
        return n >= 0 && n < kWalls ? m_apWalls[n].get() : nullptr;
    }
    // True when the wall exists and is enabled.
    bool IsEnabled(int32_t n) const
    {
        const CMorvaInstanceBorderCollision* p = GetWall(n);
        return p && !p->IsDisabled();
    }

private:
    friend class CPersonnage;
    CPersonnage* m_pPlayer;
    std::unique_ptr<CMorvaInstanceBorderCollision> m_apWalls[kWalls];
};
