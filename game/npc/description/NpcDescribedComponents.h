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
#include "game/npc/attacks/AttackCallTeammates.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/AttackInLight.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/attacks/AttackExplode.h"
#include "game/npc/attacks/AttackSpit.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/attacks/AttackRush.h"
#include "game/npc/attacks/AttackUnderwater.h"
#include "game/npc/deaths/NpcDeaths.h"
#include "game/npc/deaths/DeadExplode.h"
#include "game/npc/deaths/Dismemberment.h"
#include "game/npc/finishing/StunFinish.h"
#include "game/npc/finishing/FinishMove.h"
#include "game/npc/armour/Armor.h"
#include "game/npc/reactions/HitReactions.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "game/npc/reactions/ImmuneHit.h"
#include "game/npc/behaviours/AlertFlee.h"
#include "game/npc/behaviours/DoActivity.h"
#include "game/npc/behaviours/NpcFollow.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/behaviours/PetBird.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/meshes/CriticInfos.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/obstacles/NpcFalling.h"
#include "game/npc/obstacles/NpcObstacle.h"
#include "game/npc/obstacles/PassObstacle.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/presentation/NpcDebugDisplays.h"
#include "game/npc/presentation/NpcOverlays.h"
#include "game/npc/presentation/NpcFx.h"
#include "game/npc/presentation/NpcSounds.h"
#include "game/npc/character/NpcComponents.h"
#include "game/npc/rewards/NpcXP.h"

#include <cstdint>
#include <utility>
#include <vector>

// The NPC's say in the level's action music: it answers presentation message 60 (an int) with its
// "maxNpcForActionMusic".
class CNpcComponent_Music : public CGameComponent, public CNpcComponentRecord
{
public:
    explicit CNpcComponent_Music(SNpcParams params);

private:
    class CDraw;
};

// What a talk component says, from the description's "Talk", and the quest talks the level reset hands
// it (presentation message 159, command 2: the quest's talk record, kept by quest and objective). At its
// reset an NPC of the survivors' team becomes a non-combatant.
//
// The conversation runs on the peer of the talking player (a presentation half only): message 157 with the
// player's network id begins it; the NPC turns to the player (event 280 to its owner), says a line (speech
// screen 24), offers its quests (selection 23), says the chosen quest's offer, shows its briefing (25) and
// hands the quest to the quest tracker (314), or takes a quest back in. It ends (254 to the player) when
// the player chooses nothing, goes, or aborts (158). The screens are the shell's (ISessionShell).
class CGameComponent_Talk : public CGameComponent
{
public:
    static constexpr int32_t kMaxQuestTalks = 64;
    static constexpr int32_t kMessageBegin = 157;   // draw: int32 the player's network id
    static constexpr int32_t kMessageAbort = 158;   // draw: the current screen closes
    static constexpr uint16_t kEventOver = 254;     // to the player: no payload
    static constexpr uint16_t kEventPlace = 279;    // float32 x, y, z: placed there, then turned as 280
    static constexpr uint16_t kEventFace = 280;     // float32 x, y, z: the NPC faces the point
    static constexpr uint16_t kEventQuestTaken = 314;
    static constexpr uint16_t kEventTalked = 318;
    static constexpr int32_t kBriefingBack = -2;
    static constexpr int32_t kIconTexture = 66464;
    static constexpr float kIconSize = 50.0f;
    static constexpr uint8_t kIconAlpha = 192;
    static constexpr float kIconHeight = 220.0f;
    enum EState : int32_t
    {
        e_TalkIdle = 0,
        e_TalkLine = 1,      // a line is said
        e_TalkSelection = 2, // the quests are offered
        e_TalkOffer = 3,     // the chosen quest's offer is said
        e_TalkBriefing = 4,  // the chosen quest's briefing
        e_TalkHandIn = 5,    // a quest is being handed in
    };
    enum EOnlyOnce : uint8_t
    {
        e_OnlyOnceNo = 0,
        e_OnlyOnceNotSaid = 1,
        e_OnlyOnceSaid = 2,
    };

    explicit CGameComponent_Talk(STalkParams params);
    void Reset() override;
    const STalkParams& GetParams() const { return m_Params; }
    const std::vector<STalkRecord>& GetQuestTalks() const { return m_QuestTalks; }

    void BeginConversation(int32_t nPlayer);
    void EndConversation();
    int32_t GetState() const { return m_nState; }
    int32_t GetTalkingPlayer() const { return m_nPlayer; }

private:
    class CDraw;
    void KeepQuestTalk(const STalkRecord& talk);
    void UpdateConversation();
    void Abort();
    void Face(const void* pData, int32_t nLength, bool bPlace);
    void ChooseTalkText();
    // Appends the texts of the group whose conditions hold; true when a text that must be said alone
    // (BlockQuests, or OnlyOnce not yet said) ended the collection with it as the only candidate.
    bool CollectEligibleTexts(int32_t nGroup, std::vector<std::pair<int32_t, int32_t>>& candidates) const;
    void OpenScreen(int32_t nMenu, int32_t nTextId, int32_t nQuestIndex);
    void SendToTracker(uint16_t nEvent, int32_t nValue);
    void OpenSelectionOrEnd();
    void TakeChosenQuest();
    CGameEntity* TalkingPlayer() const;
    int32_t DescriptionIndex() const;
    uint32_t DescriptionId() const;

    STalkParams m_Params;
    std::vector<STalkRecord> m_QuestTalks;
    int32_t m_nState = e_TalkIdle;
    int32_t m_nAfterSpeech = 0; // 2 the quest selection, 0 the end
    int32_t m_nPlayer = -1;     // the talking player's network id
    int32_t m_nQuest = -1;      // the chosen quest's index in the game data
};

// Part types of a cut body part: "torso" 0, "leftArm" 1, "rightArm" 2, "head" 3; any other text shows
// "CutBodyPart, unknown part %s" and gives -1.
int32_t CutBodyPartFromName(const char* pName);
