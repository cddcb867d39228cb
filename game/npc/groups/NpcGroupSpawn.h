#pragma once
// The group maker of the level load: each generated NPC group's members are taken from the NPC pools and
// stand around the group's position (the first at it, the others on the rings of places around it), facing
// a random way, under one group id (the first member's network id). A member of an unknown NPC type, of a
// camp level above the profile's, or without a free entity of its type is left out (logged). Main thread,
// during the level load.
#include <cstdint>

#include "game/npc/groups/NpcGroupGeneration.h"

class CNpcGroupSpawner : public INpcGroupSink
{
public:
    static constexpr int32_t kMessageGroupId = 69;

    void CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup& request) override;
    int32_t GetGroupsMade() const { return m_nGroups; }
    int32_t GetMembersMade() const { return m_nMembers; }

    // The level's group generation: its placement table is emptied with every game session.
    static void InstallInSession();

private:
    int32_t m_nGroups = 0;
    int32_t m_nMembers = 0;
};
