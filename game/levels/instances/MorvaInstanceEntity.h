#pragma once
// CMorvaInstanceEntity: the engine instance that shows a game entity (a movable object, a chest). It keeps
// the network id of the entity and hands the animation events meant for the entity's components (kinds 8
// and 10 to 15) to that entity; every other custom key is handled as by any custom instance. Main thread
// only.
#include <cstdint>

#include "game/levels/instances/MorvaInstanceCustom.h"

class CMorvaInstanceEntity : public CMorvaInstanceCustom
{
public:
    static constexpr uint32_t kTypeEntity = 12;

    CMorvaInstanceEntity() { m_nTypeWord = kTypeEntity; }

    void SetEntityNetworkId(int32_t nNetworkId) { m_nEntityNetworkId = nNetworkId; }
    int32_t GetEntityNetworkId() const { return m_nEntityNetworkId; }

    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;
    // The component that shows its entity owns it: the world only takes it out when the world goes.
    bool IsOwnedByWorld() const override { return false; }

private:
    int32_t m_nEntityNetworkId = -1;
};

class CGameEntity;
class CKelvarInstance;
// The entity a world instance stands for: the instance itself when it is an entity (a character), the
// entity an entity instance shows (a building, a door, a chest) while that entity is in play, else null.
CGameEntity* GetEntityOfInstance(CKelvarInstance* pInstance);
