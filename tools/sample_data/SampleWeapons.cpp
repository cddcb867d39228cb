/*
 * Fills the world description with weapons, their ammunition and a sight, and builds the animation
 * sets they use. Weapon and Ammunition give each item its common fields, and the callers then
 * overwrite or add what differs. Items refer to each other by id text alone: a weapon lists its
 * ammunition and modules, and names its animation set. A renamed id must therefore change
 * everywhere it is written. AddProjectileWeapons has to run before AddWeaponModules, which looks
 * for the flamethrower among the items already added.
 */
#include "tools/sample_data/SampleWeapons.h"

#include "tools/sample_data/SampleData.h"

namespace SampleData
{
namespace
{
constexpr const char* kWeaponMesh = "/ObjetCommun/Objects/Props/Crate/crate.cmh";

// The animation set name must be one that AddProjectileAnimSets adds. Ammunition and weapon values
// stay unset here and are left to the caller.
SItemData Weapon(const char* pId, const char* pType, const char* pAnimSet, const char* pSlot)
{
    SItemData w{pId, "", "Weapon"};
    w.meshes = {kWeaponMesh};
    w.slots = {pSlot};
    w.sWeaponType = pType;
    w.sAnimSet = pAnimSet;
    w.nStartDurability = 100;
    w.nLevelMin = 1;
    w.nLevelMax = 10;
    return w;
}

SItemData Ammunition(const char* pId, const char* pType, float fDamage,
                     std::vector<std::pair<std::string, float>> values)
{
    SItemData a{pId, "", "Ammunition"};
    a.sAmmoType = pType;
    a.fDamage = fDamage;
    a.meshes = {""};
    a.ammunitionValues = std::move(values);
    return a;
}

// One set per weapon class: the character store's first animations (0 idle, 1 walk, 2 run, 3 sprint)
// stand for every row the aim code plays.
SWeaponAnimSet AnimSet(const char* pName)
{
    SWeaponAnimSet s;
    s.sName = pName;
    s.nStatic = 0;
    s.nWalk = 1;
    s.nRun = 2;
    s.nRush = 3;
    s.nAimFrontUpDown = 4;
    s.nAimMove = 7;
    // Fields may share a row: 15 serves the three shots and the bow and javelin starts, 18 both
    // reload and draw.
    s.nShootMiddle = 15;
    s.nShootUp = 15;
    s.nShootDown = 15;
    s.nReload = 18;
    s.nAimTurnRightLeft = 0;
    s.nBowShootStart = 15;
    s.nBowShootLoop = 4;
    s.nJavelinAimStart = 15;
    s.nDraw = 18;
    return s;
}

// The grenade's charge: a pooled physics body flies it from the hand, bounces it and rolls it until its fuse
// ends.
SItemData GrenadeCharge()
{
    SItemData charge = Ammunition("ID_GRENADE_CHARGE", "AMMO_TYPE_GRENADE", 120.0f,
                                  {{"ProjectileSpeed", 900.0f}, {"DelayTime", 3.0f}, {"ExplosiveRadius", 300.0f},
                                   {"ExplosiveDamage", 150.0f}, {"StoppingPower", 3.0f}, {"Noise", 1.0f},
                                   {"NumberOfPhysicObjects", kGrenadeBodies}});
    // Replaces the blank mesh entry that Ammunition sets, since this charge is seen as a body in
    // flight.
    charge.meshes = {kGrenadeMesh};
    return charge;
}
} // namespace

void AddWeaponModules(SWorldDescriptionData& world)
{
    SItemData sight{"ID_FLAMETHROWER_SIGHT", "", "WeaponModule"};
    sight.sModuleType = "MODULE_SIGHT";
    sight.meshes = {kFlamethrowerSightMesh};
    sight.sTextId = "TXT_ITEM_FLAMETHROWER_SIGHT";
    // By reference, so the stored item itself is changed. With no flamethrower in the list nothing
    // matches, no error is raised, and the sight is still added.
    for (SItemData& item : world.items)
        if (item.sId == "ID_FLAMETHROWER")
            item.compatibleModules.push_back(sight.sId);
    // Added only after the loop, as growing the list during it could invalidate the loop's
    // iterators.
    world.items.push_back(sight);
}

void AddProjectileWeapons(SWorldDescriptionData& world)
{
    SItemData pistol = Weapon("ID_PISTOL", "WEAPON_TYPE_GUN_BULLET", "ANIMSET_PISTOL", "SLOT_WEAPON_02");
    pistol.meshes = {kGunMesh}; // its shots flash at the gun's muzzle
    // Both rounds do 18 damage at speed 6000; the explosive ones add 60 within a radius of 250.
    pistol.compatibleAmmunition = {"ID_PISTOL_ROUNDS", "ID_EXPLOSIVE_ROUNDS"};
    // Emptying the magazine takes 7 gaps of 0.3 between 8 shots, 2.1 in all, before the 1.2
    // reload.
    pistol.weaponValues = {{"MagazineCapacity", 8.0f}, {"ReloadingTime", 1.2f}, {"TimeBetweenBullets", 0.3f},
                           {"MaxAimDist", 2500.0f}};
    SItemData longbow = Weapon("ID_LONGBOW", "WEAPON_TYPE_LONGBOW", "ANIMSET_LONGBOW", "SLOT_WEAPON_01");
    longbow.compatibleAmmunition = {"ID_ARROWS"};
    longbow.weaponValues = {{"MagazineCapacity", 1.0f}, {"TimeBetweenBullets", 1.0f}, {"MaxAimDist", 2000.0f}};
    SItemData crossbow = Weapon("ID_CROSSBOW", "WEAPON_TYPE_CROSBOW", "ANIMSET_CROSSBOW", "SLOT_WEAPON_01");
    crossbow.compatibleAmmunition = {"ID_BOLTS"};
    crossbow.weaponValues = {{"MagazineCapacity", 1.0f}, {"TimeBetweenBullets", 1.5f}, {"MaxAimDist", 2200.0f}};
    SItemData javelin = Weapon("ID_JAVELIN", "WEAPON_TYPE_JAVELIN", "ANIMSET_JAVELIN", "SLOT_WEAPON_02");
    javelin.compatibleAmmunition = {"ID_JAVELIN_SHAFT"};
    // NeedAmmo is 0, yet an ammunition is listed: the damage (70) and speed (1400) of the throw
    // are in the shaft's entry, not in the weapon. The grenade and the fire bottle are split the
    // same way.
    javelin.weaponValues = {{"NeedAmmo", 0.0f}, {"TimeBetweenBullets", 1.0f}, {"MaxAimDist", 1500.0f}};
    SItemData grenade = Weapon("ID_GRENADE", "WEAPON_TYPE_GRENADE", "ANIMSET_THROWN", "SLOT_WEAPON_GRENADE");
    grenade.compatibleAmmunition = {"ID_GRENADE_CHARGE"};
    grenade.weaponValues = {{"NeedAmmo", 0.0f}, {"TimeBetweenBullets", 1.0f}, {"MaxAimDist", 1200.0f}};
    // The flamethrower streams fire while its trigger is held (no ammunition); each fire hit takes a
    // fifteenth of its damage. Its mesh carries the fire bone the stream leaves from.
    SItemData flamethrower = Weapon("ID_FLAMETHROWER", "WEAPON_TYPE_FLAMETHROWER", "ANIMSET_PISTOL", "SLOT_WEAPON_01");
    flamethrower.meshes = {kFlamethrowerMesh};
    // A fifteenth of 30 makes 2 damage for each fire hit.
    flamethrower.weaponValues = {{"NeedAmmo", 0.0f}, {"MeleeDamage", 30.0f}, {"MaxAimDist", 600.0f}};
    // A fire bottle: thrown like the grenade, its incendiary charge breaks into the bottle's fire.
    SItemData molotov = Weapon("ID_MOLOTOV", "WEAPON_TYPE_GRENADE", "ANIMSET_THROWN", "SLOT_WEAPON_GRENADE");
    molotov.compatibleAmmunition = {"ID_MOLOTOV_CHARGE"};
    molotov.weaponValues = {{"NeedAmmo", 0.0f}, {"TimeBetweenBullets", 1.0f}, {"MaxAimDist", 1200.0f}};
    SItemData molotovCharge = Ammunition("ID_MOLOTOV_CHARGE", "AMMO_TYPE_GRENADE", 20.0f,
                                         {{"ProjectileSpeed", 900.0f}, {"DelayTime", 1.5f}, {"ExplosiveRadius", 250.0f},
                                          {"ExplosiveDamage", 40.0f}, {"Noise", 1.0f}});
    // The bottle's charge shares AMMO_TYPE_GRENADE with the grenade's, so this damage type is what
    // marks it as incendiary.
    molotovCharge.sDamageType = "DAMAGE_TYPE_INCENDIARY";
    SItemData mine = Weapon("ID_LANDMINE", "WEAPON_TYPE_LANDMINE", "ANIMSET_THROWN", "SLOT_WEAPON_GRENADE");
    // The mine lists no ammunition, so its radii are its own values. Detection at 80 lies well
    // inside the explosion's 250, so whatever sets it off is within the blast.
    mine.weaponValues = {{"NeedAmmo", 0.0f}, {"MineDetectRadius", 80.0f}, {"MineExplodeRadius", 250.0f}};
    // The list copies the local items, so any change to one of them must come before this call.
    world.items.insert(
        world.items.end(),
        {pistol, longbow, crossbow, javelin, grenade, mine, flamethrower, molotov, molotovCharge,
         Ammunition("ID_PISTOL_ROUNDS", "AMMO_TYPE_BULLET", 18.0f, {{"ProjectileSpeed", 6000.0f}, {"Noise", 900.0f}}),
         // Rounds that explode where they stop.
         Ammunition("ID_EXPLOSIVE_ROUNDS", "AMMO_TYPE_BULLET", 18.0f,
                    {{"ProjectileSpeed", 6000.0f}, {"Noise", 900.0f}, {"ExplosiveDamage", 60.0f},
                     {"ExplosiveRadius", 250.0f}}),
         Ammunition("ID_ARROWS", "AMMO_TYPE_ARROW", 40.0f, {{"ProjectileSpeed", 2500.0f}, {"ProjectileLength", 60.0f}}),
         Ammunition("ID_BOLTS", "AMMO_TYPE_BOLT", 55.0f, {{"ProjectileSpeed", 3000.0f}, {"ProjectileLength", 35.0f}}),
         Ammunition("ID_JAVELIN_SHAFT", "AMMO_TYPE_JAVELIN", 70.0f,
                    {{"ProjectileSpeed", 1400.0f}, {"ProjectileLength", 90.0f}}),
         GrenadeCharge(),
         // A bait: it calls the NPCs within 1500 units every 2 s, and explodes 5 s after its latest hit.
         Ammunition("ID_BAIT_CHARGE", "AMMO_TYPE_BAIT", 0.0f,
                    {{"ProjectileSpeed", 700.0f}, {"DelayTime", 2.0f}, {"BaitRange", 1500.0f}, {"Health", 50.0f},
                     {"LifeTime", 5.0f}, {"ExplosiveRadius", 250.0f}, {"ExplosiveDamage", 100.0f}, {"Noise", 0.5f}})});
}

void AddProjectileAnimSets(std::vector<SWeaponAnimSet>& sets)
{
    // Five sets serve eight weapons: the flamethrower shares the pistol's, and the grenade, fire
    // bottle and mine share ANIMSET_THROWN.
    for (const char* pName : {"ANIMSET_PISTOL", "ANIMSET_LONGBOW", "ANIMSET_CROSSBOW", "ANIMSET_JAVELIN", "ANIMSET_THROWN"})
        sets.push_back(AnimSet(pName));
}
} // namespace SampleData
