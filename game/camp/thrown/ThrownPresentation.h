#pragma once
// CThrownObjectDraw: the presentation half shared by what players throw and lay in the camp (the grenade,
// the bait, the mine). It keeps the object's cell of the entity grid (joined once for an object that lies
// still, followed every frame for one that flies), and for a thrown object the physics body that a peer
// which does not simulate it flies from the replicated item and velocity, with its splash when it falls
// into water. The body slot belongs to the component (both halves reach it); a laid object has none.
// Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"

class CGameEntity_Grenade;
class CMorvaInstancePhysicDynamic;

class CThrownObjectDraw : public CGC_DrawInterface
{
public:

    int32_t m_nGridKey = -1;    // the entity grid's cell, -1 out of the grid
    int32_t m_nItemIndex = -1;  // game data index of the flown item, -1 before the body is made
    uint8_t m_bSplashed = 0;
    float m_afLastPosition[3] = {0.0f, 0.0f, 0.0f};

    // Out of the entity grid.
    void LeaveGrid();
    // Into the cell of the point unless already in one.
    void JoinGrid(const float* pPosition3);
    // Into the cell of the point, leaving the one the object was in when that is another.
    void FollowInGrid(const float* pPosition3);

protected:
    // ppBody: the component's body slot, null for an object that never flies.
    explicit CThrownObjectDraw(CMorvaInstancePhysicDynamic** ppBody = nullptr) : m_ppBody(ppBody) {}

    // No item, not splashed, no last position: what a reset shows before the first state arrives.
    void ClearFlight();
    // The body goes back to its pool and the slot is emptied.
    void ReleaseBody();
    // The answer to e_DrawPosDisplayed (a 12-byte payload): the shown transform's position. False when the
    // message is another one or cannot be answered.
    bool AnswerPosition(int32_t nId, void* pPayload, int32_t nLength);
    // Where the object is not simulated: its body made from the item and the velocity the first time both
    // are valid (at the shown transform, read then unless given), then placed at the replicated transform
    // every frame; anywhere, its splash once it is under water.
    void ShowFlight(CGameEntity_Grenade& entity, int32_t nItemId, const float* pVelocity3,
                    const float* pShownTransform12 = nullptr);

private:
    CMorvaInstancePhysicDynamic** m_ppBody;
};
