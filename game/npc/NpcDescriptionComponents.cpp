// The component elements of an "Npc": read in one fixed order whatever their order in the file, each
// attached to every instance of the description; attack elements enter the description's attack registry,
// which the attack choosers bind their children against. Then the placement of the ready instances.
#include "game/npc/NpcDescriptionTable.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/npc/GameEntityCharacter.h"
#include "game/npc/NpcComponents.h"

#include <tinyxml2.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Decides how an element meets the attack registry in ReadComponents: an attack adds an entry, a
// chooser binds its children to entries, and a plain element does neither.
enum ENpcElementRole : uint8_t
{
    e_RolePlain,
    e_RoleAttack,
    e_RoleChooser,
};

// Plain values compared with ==, not bits to combine, so one table row can set at most one flag of
// the description.
enum ENpcElementFlag : uint8_t
{
    e_FlagNone,
    e_FlagTalk,
    e_FlagDoNotDisappear,
    e_FlagPlayerName,
};

// One row of the table that drives ReadComponents. A new element usually needs only a row, but its
// position matters: it fixes the component order, and an attack row must stand above the chooser
// rows that may name it.
struct SNpcElementKind
{
    // Serves both as the XML name searched for and, for an attack, as the name hashed into the
    // registry, so a chooser's child must be spelled exactly like the attack element.
    const char* pElement;
    int32_t nKind;        // the component kind built; -1: the element builds no component
    bool bRepeated;       // every element of the name, else only the first
    uint8_t nRole;        // ENpcElementRole
    bool bWithInstances;  // skipped entirely for a description without instances
    uint8_t nFlag;        // ENpcElementFlag the element sets (with instances)
};

// The reading order; it is the order of the components in every NPC entity.
constexpr SNpcElementKind kElementKinds[] = {
    {"Mesh_Simple", 17, true, e_RolePlain, false, e_FlagNone},
    {"Mesh_Condition", 17, true, e_RolePlain, false, e_FlagNone},
    {"Mesh_Multiples", 17, true, e_RolePlain, false, e_FlagNone},
    {"Behavior_Static_Simple", 1, true, e_RolePlain, false, e_FlagNone},
    {"Aggro_Cone", 16, false, e_RolePlain, false, e_FlagNone},
    {"Aggro_On_Screen", 16, false, e_RolePlain, false, e_FlagNone},
    {"Move_WalkRun", 18, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_Attack_HierarchyUp", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Melee", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Spit", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Explode", 3, false, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Rush", 3, false, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Underwater", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Call_Teammates", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Flee", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Behavior_Attack_Range", 3, true, e_RoleAttack, false, e_FlagNone},
    {"Attack_Choice_Random", 2, true, e_RoleChooser, false, e_FlagNone},
    {"Attack_Choice_WaterRandom", 2, true, e_RoleChooser, false, e_FlagNone},
    {"Attack_In_Light", 43, false, e_RoleChooser, false, e_FlagNone},
    {"Behavior_HitMover", 4, true, e_RolePlain, false, e_FlagNone},
    {"Behavior_DeadWithAnimMover", 5, true, e_RolePlain, false, e_FlagNone},
    {"Component_Life", 21, false, e_RolePlain, false, e_FlagNone},
    {"Component_HealthBar", 43, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_DoActivity", 7, true, e_RolePlain, false, e_FlagNone},
    {"Talk", 22, false, e_RolePlain, true, e_FlagTalk},
    {"Behavior_HitStoppingPower", 4, true, e_RolePlain, false, e_FlagNone},
    {"Behavior_Obstacle", 8, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_PassObstacle", 9, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_Falling", 11, false, e_RolePlain, false, e_FlagNone},
    {"Component_XP", 44, false, e_RolePlain, false, e_FlagNone},
    {"Move_Walk_Run_Dependent_Life", 18, false, e_RolePlain, false, e_FlagNone},
    {"Critic_Infos", 43, false, e_RolePlain, false, e_FlagNone},
    {"Mesh_Physic", 17, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_Dead_Explode", 5, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_Alert", 12, false, e_RolePlain, false, e_FlagNone},
    {"loot_list", -1, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_AttackObstacle", 10, false, e_RolePlain, false, e_FlagNone},
    {"Behavior_DeadPhysic", 5, false, e_RolePlain, false, e_FlagNone},
    {"Appear", 43, false, e_RolePlain, false, e_FlagNone},
    {"DoNotDisappear", -1, false, e_RolePlain, false, e_FlagDoNotDisappear},
    {"PetBird", 1, false, e_RolePlain, false, e_FlagNone},
    {"finish_move_available", 13, false, e_RolePlain, true, e_FlagNone},
    {"Explode_Head", 43, false, e_RolePlain, true, e_FlagNone},
    {"body_detach", 43, true, e_RolePlain, true, e_FlagNone},
    {"Behavior_StunFinish", 5, true, e_RolePlain, true, e_FlagNone},
    {"PlayerName", -1, false, e_RolePlain, false, e_FlagPlayerName},
    {"Behavior_Follow", 1, false, e_RolePlain, false, e_FlagNone},
    {"fxBone", 43, true, e_RolePlain, false, e_FlagNone},
    {"Team", -1, false, e_RolePlain, false, e_FlagNone},
    {"Immune", 42, true, e_RolePlain, false, e_FlagNone},
    {"Armor", 41, true, e_RolePlain, false, e_FlagNone},
    {"RangeShield", 43, false, e_RolePlain, false, e_FlagNone},
    {"Bleeding", 43, false, e_RolePlain, false, e_FlagNone},
    {"sounds", 43, false, e_RolePlain, false, e_FlagNone},
    {"music", 43, false, e_RolePlain, false, e_FlagNone},
};

// {HashName of the attack element's name, component index in every instance}.
using AttackRegistry = std::vector<std::pair<int32_t, int32_t>>;

// Allocates a component and gives it the element's attributes as name and value pairs in file
// order, leaving their meaning to the component. The caller owns the result until an entity
// accepts it.
CNpcComponent_FromElement* BuildComponent(const SNpcElementKind& kind, const tinyxml2::XMLElement* pElement)
{
    auto* pComponent = new CNpcComponent_FromElement(kind.nKind, kind.pElement);
    for (const tinyxml2::XMLAttribute* a = pElement->FirstAttribute(); a; a = a->Next())
        pComponent->m_Attributes.emplace_back(a->Name(), a->Value());
    return pComponent;
}

// Each child names an attack kind: the registry's first entry of that kind is taken (and leaves the copy),
// so two children of one kind bind its first and second attacks; a child with none left binds -1.
void BindChooser(CNpcComponent_FromElement* pChooser, const tinyxml2::XMLElement* pElement, AttackRegistry registry)
{
    // With a registry of Melee at 5, Melee at 8 and Spit at 9, the children Melee, Spit, Melee,
    // Melee bind 5, 9, 8 and -1.
    for (const tinyxml2::XMLElement* c = pElement->FirstChildElement(); c; c = c->NextSiblingElement())
    {
        const int32_t nId = NpcNameId(c->Name());
        int32_t nBound = -1;
        for (auto it = registry.begin(); it != registry.end(); ++it)
            if (it->first == nId)
            {
                nBound = it->second;
                // Erasing invalidates the iterator, so the loop must be left right after it.
                registry.erase(it);
                break;
            }
        // Pushed even when it is -1, so entry n of m_BoundAttacks belongs to child n.
        pChooser->m_BoundAttacks.push_back(nBound);
    }
}
} // namespace

// Walks the table rather than the file, so the registry is complete by the time the first chooser
// row is reached, even if the file puts choosers first. nIndex must be a valid description index,
// as it is not checked here.
void CNpcDescriptionTable::ReadComponents(int32_t nIndex, const tinyxml2::XMLElement* pNpc)
{
    SNpcDescription& description = m_Descriptions[static_cast<size_t>(nIndex)];
    const bool bInstances = !description.instances.empty();
    AttackRegistry registry;
    bool bRegistryFull = false;
    for (const SNpcElementKind& kind : kElementKinds)
    {
        if (kind.bWithInstances && !bInstances)
            continue;
        // A row that is not repeated ends after its first match: two Behavior_Attack_Rush elements
        // give one component, while two Behavior_Attack_Melee elements give two.
        for (const tinyxml2::XMLElement* e = pNpc->FirstChildElement(kind.pElement); e;
             e = kind.bRepeated ? e->NextSiblingElement(kind.pElement) : nullptr)
        {
            // Flags are set before the kind test below, because DoNotDisappear and PlayerName
            // build no component and would otherwise be skipped.
            if (bInstances && kind.nFlag == e_FlagTalk)
                description.bTalk = 1;
            else if (bInstances && kind.nFlag == e_FlagDoNotDisappear)
                description.bDoNotDisappear = 1;
            else if (bInstances && kind.nFlag == e_FlagPlayerName)
                description.bPlayerName = 1;
            if (kind.nKind < 0)
                continue;
            // Every instance gets a component of its own, built anew from the same element.
            // Without instances nothing is built and no attack is registered.
            for (size_t k = 0; k < description.instances.size(); ++k)
            {
                CNpcComponent_FromElement* pComponent = BuildComponent(kind, e);
                // The registry is passed by value, so the entries one chooser uses up are still
                // there for the next instance and the next chooser.
                if (kind.nRole == e_RoleChooser)
                    BindChooser(pComponent, e, registry);
                const int32_t nComponent = description.instances[k]->AddComponent(pComponent);
                if (nComponent < 0)
                {
                    delete pComponent; // refused by the entity: not registered as an attack either
                    continue;
                }
                // Only the first instance registers attacks, and its index stands for all of them.
                // Registering for each of three instances would list one attack three times, and a
                // chooser's second child of that kind would bind the same attack again.
                if (k != 0 || kind.nRole != e_RoleAttack)
                    continue;
                // An attack past the limit stays attached to its instances, but it has no entry,
                // so a chooser's child cannot bind it.
                if (static_cast<int32_t>(registry.size()) < kMaxAttackRegistry)
                    registry.emplace_back(NpcNameId(kind.pElement), nComponent);
                else if (!bRegistryFull)
                {
                    // Keeps the message to one per description, however many attacks are over the
                    // limit.
                    bRegistryFull = true;
                    LogPrintf("NpcDescription : %s declares more than %d attacks, the others cannot be chosen\n",
                              description.sName.c_str(), kMaxAttackRegistry);
                }
            }
        }
    }
}

// Lays the instances out as a grid: each description has its own x, 300 units after the previous
// one, and its instances stand 300 apart along z. A description without instances still takes up
// its x step.
void CNpcDescriptionTable::PlaceInstances()
{
    for (size_t i = 0; i < m_Descriptions.size(); ++i)
    {
        const SNpcDescription& description = m_Descriptions[i];
        const float n = static_cast<float>(description.instances.size());
        for (size_t j = 0; j < description.instances.size(); ++j)
        {
            // The offset of half the count spreads the line to both sides of zero: three instances
            // stand at z -450, -150 and 150.
            const float aPosition[3] = {300.0f * static_cast<float>(i), 0.0f,
                                        300.0f * (static_cast<float>(j) - 0.5f * n)};
            description.instances[j]->SetPosition(aPosition, true);
            // 6.28 is about one full turn in radians, and the cosine and sine of the angle make a
            // level direction of length 1 that needs no normalizing.
            const float fHeading = RandomFloat() * 6.28f;
            const float aDirection[3] = {std::cos(fHeading), 0.0f, std::sin(fHeading)};
            description.instances[j]->SetDirection(aDirection);
        }
    }
}
