#pragma once
// The small entity classes of the level pools whose behaviour comes from their components: ground puddles
// (type 2008), the wave spawner (2009, one per level, with its wave components), special buildings (2013, registered while in use,
// at most 10) and private chests (2012). Each only answers where it is; InstallWorldEntityKindsInSession
// installs their pool makers. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/EntityTypes.h"

// A ground puddle: it stands where its puddle component puts it (the origin at construction).
class CGameEntity_GroundPuddle : public CGameEntity
{
public:
    CGameEntity_GroundPuddle() { SetEntityType(kEntityTypeGroundPuddle); }
    void GetPosition(SEntityPosition* pOut) override;
    void SetPuddlePosition(const float* pPosition3);

private:
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
};

// The level's wave spawner, reachable while it exists; it stands at the origin.
class CGameEntity_WaveSpawner : public CGameEntity
{
public:
    CGameEntity_WaveSpawner();
    ~CGameEntity_WaveSpawner() override;
    static CGameEntity_WaveSpawner* Get();
    void GetPosition(SEntityPosition* pOut) override;
};

// The buildings' position: the 48-byte building record of draw message 171, asked presented.
class CGameEntity_SpecialBuilding : public CGameEntity
{
public:
    static constexpr int32_t kMaxRegistered = 10;
    CGameEntity_SpecialBuilding() { SetEntityType(kEntityTypeSpecialBuilding); }
    ~CGameEntity_SpecialBuilding() override;
    // The entity reset, then the registry (when it holds fewer than 10).
    void Reset() override;
    // Every registry entry of the entity removed (each replaced by the last), then the deactivation.
    void Deactivate() override;
    void GetPosition(SEntityPosition* pOut) override;
    static int32_t GetRegisteredCount();
    static CGameEntity_SpecialBuilding* GetRegistered(int32_t n);

private:
    void LeaveSpecialRegistry();
};

class CGameEntity_PrivateChest : public CGameEntity
{
public:
    CGameEntity_PrivateChest() { SetEntityType(kEntityTypePrivateChest); }
    void GetPosition(SEntityPosition* pOut) override;
};

// Installs the pool makers of these kinds and the services of every entity's sound component (the level's
// 3D sounds and the camera shake); Uninstall takes them away again.
void InstallWorldEntityKindsInSession();
void UninstallWorldEntityKindsFromSession();
