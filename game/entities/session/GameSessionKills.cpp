// The game session's kill statistics (CGameSession::RegisterKill): a kill credited to this peer counts
// into the total, the last-stand kills, the victim's NPC category, the weapon's class, the ammunition's
// kind and the melee and headshot statistics, and grants the kill achievements, from the hit history's
// record of the killing hit. Main thread only.
#include "game/entities/session/GameSession.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/session/SessionPlayers.h"

namespace
{
// The kill statistic of each NPC category (0-27); 27, the unknown category, also counts victims without
// an NPC description.
constexpr const char* kKillStatisticOfCategory[CGameSession::kNpcCategories] = {
    "new_NbKill_Stalker",        "new_NbKill_HalfZombie",      "new_NbKill_Zombie",
    "new_NbKill_CarnivalKing",   "new_NbKill_Bomber",          "nbKillsAcidSpitter",
    "nbKillsRottweiler",         "new_NbKill_RottweilerZombie", "new_NbKill_CoyoteZombie",
    "nbKillsTurtle",             "new_NbKill_TurtleZombie",    "nbKillsCrow",
    "new_NbKill_CrowZombie",     "nbKillsDeer",                "new_NbKill_DeerZombie",
    "nbKillsPelican",            "new_NbKill_PelicanZombie",   "nbKillsCrocodile",
    "new_NbKill_CrocodileZombie", "nbKillsBear",               "new_NbKill_BearZombie",
    "nbKillsTurkey",             "new_NbKill_TurkeyZombie",    "nbKillsPig",
    "new_NbKill_PigZombie",      "nbKillsRabbit",              "new_NbKill_RabbitZombie",
    "nbKillsUnknown"};

// The last index of the table above. RegisterKill falls back to it for a category below 0 or past
// the table, so the table lookup there stays in range.
constexpr int32_t kKillsUnknownCategory = 27;
// Compared with the attacker's action state at the moment the kill is registered, not at the
// moment of the hit.
constexpr int32_t kLastStandActionState = 21;
constexpr uint8_t kKillHitKindMeleeA = 2;
constexpr uint8_t kKillHitKindMeleeB = 3;
constexpr uint8_t kKillHitKindBomberExplosion = 9;
constexpr uint8_t kKillHitKindTrap = 41;
// Weapon classes (the game database's "WeaponType") and ammunition kinds ("AmmoCategory").
constexpr int32_t kKillWeaponMelee = 0;
constexpr int32_t kKillWeaponCrossbow = 8;
constexpr int32_t kKillWeaponBow = 9;
// Upper bound of the weapon classes that have a statistic; a class above it, or a negative one,
// counts under no weapon class.
constexpr int32_t kKillWeaponLastCounted = 10;
// Achievements a kill grants.
constexpr int32_t kAchievementFirstChargedAttack = 12;
constexpr int32_t kAchievementTwoWithMelee = 13;
constexpr int32_t kAchievementTwoWithOneArrow = 14;

// Maps a killed entity's type to its category. While it is null, RegisterKill takes -1 and so
// counts the victim under category 27.
CGameSession::FNpcCategoryLookup s_pfnKillCategory = nullptr; // main thread

// RegisterKill passes only classes 1 to 10, so the default case stands for 1 and 2. If the
// caller's upper bound is raised, the new classes land in the default too, unless they get a case
// here.
const char* WeaponClassStatistic(int32_t nClass)
{
    switch (nClass)
    {
    case 3:
    case 4: return "nbKillsWithMachineGuns";
    case 5:
    case 6: return "nbKillsWithSnipers";
    case 7: return "nbKillsWithShotguns";
    case kKillWeaponCrossbow: return "nbKillsWithCrossbows";
    case kKillWeaponBow: return "nbKillsWithBows";
    case 10: return "nbKillsWithBoomerangs";
    default: return "nbKillsWithGuns"; // the other classes up to 10
    }
}

// Null for a negative index or without a loaded database; the caller then skips the statistics
// that depend on that item.
const SObjectRecord* KillItem(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 ? pData->GetObjectRecord(nIndex) : nullptr;
}
} // namespace

void CGameSession::SetNpcCategoryLookup(FNpcCategoryLookup pfn)
{
    s_pfnKillCategory = pfn;
}

// Gives null outside the table, unlike RegisterKill, which turns such a category into 27.
const char* CGameSession::GetKillStatisticOfCategory(int32_t nCategory)
{
    return nCategory >= 0 && nCategory < kNpcCategories ? kKillStatisticOfCategory[nCategory] : nullptr;
}

// Counts first what needs no hit record (the total and the victim's category), then what is read
// from the record. For example, the second kill of one bow hit raises m_nKills from 1 to 2, counts
// "nbKillsWithBows" for class 9 and triggers trophy 14; with m_nFlag set it also counts a
// headshot.
void CGameSession::RegisterKill(int32_t nHitId, int32_t nKilledEntityType)
{
    ISessionShell& shell = GetShell();
    SGameEventEntry* pHit = GetGameEventRing().FindByHitId(nHitId);
    shell.IncrementStatistic("new_NbTotalKills");
    // Kills made by a player in last stand.
    if (pHit)
        if (const ISessionPlayers* pPlayers = GetSessionPlayers())
            ForEachPlayer([&](CPersonnage& player) {
                // The attacker is known only by network id, so each player of the session is
                // compared with it; an attacker who is no player matches none.
                if (pPlayers->GetNetworkId(&player) == pHit->m_nAttackerId &&
                    pPlayers->GetActionState(&player) == kLastStandActionState)
                    shell.IncrementStatistic("new_NbKillInLastStand");
            });
    int32_t nCategory = s_pfnKillCategory ? s_pfnKillCategory(nKilledEntityType) : -1;
    if (nCategory < 0 || nCategory >= kNpcCategories)
        nCategory = kKillsUnknownCategory;
    shell.IncrementStatistic(kKillStatisticOfCategory[nCategory]);
    // Without the record there is no weapon, ammunition or flag to read, so the kill keeps only
    // the total and category counted above.
    if (!pHit)
    {
        DebugConsolePrintf(&GetDebugMenu(), "NO HIT INFO");
        return;
    }

    // Raised before the tests below: the first kill of a hit leaves 1, and the second leaves 2 and
    // passes the "> 1" tests. The count lives in the hit's record, so kills by separate hits don't
    // add up.
    ++pHit->m_nKills;
    bool bMelee = pHit->m_nHitKind == kKillHitKindMeleeA || pHit->m_nHitKind == kKillHitKindMeleeB;
    if (pHit->m_nHitKind == kKillHitKindBomberExplosion)
        shell.IncrementStatistic("new_NbKillWithBomberExplos");
    if (pHit->m_nHitKind == kKillHitKindTrap)
        shell.IncrementStatistic("new_NbKillWithTraps");
    if (const SObjectRecord* pWeapon = KillItem(pHit->m_nWeaponItemId))
    {
        const int32_t nClass = pWeapon->weapon.nWeaponType;
        // A melee weapon makes the kill a melee one even if the hit kind is neither 2 nor 3. It
        // gets no class statistic here, because the melee block below counts it.
        if (nClass == kKillWeaponMelee)
            bMelee = true;
        else if (nClass > kKillWeaponMelee && nClass <= kKillWeaponLastCounted)
        {
            shell.IncrementStatistic(WeaponClassStatistic(nClass));
            if ((nClass == kKillWeaponCrossbow || nClass == kKillWeaponBow) && pHit->m_nKills > 1)
                shell.TriggerTrophy(kAchievementTwoWithOneArrow);
        }
    }
    // For this lookup m_nValue is taken as the index of the ammunition's item; a negative value
    // finds no record and counts nothing.
    if (const SObjectRecord* pAmmunition = KillItem(pHit->m_nValue))
    {
        const int32_t nKind = pAmmunition->ammunition.nAmmoCategory;
        if (nKind == 1 || nKind == 5)
            shell.IncrementStatistic("new_NbKillWithSilverBullet");
        else if (nKind == 12)
            shell.IncrementStatistic("new_NbKillWithSilexAmmo");
    }
    if (bMelee)
    {
        shell.IncrementStatistic("nbKillsWithMelee");
        if (pHit->m_nKills > 1)
            shell.TriggerTrophy(kAchievementTwoWithMelee);
        // The flag means a charged attack for a melee kill and a headshot for any other, so bMelee
        // must be settled by both the hit kind and the weapon class before this point.
        if (pHit->m_nFlag)
        {
            shell.IncrementStatistic("nbKillWithChargedMelee");
            shell.TriggerTrophy(kAchievementFirstChargedAttack);
        }
    }
    else if (pHit->m_nFlag)
        shell.IncrementStatistic("new_NbHeadshots");
}
