#pragma once
// CCollision_Pathfinding: a placed collision shape that exists only to block the sight tests of the path
// search. The shapes are hidden while the game runs and take part in world segment tests only between
// ShowAll and HideAll, which the path search brackets its tests with. Every shape joins the level's list
// when built (the level's instances are destroyed together). Main thread.
#include "game/levels/instances/GameObject.h"

class CCollision_Pathfinding : public CInstance_Game
{
public:
    CCollision_Pathfinding();
    // Clears the list (the level's shapes go together).
    ~CCollision_Pathfinding() override;
    const char* GetClassName() const override { return "CCollision_Pathfinding"; }
    // Base reset, then StopAnimation.
    void Reset() override;
    // Base stop, then hidden.
    void StopAnimation() override;

    static void ShowAll();
    static void HideAll();
    static CCollision_Pathfinding* GetFirst();

private:
    CCollision_Pathfinding* m_pNext = nullptr;
};
