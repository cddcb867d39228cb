#include "tools/sample_data/CampObjectSamples.h"

#include "tools/mesh_samples/MeshSamples.h"
#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/WalkerSamples.h"

namespace SampleData
{
namespace
{
using A = std::vector<std::pair<std::string, std::string>>;
} // namespace

void AddCampObjects(SWorldDescriptionData& world)
{
    SWorldObjectData barrel{kBarrelId, kBarrelMesh, "", "LOOT_CRATE"};
    barrel.fBlastDamage = kBarrelBlast[0];
    barrel.fBlastRadiusMax = kBarrelBlast[1];
    barrel.fBlastRadius0 = kBarrelBlast[2];
    barrel.fBlastStoppingPower = kBarrelBlast[3];
    // Its life: 10, doubled by the camp raid's level curve at level 1; a blow that does not pierce its armour (a
    // melee weapon's) keeps half its damage: a blow of 10 takes a quarter of its life away, one stave a blow.
    barrel.fBaseHealth = kBarrelBaseHealth;
    barrel.fArmor = kBarrelArmor;
    barrel.fReducedDamage = kBarrelReducedDamage;
    // A mouse player's cursor locks onto it halfway up.
    barrel.fAimLockHeight = kBarrelAimHeight;
    // A fire burns in its open top until it breaks; the fire stays on the spot where it stood.
    barrel.effects = {{MeshSamples::kBarrelFireBone, "barrel_fire"}};
    world.destructibles = {barrel};
    SItemData crow{kPetCrowItem, "", "Pet"};
    crow.slots = {"SLOT_PET"};
    crow.sPetName = kPetCrowNpc;
    world.items.push_back(crow);
}

SRaidSpawnData BarrelSpawn()
{
    SRaidSpawnData barrel;
    barrel.nKind = e_RaidEntryDestructibles;
    barrel.nTotal = 1;
    barrel.nRaidMinLevel = 0;
    barrel.nRaidMaxLevel = 100;
    barrel.types = {{kCampSurfaceId, 100}};
    barrel.ids = {kBarrelId};
    return barrel;
}

void AddWalkerBoneEffects(SNpcDescriptionData& walker)
{
    walker.components.push_back({"fxBone", A{{"num", std::to_string(kWalkerTrailEffect)}, {"name", kWalkerTrailBone}}, {}});
    walker.components.push_back({"fxBone", A{{"num", std::to_string(kWalkerBleedEffect)}, {"name", kWalkerBleedBone}}, {}});
}

void GiveWalkerRagdollDeath(SNpcDescriptionData& walker)
{
    for (SNpcComponentData& component : walker.components)
        if (component.sElement == "Mesh_Simple")
        {
            // One body of the list, the one with the ragdoll: its physics drive the fallen body for five
            // seconds, then the pose it fell in stays.
            A multiple, body;
            for (const auto& [sName, sValue] : component.attributes)
                if (sName == "file")
                    body.push_back({"file", kWalkerRagdollMesh});
                else if (sName == "anim")
                    body.push_back({sName, sValue});
                else
                    multiple.push_back({sName, sValue});
            component = {"Mesh_Multiples", multiple, {{"Mesh", body, {}}}};
        }
        else if (component.sElement == "Behavior_DeadWithAnimMover")
        {
            A death;
            for (const auto& [sName, sValue] : component.attributes)
                if (sName == "anim" || sName == "animMover")
                    death.push_back({sName, sValue});
            death.push_back({"timeToStartPhysic", kWalkerRagdollDelay});
            component = {"Behavior_DeadPhysic", {}, {{"front", death, {}}, {"back", death, {}}}};
        }
}

void AddCampObjectNpcs(std::vector<SNpcDescriptionData>& npcs, std::vector<SNpcGroupData>& groups)
{
    // The crow: a small bird (the walker's body at a fifth of its size) whose only behaviour is to follow its
    // owner; two ready, one per player of a shared screen.
    SNpcDescriptionData crow(kPetCrowNpc, 2);
    crow.components = {
        {"Mesh_Simple", A{{"file", kWalkerMesh}, {"anim", kWalkerAnimation}, {"rayCollide", "8"}, {"heightCollide", "20"},
                          {"scale", "0.2"}}, {}},
        {"PetBird", {}, {}},
        {"Component_Life", A{{"startLife", "10"}}, {}},
        {"Team", A{{"Faction", "TEAM_SURVIVORS"}}, {}},
        {"DoNotDisappear", {}, {}}};
    // The spitter: the walker's gait, spitting a stream of acid from its head at players within 600 units,
    // and falling as a ragdoll when it dies.
    SNpcDescriptionData spitter(kSpitterNpc, 2);
    spitter.components = {
        {"Mesh_Physic", A{{"normalMesh", kSpitterMesh}, {"phyMesh", kSpitterMesh}, {"anim", kWalkerAnimation},
                          {"moverFile", kWalkerMoverMesh}, {"moverAnimFile", kWalkerMoverAnimation},
                          {"rayCollide", "45"}, {"heightCollide", "180"}}, {}},
        {"Behavior_Static_Simple", A{{"anim", "0"}}, {}},
        {"Aggro_Cone", A{{"angle", "180"}, {"radius", "1200"}, {"radius360", "800"}, {"activateTime", "0.2"}, {"forgetTime", "10"}}, {}},
        {"Move_WalkRun", {}, {{"Walk", A{{"animWalk", "1"}, {"speedWalk", "90"}, {"turnSpeedWalk", "3"}}, {}},
                              {"Run", A{{"animRun", "2"}, {"speedRun", "200"}, {"turnSpeedRun", "5"}}, {}}}},
        {"Behavior_Attack_Spit", A{{"distAttack", "600"}, {"anim", std::to_string(e_WalkerStrike)}, {"lengthAttack", "400"},
                                   {"timeExausted", "1"}, {"groundDuration", "10"}, {"damage", "5"}, {"stoppingPower", "0"},
                                   {"type", "ACID"}, {"startSpit", "0.3"}, {"cooldownTime", "3"}, {"SpitBone", "SK_Head"}}, {}},
        {"Attack_Choice_Random", {}, {{"Behavior_Attack_Spit", A{{"weight", "1"}}, {}}}},
        {"Behavior_DeadPhysic", {}, {}},
        {"Component_Life", A{{"startLife", "50"}}, {}},
        {"Team", A{{"Faction", "TEAM_CROCO"}}, {}}};
    npcs.push_back(crow);
    npcs.push_back(spitter);
    groups.push_back({kSpitterGroup, {{kSpitterNpc, 1, 1, 0}}});
}
} // namespace SampleData
