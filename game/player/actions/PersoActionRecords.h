#pragma once
// The records the player character keeps for its timed actions and tools: the quick use of consumables,
// the timed interaction (drinking, dry sources, reviving), the head message, the flashlight, the lock
// picking and the pushing of movable objects, the camp building placement and the climb. Each is reset to
// its default by assignment. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/entity/InteractionMessages.h"

struct SFxLightEntry;

struct SPersoQuickUse
{
    int32_t nItem = -1;        // database index of the quick-inventory item, -1 none
    uint8_t bInProgress = 0;   // a hold with its progress bar runs
    uint8_t bReleaseRequired = 0;
    float fHoldTime = 0.0f;    // seconds held
};

// The timed interaction of e_PersoState_Interact.
struct SPersoInteract
{
    static constexpr int32_t kModeDrink = 0;
    static constexpr int32_t kModeDrySource = 1;
    static constexpr int32_t kModeRevive = 2;
    int32_t nMode = kModeDrink;
    SVec3 vTarget;
    float fTotalTimer = 0.0f;  // seconds until the action ends
    float fActionTimer = 0.0f; // seconds until the mode's effect fires
    uint8_t bReviving = 0;
    uint8_t bFailed = 0;       // a refused drink: the action ends on the next frame
    uint8_t bPendingGive = 0;  // a drink request waits for its answer
    uint8_t bGiveToGauge = 0;
    uint8_t bEnded = 0;        // set at the end; the instance update puts the override back to -1 later
    int32_t nSourceNetworkId = -1; // the dry source being used
    int32_t nRevivedNetworkId = -1; // the downed player being revived
    int32_t nOverride = -1;    // the interaction override value
};

// The text shown over the player's head for 1.5 s.
struct SPersoHeadMessage
{
    static constexpr float kDuration = 1.5f;
    static constexpr float kFadeTime = 0.75f;
    uint32_t nTextId = 0;
    float fTimer = 0.0f;
    float fAlpha = 0.0f; // 1, fading to 0 over the last 0.75 s
};

// Message 151's answer from the player's own components: a use offered here (two choices and a variant).
// Message 152 carries it back to them when the use input takes it.
struct SOfferedUse
{
    uint8_t bFirst = 0;
    uint8_t bSecond = 0;
    int32_t nVariant = 0;
};

// What the interaction search found this frame, and the prompt shown for it.
enum EPersoInteraction : int32_t
{
    e_Interaction_None = 0,
    e_Interaction_Revive,
    e_Interaction_GroundItem,
    e_Interaction_Container,
    e_Interaction_Door,
    e_Interaction_Push,
    e_Interaction_Mine,
    e_Interaction_CampObject,
    e_Interaction_NpcLoot,
    e_Interaction_Offered, // a use offered by the player's own components
    e_Interaction_Finish, // an NPC offers a finish move (no prompt)
    e_Interaction_Talk,
    e_Interaction_PrivateChest,
    e_Interaction_WaterSource, // a water source covering the player's position: the timed drink
    e_Interaction_GroundObject, // an object of the world item manager: its world id is the target
    e_Interaction_Herb, // a herb within reach: its world instance id is the target, the use input picks it
};
enum EPersoPrompt : int32_t
{
    e_Prompt_None = 0,
    e_Prompt_Revive,
    e_Prompt_Take,
    e_Prompt_Open,
    e_Prompt_Door,
    e_Prompt_Blocked,
    e_Prompt_Picklock,
    e_Prompt_MissingSkill,
    e_Prompt_NeedsItem,
    e_Prompt_Push,
    e_Prompt_TakeBack,
    e_Prompt_Use,
    // The four offered uses: the first choice, its variant, the second choice, both choices.
    e_Prompt_Offered0,
    e_Prompt_Offered1,
    e_Prompt_Offered2,
    e_Prompt_Offered3,
    e_Prompt_Talk,
};
struct SPersoInteraction
{
    int32_t nKind = e_Interaction_None;
    int32_t nPrompt = e_Prompt_None;
    int32_t nTarget = -1;    // network id (a ground object's world id)
    SVec3 vTarget;           // the downed teammate's or the water source's position
    int32_t nItem = -1;      // a ground item's or NPC loot's item id
    int32_t nPoint = -1;     // the interaction point of a container or door
    int32_t nHandle = -1;    // the free handle of a movable object
    int32_t nLockResult = -1; // CheckLock's answer for a locked target, -1 unlocked
    int32_t nLockItem = -1;  // the item the lock needs (or the missing stat)
    uint8_t bTwoChoice = 0;  // both offered uses and a chat menu of several entries: read by the chat menu
    SOfferedUse offer;       // the offered use found
};

struct SPersoFlashlight
{
    uint8_t bOn = 0;      // what every peer displays (event 14)
    int32_t nMode = 0;    // the owner's last decision: 0 off, 1 on
    SFxLightEntry* pSpot = nullptr;
    SFxLightEntry* pPoint = nullptr;
    SFxLightEntry* pThird = nullptr;
    int32_t nShadowIndex = -1;
};

struct SPersoPicklock
{
    static constexpr float kBaseTime = 2.5f;
    float fDuration = kBaseTime;
    float fBaseTime = kBaseTime;
    float fProgress = 0.0f;
    float fEndTime = 0.0f;
    int32_t nAnim = -1;         // the picklock animation on row 0
    float fAnimTime = 0.0f;     // seconds into it
    int32_t nTarget = -1;       // network id
    int32_t nPoint = -1;        // interaction point
    int32_t nSavedHands = -1;   // the in-hands slot before the action
    int32_t nReleases = 0;
    int32_t nGauge = -1;        // the HUD world gauge shown while picking
};

struct SPersoPush
{
    int32_t nTarget = -1;  // network id
    int16_t nHandle = -1;
    uint8_t bFirstFrame = 1;
    int32_t nPhase = 0;    // 0 approaching the handle, 1 pushing
    float fTime = 0.0f;
    float fEndTime = 0.0f;
    float fInterval = 0.0f;
    int32_t nAnim = -1;
    float fAnimTime = 0.0f;
    SVec3 vRemembered;
    int32_t nSavedHands = -1;
    float fRemoteWeight = 0.0f;
    SVec3 vRemoteDirection;
    SVec3 vRemotePosition;
};

struct SPersoPlacement
{
    int32_t nBuildingId = 0;  // hashed id of the building definition
    int32_t nEntityType = 0;  // 2010 camp building, 2011 trap
    int32_t nCountToPlace = 0;
    int32_t nPlaced = 0;
    int32_t nA = -1;          // the building item's inventory handle
    int32_t nB = 0;           // carried along
    int32_t nC = -1;          // network id of the entity whose inventory holds the item
    SVec3 vGhost;
    float fYaw = 0.0f;
    float fSavedCameraDistance = 0.0f;
    float fSavedCameraAngle = 0.0f;
    uint8_t bPending = 0;
    uint8_t bPlaced = 0;
    uint8_t bMode = 0;
    uint8_t bValid = 0;       // the last frame's validity (shown by the indicator)
    uint8_t bAllowed = 0;     // the local peer holds the build right
    float fPendingTimer = 0.0f;
    float fWarningTime = -1000.0f;
    SFxLightEntry* pLight = nullptr;
};

struct SPersoClimb
{
    static constexpr float kNoLanding = -500.0f;
    int32_t nKind = 0;   // 0 none, 1 onto a ledge, 2 over a low wall, 3 up without a ledge beyond
    float fElapsed = 0.0f;
    float fRemaining = 0.0f;
    float fTotal = 0.0f; // the climb's whole time, in climb seconds
    float fSpeed = 1.0f;
    SVec3 vStart;
    SVec3 vStartFacing;
    SVec3 vTarget;
    SVec3 vDirection;    // into the wall
    float fTop = 0.0f;   // the top's height
    float fLanding = kNoLanding;
    // With the climb's mover animation: the place and facing its root motion carries from the target.
    bool bRootMotion = false;
    SVec3 vMoverPosition;
    SVec3 vMoverFacing;
};

class CCharacterMessage;

// An NPC offering itself for a finish move this frame, and whether the finish would be perfect.
struct SFinishProposal
{
    CCharacterMessage* pNpc = nullptr;
    uint8_t bPerfect = 0;
};

// The finish move of e_PersoState_FinishMove: mode 0 a finish offered by an NPC (record of
// "FinishMoves.xml"), mode 1 the finish of a stunned NPC (an animation pair given by the NPC).
struct SPersoFinish
{
    static constexpr int32_t kModeOffered = 0;
    static constexpr int32_t kModeStunned = 1;
    // Slot 0 collects this frame's proposals, 1 the previous frame's, 2 the frame before.
    SFinishProposal aProposals[3];
    CCharacterMessage* pTarget = nullptr;
    int32_t nRecord = -1;
    int32_t nMode = kModeOffered;
    float fRemaining = 0.0f; // seconds of the player's animation left
    float fElapsed = 0.0f;
    int32_t nCheckCountdown = -1; // frames until the final distance check, -1 idle
    uint8_t bChecked = 0;
    SVec3 vNpcPosition;
    float fSlideScale = 1.0f;
    float fSavedZoom = 1.0f;
    // mode 1
    SVec3 vStartPosition;
    SVec3 vStartDirection{0.0f, 0.0f, 1.0f};
    SVec3 vTargetPosition;
    SVec3 vTargetDirection{0.0f, 0.0f, 1.0f};
    float fInterpolTime = 0.0f;
    SVec3 vMove; // the approach of this frame, in place of the mover's motion
};
