/*
 * Gathers the numbers an item tooltip shows for a character. GetTooltipWeaponValues turns the
 * tooltip's query into a stat query, reads the weapon's values through it, and then derives two
 * damage estimates, the melee one through MeleeEstimate. The level takes a separate path:
 * QueryLevel asks the entity at once, while GetTooltipLevel returns what SetLevel stored, so a
 * caller has to pass the one to the other. In the estimates, -1 stands for unknown.
 */
#include "ui/camp/items/PlayerTooltipOwner.h"

#include <cmath>

#include "engine/scene/anim/AnimPlayer.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/GameDataXML.h"
#include "game/player/character/PersoStats.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/PersoEquipment.h"

// The entity writes its answer into the local record while the message is being sent, so the
// record starts at zero for a null player or one that does not answer.
int32_t CPlayerTooltipOwner::QueryLevel(CGameEntity* pPlayer)
{
    // The level component answers its whole record (level, progression), not a lone level; no answer: 0.
    CGameComponent_GlobalLevel::SLevelQuery query{0, 0};
    if (pPlayer)
        pPlayer->SendDrawMessage(CPersoEquipment::kMessagePlayerLevel, &query, int32_t(sizeof(query)));
    return query.nLevel;
}

float CPlayerTooltipOwner::MeleeEstimate(float fDamage, const CMeleeCombosXML* pCombos, int32_t nComboSet,
                                         float (*pAnimLength)(const void* pContext, int32_t nAnim),
                                         const void* pContext)
{
    if (!pCombos || !pAnimLength || nComboSet < 0 || nComboSet >= pCombos->GetComboSetCount())
        return -1.0f;
    float fS1 = 0.0f, fS2 = 0.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < pCombos->GetComboAttackCount(nComboSet); ++i)
    {
        const SComboAttack& attack = pCombos->GetComboAttack(nComboSet, i);
        const float fLength = pAnimLength(pContext, attack.nAnim);
        // Written as a negated test so that a NaN length is skipped too; past this point both
        // divisors are positive.
        if (!(fLength > 0.0f))
            continue;
        // The combo time can shorten an attack but not stretch it. With damage 10, scale 1.5,
        // combo time 0.5 and length 1.0, the sums gain 30 and 15, and a lone attack gives 22.5.
        const float fDuration = attack.fComboTime > 0.0f ? std::fmin(attack.fComboTime, fLength) : fLength;
        fS1 += fDamage * attack.fDamageScale / fDuration;
        fS2 += fDamage * attack.fDamageScale / fLength;
        ++n;
    }
    // Divides by the attacks counted, not by the size of the set, so skipped ones do not lower the
    // average.
    return n > 0 ? (fS1 / float(n) + fS2 / float(n)) * 0.5f : -1.0f;
}

bool CPlayerTooltipOwner::GetTooltipWeaponValues(const STooltipQuery& query, STooltipWeaponValues& out) const
{
    // The cast gives null for no player as well as for an entity that is not a character; both
    // return false with the output untouched.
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
    // Skills count in every query, whereas equipment and modules follow the caller's choice.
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
    // Stays at -1 when the record index is outside the object table.
    out.fMeleeEstimate = -1.0f;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (pData && query.nRecord >= 0 && query.nRecord < pData->GetObjectCount())
    {
        const SObjectRecord* pRecord = pData->GetObjectRecord(query.nRecord);
        // Captures nothing, so that it converts to the plain function pointer MeleeEstimate takes;
        // the character travels as the context and must be passed as a CPersonnage for the cast
        // back to hold. A missing instance or player gives length 0, which leaves the attack out.
        auto animLength = [](const void* pContext, int32_t nAnim) -> float {
            CMorvaPerso* pInstance = static_cast<const CPersonnage*>(pContext)->GetCharacterInstance();
            CAnimPlayer* pAnims = pInstance ? pInstance->GetAnimPlayer() : nullptr;
            return pAnims && nAnim >= 0 ? pAnims->GetAnimLength(nAnim) : 0.0f;
        };
        if (pRecord)
            out.fMeleeEstimate = MeleeEstimate(out.fMeleeDamage, CMeleeCombosXML::Get(),
                                               pRecord->weapon.nMeleeComboSet, animLength, pCharacter);
    }
    // Needs an actual item: a query by record alone, with a negative handle, gets -1.
    out.fMagazineEstimate = query.nHandle >= 0 ? pStats->GetSustainedDamage(&q) : -1.0f;
    return true;
}

bool CPlayerTooltipOwner::GetStatInfo(int32_t nStat, CPopUpObject::SStatInfo& info)
{
    const char* pName = CPersoStats::GetStatName(nStat);
    // A stat without a name is outside the table; the caller's info is left as it was.
    if (!pName)
        return false;
    info.nTextId = CPersoStats::GetStatTextId(nStat);
    info.pName = pName; // the label when the language holds no text at the id
    info.fDefault = CPersoStats::GetStatDefault(nStat);
    info.nDisplay = CPersoStats::GetStatDisplayKind(nStat);
    return true;
}
