/*
 * Describes two NPC kinds as lists of named components, each with text attributes and optional
 * child elements, and adds the raid entries that place them. Descriptions and entries are joined
 * by the kind's name, so both functions are needed for an NPC to appear. Both kinds use the
 * walker's animation stores, and their animation attributes are EWalkerAnim values written as
 * text.
 */
#include "tools/sample_data/showcase/BunkerNpcs.h"

#include <string>

#include "tools/sample_data/CampObjectSamples.h"
#include "tools/sample_data/WalkerSamples.h"

namespace SampleData
{
namespace
{
using A = std::vector<std::pair<std::string, std::string>>;

// Writes whole numbers without decimals: 3.0 gives "3", where std::to_string on the float would
// give "3.000000". A fraction is cut off, so 2.5 would become "2".
std::string Number(float f)
{
    return std::to_string(int(f));
}

// A body of the escort's, shown while the hour lies between the bounds (hour x 100).
SNpcComponentData EscortBody(const char* pElement, const char* pMesh, int nFrom, int nTo)
{
    // Each body gets the walker's animation store, whichever mesh it shows, so the animation
    // numbers in the other components hold for all of them.
    return {pElement, A{{"file", pMesh}, {"anim", kWalkerAnimation}},
            {{"Conditions", {}, {{"TimeOfDay", A{{"Min", std::to_string(nFrom)}, {"Max", std::to_string(nTo)}}, {}}}}}};
}
} // namespace

void AddBunkerNpcs(std::vector<SNpcDescriptionData>& npcs)
{
    SNpcDescriptionData escort(kEscortNpc, 1);
    escort.sCategory = "NPC_CATEGORY_ZOMBIE_STALKER";
    // The three bodies' hours meet without gap or overlap: 600 to 1999, 2000 to 2400 and 0 to 599.
    // The spitter's time crosses midnight, so it takes two ranges with the same mesh. Changing
    // kEscortDayFrom or kEscortDayTo moves the neighbouring bounds along.
    escort.components = {
        {"Mesh_Condition", A{{"moverFile", kWalkerMoverMesh}, {"moverAnimFile", kWalkerMoverAnimation}, {"rayCollide", "45"},
                             {"heightCollide", "180"}},
         {EscortBody("Day", kWalkerMesh, kEscortDayFrom, kEscortDayTo), EscortBody("Evening", kSpitterMesh, kEscortDayTo + 1, 2400),
          EscortBody("Night", kSpitterMesh, 0, kEscortDayFrom - 1)}},
        {"Behavior_Static_Simple", A{{"anim", std::to_string(e_WalkerIdle)}}, {}},
        // Its run slows down and limps (the walk's animation under a third of its life) as it loses life.
        {"Move_Walk_Run_Dependent_Life",
         A{{"walkAnim", std::to_string(e_WalkerWalk)}, {"speedWalk", "90"}, {"turnSpeedWalk", "3"},
           {"run33Anim", std::to_string(e_WalkerWalk)}, {"run66Anim", std::to_string(e_WalkerRun)},
           {"run100Anim", std::to_string(e_WalkerRun)}, {"speedRun0", Number(kEscortRunSpeedAtNoLife)},
           {"speedRun100", Number(kEscortRunSpeedAtFullLife)}, {"turnSpeedRun0", "3"}, {"turnSpeedRun100", "6"}},
         {}},
        {"Behavior_DeadWithAnimMover", A{{"anim", std::to_string(e_WalkerDeath)}, {"animMover", std::to_string(e_WalkerDeath)},
                                         {"animSpeed", "1"}}, {}},
        {"Component_Life", A{{"startLife", "100"}}, {}},
        {"Behavior_Follow", A{{"StartFollowDistance", "300"}, {"StartRunDistance", Number(kEscortStartRunDistance)},
                              {"StopFollowDistance", "150"}}, {}},
        {"Team", A{{"Faction", "TEAM_SURVIVORS"}}, {}}};
    npcs.push_back(escort);

    SNpcDescriptionData watcher(kWatcherNpc, 1);
    watcher.sCategory = "NPC_CATEGORY_ZOMBIE_STALKER";
    // The death passes the same number for body and mover, which works because both stores are in
    // EWalkerAnim order. The attack choice has Behavior_Flee as its single entry, so its weight
    // competes with nothing; that name matches the component listed just before it.
    watcher.components = {
        {"Mesh_Simple", A{{"file", kWalkerMesh}, {"anim", kWalkerAnimation}, {"moverFile", kWalkerMoverMesh},
                          {"moverAnimFile", kWalkerMoverAnimation}, {"rayCollide", "45"}, {"heightCollide", "180"}}, {}},
        {"Behavior_Static_Simple", A{{"anim", std::to_string(e_WalkerIdle)}}, {}},
        {"Aggro_On_Screen", A{{"forgetTime", Number(kWatcherForgetTime)}}, {}},
        {"Move_WalkRun", {}, {{"Walk", A{{"animWalk", std::to_string(e_WalkerWalk)}, {"speedWalk", "90"}, {"turnSpeedWalk", "3"}}, {}},
                              {"Run", A{{"animRun", std::to_string(e_WalkerRun)}, {"speedRun", "300"}, {"turnSpeedRun", "5"}}, {}}}},
        {"Behavior_Flee", {}, {}},
        {"Attack_Choice_Random", {}, {{"Behavior_Flee", A{{"weight", "1"}}, {}}}},
        {"Behavior_DeadWithAnimMover", A{{"anim", std::to_string(e_WalkerDeath)}, {"animMover", std::to_string(e_WalkerDeath)},
                                         {"animSpeed", "1"}}, {}},
        {"Component_Life", A{{"startLife", "60"}}, {}},
        {"Component_HealthBar", {}, {}},
        {"Appear", {}, {{"TimeOfDay", A{{"Min", std::to_string(kWatcherShownFrom)}, {"Max", std::to_string(kWatcherShownTo)}}, {}}}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}}};
    npcs.push_back(watcher);
}

void AddBunkerNpcSpawns(SRaidContentData& content)
{
    // The entries are appended after those already in the content, the escort's first. Each asks
    // for one NPC of its kind, and both name the same surface id.
    for (const char* pKind : {kEscortNpc, kWatcherNpc})
    {
        SRaidSpawnData npc;
        npc.nKind = e_RaidEntryNpcs;
        npc.nTotal = 1;
        npc.sNpcType = pKind;
        npc.types = {{kCampNpcSurfaceId, 100}};
        content.spawns.push_back(npc);
    }
}
} // namespace SampleData
