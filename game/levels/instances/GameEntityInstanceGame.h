#pragma once
// CGameEntity_InstanceGame: a placed game instance that is also a game entity made of components (the
// characters, movable objects). Both parts have a Reset and an Update of their own: in a class of both,
// they are reached as InstanceReset / InstanceUpdate (the instance's) and EntityReset / EntityUpdate (the
// entity's), which subclasses override; callers of the plain names go through AsInstance or AsEntity.
// Main thread.
#include "game/entities/entity/GameEntity.h"
#include "game/levels/instances/GameObject.h"

// The instance part, its shared names renamed.
class CGameInstancePart : public CInstance_Game
{
public:
    void Reset() final { InstanceReset(); }
    void Update() final { InstanceUpdate(); }
    virtual void InstanceReset() { CInstance_Game::Reset(); }
    virtual void InstanceUpdate() { CInstance_Game::Update(); }
};

// The entity part, its shared names renamed.
class CGameEntityPart : public CGameEntity
{
public:
    void Reset() final { EntityReset(); }
    void Update() final { EntityUpdate(); }
    void GetPosition(SEntityPosition* pOut) final { EntityGetPosition(pOut); }
    virtual void EntityReset() { CGameEntity::Reset(); }
    virtual void EntityUpdate() { CGameEntity::Update(); }
    virtual void EntityGetPosition(SEntityPosition* pOut) = 0;
};

class CGameEntity_InstanceGame : public CGameInstancePart, public CGameEntityPart
{
public:
    using CInstance_Game::GetPosition;

    CInstance_Game* AsInstance() { return this; }
    CGameEntity* AsEntity() { return this; }
    const CGameEntity* AsEntity() const { return this; }
    // The entity's position: the instance's, owner role none, not pinned.
    void EntityGetPosition(SEntityPosition* pOut) override;
};
