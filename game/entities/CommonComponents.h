#pragma once
// Components that players and NPCs share: the inventory, the network position and the network
// statistics. Their behaviour comes with the subsystems that specify it; here they carry their kinds and
// the values their owners set. Main thread only.
#include <cstdint>

#include "game/entities/GameComponent.h"

enum ECommonComponentKind : int32_t
{
    e_ComponentKind_NetworkPos = 20,
    e_ComponentKind_Inventory = 28,
};

// The items an entity carries: a capacity in items and the kind of its owner (0 a player).
class CGameComponent_Inventory : public CGameComponent
{
public:
    CGameComponent_Inventory(int32_t nCapacity, int32_t nOwnerKind)
        : CGameComponent(e_ComponentKind_Inventory, nullptr, nullptr), m_nCapacity(nCapacity),
          m_nOwnerKind(nOwnerKind)
    {
    }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetOwnerKind() const { return m_nOwnerKind; }
    // The weight carried (units of the items' weights).
    float GetCarriedWeight() const { return m_fCarriedWeight; }
    void SetCarriedWeight(float fWeight) { m_fCarriedWeight = fWeight; }

private:
    int32_t m_nCapacity;
    int32_t m_nOwnerKind;
    float m_fCarriedWeight = 0.0f;
};

class CGameComponent_NetworkPos : public CGameComponent
{
public:
    CGameComponent_NetworkPos() : CGameComponent(e_ComponentKind_NetworkPos, nullptr, nullptr) {}
};

class CGameComponent_NetworkStat : public CGameComponent
{
public:
    CGameComponent_NetworkStat() : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr) {}
};
