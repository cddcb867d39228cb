#pragma once
// NPC groups: a band of NPCs of one NPC group description stands in the level as a group entity
// (CGameEntity_Group, type 2004) with one component, CGameComponent_NpcGroup (kind 27). The component
// keeps one record per member: while no player is near, the band is only these records and a point that
// wanders between the group's interest points; when a player comes within 2500 units the members are taken
// from the NPC pools one by one and placed around that point; when the players leave they go back; deaths
// are noticed and, in the camp, refilled after the respawn time.
//
// The member slots (9 bytes each: int32 NPC id, int8 state, float32 time) are the component's network
// data, so a peer that takes over the group's simulation rebuilds its members from them. Members remind
// the group that they exist (event 305); the group sends its members the next wandering target (event
// 270). Main thread only; the member processing runs on the peer that simulates the group.
//
// Sections: the wandering record (CNpcGroupWander), the component, the group entity.
#include <cstdint>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/EventRecord.h"

class CGameEntity_Character;
struct SRaidNpcGroup;
class CInterestReachCache;

// Events and messages of the groups.
constexpr uint16_t kNpcEventGroupTarget = 270; // 3 float32: the wandering's next target, to each member
constexpr int32_t kMsgOpenInterestPoints = 68; // SOpenInterestPoints: closed ones taken out of the list

// Event 270's record (12 bytes): the wandering's next target, 3 float32.
struct SGroupTargetEvent
{
    static constexpr uint16_t kId = kNpcEventGroupTarget;
    static constexpr int32_t kBytes = 12;
    float afTarget[3] = {};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, afTarget); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, afTarget); }
};

// Message 68's payload (516 bytes): activity ids (the HashStringId of interest point names) and a count.
struct SOpenInterestPoints
{
    static constexpr int32_t kMaxIds = 128;
    int32_t anIds[kMaxIds] = {};
    int32_t nCount = 0;
};
static_assert(sizeof(SOpenInterestPoints) == 516);

// ---- the wandering record ----

struct SNpcInterestPoint
{
    static constexpr int32_t kMaxPositions = 1024;
    uint32_t nNameId = 0;
    float fHourMin = 0.0f; // hours of the game day; a window with min above max runs over midnight
    float fHourMax = 24.0f;
    float fDurationMin = 10.0f; // seconds of waiting there
    float fDurationMax = 20.0f;
    std::vector<SVec3> positions;
};

// Whether the hour lies in the window (min <= hour <= max, or over midnight when min is not below max).
bool IsHourInWindow(float fHour, float fMin, float fMax);

class CNpcGroupWander
{
public:
    static constexpr int32_t kMaxInterestPoints = 10;
    static constexpr float kMoveSpeed = 100.0f;        // units per second while moving on its own
    static constexpr float kArriveDistance = 10.0f;
    static constexpr float kNearTargetDistance = 500.0f;
    static constexpr float kBroadcastInterval = 3.0f;  // seconds between two target sends
    static constexpr float kSpawnJitter = 200.0f;
    static constexpr float kNotUpdated = -100.0f;

    enum EState : int32_t
    {
        e_Waiting = 0,
        e_Moving = 1,
        e_Following = 2,
    };

    // What the wandering asks of its group and of the level.
    class IOwner
    {
    public:
        virtual ~IOwner() = default;
        virtual bool HasSpawnedMember() const = 0;
        // The position of an idle spawned member; false when none.
        virtual bool GetIdleMemberPosition(SVec3* pOut) const = 0;
        virtual void SendGroupTarget(const SVec3& vTarget) = 0;
        // The hour of the game day (0..24).
        virtual float GetHour() const = 0;
        // The next point towards the target along the navigation mesh (the target itself without one).
        virtual SVec3 NextPathPoint(const SVec3& vFrom, const SVec3& vTarget) = 0;
    };

    // Allocates the interest points on the first call (over 10 are refused: the first 10 kept, logged).
    void SetParameters(int32_t nInterestPoints, float fMaxDistanceFromSpawn, float fNextMin, float fNextMax);
    // Fills the next interest point; false when all are filled.
    bool AddInterestPoint(uint32_t nNameId, float fHourMin, float fHourMax, float fDurationMin, float fDurationMax);
    // Gives an interest point its positions (over 1024: the first kept, logged); those farther than the
    // maximum distance from the spawn point are dropped.
    void SetInterestPositions(int32_t nPoint, const SVec3& vSpawn, const SVec3* pPositions, int32_t nCount);
    // After the positions: the wandering starts 0..200 units from the spawn point towards its first target.
    void Start(const SVec3& vSpawn, float fHour);
    void Update(IOwner& owner, float fNow);
    // Message 68: takes the ids of interest points closed at the hour out of the list.
    void FilterOpenInterestPoints(SOpenInterestPoints& list, float fHour) const;

    int32_t GetInterestPointCount() const { return m_nPoints; }
    const SNpcInterestPoint& GetInterestPoint(int32_t n) const { return m_Points[size_t(n)]; }
    int32_t GetState() const { return m_nState; }
    const SVec3& GetPosition() const { return m_vPosition; }
    const SVec3& GetTarget() const { return m_vTarget; }
    int32_t GetCurrentPoint() const { return m_nCurrent; }
    // Picks the next target from the position at that hour (tests call it directly).
    void ChooseNextInterestPosition(float fHour);

private:
    void StartNextLeg(float fHour);
    void ArriveAtInterestPoint(float fNow);

    std::vector<SNpcInterestPoint> m_Points;
    int32_t m_nPoints = 0;
    int32_t m_nAdded = 0;
    float m_fMaxDistanceFromSpawn = 0.0f;
    float m_fNextMin = 0.0f;
    float m_fNextMax = 0.0f;
    int32_t m_nState = e_Waiting;
    SVec3 m_vPosition;
    SVec3 m_vTarget;
    float m_fArrival = 0.0f;      // game clock, seconds
    float m_fWait = 0.0f;         // seconds
    float m_fNearTarget = 0.0f;   // seconds near the target (following)
    int32_t m_nCurrent = 0;
    float m_fLastUpdate = kNotUpdated;
    float m_fLastBroadcast = kNotUpdated;
};

// ---- the group component ----

// One member of the band.
struct SNpcGroupMember
{
    enum EState : int32_t
    {
        e_Invalid = -1,
        e_Waiting = 0,  // waiting to spawn
        e_Spawned = 1,  // spawned, waiting for its network id
        e_Alive = 2,
        e_Dead = 3,
        e_Escaped = 4,  // recycled while alive, waiting to come back
    };
    int32_t nEntityType = -1; // 1000 + NPC description index
    int32_t nNetworkId = -1;
    float fTime = 0.0f;       // the death (state 3) or the end of the wait (state 4), game clock
    int32_t nState = e_Waiting;
    uint8_t bTalks = 0;
    uint8_t bStays = 0;
    float fStateEntry = 0.0f;
    uint8_t bChanged = 0;
    int32_t nCampLevelAppear = 0;
    float fRepopWait = 0.0f;  // seconds
};

// One member slot of the component's network data, 9 bytes in this order: the NPC's network id (int32,
// -1 none), its state (int8, SNpcGroupMember::EState; -1 a slot never written), its time (float32, game
// clock). The block is the members' slots one after another.
struct SNpcGroupSlot
{
    static constexpr int32_t kBytes = 9;
    int32_t nId = -1;
    int8_t nState = -1;
    float fTime = 0.0f;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, nId), NetworkRecord::Get(in, nState), NetworkRecord::Get(in, fTime);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nId), NetworkRecord::Put(out, nState), NetworkRecord::Put(out, fTime);
    }
    // Slot n of the block; false (the record unchanged) when the block ends before it.
    bool ReadFrom(const std::vector<uint8_t>& block, int32_t n);
    // Into slot n of the block, which holds it.
    void WriteTo(std::vector<uint8_t>& block, int32_t n) const;
};

class CGameComponent_NpcGroup : public CGameComponent
{
public:
    static constexpr int32_t kSlotBytes = SNpcGroupSlot::kBytes;
    static constexpr int32_t kMaxMembers = 64;          // more members of one group are refused, logged
    static constexpr float kSpawnRange = 2500.0f;       // a player this near lets members spawn
    static constexpr float kBuildingRange = 1800.0f;    // a camp building this near keeps them away
    static constexpr float kTakeBackRange = 3200.0f;    // IsNoPlayerNear's default radius
    static constexpr float kComeBackRange = 2000.0f;    // an escaped member comes back with nobody this near
    static constexpr float kStrayRange = 2300.0f;       // an unknown member goes when nobody is this near
    static constexpr float kTeleportRange = 1500.0f;
    static constexpr float kNearCharacter = 10.0f;
    static constexpr float kMemberSpread = 150.0f;      // FindFreeSpawnPosition's radius around the group
    static constexpr float kGroundProbe = 200.0f;
    static constexpr float kStateWait = 2.0f;           // seconds of states 1 and 2 before their checks
    static constexpr float kUpdateMin = 0.5f;           // seconds; the next update 0.5..1.0 s later
    static constexpr int32_t kMaxListed = 200;
    static constexpr int32_t kMsgSetGroupId = 69;
    static constexpr int32_t kMsgGetGroupId = 70;
    static constexpr int32_t kMsgSetPosition = 12;

    // What the group asks of the game: players, buildings, levels, clock, pools. CLevelServices answers
    // from the running game; tests install their own.
    class IServices
    {
    public:
        virtual ~IServices() = default;
        virtual int32_t GetPlayerCount() const = 0;
        virtual bool GetPlayerPosition(int32_t n, SVec3* pOut) const = 0;
        virtual bool IsBuildingNear(const SVec3& vAt, float fRange) const = 0;
        virtual int32_t GetProfileLevel() const = 0;
        virtual bool IsCampLevel() const = 0;
        virtual float GetRespawnTime() const = 0;
        virtual float GetNow() const = 0;
        virtual float GetHour() const = 0;
        virtual CGameEntity* TakeNpc(int32_t nType) = 0;
        virtual void RequestRecycle(int32_t nNetworkId) = 0;
        virtual CGameEntity* FindEntity(int32_t nNetworkId) const = 0;
        // A free place for a member around the group position; false when there is none.
        virtual bool FindMemberPosition(SVec3* pOut, const SVec3& vCentre, float fRadius) = 0;
        virtual bool FindGround(const SVec3& vAbove, float* pHeight) const = 0;
        virtual SVec3 NextPathPoint(const SVec3& vFrom, const SVec3& vTarget) = 0;
    };
    // The running game's answers, in use unless others are installed.
    class CLevelServices : public IServices
    {
    public:
        int32_t GetPlayerCount() const override;
        bool GetPlayerPosition(int32_t n, SVec3* pOut) const override;
        bool IsBuildingNear(const SVec3& vAt, float fRange) const override;
        int32_t GetProfileLevel() const override;
        bool IsCampLevel() const override;
        float GetRespawnTime() const override;
        float GetNow() const override;
        float GetHour() const override;
        CGameEntity* TakeNpc(int32_t nType) override;
        void RequestRecycle(int32_t nNetworkId) override;
        CGameEntity* FindEntity(int32_t nNetworkId) const override;
        bool FindMemberPosition(SVec3* pOut, const SVec3& vCentre, float fRadius) override;
        bool FindGround(const SVec3& vAbove, float* pHeight) const override;
        SVec3 NextPathPoint(const SVec3& vFrom, const SVec3& vTarget) override;
    };
    // Installs the services (not owned); null puts the running game's back.
    static void SetServices(IServices* pServices);
    static IServices& GetServices();

    class CGameplayClass : public CGC_GameplayInterface, public CNpcGroupWander::IOwner
    {
    public:
        CGameplayClass();
        void Enter() override { m_fUpdateTimer = 0.0f; }
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void OnNetworkDataReceived() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        // Sets the spawn point and the description; the members and their slots are made on the first
        // call (false, logged, over 64 members).
        bool Initialise(const SVec3& vSpawn, int32_t nMembers, int32_t nGroupIndex);
        // Fills the next member; false when all are filled.
        bool AddMember(int32_t nEntityType, int32_t nCampLevelAppear, float fRepopWait);
        // The wandering's set-up from the generation request (the level's items give the positions); the
        // reachability of each position from the spawn point is taken from pReach when it holds it, and
        // stored there once tested (null: tested here, kept nowhere).
        void SetUpWandering(const SRaidNpcGroup& request, CInterestReachCache* pReach = nullptr);
        CNpcGroupWander& GetWander() { return m_Wander; }

        // One pass of the member states (the update's step 4-6), whatever the update timer.
        bool ProcessMembers();
        SVec3 GetGroupPosition() const;
        int32_t GetMemberCount() const { return int32_t(m_Members.size()); }
        const SNpcGroupMember& GetMember(int32_t n) const { return m_Members[size_t(n)]; }
        int32_t GetGroupIndex() const { return m_nGroupIndex; }
        const SVec3& GetSpawnPoint() const { return m_vSpawn; }

        // Whether no player stands within the radius (3200 when at or below 0) of the point.
        static bool IsNoPlayerNear(const SVec3& vAt, float fRadius);

        // The wandering's owner.
        bool HasSpawnedMember() const override;
        bool GetIdleMemberPosition(SVec3* pOut) const override;
        void SendGroupTarget(const SVec3& vTarget) override;
        float GetHour() const override;
        SVec3 NextPathPoint(const SVec3& vFrom, const SVec3& vTarget) override;

    private:
        bool NpcDataProcess(int32_t nMember);
        bool CanSpawnMember(const SNpcGroupMember& member) const;
        bool CanDespawnMember(int32_t nMember);
        bool SpawnMember(int32_t nMember);
        CGameEntity_Character* FindCharacter(int32_t nMember);
        void ResetMember(int32_t nMember);
        void WriteSlot(int32_t nMember);
        bool AdoptMemberId(int32_t nNetworkId, int32_t nType);
        void AdoptListedMember(int32_t nMember);
        bool IsPlayerNearAfterTeleport();

        SVec3 m_vSpawn;
        CNpcGroupWander m_Wander;
        int32_t m_nGroupIndex = -1;
        std::vector<SNpcGroupMember> m_Members;
        std::vector<CGameEntity_Character*> m_Cached; // per member, null when not looked up
        std::vector<uint8_t> m_Block;                 // 9 bytes per member
        int32_t m_nAdded = 0;
        float m_fUpdateTimer = 0.0f;
        SVec3 m_vLastPlayer;
        uint8_t m_bLastPlayerKnown = 0;
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        void SetMemberCount(int32_t nMembers);
        // The slot of member n as last received: false outside the members.
        bool ReadSlot(int32_t n, int32_t* pId, int32_t* pState, float* pTime) const;

    private:
        std::vector<uint8_t> m_Block;
    };

    CGameComponent_NpcGroup();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
    static CGameComponent_NpcGroup* Of(CGameEntity* pEntity);

    // The process-wide group display switch (the debug keys).
    static void SetDrawEnabled(bool bOn);
    static bool IsDrawEnabled();
    static int32_t GetDrawSwitchCount();
    static void ResetSwitches();
};

// ---- the group entity ----

class CGameEntity_Group : public CGameEntity
{
public:
    CGameEntity_Group();
    void GetPosition(SEntityPosition* pOut) override;
    void SetGroupPosition(const SVec3& v) { m_vPosition = v; }
    CGameComponent_NpcGroup* GetGroup() const { return m_pGroup; }

    // Makes the group entities' pool maker known to the game session (at start-up).
    static void InstallInSession();

private:
    SVec3 m_vPosition;
    CGameComponent_NpcGroup* m_pGroup = nullptr;
};
