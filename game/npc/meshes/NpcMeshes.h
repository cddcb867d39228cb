#pragma once
// The NPC mesh components (kind 17, presentation halves only): they load the NPC's body instance or
// instances and its mover instance, place the shown body on the entity and animate it every frame, and
// answer the behaviours' questions about the body, its bones and the collision capsule through
// CGameComponent_MeshInterface. Four kinds: one body ("Mesh_Simple"), a body chosen by game conditions once
// a second ("Mesh_Condition"), a body drawn at random at each reset with random diffuse textures
// ("Mesh_Multiples"), and one body with a physics mesh ("Mesh_Physic"). The instances are loaded once the
// level's instance table exists; a body that does not load is never shown nor queried. Main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/npc/description/NpcComponentRecord.h"

class CAnimPlayer;
class CMorvaInstance;
class CNpcRagdoll;

// Presentation messages of the meshes.
enum ENpcMeshMessage : int32_t
{
    e_DrawMeshSeen = 32,          // uint8 out: seen by the main view in the last drawn frame
    e_DrawMeshRefreshVeto = 57,   // uint8 preset 1: any component may clear it
    e_DrawMeshLevelLoaded = 64,
    e_DrawMeshPosition = 104,        // 3 floats out: a multiple mesh's ragdoll root once it moves
    e_DrawMeshRagdollLaunch = 112,   // SLaunchRecord
    e_DrawMeshRagdollStop = 113,
    e_DrawMeshRagdollFreeze = 114,   // a physics mesh keeps its fallen pose
    e_DrawMeshIdleAnim = 108,     // int32 out: the idle animation to loop
    e_DrawMeshMover = 110,        // CMorvaInstance* out, null when none
    e_DrawMeshRefresh = 111,      // a forced refresh at the end of the frame
    e_DrawMeshFlags = 115,        // int32: the draw flags
};

class CGameComponent_MeshInterface : public CGameComponent
{
public:
    // The body shown now (null when none or when its mesh did not load) and its animation player.
    virtual CMorvaInstance* GetInstance() const = 0;
    virtual CAnimPlayer* GetAnimPlayer() const = 0;
    // The bone's index in the shown body's skeleton; -1 when unknown or without a body.
    virtual int32_t FindBoneIndex(const char* pBone) const = 0;
    // The bone's transform of this frame's pose (X, Y, Z axes, position); false, the output unchanged,
    // when the pose was not computed in this frame.
    virtual bool GetBoneMatrix(int32_t nBone, float* pOut12) const = 0;
    // Poses the shown body for this frame (placed where the character is shown) unless its presentation
    // did already, so that gameplay code reads bones before the presentation's update; false without a
    // posed body. Bodies that keep no pose answer false.
    virtual bool PoseNow() { return false; }
    virtual float GetRayCollide() const = 0;
    virtual float GetHeightCollide() const = 0;
    virtual bool HasRagdoll() const = 0;

protected:
    explicit CGameComponent_MeshInterface(CGC_DrawInterface* pDraw) : CGameComponent(e_ComponentKind_Mesh, nullptr, pDraw) {}
};

// Poses an instance worn on the shown body (armour, pieces that come off it): each of its bones takes this
// frame's matrix of the body's bone of the same name. The number of bones posed; 0 without a body, a
// skeleton on either side or a pose of this frame.
int32_t PoseOnBodyBones(const CGameComponent_MeshInterface& mesh, CMorvaInstance& worn);
// True when the instance holds a pose built in this render frame.
bool HasPoseOfThisFrame(const CMorvaInstance& instance);

// What every NPC mesh component is built on: the presentation half with its bodies.
class CNpcMeshDraw;

class CNpcMeshComponent : public CGameComponent_MeshInterface, public CNpcComponentRecord
{
public:
    enum EMeshKind : uint8_t
    {
        e_MeshSimple,
        e_MeshCondition,
        e_MeshMultiple,
        e_MeshPhysic,
    };
    static constexpr int32_t kMaxMaterials = 20;   // diffuse choices kept per body
    static constexpr int32_t kMaxVariants = 20;    // "DIFFUSEMAP_RANDOM_01" .. "_20"
    static constexpr int32_t kTextureOverrideRecords = 20; // given to the shown body when the level is loaded
    static constexpr float kConditionPeriod = 1.0f;
    static constexpr int32_t kBodyRows = 6;
    static constexpr int32_t kBodySlots = 3;
    static constexpr int32_t kBodyAnimSets = 5;
    static constexpr int32_t kRenderFlags = 0x12;
    static constexpr float kRagdollSeconds = 5.0f;      // a multiple mesh's physics, then the pose is kept
    static constexpr float kRagdollDropLimit = 2500.0f; // bodies this far below the player leave the view test
    static constexpr float kRagdollSphereMargin = 100.0f;

    CMorvaInstance* GetInstance() const override;
    CAnimPlayer* GetAnimPlayer() const override;
    int32_t FindBoneIndex(const char* pBone) const override;
    bool GetBoneMatrix(int32_t nBone, float* pOut12) const override;
    bool PoseNow() override;
    float GetRayCollide() const override;
    float GetHeightCollide() const override;
    // A multiple mesh: its first body's ragdoll; a physics mesh: its body's. False for the other kinds.
    bool HasRagdoll() const override;
    // The ragdoll of body n (null outside the bodies), whether one runs (a multiple mesh's stays flagged
    // running once frozen; a physics mesh's is armed) with its time left, and whether a physics mesh froze.
    CNpcRagdoll* GetRagdoll(int32_t nBody) const;
    bool IsRagdollRunning() const;
    float GetRagdollTimer() const;
    bool IsRagdollFrozen() const;
    // A body made elsewhere becomes the loaded body n (tests of the ragdolls, without a level).
    void AdoptBody(int32_t nBody, std::unique_ptr<CMorvaInstance> pInstance);

    // The mover instance (null when none) and the index of the shown body.
    CMorvaInstance* GetMoverInstance() const;
    int32_t GetShownBody() const;
    int32_t GetBodyCount() const;
    // The diffuse choice of the shown body's material (-1 none).
    int32_t GetDiffuseChoice(int32_t nMaterial) const;
    // Loads the instances now when the level's instance table exists (done by the first update otherwise).
    void LoadInstances();
    CNpcMeshDraw* Draw() const;

protected:
    CNpcMeshComponent(EMeshKind eKind, const char* pClassName, SNpcParams params);
};

// A body's diffuse choices (one per distinct material, in the order its sub-meshes first use them) become
// the instance's sub-mesh diffuse-texture overrides: every sub-mesh whose material has a choice gets it;
// materials past the kept ones get none. Nothing for an instance without override records.
void ApplyDiffuseChoices(const CMorvaInstance& instance, const int32_t* anChoices, int32_t nChoices);

class CGameComponent_MeshSimple : public CNpcMeshComponent
{
public:
    explicit CGameComponent_MeshSimple(SNpcParams params);
};

class CGameComponent_MeshCondition : public CNpcMeshComponent
{
public:
    explicit CGameComponent_MeshCondition(SNpcParams params);
};

class CGameComponent_MeshMultiple : public CNpcMeshComponent
{
public:
    explicit CGameComponent_MeshMultiple(SNpcParams params);
};

class CGameComponent_MeshSimple_Physic : public CNpcMeshComponent
{
public:
    explicit CGameComponent_MeshSimple_Physic(SNpcParams params);
};
