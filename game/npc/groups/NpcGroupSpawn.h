#pragma once
// The group maker of the level load: each generated NPC group becomes a group entity (type 2004, from its
// pool) holding the group's member records and its wandering; the members are spawned later, when players
// come near (game/npc/groups/NpcGroup.h). A group without a free group entity is left out (logged). Main
// thread, during the level load.
#include <cstdint>

#include "game/npc/groups/NpcGroupGeneration.h"

// A band of a group description let loose at a point at once (a broken destructible's NPCs): for each of
// the group's NPC entries that appears at the profile level, NpcMin to NpcMax NPCs of its type are taken
// from their pool, get group id -3 (no group record) and stand at the point. No group entity is made. An
// unknown group makes nothing; a type without a free NPC is skipped (logged). Returns the NPCs placed.
constexpr int32_t kLooseGroupId = -3;
int32_t SpawnGroupAt(const float* pPoint3, int32_t nGroupId);

class CNpcGroupSpawner : public INpcGroupSink
{
public:

    void CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup& request) override;
    int32_t GetGroupsMade() const { return m_nGroups; }
    int32_t GetMembersMade() const { return m_nMembers; }

    // The level's group generation: its placement table is emptied with every game session.
    static void InstallInSession();

private:
    int32_t m_nGroups = 0;
    int32_t m_nMembers = 0;
};
