#pragma once
// CPlayerTooltipOwner: the character behind the item tooltips of the character and camp screens: its level
// (what its entity answers to the level query) and a weapon's values as its stats give them. Main thread
// only.
#include <cstdint>

#include "ui/framework/buttons/PopUpObject.h"

class CGameEntity;

class CPlayerTooltipOwner final : public IItemTooltipOwner
{
public:
    static constexpr int32_t kExplosiveDamageStat = 34;

    // The character (a player entity; any other entity gives level 0 and no weapon values).
    void SetPlayer(CGameEntity* pPlayer) { m_pPlayer = pPlayer; }
    CGameEntity* GetPlayer() const { return m_pPlayer; }
    // The level given back until the next call (the screens ask it once a rebuild).
    void SetLevel(int32_t nLevel) { m_nLevel = nLevel; }
    // Asks the character's entity for its level now.
    static int32_t QueryLevel(CGameEntity* pPlayer);
    // A character stat as the tooltips' bonus lines show it: its key as the label, its default and display
    // kind from the character stats' table; false outside the table. The game installs it as the tooltips'
    // stat source (CPopUpObject::SetStatInfoSource).
    static bool GetStatInfo(int32_t nStat, CPopUpObject::SStatInfo& info);

    int32_t GetTooltipLevel() const override { return m_nLevel; }
    bool GetTooltipWeaponValues(const STooltipQuery& query, STooltipWeaponValues& out) const override;

private:
    CGameEntity* m_pPlayer = nullptr;
    int32_t m_nLevel = 0;
};
