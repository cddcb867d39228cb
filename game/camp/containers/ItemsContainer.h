#pragma once
// Searchable containers (entity type 2001): a CGameEntity_Item with its items container, alarm and life
// components, taken from the level's pools by the raid loader and placed on a spawn point. The container's
// replicated state is the 60-byte SItemsContainerState (open and locked flags, search steps left, search
// object id, lock value, position and rotation): the owner's gameplay half changes it, every peer's
// presentation half shows it. The container stands in the entity grid at its position, where players find
// it, and carries the physics bodies of its mesh there (kinematic, on their nodes), whose user id is its
// entity's network id, so that a movable object pushed into it finds it among its body's contacts. Players
// open it by searching it step by step (event 263) or at once (event 262); it then plays its opening
// animation. The tool check (message 183) tells them which tool of the search object's list they hold. Its
// light nodes carry light sources that borrow lights of the effects' pool. Main thread only.
#include "game/camp/containers/Alarm.h"
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/camp/services/CampObjectiveMarker.h"
#include "game/data/items/Attachments.h"
#include "game/entities/entity/ContainerSlot.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"

namespace MorvaEngine
{
class CPhysicsMeshData;
}
struct SPhysicsMeshDesc;
class CLightSource;
class CNavMeshManager;
class CMorvaInstanceEntity;

constexpr int32_t kItemsContainersPooled = 30;
constexpr float kItemsContainerLife = 5.0f; // percent mode

// The replicated state block; byte offsets are part of the wire format.
struct SItemsContainerState
{
    static constexpr uint16_t kFlagOpen = 1u << 0;
    static constexpr uint16_t kFlagLocked = 1u << 1;
    static constexpr int kStepsShift = 3; // bits 3-5: search steps left, a 3-bit count
    static constexpr uint16_t kStepsMask = 7u << kStepsShift;

    static constexpr int32_t kBytes = 60; // little-endian on the wire, in the order of the fields
    uint16_t nFlags = 0;
    uint8_t aPadding[2] = {};
    int32_t nDefinition = 0; // hashed id of the search object
    float fLockValue = 1.0f; // message 89's value
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    float afRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nFlags);
        Get(in, aPadding);
        Get(in, nDefinition);
        Get(in, fLockValue);
        Get(in, afPosition);
        Get(in, afRotation);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nFlags);
        Put(out, aPadding);
        Put(out, nDefinition);
        Put(out, fLockValue);
        Put(out, afPosition);
        Put(out, afRotation);
    }

    bool IsOpen() const { return (nFlags & kFlagOpen) != 0; }
    bool IsLocked() const { return (nFlags & kFlagLocked) != 0; }
    int32_t GetSteps() const { return (nFlags & kStepsMask) >> kStepsShift; }
    void SetSteps(int32_t n) { nFlags = uint16_t((nFlags & ~kStepsMask) | ((uint32_t(n) & 7u) << kStepsShift)); }
    void SetFlag(uint16_t nFlag, bool bOn) { nFlags = uint16_t(bOn ? nFlags | nFlag : nFlags & ~nFlag); }
};
static_assert(sizeof(SItemsContainerState) == 60, "the container's state block");

enum EItemsContainerMessage : int32_t
{
    e_ContainerMsg_AlarmOff = 75,     // gameplay, to the entity: the last search step opened the container
    e_ContainerMsg_Ids = 84,          // gameplay: {search object id, alarm wave id}
    e_ContainerMsg_Lock = 89,         // gameplay: pick-lock multiplier (float); locked when steps remain
    e_ContainerMsg_Steps = 116,       // gameplay: {int32 slot count, int32 unused, int32 definition id}
    e_ContainerMsg_IsLocked = 136,    // draw: 1 byte
    e_ContainerMsg_IsOpen = 137,      // draw: 1 byte
    e_ContainerMsg_Definition = 138,  // draw: int32
    e_ContainerMsg_LockValue = 142,   // draw: float
    e_ContainerMsg_LightOff = 141,    // draw: {int32 light id}: the light on the node of that hashed name
    e_ContainerEvent_Open = 262,      // network: opens the container
    e_ContainerEvent_Unlock = 263,    // network: STwoIntTwoFlagEvent, the first int the picking player;
                                      // one search step
};


class CGameComponent_ItemsContainer : public CGameComponent
{
public:
    // The search object's index in the game database for a hashed id, -1 when none has it.
    static int32_t FindSearchObject(int32_t nId);
    static constexpr float kUnlockReach = 400.0f;   // an unlocking player stands this near (horizontally)
    static constexpr float kCellLookupLift = 20.0f; // its cell and floor are looked up this far above its place
    static constexpr float kBoundsMargin = 200.0f;  // added to its instance's bounds radius
    static constexpr int32_t kMaxSlots = 15;         // item slots of one container

    CGameComponent_ItemsContainer();
    ~CGameComponent_ItemsContainer() override;

    // The container of an entity, null when it has none.
    static CGameComponent_ItemsContainer* Of(CGameEntity* pEntity);

    // Puts the container at the point with the rotation (nine floats, rows) and gives it its search object
    // (an index in the game database): it joins the entity grid there and is built there (below). The
    // container's item slots are the search object's item-slot
    // attachments (kind 0), in their order, each offering the attachment's name as its spawn point type;
    // every slot starts free.
    void Place(const SVec3& vAt, const float* pRotation9, int32_t nSearchObject);
    // Builds the container's look from its search object (an index in the game database): one of its mesh
    // variants, picked at random, on an engine instance at the container's place, with the variant's
    // animation file. When the level has a physics engine, the mesh's physics bodies (its "box_phy_" and
    // like nodes) stand there, kinematic and colliding, without gravity. The nodes "<name>_01",
    // "<name>_02", ... of its item-slot sub-objects become the item slots (up to 15), those of its light
    // sub-objects that a light setting of the search object names become its lights (up to 5). It plays its
    // open animation (1) when already open, else its closed one (0). False, with a log line, when no
    // variant's mesh loads: the slots are then the item-slot sub-objects themselves, with no body.
    bool Build(int32_t nSearchObject);
    CMorvaInstanceEntity* GetInstance() const { return m_pInstance; }
    // An item slot's mesh node (-1 none) and where it stands (the container's place without a node).
    int32_t GetSlotNode(int32_t n) const { return n >= 0 && n < m_nSlots ? m_anSlotNodes[n] : -1; }
    SVec3 GetSlotPosition(int32_t n) const;
    // The world matrix (three rows of four floats) of a node of its instance as last posed; false, with the
    // identity at the origin, without an instance, for a negative node or one its pose does not hold.
    bool GetNodeMatrix(int32_t nNode, float* pOut12) const;
    static constexpr int32_t kMaxLights = 5;
    // A light on a node: a light source with the setting's values, moved to its node each frame, where it
    // borrows a pool light while its sphere is in view.
    struct SLight
    {
        int32_t nNode = -1;
        SLightAttachment setting;
        bool bOn = true;                    // draw message 141 switches it off
        CLightSource* pSource = nullptr;    // owned
    };
    int32_t GetLightCount() const { return m_nLights; }
    const SLight* GetLight(int32_t n) const { return n >= 0 && n < m_nLights ? &m_aLights[n] : nullptr; }
    // The opening: animation 1 is started once the container shows open (and, once it has run to 0.99 of
    // its length, animation 2 loops when the mesh has one); animation 0 stands while it is closed.
    static constexpr int32_t kAnimClosed = 0, kAnimOpening = 1, kAnimOpenLoop = 2;
    bool HasStartedOpening() const { return m_bOpened; }
    // The named nodes (sub-objects of kind 1): "<name>_01" ... found on the mesh, up to 15.
    static constexpr int32_t kMaxNamedNodes = 15;
    struct SNamedNode
    {
        int32_t nNode = -1;
        char szName[32] = {};
    };
    int32_t GetNamedNodeCount() const { return m_nNamedNodes; }
    const SNamedNode* GetNamedNode(int32_t n) const
    {
        return n >= 0 && n < m_nNamedNodes ? &m_aNamedNodes[n] : nullptr;
    }
    // Navigation obstacles: once per instance, the first frame the level has a navigation mesh, every
    // collision node ("col_") of the mesh becomes a convex obstacle (its hull as the container stands, its
    // height) that NPCs walk around; they go with the instance.
    static constexpr int32_t kMaxObstacles = 8;
    int32_t GetObstacleCount() const { return m_nObstacles; }
    uint32_t GetObstacle(int32_t n) const { return n >= 0 && n < m_nObstacles ? m_anObstacles[n] : 0u; }
    // The navigation the containers use instead of the level's (null: the level's again).
    static void SetNavigation(CNavMeshManager* pNavigation);
    // The item slots and their spawn records.
    int32_t GetSlotCount() const { return m_nSlots; }
    SContainerSlot* GetSlot(int32_t n) { return n >= 0 && n < m_nSlots ? &m_aSlots[n] : nullptr; }
    SContainerSlot* GetSlots() { return m_aSlots; }
    const SVec3& GetPosition() const { return m_vPosition; }
    int32_t GetSearchObject() const { return m_nSearchObject; }
    // What this peer shows: the owner's state as last received (on the owner, its own at once).
    const SItemsContainerState& GetState() const { return m_Shown; }
    int32_t GetSearchObjectId() const { return m_Shown.nDefinition; }
    int32_t GetAlarmWave() const { return m_nAlarmWave; }
    bool IsLocked() const { return m_Shown.IsLocked(); }
    bool IsOpen() const { return m_Shown.IsOpen(); }
    // The search steps left: a 3-bit count (values outside 1..3 open the container at the next step).
    int32_t GetStepsLeft() const { return m_Shown.GetSteps(); }
    // The points a player picks the lock at (draw message 143 answers them with this count): the first item
    // slots, as many as search steps are left.
    int16_t GetInteractionPointCount() const;
    const float* GetInteractionPoints() const { return m_afSlotPoints; }
    // Message 183's check of the player's inventory against the search object's tools.
    void CheckTools(CGameEntity* pPlayer, int32_t* pMissing, uint8_t* pHasTool, uint8_t* pHasSufficient) const;
    static constexpr float kGridMoveDistance = 100.0f; // a replicated move re-files the container beyond it
    // A position received from the container's owner: the container moves there, and changes its entity
    // grid cell only when it lies more than 100 units from where it was filed. True when it was re-filed.
    bool MoveReplicated(const SVec3& vAt);
    float GetPickLockMultiplier() const { return m_Shown.fLockValue; }
    MorvaEngine::CPhysicsMeshData* GetBody() const { return m_pBody; }
    // The quest marker: once the container knows its search object and the quest tracker exists, the first
    // "open" objective (kind 7) of the tracked quest naming that search object is kept; the first local
    // player coming within 750 units then puts one marker on the level map (through the session's shell).
    static constexpr int32_t kMarkerKind = CampObjectiveMarker::kKind; // the level map's marker sprite
    int32_t GetQuestObjective() const { return m_nQuestObjective; }

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CGameComponent_ItemsContainer* pOwner) : m_pOwner(pOwner) {}
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;

    private:
        CGameComponent_ItemsContainer* m_pOwner;
    };
    class CDrawClass : public CGC_DrawInterface
    {
    public:
        explicit CDrawClass(CGameComponent_ItemsContainer* pOwner) : m_pOwner(pOwner) {}
        void Reset() override;
        void Deactivate() override;
        // The body follows the entity's network id, which may arrive after the placement. A replicated
        // state applied this frame moves the container (ShowReplicated); the opening plays. Where the
        // level's sector is not loaded nothing more is done; elsewhere the instance is updated, its bodies,
        // slots and lights follow their nodes, and the quest marker is looked after.
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

    private:
        // The owner's state arrived: the container moves (grid beyond 100 units) and finds its search
        // object's slots.
        void ShowReplicated();
        CGameComponent_ItemsContainer* m_pOwner;
    };

    // The owner's block changed: its presentation shows it at once and the entity's state goes out.
    void Changed();
    // The picking player's unlock: refused (logged) unless it names a player character standing within
    // reach.
    void Unlock(const void* pData, int32_t nLength);
    // One search step of a locked container.
    void SearchStep();
    void LeaveGrid();
    void DestroyBody();
    // The item slots of the search object, all free.
    void FillSlots();
    void DestroyInstance();
    void DestroyLights();
    // The instance at the container's place, its slots and lights at their nodes.
    void PlaceInstance();
    // The mesh's physics bodies, when the level has a physics engine and the mesh has bodies.
    void CreateBodies();
    // Per frame: the opening animation, then the bodies and lights follow their nodes.
    void Animate();
    void FollowNodes();
    void KeepSlotPoints();
    void BuildObstacles();
    void RemoveObstacles();
    // A node's world position, the container's place while the node is not posed.
    SVec3 GetNodePosition(int32_t nNode) const;

    SItemsContainerState m_State; // the gameplay half's block (the owner's truth)
    SItemsContainerState m_Shown; // the presentation half's block
    SVec3 m_vPosition;
    // The item slots as interaction points (draw message 143): four floats each, the slot's position, then its
    // node; kept where the slots stand.
    float m_afSlotPoints[kMaxSlots * 4] = {};
    int32_t m_nSearchObject = -1;
    int32_t m_nAlarmWave = -1;
    SVec3 m_vGridPosition;
    int32_t m_nGridKey = -1;
    MorvaEngine::CPhysicsMeshData* m_pBody = nullptr; // owned through the physics engine
    const SPhysicsMeshDesc* m_pBodyDesc = nullptr;    // the registry's description of the mesh's bodies
    bool m_bOpened = false;                           // the opening animation was started
    SNamedNode m_aNamedNodes[kMaxNamedNodes];
    int32_t m_nNamedNodes = 0;
    uint32_t m_anObstacles[kMaxObstacles] = {};
    int32_t m_nObstacles = 0;
    bool m_bObstaclesBuilt = false;                   // once per instance
    SContainerSlot m_aSlots[kMaxSlots];
    int32_t m_nSlots = 0;
    int32_t m_anSlotNodes[kMaxSlots] = {};
    SLight m_aLights[kMaxLights];
    int32_t m_nLights = 0;
    CMorvaInstanceEntity* m_pInstance = nullptr; // owned
    bool m_bBuildTried = false;                  // a failed build is not tried again every frame
    bool m_bQuestLookup = true;                  // the quest lookup waits (each reset asks again)
    int32_t m_nQuestObjective = -1;              // the tracked quest's objective to mark, -1 none

    void FindQuestObjective();
    void PlaceQuestMarker(CGameEntity& entity);
};

// The entity of searchable containers, world items and doors: its position is what draw message 104 answers,
// and the container's place when that is the origin.
class CGameEntity_Item : public CGameEntity
{
public:
    // No periodic sync: the state goes out when a component flags it changed.
    explicit CGameEntity_Item(int32_t nType)
    {
        SetEntityType(nType);
        SetPeriodicSync(false);
    }
    void GetPosition(SEntityPosition* pOut) override;
    // The spawn time of its world item (game clock, seconds), so a full pool gives up its oldest item
    // first; -1 (never recycled) without one.
    float GetRecyclePriority() override;
};

// Installs the maker of the session's pooled containers (type 2001: a CGameEntity_Item with its items
// container, alarm and life components) from here on; Uninstall takes it away again.
void InstallItemsContainersInSession();
void UninstallItemsContainersFromSession();
