// The build-time tables of the platform statistics and achievements: the 254 statistics' API names, the 49
// achievements' API names with their flag statistics, and the 15 statistic-bound achievement links.
#include "online/stats/StatisticTables.h"

namespace
{
// clang-format off
constexpr const char* kStatisticNames[kStatisticCount] = {
    "nbDeaths", "nbDeathByUnknown", "nbDeathByPlayer", "nbDeathByClassic",
    "nbDeathByStalker", "nbDeathByBomber", "nbDeathByHalfZombie", "nbDeathByAcidSpitter",
    "nbDeathByCarnivalKing", "nbDeathByDeer", "nbDeathByDeerZombie", "nbDeathByCrocodile",
    "nbDeathByCrocodileZombie", "nbDeathByBear", "nbDeathByBearZombie", "nbDeathByPelican",
    "nbDeathByPelicanZombie", "nbDeathByRottweiler", "nbDeathByRottweilerZombie", "nbDeathByCoyote",
    "nbDeathByCoyoteZombie", "nbDeathByCrow", "nbDeathByCrowZombie", "nbDeathByTurtle",
    "nbDeathByTurtleZombie", "nbDeathByTurkey", "nbDeathByTurkeyZombie", "nbDeathsOnCamp",
    "nbDeathsOnRaidS00R01", "nbDeathsOnRaidS00R02", "nbDeathsOnRaidS00R03", "nbDeathsOnRaidS00R04",
    "nbDeathsOnRaidS00R05", "nbDeathsOnRaidS01R01", "nbDeathsOnRaidS01R02", "nbDeathsOnRaidS01R03",
    "nbDeathsOnRaidS01R04", "nbDeathsOnRaidS01R05", "nbDeathsOnRaidS01R06", "nbDeathsOnRaidS01R07",
    "nbDeathsOnRaidS01R08", "nbDeathsOnRaidS01R09", "nbDeathsOnRaidS01R10", "nbDeathsOnRaidS01R11",
    "nbDeathsOnRaidS01R12", "nbDeathsOnRaidS01R13", "nbDeathsOnRaidS01R14", "nbDeathsOnRaidS01R15",
    "nbDeathsOnRaidS01R16", "nbDeathsOnRaidS02R01", "nbDeathsOnRaidS02R02", "nbDeathsOnRaidS02R03",
    "nbDeathsOnRaidS02R04", "nbDeathsOnRaidS02R05", "nbDeathsOnRaidS02R06", "nbDeathsOnRaidS02R07",
    "nbDeathsOnRaidS02R08", "nbDeathsOnRaidS02R09", "nbDeathsOnRaidS02R10", "nbDeathsOnRaidS03R01",
    "nbDeathsOnRaidS03R02", "nbDeathsOnRaidS03R03", "nbDeathsOnRaidS03R04", "nbDeathsOnRaidS03R05",
    "nbDeathsOnRaidS03R06", "nbDeathsOnRaidS03R07", "nbDeathsOnRaidS03R08", "nbDeathsOnRaidS03R09",
    "nbDeathsOnRaidS04R01", "nbDeathsOnRaidS04R02", "nbDeathsOnRaidS04R03", "nbDeathsOnRaidS04R04",
    "nbDeathsOnRaidS04R05", "nbDeathsOnRaidS04R06", "nbDeathsOnRaidS04R07", "nbDeathsOnRaidS04R08",
    "nbDeathsOnRaidS04R09", "nbDeathsOnRaidS04R10", "nbDeathsOnRaidS04R11", "nbDeathsOnRaidS04R12",
    "nbDeathsOnRaidS04R13", "nbDeathsOnRaidS04R14", "nbDeathsOnRaidS04R15", "nbDeathsOnRaidS04R16",
    "nbDeathsOnRaidS04R17", "nbDeathsOnRaidS04R18", "nbDeathsOnRaidS04R19", "nbDeathsOnRaidS04R20",
    "nbDeathsOnRaidS05R01", "nbDeathsOnRaidS05R02", "nbDeathsOnRaidS05R03", "nbDeathsOnRaidS05R04",
    "nbDeathsOnRaidS05R05", "nbDeathsOnRaidS05R06", "nbDeathsOnRaidS05R07", "nbDeathsOnRaidS05R08",
    "nbDeathsOnRaidS05R09", "nbFinishMove", "new_NbHeadshots", "new_NbTotalKills",
    "nbKillsUnknown", "new_NbKill_Zombie", "new_NbKill_HalfZombie", "new_NbKill_Stalker",
    "new_NbKill_Bomber", "nbKillsAcidSpitter", "new_NbKill_CarnivalKing", "nbKillsDeer",
    "new_NbKill_DeerZombie", "nbKillsCrocodile", "new_NbKill_CrocodileZombie", "nbKillsBear",
    "new_NbKill_BearZombie", "nbKillsPelican", "new_NbKill_PelicanZombie", "nbKillsRottweiler",
    "new_NbKill_RottweilerZombie", "nbKillsCoyote", "new_NbKill_CoyoteZombie", "nbKillsCrow",
    "new_NbKill_CrowZombie", "nbKillsTurtle", "new_NbKill_TurtleZombie", "nbKillsTurkey",
    "new_NbKill_TurkeyZombie", "nbKillsWithGuns", "nbKillsWithMachineGuns", "nbKillsWithShotguns",
    "nbKillsWithSnipers", "nbKillsWithBows", "nbKillsWithCrossbows", "nbKillsWithBoomerangs",
    "nbKillsWithMelee", "version", "nbPlayer_Control_Keyboard", "nbPlayer_Control_Pad",
    "timePlayed_Friend_Alone", "timePlayed_Friend_Coop", "timePlayed_Friend_Online", "timePlayed_Mode_Local",
    "timePlayed_Mode_Online", "timePlayed_Camp_Public", "timePlayed_Camp_Private", "timePlayed_Menu",
    "nbQuestsDone", "system_Processor_x64", "system_Processor_ARM", "system_Processor_IA64",
    "system_Processor_x86", "system_Processor_Unknown", "system_OS_Windows_5_0", "system_OS_Windows_5_1",
    "system_OS_Windows_5_2", "system_OS_Windows_6_0", "system_OS_Windows_6_1", "system_OS_Windows_6_2",
    "system_OS_Windows_6_3", "system_OS_Windows_10_0", "system_OS_Windows_Unknown", "system_RAM_1",
    "system_RAM_2", "system_RAM_4", "system_RAM_8", "system_RAM_16",
    "system_RAM_32", "system_RAM_More", "system_RAM_Unknown", "new_NbKillWithSilverBullet",
    "new_NbKillWithSilexAmmo", "new_NbKillWithTraps", "new_NbKillInLastStand", "new_NbKillWithBomberExplos",
    "new_NbRaidDoneInCoop", "new_NbAlliesHelped", "new_NbWeaponsUpraded", "new_NbPotionsUsed",
    "new_NbPickLockDone", "nbKillWithChargedMelee", "achievement", "achievement_First_Barsk_Challenge_Intact",
    "achievement_Half_Barsk_Challenges_Intact", "achievement_All_Barsk_Challenges_Intact", "achievement_Player_Max_Level", "achievement_Kill_X_Humanoid_Zombies",
    "achievement_Kill_X_Animals_Zombies_Each_Species", "achievement_Kill_X_Night_Zombies", "achievement_Finish_All_Elites_Quests", "achievement_KIll_X_Enemies",
    "achievement_Final_Battle_Without_Powerups", "achievement_Make_X_Critical_Strikes", "achievement_Kill_X_Zombies_With_Silver_Ammo", "achievement_Kill_X_Zombies_With_Silex_Ammo",
    "achievement_First_Charged_Attack", "achievement_Kill_2_Enemies_With_Melee_Attack", "achievement_2_Zombies_1_Arrow", "achievement_Kill_X_Zombies_With_Traps",
    "achievement_Kill_X_Zombies_In_Last_Stand", "achievement_Kill_X_Zombies_With_Bomber_Explos", "achievement_Max_All_Survivors_Perks", "achievement_Max_All_Weapon_Perks",
    "achievement_Max_All_Stamina_Perks", "achievement_Max_All_Skill_Perks", "achievement_Max_All_Danger_Perks", "achievement_Camp_Max_Level",
    "achievement_Cook_All_Receipes", "achievement_Craft_All_Potions", "achievement_Craft_All_Armors", "achievement_Craft_All_Weapons",
    "achievement_Finish_First_Raid_Coop", "achievement_Finish_X_Raids_Coop", "achievement_Finish_First_Barsk_Challenge_Coop", "achievement_First_Avatar_Customization",
    "achievement_Help_X_Times_Ally_In_Last_Stand", "achievement_Give_Ressource_To_Ally_Once", "achievement_Join_Public_Camp", "achievement_Enter_Barsk_Bunker_Once",
    "achievement_Collect_All_Plants_Type", "achievement_Meet_Every_NPC", "achievement_Upgrade_One_Weapon_With_Module", "achievement_Upgrade_X_Weapons_With_Modules",
    "achievement_Finish_All_Quests_Events", "achievement_Craft_First_Potion", "achievement_All_Secondary_Objectives_In_Raid", "achievement_Finish_All_NPC_Quests",
    "achievement_Use_X_Potions", "achievement_Wear_The_Jester_Hat", "achievement_Trigger_Car_Alarm_With_Trashbin", "achievement_Wear_Pet_Once",
    "achievement_First_Pick_Lock", "achievement_Pick_Lock_X_Times", "branch_public", "branch_beta",
    "branch_zorv", "branch_unknown", "nbKillsRabbit", "new_NbKill_RabbitZombie",
    "nbKillsPig", "new_NbKill_PigZombie", "nbDeathByRabbit", "nbDeathByRabbitZombie",
    "nbDeathByPig", "nbDeathByPigZombie", "language_English", "language_French",
    "language_German", "language_Spanish", "language_Italian", "language_Russian",
    "language_BrazilianPortuguese", "language_Turkish", "language_Japanese", "language_Thai",
    "language_Koreana", "language_Simpl_Chinese",
};
// The position is the achievement number, which the link rows use as their second value: {98, 9,
// 1} joins statistic 98, new_NbHeadshots, to entry 9, ID_Make_X_Critical_Strikes.
// GetAchievementFlagStatistic also computes from this order, so inserting or moving a name shifts
// both. The texts are identifiers known to the platform, so unusual spellings such as "Receipes"
// have to stay as they are. A missing name would still compile and leave a null pointer at the
// end, while one too many is a compile error.
constexpr const char* kAchievementNames[kAchievementCount] = {
    "ID_Barsk_First_Challenge_Intact", "ID_Barsk_Half_Challenge_Intact", "ID_Barsk_All_Challenge_Intact",
    "ID_Player_Max_Level", "ID_Kill_X_Humanoid_Zombies", "ID_Kill_X_Animals_Zombies_Each_Species",
    "ID_Kill_X_Night_Zombies", "ID_Finish_All_Elites_Quests", "ID_Kill_X_Enemies",
    "ID_Make_X_Critical_Strikes", "ID_Kill_X_Zombies_With_Silver_Ammo", "ID_Kill_X_Zombies_With_Silex_Ammo",
    "ID_First_Charged_Attack", "ID_Kill_2+_Enemies_With_Melee_Attack", "ID_2_Zombies_1_Arrow",
    "ID_Kill_X_Zombies_With_Traps", "ID_Kill_X_Zombies_In_Last_Stand", "ID_Kill_X_Zombies_With_Bomber_Explos",
    "ID_Max_All_Survival_Perks", "ID_Max_All_Weapon_Perks", "ID_Max_All_Stamina_Perks",
    "ID_Max_All_Skill_Perks", "ID_Max_All_Danger_Perks", "ID_Camp_Max_Level",
    "ID_Cook_All_Receipes", "ID_Craft_All_Potions", "ID_Craft_All_Armors",
    "ID_Craft_All_Weapons", "ID_Finish_First_Raid_Coop", "ID_Finish_X_Raids_Coop",
    "ID_Finish_First_Barsk_Challenge_Coop", "ID_First_Avatar_Customization", "ID_Help_X_Times_Ally_In_Last_Stand",
    "ID_Give_Ressource_To_Ally_Once", "ID_Join_A_Public_Camp", "ID_Enter_Barsk_Bunker_Once",
    "ID_Collect_All_Plants_Type", "ID_Meet_Every_NPC", "ID_Upgrade_One_Weapon_With_Modules",
    "ID_Upgrade_X_Weapon_With_Modules", "ID_Finish_All_Quests_Events", "ID_Craft_First_Potion",
    "ID_Finish_All_NPC_Quests", "ID_Use_X_Potions", "ID_Wear_The_Jester_Hat",
    "ID_Trigger_Car_Alarm_With_TrashBin", "ID_Wear_Pet_Once", "ID_First_Picklock",
    "ID_Picklock_X_Times",
};
// clang-format on
constexpr SStatAchievementLink kLinks[kStatAchievementLinkCount] = {
    {98, 9, 1},   {99, 8, 1},   {170, 16, 1}, {171, 17, 1}, {172, 29, 1}, {173, 32, 1}, {169, 15, 1}, {174, 39, 1},
    {175, 43, 1}, {176, 48, 1}, {167, 10, 1}, {168, 11, 1}, {-1, 4, 1},   {-1, 5, 0},   {-1, 6, 1},
};
} // namespace

// The number is the position in kStatisticNames: 0 gives "nbDeaths" and 253
// "language_Simpl_Chinese". Anything outside gives null, including the -1 that some link rows
// carry in place of a statistic, so a caller has to test the result before using it as text. The
// text is a literal and lives as long as the program.
const char* GetStatisticApiName(int32_t nStat)
{
    return nStat >= 0 && nStat < kStatisticCount ? kStatisticNames[nStat] : nullptr;
}

// Returns 1 for the eight timePlayed_ statistics and 0 for the rest. The limits are plain
// positions in kStatisticNames and must move with them: 135, nbPlayer_Control_Pad, gives 0; 136,
// timePlayed_Friend_Alone, gives 1; 143, timePlayed_Menu, gives 1; 144, nbQuestsDone, gives 0. A
// number outside the table also gives 0, so the result does not show whether the statistic exists.
int32_t GetStatisticKind(int32_t nStat)
{
    return nStat >= 136 && nStat <= 143 ? 1 : 0;
}

// Works as GetStatisticApiName does, on the shorter table: 0 gives
// "ID_Barsk_First_Challenge_Intact", 48 gives "ID_Picklock_X_Times", and -1 or 49 gives null.
// Achievement numbers and statistic numbers are separate ranges, so the same number means
// different things to the two functions.
const char* GetAchievementApiName(int32_t nAchievement)
{
    return nAchievement >= 0 && nAchievement < kAchievementCount ? kAchievementNames[nAchievement] : nullptr;
}

// Computes the position of the achievement's own "achievement_" entry in kStatisticNames instead
// of storing it. Both tables list the achievements in the same order, but the statistics hold two
// extra entries with no achievement: 188, achievement_Final_Battle_Without_Powerups, and 222,
// achievement_All_Secondary_Objectives_In_Raid. Each one passed adds 1 to the offset, which is why
// there are three ranges. A change to the order of either table has to be carried over here.
int32_t GetAchievementFlagStatistic(int32_t nAchievement)
{
    // Checked first, because the arithmetic below would turn a number such as 49 into 230,
    // branch_public, which is a valid statistic but no achievement flag.
    if (nAchievement < 0 || nAchievement >= kAchievementCount)
        return kNoFlagStatistic;
    // Before the first extra entry: achievement 0 gives 179,
    // achievement_First_Barsk_Challenge_Intact, and 8 gives 187, achievement_KIll_X_Enemies.
    if (nAchievement <= 8)
        return 179 + nAchievement;
    // Achievement 9 gives 189, stepping over 188, and 41 gives 221,
    // achievement_Craft_First_Potion. From 42 on the second extra entry is passed as well: 42
    // gives 223, achievement_Finish_All_NPC_Quests, and the last one, 48, gives 229,
    // achievement_Pick_Lock_X_Times.
    return nAchievement <= 41 ? 180 + nAchievement : 181 + nAchievement;
}

// Meant for walking the rows from 0 to kStatAchievementLinkCount - 1. The reference points into a
// constant table and stays valid for the whole run. The rows are not sorted by statistic or
// achievement, so finding one takes a search. The last three, for achievements 4, 5 and 6, have -1
// as their statistic and must not be used to index statistics.
const SStatAchievementLink& GetStatAchievementLink(int32_t nRow)
{
    // A reference cannot be null, so a row outside the table yields row 0, {98, 9, 1}; the caller
    // cannot tell this from a real request for row 0 and has to keep the index in range itself.
    return kLinks[nRow >= 0 && nRow < kStatAchievementLinkCount ? nRow : 0];
}
