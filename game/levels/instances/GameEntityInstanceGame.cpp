/*
 * Answers the entity's position query from the position its instance part holds.
 */
#include "game/levels/instances/GameEntityInstanceGame.h"

void CGameEntity_InstanceGame::EntityGetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
    pOut->x = m_vPosition.x;
    pOut->y = m_vPosition.y;
    pOut->z = m_vPosition.z;
}
