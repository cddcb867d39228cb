#pragma once
// CPersonnage: the player character, one per player slot of the session. It is at once a character of the
// level (a placed game instance joined to a game entity made of components) and a replicated network
// object: the peer that owns the network object runs its inputs, action states and components; the other
// peers show the replicated state and move it through the movement resolution only.
//
// Construction attaches the fifteen player components in their fixed order, announces the player to them
// (message 98), enters the player in the process-wide player table and in the world, creates its owned
// objects (Init) and applies the player info file of "ObjetCommun/Characters/MaleWhite". A component or
// owned object that cannot be created is logged by name and left null; every later use checks for it.
//
// Per frame the game update runs Update(simulate) for every player in session order, then, after the
// cameras, LateUpdate. Life and points live in memory masked with a fixed 32-bit mask and are read and
// written only through their accessors. Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/foundation/memory/IdContainers.h"
#include "engine/scene/contact/GroundContact.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/world/SceneVector.h"
#include "game/fx/water/FxRainSplash.h"
#include "game/fx/water/FxWaterTracker.h"
#include "game/entities/hits/HitInfo.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/player/weapons/AttackButtonHistory.h"
#include "game/player/actions/PersoActionRecords.h"
#include "game/player/presentation/PersoAttachments.h"
#include "game/player/character/PersoBorderWalls.h"
#include "game/player/weapons/PersoEquipment.h"
#include "game/player/weapons/PersoMelee.h"
#include "game/player/character/PersoMover.h"
#include "game/player/character/PersoStamina.h"
#include "game/player/character/PersoStats.h"
#include "game/player/character/PersoStates.h"
#include "game/player/weapons/PersoWeaponTracker.h"
#include "game/player/character/PlayerInfo.h"
#include "net/object/NetworkObject.h"
#include "game/player/character/PadGoals.h"

class CAimCode;
struct SAnimCustomKey;
class CFireWaterGenerator;
class CRookfieldCameraKillzone;
struct SBuildingPlacement;
struct SBuildingRecord;
class CGameComponent_Inventory;
class CMorvaInstance;
class CMorvaPerso;
class CMoverAnim;
class CPersoVisibleInterface;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// What the level answers about where a player may stand: its kill volumes and its NPC path graph. The
// level installs it; without one no point is in a kill volume and no path node is known.
class IPersoLevelQueries
{
public:
    virtual ~IPersoLevelQueries() = default;
    virtual bool IsInKillVolume(const SVec3& vPoint) const = 0;
    // The path node (not bound to an instance) nearest to the point in the horizontal plane within
    // fMaxRise vertically; false when none.
    virtual bool FindNearestPathNode(const SVec3& vPoint, float fMaxRise, SVec3* pOut) const = 0;
};

// What holds the player to a parent instance (a vehicle, a lift): the mode (0 none, 1 held while in state 1
// only, 2 attached), the parent's instance id in the world, its attach point (-1: the parent's own axes) and
// the player's direction in the attach point's frame.
struct SPersoAttach
{
    uint8_t nMode = 0;
    int32_t nParentId = -1;
    int32_t nAttachIndex = -1;
    SVec3 vLocalDirection{0.0f, 0.0f, 1.0f};
    void Reset() { *this = SPersoAttach{}; }
};

class CPersonnage : public CCharacterMessage, public Network::NetworkObject
{
public:
    static constexpr uint32_t kPlayerKind = 1;   // the game type word's kind of a player character
    static constexpr float kMaxSyncInterval = 0.5f; // seconds
    static constexpr int32_t kComponentCount = 15;
    static constexpr int32_t kMessagePlayerId = 98;
    static constexpr float kMaxLife = 100.0f;     // until the level table gives one
    static constexpr int32_t kMaxPoints = 2000000000;
    static constexpr float kTeleportDistance2 = 2250000.0f; // 1,500 units, squared
    static constexpr float kHeadHeight = 140.0f;
    static constexpr float kPublishLift = 71.0f;
    static constexpr float kStandingPushLimit2 = 20.0f;
    static constexpr uint32_t kPushingSubtype = 17;
    static constexpr const char* kInfoFolder = "ObjetCommun/Characters/MaleWhite";
    static constexpr const char* kInfoFile = "Info.xml";

    CPersonnage();
    ~CPersonnage() override;
    CPersonnage(const CPersonnage&) = delete;
    CPersonnage& operator=(const CPersonnage&) = delete;

    // The player characters join the game session: its pools get the level's player characters (entity
    // type 0) from here on, and the session reads and moves them. Uninstall takes the maker away again.
    static void InstallInSession();
    static void UninstallFromSession();

    // ---- the player table and the current player ----
    // The players constructed since the last player's destruction, in order.
    static int32_t GetPlayerCount();
    // The players of the game: the session's players in use, or the player table's without a session (the
    // session's pools construct players that are not playing).
    static int32_t GetGamePlayerCount();
    static CPersonnage* GetPlayerAt(int32_t nIndex); // null outside 0..count-1
    static CPersonnage* GetCurrentPlayer();
    // The first player that joined the session (set by the entity reset while the session lists fewer
    // than two players), null when none.
    static CPersonnage* GetFirstLocalPlayer() { return s_pFirstLocalPlayer; }
    // Positions of the players of the player table that are in play, at most nCapacity; their number.
    static int32_t CollectActivePositions(SVec3* pOut, int32_t nCapacity);

    // ---- entity and network object ----
    void EntityGetPosition(SEntityPosition* pOut) override;
    // Caps the state interval at 0.5 s.
    void AdjustSyncInterval(float* pInterval, CGameEntity* pPlayer, uint8_t nPeerId) override;
    const char* GetName() const override { return "CPersonnage"; }
    // The entity registry owns the player; a world that goes first only takes it out.
    bool IsOwnedByWorld() const override { return false; }
    void InstanceReset() override;
    // The entity part taken from the pool: at the origin, the player joins the game session's players
    // (the first one becomes the first local player) with no save slot, its points at 0, no quest known,
    // the full reset, the starting kit and the starting equipment, no private chest; in mode 1 the host
    // sends the day-and-night clock and the weather so that every peer sees the same.
    void EntityReset() override;
    // Deactivated: the flashlight off, the player leaves the session's players, its network object is
    // owned by nobody, the save slot goes and the private chest's entity is given back.
    void Deactivate() override;
    // The body drawn again and placed by the world's pass (a player taken again after it was freed).
    void ShowBody();
    // The player's network objects are owned by the peer that owns its entity id.
    void Activate() override;
    // The owner of the player's network object, given to its network-visible object too; the
    // owner-changed byte is set.
    void SetOwner(uint8_t nPeer) override;
    // The player's network-visible object (made by Init, owned by the instance), null when it could not be
    // made. Events addressed to it that it does not answer itself reach ReceiveNetworkEvent.
    CPersoVisibleInterface* GetPersoVisible() const;
    bool OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
    // The owner's presence status in the visible record: 2 in net idle or while a video plays over the
    // game, 3 under a full-screen menu, otherwise unchanged. Nothing on other peers.
    void UpdatePresenceStatus();
    bool HasOwnerChanged() const { return m_bOwnerChanged != 0; }
    // The entity update, then the first-frame flag is cleared.
    void EntityUpdate() override;
    // The player's network-synchronised flag (set by its update) and the game's synchronisation switch.
    bool IsNetworkSynchronised() override;
    static void SetSynchronisationSwitch(bool bOn) { s_bSynchronisation = bOn; }
    bool IsFirstFrame() const { return m_bFirstFrame != 0; }

    // ---- state queries ----
    // The player slot is in use (listed by the session) and the player is not dead.
    bool IsActivePlayer() const;
    bool IsSlotInUse() const { return m_bSlotInUse != 0; }
    // Own or replicated action state 21.
    bool IsInLastStand() const;
    // Own or replicated state 22, in last stand, or own or replicated state 23.
    bool IsDownState() const;
    // Hidden (instance flag 0x40), or down without being in last stand.
    bool IsOutOfPlay() override { return !IsInGame(); }
    bool IsInGame() const;
    void EnterSpawnState();
    // The camera focus: 200 units above the position.
    void AdvancePlayTime();
    void UpdateFocusPoint();
    const SVec3& GetFocusPoint() const { return m_vFocusPoint; }
    float GetPlayTime() const { return m_fPlayTime; }

    // ---- starting kit and reward items ----
    static constexpr const char* kStartingKit[3] = {"ID_BACKPACK_01_01", "ID_WEAPON_BASEBALL_BAT", "ID_TOOL_FLASHLIGHT"};
    // Empties the inventory, then adds one of each starting-kit item the game database knows.
    void GiveStartingKit();
    // For a player whose slot is in use and who has a private chest: each reward item the database knows
    // and that neither the inventory nor the chest holds goes into the chest.
    void GrantRewardItems();

    // ---- creation ----
    // Creates the player's sub-objects for the slot (-1 from the constructor, 0..3 from the session).
    void Init(int32_t nSlot);
    // The player info file into the record: 1 on success, 0 on failure (what was read stays).
    static int32_t LoadPlayerInfo(SPlayerInfo& info, const char* pFolder, const char* pFile);
    static void ResetPlayerInfo(SPlayerInfo& info);
    // Keeps the record and refills life.
    void ApplyPlayerInfo(const SPlayerInfo& info);
    // The texture variants of the info record on the character's instance: on, each sub-mesh whose
    // material's diffuse texture is a variant's source shows the variant's file instead; off, those
    // sub-meshes show their material's own texture again. Nothing without the level's override table or
    // without a character instance that has override records.
    void SetMaterialVariants(bool bOn);
    const SPlayerInfo& GetPlayerInfo() const { return m_Info; }
    // The per-life reset: action records, timers, life (with bFull), state Free, last safe position.
    void ResetState(bool bFull);

    // ---- per frame ----
    void Update(bool bSimulate);
    void LateUpdate();
    // The per-frame instance update: head point, instance timer, teleported byte.
    void UpdateInstance();
    void SetActionState(int32_t nState);
    void ApplyMoverMotion(bool bSteering);
    // The common steps of other actions, each run once per frame by Update or LateUpdate in its place.
    void UpdateInputDevice();
    void UpdateWeaponSelection();
    void UpdatePet();
    void UpdateRadialChat();
    void DrawPlayerNames();
    void UpdateClimb();
    void UpdateSprint();
    void UpdateScreenInputs();
    void UpdateInteraction();
    void UpdateAimStance();
    void UpdateQuickUse();
    void UpdateFlashlight();
    void UpdateAimPoint();
    void UpdateRangedTargets();
    void UpdateMelee();
    void UpdateAimPitch();
    void UpdateLastStand();
    void DrawMouseCursor();
    void ResolveMovement();
    // The screen-border walls of a player: made with the player's owned objects, disabled after every
    // sweep, placed at the shared camera's view edges for the sweep while several players share the game.
    static void CreateBorderWalls(CPersoBorderWalls& walls, CPersonnage* pPlayer);
    static void DisableBorderWalls(CPersoBorderWalls& walls);
    void PlaceBorderWalls();
    // Pushes the move (in/out) out of the other characters of this frame's list.
    void ResolveCharacterPush(const SVec3& vPosition, SVec3* pMove);
    void RecoverFromKillZone();
    void SnapToGround();
    // Whether the world finds ground under the player (false without a world).
    bool IsGroundUnder() const;
    // Copies the logical position to the instance and relinks it at the point lifted by fLift.
    void PublishPosition(float fLift);
    // The instance at the logical position, relinked in the world.
    void PlaceInstance();

    // ---- character operations ----
    void SetPosition(const float* pPosition3, bool bSnap) override;
    void GetDirection(float* pOut3) override;
    void SetDirection(const float* pDirection3) override;
    float GetRadius() override;
    float GetHeight() override;
    bool IsDead() override
    {
        return m_nActionState == e_PersoState_Dead || m_nReplicatedActionState == e_PersoState_Dead;
    }
    float GetLife() override;
    void GetVelocity(float* pOut3) override;
    float GetSpeed() override;
    bool CanAct() const;
    // The HUD shows this player: the level has run for 1 s, the player is not spawning, the main game shows
    // the game (neither a full-screen menu nor a video over it) and the level start is done.
    bool IsHudShown() const;
    void GetEyePoint(float* pOut3) const;
    void GetCentrePoint(float* pOut3) const;

    // ---- life, points, bonuses ----
    // False without change for 0; the life is capped at the maximum (no floor); true when it was below.
    bool AddLife(float fAmount, bool bNotify);
    void RefillLife();
    float GetMaxLife() const { return m_fMaxLife; }
    float UpdateMaxLife();
    // The character's level as its components answer message 125 ({level, progression}, 8 bytes); 1 when
    // none answers.
    int32_t QueryLevel();
    int32_t GetPoints() const;
    // Never below 0, at most 2,000,000,000.
    void AddPoints(int32_t nAmount);
    bool AddBonusFraction(int32_t nIndex, float fAmount);
    float GetBonusFraction(int32_t nIndex) const { return nIndex >= 0 && nIndex < 3 ? m_afBonus[nIndex] : 0.0f; }
    // A hard landing's damage: life, statistic, rumble, camera shake; at 0 the player is knocked down.
    void TakeFallDamage(float fDamage);
    float GetFallDamageTotal() const { return m_fFallDamageTotal; }
    // The player goes down (last stand) for that reason (falls pass 2), hit from that direction (null:
    // none); refused while the level closes, while hits are ignored or while a downing is recorded.
    void EnterLastStand(int32_t nReason, const SVec3* pDirection);
    bool IsDown() const { return m_nDown != 0; }
    bool IsDownOrDead() const;
    static bool WasHealed() { return s_bHealed; }
    static void ClearHealed() { s_bHealed = false; }

    // ---- the session's control of the player ----
    // The local player index (its HUD menu is 19 plus it) and the profile it plays with (-1: none).
    void SetLocalIndex(int32_t nIndex) { m_nLocalIndex = nIndex; }
    void SetProfileIndex(int32_t nProfile) { m_nProfile = nProfile; }
    int32_t GetProfileIndex() const { return m_nProfile; }
    // Set on every player character when a local player joins.
    void SetMultiPlayer(bool bOn) { m_bMultiPlayer = bOn ? 1 : 0; }
    bool IsMultiPlayer() const { return m_bMultiPlayer != 0; }
    // The menu-input flag; the return to play clears it.
    void SetMenuInput(bool bOn) { m_bMenuInput = bOn ? 1 : 0; }
    bool HasMenuInput() const { return m_bMenuInput != 0; }

    // ---- start and saved positions ----
    static constexpr const char* kSavedPositionFile = "SavePos.bin";
    static constexpr int32_t kSavedPositionFileSize = 24;
    // The saved pair: the position given (the logical position when null) and the direction given (the
    // mover's when null). With bWriteFile the pair is written to the saved-position file (6 little-endian
    // floats); a file that does not open is skipped, the pair in memory is set all the same.
    void SetSavedPosition(const SVec3* pPosition, bool bWriteFile, const SVec3* pDirection);
    // Back at the saved position (read from the file first with bReadFile): reset and snapped to the
    // ground. A file that cannot be opened, is short or holds values that are not finite numbers leaves
    // the saved pair as it was (logged); the file is never deleted.
    void LoadSavedPosition(bool bReadFile);
    // Snapped to the ground at the position, which becomes the start and the saved position.
    void TeleportTo(const SVec3& vPosition);
    // Spawned in play: the next grounded resolution logs where the player stands, once. Placements
    // before the spawn (the start request's, a level reset's) log nothing.
    void MarkSpawned()
    {
        m_bStandLogPending = 1;
        m_bStoodOnce = 0;
    }
    // Reset, back at the start position, snapped to the ground.
    void ReturnToStartPosition();
    // The file the debug keys write and read (the name above in the working folder unless set).
    static void SetSavedPositionPath(const char* pPath);
    static const char* GetSavedPositionPath();
    bool HasStartFlag() const { return m_bStartFlag != 0; }
    const SVec3& GetStartPosition() const { return m_vStartPosition; }
    const SVec3& GetSavedPosition() const { return m_vSavedPosition; }
    const SVec3& GetSavedDirection() const { return m_vSavedDirection; }

    // ---- pad, rumble, input mode ----
    void Vibrate(float fFirst, float fSecond, float fHold, float fFade);
    bool IsKeyboardMouseMode() const { return m_bKeyboardMouse != 0; }
    void SetKeyboardMouseMode(bool bOn) { m_bKeyboardMouse = bOn ? 1 : 0; }
    // A player with a pad plays on this machine's screen and is bound to it (its border walls hold it in
    // the shared view); a player without one is not.
    void SetPadIndex(int32_t nPad);
    bool IsScreenBound() const { return m_bScreenBound != 0; }
    int32_t GetPadIndex() const { return m_nPad; }
    // Points the camp's death penalty took at the last death.
    int32_t GetLostExperience() const { return m_nLostExperience; }
    bool IsAnyMoveInputHeld() const;
    void SetMovementLock(float fSeconds, bool bForce);
    void SetHitImmunity(float fSeconds, bool bForce);
    float GetMovementLock() const { return m_fMovementLock; }

    // ---- state read by the controllers and the other parts ----
    int32_t GetActionState() const { return m_nActionState; }
    int32_t GetPreviousActionState() const { return m_nPreviousActionState; }
    int32_t GetReplicatedActionState() const { return m_nReplicatedActionState; }
    int32_t GetSlot() const { return m_nSlot; }
    int32_t GetLocalIndex() const { return m_nLocalIndex; }
    bool IsInPlay() const { return m_bInPlay != 0; }
    bool IsSprinting() const { return m_bSprinting != 0; }
    // A remote copy sprints as its owner's record says.
    void SetReplicatedSprint(bool bOn) { m_bSprinting = bOn ? 1 : 0; }
    // The pause asked by the player's menus (taken by the next simulated update).
    void RequestPause() { m_bPauseRequest = 1; }
    // While the building-placement camera is on, the menu goal does not pause.
    void SetPlacementCamera(bool bOn) { m_bPlacementCamera = bOn ? 1 : 0; }
    // Holds the player to the parent instance; SetPosition without snap lets it go.
    void AttachTo(int32_t nParentId, int32_t nMode, int32_t nAttachIndex, const SVec3& vLocalDirection);
    const SPersoAttach& GetAttach() const { return m_Attach; }
    // The start check's text: the camp's entity has no network id yet.
    static constexpr uint32_t kStartErrorTextId = 0x0102316F;
    int32_t GetRunningNumber() const { return m_nRunningNumber; }
    bool IsRemote() const { return m_bRemote != 0; }
    bool IsSimulating() const { return m_bSimulating != 0; }
    float GetFrameTime() const { return m_fFrameTime; }
    bool IsOnGround() const { return m_bOnGround != 0; }
    bool IsBlocked() const { return m_bBlocked != 0; }
    bool IsTeleported() const { return m_bTeleported != 0; }
    bool HasStoodOnce() const { return m_bStoodOnce != 0; }
    // Carried weight over the carrying limit (stat 44); above 1 overloaded. 0.1 in developer mode;
    // kOverloadedEncumbrance when something is carried and the limit is 0 or below.
    static constexpr float kOverloadedEncumbrance = 2.0f;
    float GetEncumbrance() const;
    float GetMoveSpeed() const;
    // 0.5 within kGroundAnimSettle seconds of the last ground animation change, else 1.
    float GetGroundAnimSpeedFactor() const;
    static constexpr float kGroundAnimSettle = 0.3f;
    static constexpr float kGroundAnimChangeFactor = 0.5f;
    float GetSpeedRatio() const { return m_fSpeedRatio; }
    // The heading of the last-stand crawl (radians), replicated to remote copies.
    float GetLastStandHeading() const { return m_fLastStandHeading; }
    void SetLastStandHeading(float fHeading) { m_fLastStandHeading = fHeading; }
    // The network id of the player's private chest entity, -1 none.
    int32_t GetPrivateChestId() const { return m_nPrivateChestId; }
    void SetPrivateChestId(int32_t nId) { m_nPrivateChestId = nId; }
    void SetSpeedRatio(float fRatio) { m_fSpeedRatio = fRatio; }
    const SVec3& GetLogicalPosition() const { return m_vLogical; }
    const SVec3& GetRequestedMove() const { return m_vRequestedMove; }
    const SVec3& GetLastSafePosition() const { return m_vLastSafe; }
    const SVec3& GetHeadPoint() const { return m_vHead; }
    float GetGroundHeight() const { return m_fGroundHeight; }
    const SPersoMoveParams& GetMoveParams() const { return m_Params; }
    CPersoMover& GetMover() { return m_Mover; }
    CPersoFall& GetFall() { return m_Fall; }
    SGroundContact& GetContactRecord() { return m_Contact; }
    CGameComponent_Inventory* GetInventory() const;
    CPersoBorderWalls* GetBorderWalls() const { return m_pBorderWalls.get(); }
    CAttackButtonHistory* GetAttackHistory() const { return m_pAttackHistory.get(); }
    CPersoStats* GetStats() const { return m_pStats.get(); }
    CPersoStamina* GetStaminaGauge() const { return m_pStamina.get(); }
    CPersoProgressBar* GetProgressBar() const { return m_pProgressBar.get(); }
    // The stamina left (0..1); 0 without a gauge.
    float GetStamina() const { return m_pStamina ? m_pStamina->GetValue() : 0.0f; }
    const CPersoWeaponTracker& GetWeaponTracker() const { return m_WeaponTracker; }
    CPersoWeaponTracker& GetWeaponTracker() { return m_WeaponTracker; }
    // While it runs (seconds, counted down by the update) a grounded player cannot walk off an edge.
    void SetEdgeGuard(float fSeconds) { m_fEdgeGuard = fSeconds; }
    float GetEdgeGuard() const { return m_fEdgeGuard; }

    // The level's kill volumes and path graph (null: none).
    static void SetLevelQueries(const IPersoLevelQueries* pQueries) { s_pLevelQueries = pQueries; }

    // ---- developer displays and stand-ins of later steps ----
    // The melee combo and melee collision displays (process-wide switches).
    // The melee combo display also shows each player's attack presses on their time line.
    static void SetMeleeCombosDisplay(bool bOn)
    {
        s_bMeleeCombos = bOn;
        CAttackButtonHistory::SetTimelineDisplay(bOn);
    }
    static bool IsMeleeCombosDisplay() { return s_bMeleeCombos; }
    static void SetMeleeCollisionsDisplay(bool bOn) { s_bMeleeCollisions = bOn; }
    static bool IsMeleeCollisionsDisplay() { return s_bMeleeCollisions; }
    // A hit record of that kind and damage, taken as a received one (the debug keys).
    void TakeHit(int32_t nKind, float fDamage);
    // ---- character save, quests and the private chest ----
    static constexpr const char* kCharacterElement = "character";
    static constexpr const char* kChestElement = "chest";
    static constexpr const char* kAchievementsElement = "achievementStats";
    static constexpr const char* kPrivateChestLocator = "POS_PRIVATE_CHEST";
    static constexpr const char* kPrivateChestBuilding = "ID_BUILDING_PRIVATE_CHEST";
    static constexpr int32_t kMaxSaveCounter = 2000000000;
    static constexpr int32_t kSaveCounterRestart = 1000;
    static constexpr float kMinLoadedLife = 0.25f; // of the maximum life
    // The character save's top level: "character" (experience, life, the components' elements, the
    // equipment slots, the quests, the quick item, the fog of war, the save counter), "chest" with the
    // private chest and "achievementStats". Only for a player whose slot is in use, with an entity id and
    // whose save slot is the current one.
    void SaveCharacter(tinyxml2::XMLDocument& doc);
    // Reads it back for a player whose save slot is the current one; a missing element leaves its value,
    // a value that is not a finite number is logged and ignored. Then the reward items are granted.
    void LoadCharacter(tinyxml2::XMLDocument& doc);
    virtual void SaveAchievementStats(tinyxml2::XMLDocument& doc);
    virtual void LoadAchievementStats(tinyxml2::XMLDocument& doc);
    // The state of a quest (0 known, 1 in progress, 2 completed), -1 when the quest is not in the map.
    int32_t GetQuestState(uint32_t nQuestId) const;
    // Completed or in progress; with bShare a completion also completes the quest for every other active
    // player who has it in progress. Unless bWithoutSave, a save of the player's slot is asked for.
    void SetQuestState(uint32_t nQuestId, bool bCompleted, bool bWithoutSave, bool bShare);
    // Every quest of the game database at state 0.
    void ResetQuestMap();
    const std::unordered_map<uint32_t, int32_t>& GetQuestMap() const { return m_QuestMap; }
    int32_t GetSaveSlot() const { return m_nSaveSlot; }
    void SetSaveSlot(int32_t nSlot) { m_nSaveSlot = nSlot; }
    int32_t GetSaveCounter() const { return m_nSaveCounter; }
    void SetSaveCounter(int32_t nCounter) { m_nSaveCounter = nCounter; }
    // A private chest entity (type 2012) from the pool, placed at the level's chest locator.
    void BindPrivateChest();
    void PlacePrivateChest();
    // The first placed item with the chest locator (world cells row by row): its position and yaw; without
    // one (0, -10000, 0), yaw 0 and false.
    static bool FindPrivateChestPosition(SVec3* pOut, float* pYaw);
    CGameEntity* GetPrivateChest() const { return m_pPrivateChest; }
    void SetPrivateChest(CGameEntity* pChest) { m_pPrivateChest = pChest; }
    const CPersoEquipment& GetEquipment() const { return m_Equipment; }
    CPersoEquipment& GetEquipment() { return m_Equipment; }
    // The animation of a key through the weapon animation set in the hands (keys 8000..8047; any other
    // number is the animation itself) and the blend the animation player is told about.
    int32_t ResolveAnimKey(uint32_t nKey) const;
    void GetTransitionBlend(bool& bFirst, bool& bSecond, float& fTime, int32_t nOldAnim, int32_t nNewAnim,
                            int32_t nKind) const;
    // The character variant's engine objects (message 164 of the appearance): the current ones move their
    // place, orientation and row-0 animation to the new ones, which replace them; the character instance
    // is entered in the level's instance table at the player's handle and drawn as the player.
    void SwapCharacterInstances();
    CMorvaPerso* GetCharacterInstance() const { return m_pCharacter; }
    CPersoAttachments* GetAttachments() const { return m_pAttachments.get(); }
    CPersoWeaponBones* GetWeaponBones() const { return m_pWeaponBones.get(); }
    // The equipment placed on the character instance and the hit spheres of the weapon in the hands, once per
    // frame of the local player.
    void UpdateEquipmentMeshes();
    // The equipment meshes placed on another instance of the character (the equipment screen's preview,
    // with bPreview its render flags); nothing without one or while the player is dead.
    void AttachEquipmentTo(CMorvaInstance* pInstance, bool bPreview);
    // The weapon tracker follows the weapon the attachments show in the hands (its hit spheres and fire
    // bone), and a new weapon sets the visible object's continuous effect: the owner's after its meshes are
    // placed, a remote copy's from the replicated look, so that its flamethrower streams from the fire bone.
    void FollowWeaponInHands();
    CMorvaInstance* GetCompanionInstance(int32_t n) const { return n == 0 || n == 1 ? m_apCompanions[n] : nullptr; }
    CMoverAnim* GetMoverAnim() const { return m_pMoverAnim; }
    // True while the mover animation runs (its state 1).
    bool IsInMoverAnimation() const;
    // The mover animation's motion of this frame: a copy of the logical position and facing moved by it,
    // minus the logical position (zero without a mover); pFacing, when given, takes the moved facing.
    SVec3 RootMotionStep(SVec3* pFacing = nullptr);
    // The root-motion move kept for the hit reaction and the melee attack, which the root-motion step of
    // those states takes in place of the locomotion.
    const SVec3& GetRootMove() const { return m_vRootMove; }
    int32_t GetCharacterType() const { return m_nCharacterType; }
    // After the animation step of the character instance: the run layer (row 1) follows the walk layer.
    virtual void SyncAnimationLayers();
    // Once per frame from the update: idle, walk and run blended by speed, sprint, falls and landings on
    // the character instance (rows 0 and 1) in the states that move freely.
    void UpdateGroundAnimation();
    float GetDisplayedSpeed() const { return m_fDisplayedSpeed; }
    static constexpr float kGroundWalkSpeed = 150.0f; // units per second at which "walk" plays at speed 1
    // The random starting equipment (after the starting kit).
    void EquipStartingItems() { m_Equipment.EquipStartingItems(); }
    // The character save's elements of the player: the components write (message 130) or read (message
    // 131) theirs, the inventory first, then the equipment slots ("carry_slots").
    void SaveCharacterElements(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pCharacter);
    void LoadCharacterElements(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pCharacter);

    // ---- aiming, weapon switching and the aim codes ----
    static constexpr float kDefaultAimLift = 123.65f;
    static constexpr float kAimAssistRange = 2500.0f;
    // The aim ray: the muzzle of the weapon in hand (the chest along the facing without one), turned
    // towards the aim point in keyboard-and-mouse mode or with a hovered target, outside last stand.
    void GetAimRay(SVec3* pOrigin, SVec3* pDirection) const;
    const SVec3& GetAimPoint() const { return m_vAimPoint; }
    void SetAimPoint(const SVec3& vPoint) { m_vAimPoint = vPoint; }
    // The character or instance the player aims at, null when none.
    const void* GetHoveredTarget() const { return m_pHoveredTarget; }
    // The hovered target when it is a character still in play, null otherwise.
    CCharacterMessage* GetHoveredCharacter() const;
    // The pad aim assist's first step: a character on the aim ray before the hovered target takes its place.
    void RetargetAlongAimRay();
    bool IsAiming() const { return m_nActionState == e_PersoState_Aim; }
    // ---- aim stance, aim pitch, sprint and screen inputs ----
    // An aim stick counts only from this length on (no rescale below).
    static constexpr float kAimStickDeadZone = 0.4f;
    static constexpr float kMapHoldLimit = 2.5f; // seconds: a longer hold of the map goal opens nothing
    // The aim stick (x, y) after the dead zone: zero below kAimStickDeadZone, else unchanged.
    static void ApplyAimStickDeadZone(float* pX, float* pY);
    // Fire pressed this frame / fire held while the stance stays, both only on the ground (read by the
    // aim codes).
    bool IsFirePressed() const { return m_bFirePressed != 0; }
    bool IsFiring() const { return m_bFiring != 0; }
    // The aim pitch the aim poses lean by: -1 (down) .. 1 (up), eased toward the aim point's pitch while
    // aiming at a target.
    float GetAimPitch() const { return m_fAimPitch; }
    // The ramped maximum speed of the locomotion: toward the sprint speed while sprinting.
    float GetCurrentMaxSpeed() const { return m_fCurrentMaxSpeed; }
    // The player's inputs are taken by something else (a menu of its own, a cinematic).
    void SetInputBlocked(bool bOn) { m_bInputBlocked = bOn ? 1 : 0; }
    bool IsInputBlocked() const { return m_bInputBlocked != 0; }
    float GetScreenInputHold() const { return m_fScreenInputHold; }
    // The current aim code and the code of an index (null for the empty entries 4 and 5).
    CAimCode* GetAimCode() const { return GetAimCodeAt(m_nAimCode); }
    CAimCode* GetAimCodeAt(int32_t nIndex) const;
    int32_t GetAimCodeIndex() const { return m_nAimCode; }
    // A new index resets the new code.
    void SetAimCode(int32_t nIndex);
    // The handler of e_PersoState_SwitchWeapon.
    void UpdateWeaponSwitch();
    // The length of the animation of a key (keys 8000..8047 through the weapon set), 0 without it.
    float GetKeyLength(uint32_t nKey) const { return GetAnimLength(ResolveAnimKey(nKey)); }
    // The peer holds the right (0..11), or the developer flag lifts the check.
    static bool HasPeerRight(uint8_t nPeer, int nRight);
    // ---- mines ----
    static constexpr uint16_t kEventMineTaken = 261;
    static constexpr int32_t kAnimPickUpMine = 617;
    static constexpr int32_t kMoverAnimPlaceMine = 59;
    // e_PersoState_PlaceMine: the lay animation; its mine key lays the mine through the mine code.
    void StartPlaceMine();
    // e_PersoState_PickUpMine toward the mine entity of that network id; false (nothing starts) when it is
    // not a mine or this peer may not take mines back.
    bool StartPickUpMine(int32_t nMineId);
    void UpdatePlaceMine();
    void UpdatePickUpMine();
    // ---- herbs ----
    // A herb's answer to this player's pick request (its type): the player carries that herb.
    void OnHerbPicked(int32_t nHerbType);
    int32_t GetPickedHerbType() const { return m_nPickedHerbType; } // -1 before the first pick
    int32_t GetPickedHerbCount() const { return m_nPickedHerbs; }
    // The draw animation's variant (0 or 1) for an attach point.
    int32_t GetDrawVariant(int32_t nAttachPoint) const;
    static bool IsStrongDamageMode() { return s_bStrongDamage; }
    // The next of the three shot variants, in a shuffled order.
    int32_t NextShotVariant();
    // The node under which the upper-body animations play (the spine), 0 (the whole body) without one.
    int32_t GetUpperBodyMask() const;

    // ---- last stand, death and respawn ----
    static constexpr int32_t kAnimFallFirst = 250;
    static constexpr int32_t kAnimDrawFromInventory = 355;
    static constexpr int32_t kAnimDrawFromSlot = 356;
    static constexpr int32_t kAnimGetUp = 353;
    static constexpr int32_t kAnimDeath = 286;
    static constexpr int32_t kAnimDownedLoop = 354;
    // The voice cue of a fall into last stand: the first side's, plus the side (0..3).
    static constexpr int32_t kVoiceLastStandFirst = 55;
    // The last second of getting up ends at once where the ground is found under the player.
    static constexpr float kGetUpGroundProbe = 1.0f;
    bool HasLastStandChance() const;
    // The handle of a handgun in weapon slot 9 or 10, else the first one of the inventory; -1 when none.
    int32_t FindSidearm() const;
    // The first inventory item that revives (its level within the player's), -1 when none.
    int32_t FindRevivalItem() const;
    void SelectRevivalItem();
    void Die();
    void UpdateDying();
    void UpdateDead();
    int32_t ApplyDeathPenalty();
    bool IsRespawnBlocked() const;
    int32_t GetLastStandPhase() const { return m_nLastStandPhase; }
    float GetLastStandTotal() const;
    // The HUD's questions: the gauge (0 outside last stand, 1 while falling and drawing, then the share
    // of time left), the dead timer while dead, and the raid's experience penalty (0..100).
    float GetLastStandGauge() const;
    float GetRespawnCountdown() const;
    static int32_t GetRaidXpPenaltyPercent();
    // The camp's death penalty percent for the difficulty.
    static int32_t GetCampPenaltyPercent();
    // Back in play at the point after the game-over screen: moved there, its state reset as a respawn.
    void ReviveAt(const SVec3& vPosition);
    int32_t GetDeathCount() const { return m_nDeaths; }
    void SetRespawned() { m_bRespawned = 1; }
    bool IsRespawned() const { return m_bRespawned != 0; }
    // The give-up prompt over a downed player (shown while at least 1.5 s are left) and the share of the
    // 1.5 s hold done (0 while use is not held).
    bool IsGiveUpPromptShown() const { return m_bGiveUpPrompt != 0; }
    float GetGiveUpFill() const { return m_fGiveUpHold / kGiveUpHoldTime; }
    static constexpr float kGiveUpHoldTime = 1.5f;
    // The downed pose: the aim heading blends toward its target, the pose time runs (the shot variant
    // restarts it on each shot) and rows 3 and 4 play the two directional aims around the heading.
    void UpdateLastStandPose();
    void AdvanceLastStandPoseTime();
    struct SLastStandPose
    {
        int32_t nFirst = -1;   // row 3, weight 1
        int32_t nSecond = -1;  // row 4
        float fWeight = 0.0f;  // row 4's weight
        float fTime = 0.0f;
        uint8_t bShot = 0;     // the shot variant plays
    };
    const SLastStandPose& GetLastStandPose() const { return m_LastStandPose; }
    float GetLastStandAimHeading() const { return m_fLastStandAimHeading; }
    // Where a downed player aims (radians; negative: no aim target).
    void SetLastStandAimTarget(float fHeading) { m_fLastStandAimTarget = fHeading; }
    static constexpr int32_t kAnimLastStandAim = 254;
    static constexpr int32_t kLastStandShotOffset = 1; // the shot variant follows each directional aim
    // The developer option under which hits never knock a player down.
    static void SetIgnoreHits(bool bOn) { s_bIgnoreHits = bOn; }

    // ---- hits taken ----
    static constexpr uint16_t kEventLifeChanged = 12;
    static constexpr uint8_t kHitKindMarker = 33;
    // A hit record received by the owner of the player: a record with a value that is not a number is
    // dropped (logged); otherwise the damage is scaled, taken from life and the reaction chosen.
    void TakeHit(const HitInfo& hit);
    void ChooseHitReaction(const HitInfo& hit);
    void PlayHitFlinch(bool bFromFront);
    // The handler of e_PersoState_HitReaction.
    void UpdateHitReaction();
    void CountDeath(const HitInfo& hit);
    int32_t GetLastHitKind() const { return m_nLastHitKind; }
    int32_t GetReactionClass() const { return m_nReactionClass; }
    int32_t GetReactionAnim() const { return m_nReactionAnim; }
    int32_t GetFlinchKey() const { return m_nFlinchKey; }
    float GetDamageTaken() const { return m_fDamageTaken; }
    static float GetLastHitOnPlayerTime() { return s_fLastHitOnPlayer; }
    // The debug modes: players take no damage; the reaction forced (0 small, 1 medium, 2 hard, other: by
    // the stopping power).
    static void SetStrongDamageMode(bool bOn) { s_bStrongDamage = bOn; }
    static void SetForcedReaction(int32_t nClass) { s_nForcedReaction = nClass; }
    // The voice of the player's appearance for a voice sound (the pain voices 46-50 of the character types
    // 3 to 5 are 325-329; the breaths 22, 24 and 25 behind a mask are 319, 320 and 322); other sounds
    // unchanged.
    int32_t RemapVoiceSound(int32_t nSound) const;
    // The interaction's mode (2: reviving a teammate), 0 outside an interaction.
    int32_t GetInteractMode() const;

    // ---- melee combo attacks ----
    static constexpr uint16_t kEventMeleeAttack = 126; // the attack's animation, to every peer
    // The melee update of the late pass: feedback, history, the chain of attacks and their hits.
    bool ChooseComboAttack();
    // The direction of a combo attack: toward the aim point with the keyboard and mouse, else along the
    // movement stick, else the facing (horizontal, unit length).
    SVec3 GetMeleeDirection() const;
    void UpdateMeleeHits();
    // The nearest character strictly within 340 units, strictly in front along the direction.
    CCharacterMessage* FindMeleeTarget(const SVec3& vDirection);
    bool CancelMeleeByMove();
    void ApplyMeleeRootMotion();
    void TurnDuringAttack();
    void UpdateAttackDummy();
    // The attack dummy (the second companion instance) at its place and facing, posed for this frame.
    void PlaceAttackDummy();
    float GetMeleeDamageFactor() const;
    float GetMeleeStoppingPowerFactor() const;
    const SPersoMelee& GetMelee() const { return m_Melee; }

    // ---- finish moves ----
    static constexpr uint16_t kEventFinishRequest = 76;
    static constexpr uint16_t kEventFinishGiveUp = 77;
    static constexpr uint16_t kEventFinishWarning = 84;
    static constexpr float kFinishWarnRange2 = 360000.0f; // 600 units, squared
    static constexpr float kFinishFullSlide = 600.0f;     // farther than this the slide scale is 1
    static constexpr float kPerfectUseWindow = 1.5f;      // seconds: a use press this recent spoils it
    // An NPC in reach offers itself this frame: the closer of two wins, an equal distance is refused.
    bool ProposeFinishTarget(CCharacterMessage* pNpc, bool bPerfect);
    // Every frame: the proposals move one slot back, slot 0 is emptied.
    void ShiftFinishProposals();
    const SFinishProposal& GetFinishProposal(int32_t nSlot) const { return m_Finish.aProposals[nSlot]; }
    // The finish prompt above an NPC that offers itself to this player: the text (kTextFinishPrompt) on a
    // prompt line anchored at the NPC's position raised by its height + kPromptLift, opaque when the finish
    // would be perfect, else at a third (kPromptDimAlpha); nothing while the anchor is behind the camera.
    static constexpr int32_t kTextFinishPrompt = 0x1023831;
    void DrawFinishPrompt(CCharacterMessage* pNpc, bool bPerfect) const;
    // Asks the NPC's owner for a finish (event 76); the finish starts when the NPC answers.
    void RequestFinishMove(CCharacterMessage* pNpc, bool bPerfect);
    // The NPC's answer: the finish of that record toward the point.
    void StartFinishMove(CCharacterMessage* pNpc, int32_t nRecord, const SVec3& vPoint);
    void StartStunFinish(CCharacterMessage* pNpc, int32_t nAnim, int32_t nMoverAnim, float fDistance,
                         float fInterpolTime);
    // The handlers of e_PersoState_FinishMove, by mode.
    void UpdateFinishMove();
    void UpdateStunFinish();
    // (g - end) / (start - end), 1 beyond kFinishFullSlide.
    static float GetFinishSlideScale(float fDistance, float fStartDist, float fEndDist);
    const SPersoFinish& GetFinish() const { return m_Finish; }
    // What the NPCs' finishing moves call on the players (installed with the session).
    static class INpcFinishPlayer* GetNpcFinishPlayer();
    // The finish record forced by the debug menu's "finish move index" (-1: chosen at random).
    static void SetDebugFinishIndex(int32_t nIndex) { s_nDebugFinishIndex = nIndex; }

    // ---- the receive operation of the player's network instance ----
    enum EReceiveEvent : uint16_t
    {
        e_Receive_Hit = 1,
        e_Receive_DrySource = 36,
        e_Receive_Stun = 122,
        e_Receive_NetIdle = 161,
        e_Receive_EndNetIdle = 162,
        e_Receive_Place = 176,
        e_Receive_Explosion = 179,
        e_Receive_PlaceBarricadeRequest = 217,
        e_Receive_PlaceBarricade = 218,
        e_Receive_Notice = 37,          // notification 0x1020000
        e_Receive_ItemStack = 57,       // an object given from the ground (SWorldItemGivenEvent)
        e_Receive_PingRequest = 127,    // answered with e_Send_Ping
        e_Receive_DrinkAnswer = 182,    // a source's answer to a draw request (SSourceDrawAnswer)
        e_Receive_UseAnswer = 187,      // a source's answer to a use request (SSourceUseAnswer)
        e_Receive_PositionRequest = 191, // answered with e_Send_Position
        // Read and ignored on the owner: only their length is checked.
        e_Receive_Ignored27 = 27,
        e_Receive_Ignored28 = 28,
        e_Receive_Ignored42 = 42,
        e_Receive_Ignored220 = 220,
        e_Receive_Ignored227 = 227,
    };
    // The events the player's network instance sends.
    enum ESendEvent : uint16_t
    {
        e_Send_StunShown = 123,
        e_Send_Ping = 129,
        e_Send_Position = 192,
    };
    // The events of every peer, then on the owner those of the owner; the others go to the character
    // layer. A record of another length or not finite is dropped with a log line. nSender is the peer that
    // delivered the event (Network::kPeerNone when it did not come from the network).
    void ReceiveNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength,
                             uint8_t nSender = Network::kPeerNone);
    // The barricade kinds of event 218, resolved by code name once per process; forgotten, they are
    // resolved again at the next placement.
    static void ForgetBarricadeKinds();
    float GetStunTimer() const { return m_fStunTimer; }
    const SVec3& GetCameraFocus() const { return m_vCameraFocus; }


    // ---- talking, companions, input device and what is drawn over the players ----
    static constexpr int32_t kDrawTalkStart = 157;
    static constexpr int32_t kDrawTalkEnd = 158;
    static constexpr float kChatBubbleTime = 5.0f;
    static constexpr int32_t kMaxBubbleChars = 127;
    static constexpr int32_t kMaxPersonaChars = 64;
    static constexpr uint32_t kPlayerNumberSprite = 0x000103E2;
    static constexpr float kFootstepGap = 0.2f;
    static constexpr float kMinHeartbeatPeriod = 0.5f;
    static constexpr int32_t kHeartbeatSounds[2] = {612, 613};
    // Talking to the partner (its network id): the partner is told, the player loops its idle in
    // e_PersoState_Talk, its HUD closes and the main game shows the talk over the running game. Without
    // the partner entity the talk ends at once.
    void StartTalk(int32_t nPartnerId);
    // The talk leaves its state: the partner is told, the main game is back in play.
    void EndTalk();
    int32_t GetTalkPartner() const { return m_nTalkPartner; }
    // The first listed character that talks (a talk component), within 130 units and in sight from 130
    // units above the feet; null when none.
    CCharacterMessage* FindTalkPartner() const;
    // The player's private chest lies in front of it.
    bool IsPrivateChestInFront() const;
    // The idle of the weapon in hand looping on row 0 (talks and trips).
    void LoopIdleAnimation();
    // The chat bubble over the player for 5 s (a bounded copy of the text); whether the player is on a
    // local screen.
    void ShowChatBubble(const char* pText);
    const char* GetChatBubble() const { return m_szChatBubble; }
    float GetChatBubbleTime() const { return m_fChatBubbleTime; }
    bool IsOnScreen() const;
    // The texts over the players (first local player only) and the player-number sprite in split screen.
    void DrawChatBubbles();
    void DrawPlayerNumber();
    // The name shown over a player: its owner peer's persona name, with " (n)" for the second and later
    // players of one peer. False when the player shows no name (not listed, or local).
    static bool GetOverheadName(const CPersonnage* pPlayer, char* pOut, int32_t nCapacity);
    // The player's animation keys: chance and random sounds in the player's voice (a footstep at most
    // every 0.2 s, quieter when slow); the other keys, and a footstep too soon, go to the instance's own
    // handler.
    using CCharacterMessage::OnMocapCustomKey;
    void OnMocapCustomKey(const SAnimCustomKey& key) override;
    float GetLastFootstepTime() const { return m_fLastFootstep; }
    // The heartbeat under half life of the first local player.
    void UpdateLowLifeWarning(float fFrameTime);
    float GetHeartbeatPeriod() const { return m_fHeartbeatPeriod; }
    float GetLowLifeIntensity() const { return m_fLowLifeIntensity; }
    int32_t GetPetItem() const { return m_nPetItem; }
    CGameEntity* GetPet() const { return m_pPet; }
    bool IsRadialChatOpen() const { return m_bRadialChatOpen != 0; }
    // Whether the controls let the first pad's player switch between the pad and the keyboard and mouse
    // by the last device used (the main game's controls turn it on; off by default).
    static void SetInputSwitching(bool bOn) { s_bInputSwitching = bOn; }

    // ---- what the network events ask of the player's other actions ----
    // A revival from last stand, by an item (its database index, -1 for none) or a teammate's factor.
    void ReviveFromLastStand(int32_t nItem, float fFactor);
    // The fire feedback of the current aim code (a shot of this player reached an NPC).
    void PlayFireFeedback();

    // ---- the timed interaction: drinking, dry sources, reviving ----
    // Enters e_PersoState_Interact in that mode (SPersoInteract) toward the point with the animation.
    void StartInteraction(int32_t nMode, const SVec3& vTarget, int32_t nAnim);
    // The revive of a teammate in last stand (its entity's network id and position), and the use of a
    // dry source (its network instance index).
    void StartRevive(int32_t nDownedNetworkId, const SVec3& vDownedPosition);
    void StartDrySource(int32_t nSourceInstance, const SVec3& vTarget, int32_t nAnim);
    // The per-frame handler of e_PersoState_Interact.
    void UpdateTimedInteraction();
    // Asks the source for water (event 181): the player's instance id and the amount.
    void SendDrinkRequest(bool bGiveToGauge, CFireWaterGenerator* pSource, int16_t nAmount);
    // The source's answer to a drink request (event 182): an amount below 1 ends the drink.
    void ReceiveDrinkAnswer(int32_t nAmount);
    // The health fraction a revive gives: the difficulty's revive percentage with RevivingHealth, in 0..1.
    float GetReviveHealthFraction() const;
    const SPersoInteract& GetInteract() const { return m_Interact; }
    // A gauge's value through the gauge component (full without one).
    float GetJaugeValue(int32_t nJauge);

    // ---- camp building placement ----
    static constexpr uint32_t kPlacementRefusedBuildingText = 0x01024BA2;
    static constexpr uint32_t kPlacementRefusedTrapText = 0x01024B9F;
    static constexpr float kInsideMargin = 50.0f;
    // Whether a building of that hashed id may stand at the spot with that yaw: a full navigation path
    // from the player, no character nor blocking building inside its box nodes, nothing of the world in
    // them, and a floor close under their bottom corners. Run on the placing player and on the host.
    bool CanPlaceBuilding(uint32_t nBuildingId, const SVec3& vSpot, float fYaw);
    // The player's cylinder (radius + 50) against the box nodes of that CPU mesh placed at the position.
    bool IsInsideBoxes(CpuMeshHandle hMesh, const SVec3& vPosition, float fYaw);
    // The player stands inside the box nodes of the entity's mesh, placed where the entity says it stands
    // (draw message 171) with the instance of its first mesh slot (draw message 135); false for an entity
    // that gives no valid place, no instance or a mesh without CPU mesh.
    bool IsInsideEntityBoxes(CGameEntity& entity);
    // The opening request (event 251, the record as received) and its direct form: the placement mode
    // for that building; false when the definition is missing or the level has no pool for its type.
    void StartPlaceBuilding(const uint8_t* pRecord, int32_t nLength);
    bool OpenPlacement(uint32_t nBuildingId, int32_t nCount, int32_t nA, int32_t nB, int32_t nC);
    // The per-frame handler of e_PersoState_PlaceBuilding.
    void UpdatePlaceBuilding();
    // Leaves the placement mode (cancel, done, a hit, message 170).
    void EndPlaceBuilding();
    // On the host: a placement request (event 252) checked again, the building created from the pool and
    // the answer (event 253) sent to the requester; a bad request is answered with id 0. nSender: the peer
    // that delivered the request (Network::kPeerNone when it did not come from the network).
    void HandlePlacementRequest(const uint8_t* pRecord, int32_t nLength, uint8_t nSender = Network::kPeerNone);
    // The building id placed for the request from that peer (0 refused; *pRefused set for a unique
    // building that already exists).
    int32_t PlaceRequestedBuilding(const SBuildingPlacement& request, uint8_t nSender, uint8_t* pRefused);
    // On the requester: the host's answer (event 253).
    void HandlePlacementAnswer(const uint8_t* pRecord, int32_t nLength);
    const SPersoPlacement& GetPlacement() const { return m_Placement; }
    // The peer may build (right 6), or the developer flag lifts the check.
    static bool HasBuildRight(uint8_t nPeer);

    // ---- interaction prompts and the use action ----
    enum EInteractionSearch : int32_t
    {
        e_Search_Near = 0,    // items and mines: horizontally within the radius, in the height window
        e_Search_Points = 1,  // containers and doors: an interaction point within the radius
        e_Search_Handles = 2, // movable objects: a free handle within the radius at grip height
        e_Search_Front = 3,   // camp objects: the one most aligned with the facing (the value is a score)
    };
    // The best entity of the type for the search (radius in, distance or score out), null when none.
    CGameEntity* FindNearestInteractable(int32_t nType, float* pRadiusOrScore, int32_t nSearch);
    // The lock of a locked target: 0 blocked, 1 pickable, 2 missing skill (tutorial 17; out 19), 3 needs
    // an item (tutorial 17; out the item).
    int32_t CheckLock(CGameEntity* pTarget, int32_t* pOut);
    const SPersoInteraction& GetInteraction() const { return m_Interaction; }
    // The head message each frame while it shows: its box and text at the head anchor, rising by up to
    // 50 pixels while they fade out over the last 0.75 s.
    void DrawMessage();

    // ---- the prompt box ----
    static constexpr float kPromptLift = 20.0f;     // above the player's height
    static constexpr float kMessageRise = 50.0f;    // virtual pixels the head message rises as it fades
    static constexpr uint8_t kPromptBrightAlpha = 255;
    static constexpr uint8_t kPromptDimAlpha = 84;
    // The inline key codes of the use action's two bindings, and the pad's button for it.
    static constexpr const char* kUseKeyCode = "\xA4PC_CONFIG_09";
    static constexpr const char* kSecondUseKeyCode = "\xA4PC_CONFIG_21";
    static constexpr const char* kPadUseButtonCode = "\xA4" "ba";
    // The language files' name of a prompt's text (EPersoPrompt), null for none.
    static const char* GetPromptTextName(int32_t nPrompt);
    // Its text id in the text table, -1 when none.
    static int32_t GetPromptTextId(int32_t nPrompt);
    // The prompt box over the player (this one when null), anchored at its position raised by its height
    // + 20 and drawn only when the anchor is in front of the camera: the text (with the suffix text in
    // brackets, -1 none) at alpha 255 when bright, else 84, its box at a third of that; the use action's
    // key (keyboard and mouse) or pad button before it when asked; a second line for the second choice
    // when the player's prompt offers two.
    void DrawPrompt(int32_t nTextId, const CPersonnage* pPlayer, bool bKeyHint, bool bBright,
                    int32_t nSuffixTextId = -1) const;
    // The item's name (its id) over the player, on the line above the prompt; nothing for an item the
    // database does not name.
    static constexpr int32_t kItemLabelLine = -1;
    void DrawItemLabel(int32_t nItemId) const;
    // The prompts' anchor on the screen: the position raised by the player's height + 20; false behind
    // the camera.
    bool GetPromptAnchor(float* pScreen2) const;

    // ---- picking locks and pushing objects ----
    // The lock of the target (network id) at the interaction point chosen by the use action.
    void SetPicklockPoint(int32_t nPoint) { m_Picklock.nPoint = nPoint; }
    void StartPicklock(int32_t nTarget);
    // The per-frame handler of e_PersoState_Picklock.
    void UpdatePicklock();
    // Ends the lock picking (also on a hit).
    void EndPicklock();
    const SPersoPicklock& GetPicklock() const { return m_Picklock; }
    // Pushing the movable object (network id) by its handle.
    void StartPush(int32_t nTarget, int32_t nHandle);
    // The push animation of a motion against the facing (both horizontal): 379 idle below 0.1, 381
    // forward, 384 backward, 390 or 387 to either side.
    static int32_t PushDirectionClass(const SVec3& v, const SVec3& f);
    // The per-frame handler of e_PersoState_PushObject.
    void UpdatePush();
    // Ends the push (also on a hit): the handle is released.
    void EndPush();
    // On a copy that is not locally owned, after its pose came from the network: while its replicated
    // state is pushing, it is drawn over 0.5 s to the standing point of the handle it holds (an object
    // within 900 units) and held there; after the push, that pose fades back into the received one.
    void PoseRemotePusher();
    const SPersoPush& GetPush() const { return m_Push; }
    // The use action's test before offering a push of the object: the way from the object to the player
    // is clear, and so is the way to the standing point of the handle chosen for this player (and 35 units
    // beyond it).
    bool CanPushFrom(CGameEntity* pObject);
    // How far behind a handle this player stands while pushing: its radius.
    float GetPushDistance() { return GetRadius(); }
    // The push distance of the session's first player character (50 without one); movable objects keep
    // that room behind their held handles free of walls.
    static float GetSessionPushDistance();

    // ---- climbing ----
    // The probe of a climbable wall or ledge in front of the player (in e_PersoState_Free); the kind found
    // (SPersoClimb) is kept, 0 when none.
    bool FindClimbSpot();
    // The side test of a top point against walls along the wall (normal given): false when both sides
    // are blocked or the floor under the centred point is not the top; else the top becomes the centred
    // point on the floor, 6 units beyond the wall face.
    bool CentreClimbSpot(SVec3* pTop, const SVec3& vNormal) const;
    // The climb's speed factor: 1, falling to tuning 152 % at the weight limit of tuning 151 %.
    float GetClimbSpeed() const;
    void StartClimb();
    // Ends a climb (also gameplay message 156).
    void EndClimb();
    // A climb frame carried by the climb's mover animation.
    void UpdateClimbRootMotion();
    const SPersoClimb& GetClimb() const { return m_Climb; }

    // ---- the flashlight ----
    static constexpr const char* kFlashlightItem = "ID_TOOL_FLASHLIGHT";
    // The inventory holds the flashlight item.
    bool HasFlashlight() const;
    // Underground, a dark weather, an indoor zone, or the hours from 21:00 to 6:00.
    bool IsDarkHere() const;
    // Tells every peer (event 14) when the state differs from the displayed byte; nothing else.
    void SetFlashlightOn(bool bOn);
    // The byte every peer displays: written when event 14 arrives.
    void ReceiveFlashlightByte(uint8_t nOn);
    uint8_t GetFlashlightByte() const { return m_Flashlight.bOn; }
    int32_t GetFlashlightMode() const { return m_Flashlight.nMode; }
    const SPersoFlashlight& GetFlashlight() const { return m_Flashlight; }
    // Once a frame before the lights are drawn: the spot's shadow slot (the light view drawing its shadow
    // casters), -1 when it casts none; the character instance is kept out of that view.
    void UpdateFlashlightShadow();
    int32_t GetFlashlightShadowIndex() const { return m_Flashlight.nShadowIndex; }
    // Every light the player holds goes back to the pool.
    void ReleaseFlashlight();

    // ---- consumables, potions and the head message ----
    static constexpr uint32_t kPotionRefusedTextId = 0x01024FA0;
    // The quick-inventory item (database index, -1 none) the quick-use button uses.
    int32_t GetQuickItem() const { return m_QuickUse.nItem; }
    void SetQuickItem(int32_t nIndex) { m_QuickUse.nItem = nIndex; }
    const SPersoQuickUse& GetQuickUse() const { return m_QuickUse; }
    // The handle of the first inventory item of the quick-inventory type (of the first ten), -1 none.
    int32_t FindQuickItem() const;
    // A flashlight always; a consumable with a revival value in last stand phases 3 and 4, one without
    // in the free state.
    bool CanQuickUse(int32_t nHandle) const;
    // For the HUD: free, or in last stand phases 1..4.
    bool CanUseQuickItemNow() const;
    // Applies the item's effects and, when it is to be consumed, consumes it.
    void UseSlotItem(int32_t nHandle);
    // A consumable's effects for its database index and inventory handle (-1: none): the revival, the
    // timed buff (the potion component may refuse it), the heal, the gauges, its sound; the flashlight
    // tool switches the light. Whether the item is to be consumed.
    bool ApplyItemEffects(int32_t nIndex, int32_t nHandle);
    // Asks the inventory to remove one (event 298) and gives the reward object after use.
    void ConsumeItem(int32_t nHandle);
    // The text over the player's head for 1.5 s.
    void ShowMessage(uint32_t nTextId);
    const SPersoHeadMessage& GetHeadMessage() const { return m_HeadMessage; }
    // Puts the last stand in a phase (1..5) with its timer.
    void SetLastStandPhase(int32_t nPhase, float fTimer)
    {
        m_nLastStandPhase = nPhase;
        m_fLastStandTimer = fTimer;
    }
    float GetLastStandPhaseTimer() const { return m_fLastStandTimer; }
    // The action animation on row 0 and the seconds since it started (-1: none).
    int32_t GetActionAnim() const { return m_nActionAnim; }

private:
    CPersoEquipment m_Equipment;
    void CreateOwnedObjects();
    void CreateAimCodes();
    void DispatchActionState();
    void ProbeLedge();
    void CheckStart();
    void OpenHudMenus();
    void FaceAttachParent();
    void CheckPause();
    void ReorientInstance();
    void EndFrameAnimation();
    void SetLife(float fLife);
    void SetMaskedPoints(int32_t nPoints);
    void SendLifeChanged(bool bTimeStamped);
    void SendBlast(float fHeightFactor);
    void PlayHurtSounds();
    void UpdateLastStandCountdown(float fTotal);
    void FreeGiveUpDisplay();
    // Every NPC whose target is this player is told to drop it (events 284 and 283 to its owner).
    void DropAsNpcTarget();
    // The length of an animation of the character instance, 0 without it.
    float GetAnimLength(int32_t nAnim) const;
    // Plays an animation on a row of the character instance (nothing without one), at speed 1.
    void PlayOnCharacter(int32_t nAnim, int32_t nRow, bool bLoop, float fWeight = 1.0f);
    // Queues a looping animation on a row of the character instance, after the one playing.
    void QueueLoopOnCharacter(int32_t nAnim, int32_t nRow);

    static inline bool s_bMeleeCombos = false;     // main thread
    static inline bool s_bMeleeCollisions = false; // main thread
    static inline bool s_bHealed = false;          // main thread: read by the HUD
    static inline const IPersoLevelQueries* s_pLevelQueries = nullptr;
    static inline float s_fLastHitOnPlayer = -100.0f; // main thread
    static inline bool s_bStrongDamage = false;       // main thread
    static inline int32_t s_nForcedReaction = -1;     // main thread
    static inline bool s_bIgnoreHits = false;         // main thread
    static inline int32_t s_nDebugFinishIndex = -1;   // main thread: the debug menu's entry
    static inline bool s_bFinishDebugEntry = false;   // main thread
    static inline CPersonnage* s_pFirstLocalPlayer = nullptr; // main thread
    // talking, companions, input device, presentation
    int32_t m_nTalkPartner = -1;
    int32_t m_nPetItem = -1;
    CGameEntity* m_pPet = nullptr;
    float m_fActivationTime = 0.0f;
    float m_fChatBubbleTime = 0.0f;
    char m_szChatBubble[kMaxBubbleChars + 1] = {};
    uint8_t m_bRadialChatOpen = 0;
    float m_fLastFootstep = -100.0f;
    uint8_t m_abBeats[2] = {0, 0};
    float m_fHeartbeatPeriod = 0.0f;
    float m_fHeartbeatTimer = 0.0f;
    float m_fLowLifeIntensity = 1.0f;
    // The input levels of the last frame: pads (4 x 16), keyboard keys, mouse buttons.
    float m_afPadLevels[4][16] = {};
    float m_afKeyLevels[145] = {};
    float m_afMouseLevels[18] = {};
    uint8_t m_bInputLevelsKnown = 0;
    static inline bool s_bSynchronisation = true;             // main thread
    static inline bool s_bInputSwitching = false;             // main thread

    // character save and lifecycle
    int32_t m_nSaveSlot = -1;
    int32_t m_nSaveCounter = 0;
    uint8_t m_bSlotInUse = 0;
    uint8_t m_bFirstFrame = 1;
    uint8_t m_bNetworkSynchronised = 0;
    uint8_t m_bStartFlag = 0;
    CGameEntity* m_pPrivateChest = nullptr;
    std::unordered_map<uint32_t, int32_t> m_QuestMap;
    SVec3 m_vFocusPoint;

    // identity
    int32_t m_nSlot = -1;
    int32_t m_nLocalIndex = 0;
    int32_t m_nPad = -1;
    int32_t m_nRunningNumber = 0;
    int32_t m_nProfile = -1;
    uint8_t m_bKeyboardMouse = 0;
    uint8_t m_bScreenBound = 0;
    uint8_t m_bInPlay = 0;
    uint8_t m_bPauseRequest = 0;
    uint8_t m_bPlacementCamera = 0;
    uint8_t m_bSprinting = 0;
    uint8_t m_bInteractionFrame = 0;
    int32_t m_nInteractionCandidate = -2;
    SPersoAttach m_Attach;
    uint8_t m_bMultiPlayer = 0;
    uint8_t m_bMenuInput = 0;
    uint8_t m_bInputBlocked = 0;
    uint8_t m_bFirePressed = 0;
    uint8_t m_bFiring = 0;
    uint8_t m_bCursorDrawn = 0;
    float m_fAimPitch = 0.0f;
    float m_fCurrentMaxSpeed = 0.0f;
    float m_fScreenInputHold = 0.0f;

    // action state
    int32_t m_nActionState = e_PersoState_Free;
    int32_t m_nPreviousActionState = e_PersoState_Free;
    int32_t m_nReplicatedActionState = -1;
    uint8_t m_bRemote = 0;
    uint8_t m_bSimulating = 0;
    uint8_t m_bFirstUpdate = 1;
    float m_fFrameTime = 0.0f;
    float m_fStateTimer = 0.0f;
    int32_t m_nFrameCountdown = -1;
    float m_fIdleSince = 0.0f;
    float m_fLastUsePress = -100.0f;
    int32_t m_nPickedHerbType = -1; // the type of the last herb picked
    int32_t m_nPickedHerbs = 0;     // herbs picked in this level
    float m_fPlayTime = 0.0f;
    float m_afRestOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    // timers
    float m_fMovementLock = 0.0f;
    float m_fHitImmunity = 0.0f;
    float m_fAnimChangeTimer = 0.0f;
    uint8_t m_bSprintAnimated = 0; // the ground animation of the last frame was the sprint's
    float m_fBusyTimer = 0.0f;
    float m_fInstanceTimer = 0.0f;
    float m_fDyingTimer = 0.0f;
    float m_fEdgeGuard = 0.0f;

    // motion
    SPersoMoveParams m_Params;
    CPersoMover m_Mover;
    CPersoFall m_Fall;
    SVec3 m_vLogical;
    SVec3 m_vPreviousLogical;
    SVec3 m_vRequestedMove;
    SVec3 m_vRootMove; // the pending root-motion move (hit reaction, melee attack)
    float m_afDummyWeapon[32 * 12] = {}; // the weapon in the hands placed on the attack dummy's hand
    SVec3 m_vMoveStart;
    SVec3 m_vLastSafe;
    SVec3 m_vStartPosition;
    SVec3 m_vSavedPosition;
    SVec3 m_vSavedDirection{0.0f, 0.0f, 1.0f};
    SVec3 m_vExtraVelocity;
    SVec3 m_vPlatformVelocity;
    SVec3 m_vHead;
    SVec3 m_vLastInstancePosition;
    float m_fVerticalSpeed = 0.0f;
    float m_fFallAccumulator = 0.0f;
    float m_fMoved = 0.0f;
    float m_fSpeedRatio = 0.0f;
    float m_fLastStandHeading = 0.0f;
    int32_t m_nPrivateChestId = -1;
    float m_fStandardHeight = 180.0f;
    float m_fCurrentHeight = 180.0f;
    float m_fBaseRadius = 43.0f;
    float m_fStepHeight = 35.0f;
    float m_fGroundHeight = 0.0f;
    float m_fHeightAboveGround = 0.0f;
    float m_fFacingAngle = 0.0f;
    int32_t m_nGroundInstance = -1;
    int32_t m_nLandingKey = 0;
    SGroundContact m_Contact;
    uint8_t m_bOnGround = 1;
    uint8_t m_bBlocked = 0;
    uint8_t m_bMovedByte = 0;
    uint8_t m_bMovingFast = 0;
    uint8_t m_bLedge = 0;
    uint8_t m_bTeleported = 0;
    uint8_t m_bInstanceSeen = 0;
    uint8_t m_bStoodOnce = 0;
    uint8_t m_bStandLogPending = 0;
    uint8_t m_bDyingMove = 0;

    // life and points (masked)
    uint32_t m_nMaskedLife = 0;
    uint32_t m_nMaskedPoints = 0;
    float m_fMaxLife = kMaxLife;
    float m_afBonus[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_nDown = 0;
    float m_fFallDamageTotal = 0.0f;

    // hits taken and last stand
    float m_fDamageTaken = 0.0f;
    uint8_t m_bHitThisFrame = 0;
    int32_t m_nLastHitKind = -1;
    float m_fLastPuddleHit = -100.0f;
    float m_fLastMarkerHit = -100.0f;
    int32_t m_nReactionClass = 0;
    float m_fReactionTimer = 0.0f;
    int32_t m_nReactionAnim = -1;
    int32_t m_nReactionMoverAnim = -1;
    int32_t m_nFlinchKey = -1;
    float m_fFlinchWeight = 0.0f;
    int32_t m_nLastStandPhase = 0;
    float m_fLastStandTimer = 0.0f;
    float m_fLastStandHitTime = -100.0f;
    float m_fLastStandHalf = 0.0f;
    float m_fLastStandRatio = 0.0f;
    int32_t m_nLastStandFall = -1;
    int32_t m_nLastStandSidearm = -1;
    int32_t m_nLastStandInHands = -1;
    uint8_t m_bLastStandChance = 0;
    uint8_t m_bSidearmDrawn = 0;
    float m_fLastShotTime = -100.0f;
    int32_t m_nShots = 0;
    float m_fGiveUpHold = 0.0f;
    int32_t m_nGiveUpDisplay = -1;
    uint8_t m_bGiveUpPrompt = 0;
    float m_fLastStandAimTarget = -1.0f;
    float m_fLastStandAimHeading = 0.0f;
    int32_t m_nPoseShots = 0;
    SLastStandPose m_LastStandPose;
    float m_fDeadTimer = 0.0f;
    int32_t m_nLostExperience = 0; // points the camp's death penalty took at the last death
    float m_fTimeOfDeath = 0.0f;
    int32_t m_nDeaths = 0;
    uint8_t m_bDeathPenalty = 1;
    uint8_t m_bRespawned = 0;
    // timed actions and tools
    // Starts an action animation on row 0 (a key resolves through the weapon set); its length in seconds,
    // 0 when the character has no such animation.
    float PlayActionAnim(int32_t nAnim, bool bLoop, float fSpeed);
    void FireInteractionEffect();
    void EndInteraction();
    static CRookfieldCameraKillzone* PlacementCamera();
    void ShowPlacementGhost(const SBuildingRecord& building, const float* pTint);
    void RequestPlacement();
    SPersoPlacement m_Placement;
    SPersoClimb m_Climb;
    SPersoInteraction m_Interaction;
    bool IsFreeForInteraction() const;
    void FindInteraction();
    void UseInteraction();
    SPersoPicklock m_Picklock;
    SPersoPush m_Push;
    static bool GetInteractionPoint(CGameEntity* pTarget, int32_t nPoint, SVec3* pOut);
    bool GetHandleStand(CGameEntity* pTarget, int32_t nHandle, SVec3* pStand, SVec3* pDirection);
    float GetObjectSpeed(CGameEntity* pTarget) const;
    SPersoQuickUse m_QuickUse;
    SPersoHeadMessage m_HeadMessage;
    SPersoInteract m_Interact;
    SPersoFlashlight m_Flashlight;
    SPersoFinish m_Finish;
    // The finish helpers: the record's player animation is in the character's bank; the camera zoom kept
    // and restored for a single local player; the warning to characters nearby.
    bool HasBankAnim(int32_t nAnim) const;
    void KeepFinishZoom();
    void RestoreFinishZoom();
    void WarnFinishNeighbours();
    void EndFinishMove();
    // The two groups of the receive operation: true when the event was taken.
    bool ReceiveOnEveryPeer(uint16_t nEventId, const void* pData, int32_t nLength, uint8_t nSender);
    bool ReceiveOnOwner(uint16_t nEventId, const void* pData, int32_t nLength, uint8_t nSender);
    void ReceiveBarricadePlacement(const void* pData, int32_t nLength);
    void ReceiveBarricadeRequest(const void* pData, int32_t nLength);
    void ReceiveDrySource();
    // 57: the object the host took off the ground for this player goes into the bag (295 to itself).
    void ReceiveGroundObject(const void* pData, int32_t nLength, uint8_t nSender);
    static constexpr uint8_t kGroundObjectsHost = 0;
    float m_fStunTimer = 0.0f;
    uint8_t m_bOwnerChanged = 0;
    // the mine states: action and release timers, the walk target, the mine taken back
    float m_fMineTimer = 0.0f;
    float m_fMineRelease = 0.0f;
    SVec3 m_vMineTarget;
    int32_t m_nMineId = -1;
    SVec3 m_vCameraFocus;
    int32_t m_nActionAnim = -1;
    float m_fActionAnimTime = 0.0f;
    uint8_t m_bActionAnimLoop = 0;

    // owned objects
    std::unique_ptr<CPersoBorderWalls> m_pBorderWalls;
    std::unique_ptr<SRandomPattern> m_apPatterns[4];
    std::unique_ptr<SShuffledIndices> m_pShuffled;
    std::unique_ptr<CAttackButtonHistory> m_pAttackHistory;
    std::unique_ptr<CPersoStamina> m_pStamina;
    std::unique_ptr<CPersoProgressBar> m_pProgressBar;
    std::unique_ptr<CPersoStats> m_pStats;
    CPersoWeaponTracker m_WeaponTracker;
    std::unique_ptr<CPersoAttachments> m_pAttachments;
    std::unique_ptr<CPersoWeaponBones> m_pWeaponBones;
    // rain splashes on the head and shoulders (the character's own record, listed through SetRainSplash)
    SCharacterRainSplash m_RainSplash;
    // the ripples and splashes the player leaves while wading (bound to the player at construction and Init)
    CWaterFxTracker m_WaterFx;
    // the current character variant (owned by the appearance component)
    CMorvaPerso* m_pCharacter = nullptr;
    uint8_t m_bBodyWithdrawn = 0; // freed: the body is out of the scene until the player is taken again
    uint8_t m_nBodyFlagsPut = 0;  // the body instances the withdrawal disabled (bit n: instance n)
    CMorvaInstance* m_apCompanions[2] = {nullptr, nullptr};
    CMoverAnim* m_pMoverAnim = nullptr;
    CMoverAnim* m_pMoverAnim2 = nullptr;
    int32_t m_nCharacterType = 6;
    // the ground animations
    float m_fDisplayedSpeed = 0.0f;
    int32_t m_nLastLocomotionAnim = -1;
    float m_fIdleTime = 0.0f;
    float m_fLongIdle = 0.0f;
    float m_fLandingLock = 0.0f;
    uint8_t m_bWasMoving = 0;
    uint8_t m_bLandingPlayed = 0;
    SShuffle100 m_Shuffle100;
    SShortRing m_aRings[2]; // 0: the instances the current melee attack has hit
    SPersoMelee m_Melee;
    std::unique_ptr<CAimCode> m_apAimCodes[9];
    int32_t m_nAimCode = 1;
    int32_t m_nHoveredId = -1; // the hovered character's network id
    void SetHoveredCharacter(CCharacterMessage* pCharacter);
    // Keyboard and mouse: the pickable instance nearest the cursor becomes the hovered target and gives the
    // aim point; false when nothing is picked.
    bool PickUnderCursor();
    // An active, targetable, living character of another team than the player's.
    bool IsAimAssistCandidate(CCharacterMessage& character) const;
    // Steps b to d of the pad's aim assist along the aim direction.
    void UpdatePadAimAssist(const SVec3& vAim);
    SVec3 m_vAimPoint;
    const void* m_pHoveredTarget = nullptr;
    float m_fAimAssistRange = kAimAssistRange;
    int32_t m_nRangedTargets = 0;
    float m_fNearestRangedTarget = 1e11f;
    int32_t m_nPendingSlot = -1;
    float m_fSwitchTimer = 0.0f;
    float m_fSwapTimer = 0.0f;
    SPlayerInfo m_Info;
};
