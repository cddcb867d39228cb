#pragma once
// Movable objects: heavy objects of a level (a car, a crate) that players push together by holding their
// handles. The entity (type 2005) carries CGameComponent_MovableObject (kind 32), whose gameplay half owns
// a rigid body in the physics world and runs the push on the peer that simulates the entity: the held
// handles' directions are combined, the object moves at a speed that depends on how many players agree,
// walls and characters in the way stop it, and it is pulled back upright; unpushed, it slides and turns no
// more but falls and settles as a heavy object does. Its 52-byte state replicates; every peer's presentation
// half shows the mesh, keeps the object in the entity grid and plays the rolling sound. The process-wide
// active list (32) lets the quest tracker find the objects. Main thread only; the physics world steps on its
// worker between frames, so the body is read and written only from the update.
#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

#include <cstdint>
#include <vector>

class CMorvaInstanceEntity;
struct SMoveObjectRecord;
namespace MorvaEngine
{
class CPhysicsMeshData;
}
namespace tinyxml2
{
class XMLElement;
}

enum EMovableMessage : int32_t
{
    e_MsgMovableTransform = 8,    // gameplay, sent: 48 bytes (rotation rows, then the position)
    e_MsgMovablePlace = 16,       // gameplay: position (3 float)
    e_MsgMovablePlaceRotate = 17, // gameplay: position (3 float), rotation (9 float, rows)
    e_MsgMovableObjectId = 90,    // gameplay: object id int32
    e_MsgMovableLoadMesh = 131,   // gameplay: {parent element, element} pointers; the element is a "list"
    e_MsgMovableDrawTransform = 103, // presentation: out 48 bytes (rotation rows, then the position)
    e_MsgMovablePushers = 117,    // presentation: out {active pushers int16, handle count int16}
    e_MsgMovableHideCollision = 118, // presentation: the instance leaves collision queries
    e_MsgMovableShowCollision = 119, // presentation: and comes back
    e_MsgMovableVelocity = 120,   // presentation: out velocity (3 float)
    e_MsgMovableGetObjectId = 121, // presentation: out object id int32
};

enum EMovableEvent : uint16_t
{
    e_MovableEventPush = 306,    // to the owner: direction (3 float), handle index int32
    e_MovableEventGrab = 307,    // handle index int32, pusher entity network id int32
    e_MovableEventRelease = 308, // handle index int32, pusher entity network id int32
};

// Event 306, 16 bytes: the push direction (3 floats), then the handle index (int32).
struct SMovablePushEvent
{
    static constexpr uint16_t kId = e_MovableEventPush;
    static constexpr int32_t kBytes = 16;
    static constexpr const char* kName = "Movable object";
    float aDirection[3] = {0.0f, 0.0f, 0.0f};
    int32_t nHandle = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, aDirection), NetworkRecord::Get(in, nHandle); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, aDirection), NetworkRecord::Put(out, nHandle); }
};

// Events 307 and 308, 8 bytes: the handle index, then the pusher entity's network id (int32 each).
struct SMovableGrabEvent
{
    static constexpr uint16_t kId = e_MovableEventGrab;
    static constexpr int32_t kBytes = 8;
    static constexpr const char* kName = "Movable object";
    int32_t nHandle = -1;
    int32_t nPusherId = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nHandle), NetworkRecord::Get(in, nPusherId); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nHandle), NetworkRecord::Put(out, nPusherId); }
};

// The replicated state: 52 bytes.
// Little-endian on the wire, in the order of the fields.
struct SMovableObjectState
{
    static constexpr int32_t kBytes = 52;
    int16_t nHandleCount;   // handles found on the mesh, 0..17
    int16_t nActivePushers; // bit i while handle i is held
    int16_t nMeshType;      // entity type table index of the mesh, -1 until loaded
    int16_t nBodyBone;      // the mesh bone that carries the body, -1 none
    float aPosition[3];
    float aOrientation[4];  // quaternion x, y, z, w
    float aVelocity[3];     // units per second
    int32_t nObjectId;      // HashStringId of the movable-object record's name

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nHandleCount);
        Get(in, nActivePushers);
        Get(in, nMeshType);
        Get(in, nBodyBone);
        Get(in, aPosition);
        Get(in, aOrientation);
        Get(in, aVelocity);
        Get(in, nObjectId);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nHandleCount);
        Put(out, nActivePushers);
        Put(out, nMeshType);
        Put(out, nBodyBone);
        Put(out, aPosition);
        Put(out, aOrientation);
        Put(out, aVelocity);
        Put(out, nObjectId);
    }
};
static_assert(sizeof(SMovableObjectState) == 52);

class CGameComponent_MovableObject : public CGameComponent
{
public:
    static constexpr int32_t kMaxHandles = 16;     // handles that can be held
    static constexpr int32_t kMaxMeshHandles = 17; // "SK_Handle_00" .. "SK_Handle_16"
    static constexpr int32_t kActiveListSize = 32;
    static constexpr float kHoldTime = 350.0f;     // seconds a push direction stays valid
    static constexpr float kNoiseInterval = 2.0f;
    static constexpr float kRollingSpeed = 5.0f;   // units per second above which the sound plays
    static constexpr float kUprightLimit = 0.9365f; // vertical component of the up axis
    static constexpr float kDefaultPushDistance = 50.0f;
    static constexpr float kCellLookupLift = 20.0f; // its cell and floor are looked up this far above its place

    class CGameplayClass;
    class CDrawClass;

    CGameComponent_MovableObject();
    ~CGameComponent_MovableObject() override;

    CGameplayClass* Gameplay() const;
    CDrawClass* Draw() const;

    // The handle index the pusher holds on this peer, -1 when none.
    int32_t FindHandleOfPusher(int32_t nPusherId) const;
    // The handle bone's pose (3 x 4, rows) from the presentation instance; false when the handle has no
    // bone or the instance holds no bone matrices.
    bool GetHandleMatrix(int32_t nHandle, float* pOut12) const;
    // The handle count; the active mask to pActive.
    int32_t GetHandles(int16_t* pActive) const;
    // The position the presentation half shows (3 float).
    const float* GetDrawPosition() const;

    // The active movable objects, process-wide (joined at reset, left at deactivation).
    static int32_t GetActiveCount();
    static CGameComponent_MovableObject* GetActive(int32_t n); // null outside 0..count-1
    static void ClearActiveList();

    // Installs the maker of the session's pooled movable objects (type 2005: a CGameEntity_AutoUpdate with
    // its network transform, then this component) from here on; Uninstall takes it away again.
    static void InstallInSession();
    static void UninstallFromSession();

    // What the player layer answers for the session's first player character: the distance it keeps from
    // a handle while pushing (none installed: 50). Answers the source installed before.
    using PushDistanceSource = float (*)();
    static PushDistanceSource SetPushDistanceSource(PushDistanceSource pfn);

    // The presentation half's icon table: the sprite of "n players needed" (n capped at 4).
    static constexpr int32_t kIconSprites[5] = {-1, 0x0102A001, 0x0102A002, 0x0102A003, 0x0102A004};
};

class CGameComponent_MovableObject::CGameplayClass : public CGC_GameplayInterface
{
public:
    struct SPusher
    {
        float aDirection[3] = {0, 0, 0}; // unit length
        float fHoldTimer = 0.0f;         // seconds
        int32_t nPusherId = -1;
        int16_t nHandleBone = -1;
    };

    explicit CGameplayClass(CGameComponent_MovableObject* pComponent);
    ~CGameplayClass() override;

    void Reset() override;
    void Deactivate() override;
    void Update() override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
    // The block was overwritten from the received state (each state where another peer simulates the object,
    // or a take-over): the body (kinematic unless simulated here) and the instance take its transform.
    void OnNetworkDataReceived() override;

    // Loads the mesh from a "list" element: its "ID", and its first child's "file", "anim", "animcount".
    // False (logged) when the element is not a "list" or has no "file".
    bool LoadMesh(const tinyxml2::XMLElement* pElement);
    // Builds the engine instance and the body when the mesh is known; the handles are found on the mesh.
    void BuildInstanceAndBody();
    // Gives the object an instance and a body made elsewhere (owned from then on; either may be null) and
    // the handle bones found on its mesh.
    void Attach(CMorvaInstanceEntity* pInstance, MorvaEngine::CPhysicsMeshData* pBody, const int16_t* pHandleBones,
                int32_t nHandles);

    const SMovableObjectState& GetState() const { return m_State; }
    const SPusher& GetPusher(int32_t n) const { return m_aPushers[n]; }
    CMorvaInstanceEntity* GetInstance() const { return m_pInstance; }
    MorvaEngine::CPhysicsMeshData* GetBody() const { return m_pBody; }
    // The speed of the last update's push (0 when it did not move).
    float GetPushSpeed() const { return m_fPushSpeed; }

private:
    void Place(const float* pPosition, const float* pRotation9);
    void SendTransform();
    // The combined direction and the number of agreeing handles; the handles that were tested to nTested.
    int32_t CombinePushers(float* pDirection, int32_t* pTested);
    bool IsMoveBlocked(const float* pDirection, float fSpeed, float fSeconds);
    // The containers (entity type 2001) the body touched in the last physics step each take a hit of no
    // damage; an alarmed one awards the pushed-into-an-alarm trophy.
    void TouchContainers();
    void EmitNoise(const SMoveObjectRecord& record, int32_t nTested);
    // Unpushed: the object's sliding and turning stop; its fall goes on.
    void StandStill();
    void Uprighting();
    void CopyBodyToState();

    CGameComponent_MovableObject* m_pComponent;
    SMovableObjectState m_State;
    CMorvaInstanceEntity* m_pInstance = nullptr;      // owned
    MorvaEngine::CPhysicsMeshData* m_pBody = nullptr; // owned through the physics engine
    SPusher m_aPushers[kMaxHandles];
    float m_fNoiseTimer = 1.0f;
    float m_fPushSpeed = 0.0f;
    bool m_bListed = false;
};

class CGameComponent_MovableObject::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(CGameComponent_MovableObject* pComponent);
    ~CDrawClass() override;

    void Reset() override;
    void Deactivate() override;
    void Update() override;
    // The received state; where another peer simulates the object, the gameplay half takes it too (its body
    // and instance follow the object).
    int32_t ReadState(const void* pSrc, int32_t nLeft) override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

    const SMovableObjectState& GetState() const { return m_State; }
    CMorvaInstanceEntity* GetInstance() const { return m_pInstance; }
    int32_t GetGridKey() const { return m_nGridKey; }
    int32_t GetIcon() const { return m_nIcon; }
    int32_t GetSoundSlot() const { return m_nSoundSlot; }
    int32_t GetPusherId(int32_t n) const { return m_anPusherIds[n]; }
    // Gives the presentation an instance made elsewhere (owned from then on) and the handle bones found on
    // its mesh.
    void Attach(CMorvaInstanceEntity* pInstance, const int16_t* pHandleBones = nullptr, int32_t nHandles = 0);

private:
    friend class CGameComponent_MovableObject;
    void StopSound();
    void LeaveGrid();

    CGameComponent_MovableObject* m_pComponent;
    SMovableObjectState m_State;
    CMorvaInstanceEntity* m_pInstance = nullptr; // owned
    int32_t m_nGridKey = -1;
    int32_t m_anPusherIds[kMaxHandles];
    int16_t m_anHandleBones[kMaxHandles];
    int32_t m_nHandles = 0;
    int32_t m_nIcon = -1;
    int32_t m_nSoundSlot = -1;
    bool m_bLoaded = false;
};
