#pragma once
// CNpcComponent_Critic_Infos ("Critic_Infos", presentation half only, every peer): which bone of the NPC
// scores critical hits, where it is in this frame's pose and how large the red dot aimed at it is; the same
// for the description's no-critical bone, which the armour asks for. Answers draw messages 36, 37 and 38
// (SBoneQuery). A pose not computed in the current frame answers "not found" to 36 and 38. Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// The payload of draw messages 36, 37 and 38 (24 bytes): the asker sets found to 0.
struct SBoneQuery
{
    uint8_t bFound = 0;
    float aPosition[3] = {0, 0, 0}; // world space; for 37 the bone index in its first 4 bytes
    float fRedDotFactor = 0.0f;
    int32_t nBone = 0;
};
static_assert(sizeof(SBoneQuery) == 24, "the bone query's payload");

enum ECriticMessage : int32_t
{
    e_DrawCriticBone = 36,      // SBoneQuery: factor always; position and index while the pose is current
    e_DrawCriticBoneIndex = 37, // SBoneQuery: index only, whatever the pose
    e_DrawNoCriticBone = 38,    // SBoneQuery: as 36, of the no-critical bone
};

class CNpcComponent_Critic_Infos : public CGameComponent, public CNpcComponentRecord
{
public:
    class CDrawClass;
    explicit CNpcComponent_Critic_Infos(SNpcParams params);
    float GetRedDotFactor() const { return m_fRedDotFactor; }
    int32_t GetCriticBone() const;
    int32_t GetNoCriticBone() const;

private:
    float m_fRedDotFactor; // "redDotPercentCylinder" x 0.01
};
