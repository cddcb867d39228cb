#include "ui/camp/items/PlayerTooltipOwner.h"

#include "game/player/character/PersoStats.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/PersoEquipment.h"

int32_t CPlayerTooltipOwner::QueryLevel(CGameEntity* pPlayer)
{
    int32_t nLevel = 0;
    if (pPlayer)
        pPlayer->SendDrawMessage(CPersoEquipment::kMessagePlayerLevel, &nLevel, sizeof(nLevel));
    return nLevel;
}

bool CPlayerTooltipOwner::GetTooltipWeaponValues(const STooltipQuery& query, STooltipWeaponValues& out) const
{
    const auto* pCharacter = dynamic_cast<const CPersonnage*>(m_pPlayer);
    const CPersoStats* pStats = pCharacter ? pCharacter->GetStats() : nullptr;
    if (!pStats)
        return false;
    SStatQuery q;
    q.nHandle = query.nHandle;
    q.pInventory = query.pInventory;
    q.nDatabaseItem = query.nRecord;
    q.bIncludeEquipment = query.bIncludeEquipment;
    q.bIncludeModules = query.bIncludeModules;
    q.bIncludeSkills = true;
    out.fMeleeDamage = pStats->GetItemValue2(&q);
    out.fFireDamage = pStats->GetItemValue3(&q);
    out.fNoise = pStats->GetItemValue6(&q);
    out.fFireInterval = pStats->GetItemValue9(&q);
    out.fCapacity = float(pStats->GetItemCapacity(&q));
    out.fReloadTime = pStats->GetItemValue12(&q);
    out.fStoppingPower = pStats->GetItemValue21(&q);
    out.fMeleeStoppingPower = pStats->GetItemValue22(&q);
    out.fMeleePenetration = pStats->GetItemValue23(&q);
    out.fPenetration = pStats->GetItemValue24(&q);
    out.fMeleeStamina = pStats->GetItemValue28(&q);
    out.fDisplayTime = pStats->GetItemValue37(&q);
    out.fCriticDamage = pStats->GetItemValue41(&q);
    out.fCriticStopping = pStats->GetItemValue42(&q);
    out.fCriticPenetration = pStats->GetItemValue44(&q);
    out.fDeployment = pStats->GetModifier44(&q);
    out.fExplosiveBoost = pStats->GetStat(kExplosiveDamageStat, &q);
    out.fMeleeEstimate = -1.0f; // the combo's animation lengths are not known to the screens
    out.fMagazineEstimate = query.nHandle >= 0 ? pStats->GetSustainedDamage(&q) : -1.0f;
    return true;
}

bool CPlayerTooltipOwner::GetStatInfo(int32_t nStat, CPopUpObject::SStatInfo& info)
{
    const char* pName = CPersoStats::GetStatName(nStat);
    if (!pName)
        return false;
    info.nTextId = STooltipLine::kPlainLabel;
    info.pName = pName;
    info.fDefault = CPersoStats::GetStatDefault(nStat);
    info.nDisplay = CPersoStats::GetStatDisplayKind(nStat);
    return true;
}
