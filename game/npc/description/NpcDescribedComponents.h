#pragma once
// The NPC components that the elements of an NPC description attach to its instances (meshes, movement,
// perception, idle behaviours, attacks and their choosers, hit reactions, deaths, life, armour, obstacles
// and presentation extras). The life is the entities' own (CGameComponent_Life); the meshes
// (game/npc/meshes), the perception (game/npc/perception), the life scaler (game/npc/life) and the walk and
// run movement (game/npc/movement) have their own files; the others keep the parameter record they were
// built with, under their class name, until their behaviour comes. Main thread.
#include "game/entities/entity/LifeComponent.h"
#include "game/npc/description/NpcComponentParams.h"
#include "game/npc/description/NpcComponentRecord.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/deaths/NpcDeaths.h"
#include "game/npc/reactions/HitReactions.h"
#include "game/npc/behaviours/AlertFlee.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/presentation/NpcDebugDisplays.h"
#include "game/npc/character/NpcComponents.h"
#include "game/npc/rewards/NpcXP.h"

#include <cstdint>
#include <utility>
#include <vector>

#define ROOKFIELD_DESCRIBED_COMPONENT(Name, Kind)                                                                  \
    class Name : public CGameComponent, public CNpcComponentRecord                                                 \
    {                                                                                                              \
    public:                                                                                                        \
        explicit Name(SNpcParams params) : CGameComponent(Kind, nullptr, nullptr), CNpcComponentRecord(#Name, std::move(params)) {} \
    }

ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_PetBird, 1);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Follow, 1);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_AttackSpit, 3);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Attack_Explode, 3);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Attack_Rush, 3);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponentAttackUnderwater, 3);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Attack_Call_Teammates, 3);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_AttackRange, 3);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_HitStoppingPower, 4);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_DeadExplode, 5);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_DeadPhysic, 5);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_StunFinish, 5);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_DoActivity, 7);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_NpcObstacle, 8);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Npc_PassObstacle, 9);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Npc_Falling, 11);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_FinishMove, 13);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Armor, 41);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcCOmponent_ImmuneHit, 42);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_HealthBar, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_Critic_Infos, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_Appear, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_GlowDeadBody, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_Special, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_FxBone, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_GenericSounds, 43);
// The NPC's say in the level's action music: it answers presentation message 60 (an int) with its
// "maxNpcForActionMusic".
class CNpcComponent_Music : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageMusicThreshold = 60;
    explicit CNpcComponent_Music(SNpcParams params);

private:
    class CDraw;
};
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_RangeShield, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CGameComponent_Bleeding, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_ExplodeHead, 43);
ROOKFIELD_DESCRIBED_COMPONENT(CNpcComponent_CutBodyPart, 43);

// What a talk component says, from the description's "Talk", and the quest talks the level reset hands
// it (presentation message 159, command 2: the quest's talk record, kept by quest and objective). At its
// reset an NPC of the survivors' team becomes a non-combatant.
class CGameComponent_Talk : public CGameComponent
{
public:
    static constexpr int32_t kMaxQuestTalks = 64;
    explicit CGameComponent_Talk(STalkParams params);
    void Reset() override;
    const STalkParams& GetParams() const { return m_Params; }
    const std::vector<STalkRecord>& GetQuestTalks() const { return m_QuestTalks; }

private:
    class CDraw;
    void KeepQuestTalk(const STalkRecord& talk);
    STalkParams m_Params;
    std::vector<STalkRecord> m_QuestTalks;
};

// Part types of a cut body part: "torso" 0, "leftArm" 1, "rightArm" 2, "head" 3; any other text shows
// "CutBodyPart, unknown part %s" and gives -1.
int32_t CutBodyPartFromName(const char* pName);
