#pragma once
// CPlayerTooltipOwner: the character behind the item tooltips of the character and camp screens: its level
// (what its entity answers to the level query) and a weapon's values as its stats give them. Main thread
// only.
#include <cstdint>

#include "ui/framework/buttons/PopUpObject.h"

class CGameEntity;
class CMeleeCombosXML;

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

    // Damage a second over a melee combo set: for each of its n attacks, of animation length L (seconds,
    // through the callback), damage factor C and duration M (its combo time; L when not positive),
    // s1 += d x C / min(M, L) and s2 += d x C / L; the result is (s1 / n + s2 / n) / 2. Attacks whose
    // animation has no length are left out; -1 (unknown) without a table, a valid set or any counted attack.
    static float MeleeEstimate(float fDamage, const CMeleeCombosXML* pCombos, int32_t nComboSet,
                               float (*pAnimLength)(const void* pContext, int32_t nAnim), const void* pContext);

    int32_t GetTooltipLevel() const override { return m_nLevel; }
    bool GetTooltipWeaponValues(const STooltipQuery& query, STooltipWeaponValues& out) const override;

private:
    CGameEntity* m_pPlayer = nullptr;
    int32_t m_nLevel = 0;
};
