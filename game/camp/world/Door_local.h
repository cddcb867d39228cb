#pragma once
// The door's presentation half, shared by the door's two source files: the step meshes, the swing
// animations, the navigation obstacle that follows the leaf, the lock bones and the entity grid cell.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "game/camp/world/Door.h"
#include "game/entities/entity/InteractionMessages.h"

class CMeshAnimSkeleton;
class CMorvaInstance;
class CNavMeshManager;
struct SPhysicsMeshDesc;

// The state's wire form in a half's network block (SDoorState::kBytes bytes); wire is reused scratch.
void DoorWriteBlock(const SDoorState& state, std::vector<uint8_t>& wire, uint8_t* pBlock);
void DoorReadBlock(const uint8_t* pBlock, SDoorState& state);

class CGameComponent_Door::CDrawClass : public CGC_DrawInterface
{
public:
    static constexpr int32_t kMaxLockBones = 7;
    static constexpr int32_t kLockBoneCandidates = 8; // "SK_BoneLock_00" to "SK_BoneLock_07"
    static constexpr float kMoveRegridDistance = 100.0f;  // units
    static constexpr float kCellLookupLift = 50.0f;       // units above the door
    static constexpr float kObstacleDrop = 10.0f;         // units below the leaf's reference point
    static constexpr float kUnplacedTolerance2 = 0.1f;    // squared units
    static constexpr float kBoundsMargin = 180.0f;        // units added to the mesh's bounding radius
    static constexpr float kRandomOpenerReach = 100.0f;   // units either side along the door's z axis
    static constexpr const char* kLeafNode = "SK_DoorAnim";
    static constexpr const char* kLockBoneFormat = "%s_%02d";
    static constexpr const char* kLockBoneStem = "SK_BoneLock";
    enum EPhase : int16_t
    {
        e_PhaseEntering = 0,
        e_PhaseStaying = 1,
        e_PhaseSwitching = 2,
    };
    struct SLockBone
    {
        int32_t nNode = -1;
        float afPosition[3] = {};
    };

    CDrawClass();
    ~CDrawClass() override;
    void Reset() override;
    void Deactivate() override;
    void Update() override;
    int32_t ReadState(const void* pSrc, int32_t nLeft) override;
    void OnNetworkDataReceived() override
    {
        DoorReadBlock(m_aBlock, m_State);
        m_bStateApplied = true;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

    CMorvaInstance* GetCurrentInstance() const;

    SDoorState m_State;
    uint8_t m_aBlock[SDoorState::kBytes] = {}; // the state's wire form: the half's network block
    int16_t m_nDisplayed = e_Closed;
    int16_t m_nPending = e_Closed;
    int16_t m_nPhase = e_PhaseEntering;
    int16_t m_nLoaded = 0;
    int16_t m_nSlot = 0;
    int32_t m_nLastAnimation = -1;
    bool m_bReversed = false;
    uint32_t m_nOpenObstacle = 0;   // tile-cache references, 0 none
    uint32_t m_nClosedObstacle = 0;
    SLockBone m_aLockBones[kMaxLockBones];
    int16_t m_nLockBones = 0;
    float m_afLockPoints[kMaxLockBones * 4] = {}; // the players' interaction points: x, y, z, unused
    int32_t m_nGridKey = -1;

private:
    void ToolCheck(SLockQuery& query) const;
    void LoadMeshes();
    void LoadDoorMesh(int32_t nType, int32_t nSlot, bool bFindLockBones);
    void FindLockBones(const CMorvaInstance& instance);
    void ShowDoorSlot(int32_t nSlot);
    void ShowHealthStep();
    void DrawHealthText() const;
    void PlaceCurrent();
    void RunStates();
    void BuildDoorObstacle(uint32_t* pRef);
    void SwitchObstacleArea(uint32_t* pRef, uint8_t nArea, bool bForgetOnRefusal);
    void RemoveObstacle(uint32_t* pRef);
    void PlayAnimation(int32_t nAnimation, bool bBackwards);
    void ChooseOpening();
    void UpdateGridCell();
    void UpdateLockBones();
    bool IsPlaced() const;
    float AskLife(int32_t nMessage) const;
    void CreateBodies(int32_t nSlot);
    void DestroyBodies(int32_t nSlot);
    void SetBodiesCollide(int32_t nSlot, bool bOn);
    void FollowBones();

public:
    // Each step mesh's physics bodies, kinematic and following its animated bones, colliding only while
    // its step is shown; null without physics nodes. Owned through the physics engine.
    MorvaEngine::CPhysicsMeshData* m_apBodies[SDoorState::kMaxMeshes] = {};

private:
    const SPhysicsMeshDesc* m_apBodyDescs[SDoorState::kMaxMeshes] = {}; // the registry's, per step mesh

    // Each step mesh's own skeleton: its swings pose the hinge bone, so the leaf, its hull and padlocks turn.
    std::unique_ptr<CMeshAnimSkeleton> m_apSkeletons[SDoorState::kMaxMeshes];
    std::unique_ptr<CMorvaInstance> m_apSlots[SDoorState::kMaxMeshes];
    bool m_abInWorld[SDoorState::kMaxMeshes] = {};
    std::mt19937 m_Random;
    float m_afGridAt[3] = {0.0f, -100000.0f, 0.0f};
    bool m_bStateApplied = false;
    bool m_bMeshesLoaded = false;
};
