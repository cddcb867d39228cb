#pragma once
// CMorvaInstance: the render instance of the engine. It is a world instance (CKelvarInstance) and the owner
// of an animation player (CAnimPlayerOwner: skeleton, placement, skeleton record). The world's queries use
// its mesh handle and its bounding sphere, refreshed by UpdateBounds before the mobile-instance tests; the
// world's script-volume passes call its two script-volume hooks.

//
// The process-wide draw-callback table (per instance slot, one {callback, data} pair per sub-mesh of its
// mesh) is sized per level and read by the drawing code; main thread otherwise.
#include <cstdint>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/anim/AnimPlayerOwner.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/SpringChain.h"

class CAnimPlayer;
class CMeshAnimSkeleton;
struct RenderRecord;
namespace MorvaEngine
{
class CMixedAllocator;
}

class CMorvaInstance;

// What the spring chains need of a render instance (its position, its bones, its render item's skinning
// matrices): one adapter per instance, owned by whoever builds the instance's chains.
class CMorvaSpringOwner : public ISpringChainOwner, public ISpringColliderOwner
{
public:
    explicit CMorvaSpringOwner(CMorvaInstance* pInstance) : m_pInstance(pInstance) {}
    SVec3 GetSpringPosition() const override;
    const float* GetSpringBoneMatrix(int32_t nBone) const override;
    const float* GetSpringBoneMatrices(int32_t* pCount) const override;
    void SetBoneMatrix(int32_t nBone, const float* pMatrix12) override;
    // The render frame of the instance's current render item (~0 before the first build).
    uint32_t GetRenderItemFrame() const override;
    // A byte offset into the render item's skinning matrices (a multiple of 48); null outside them.
    const float* GetSkinningMatrixAt(int32_t nByteOffset) const override;

private:
    CMorvaInstance* m_pInstance; // not owned
};

class CMorvaInstance : public CKelvarInstance, public CAnimPlayerOwner
{
public:
    CMorvaInstance() { m_nFlags = e_InstanceKind_Render; }
    // Frees the sub-mesh flags and the animation player, destroys the spring chains.
    ~CMorvaInstance() override;
    CMorvaInstance(const CMorvaInstance&) = delete;
    CMorvaInstance& operator=(const CMorvaInstance&) = delete;

    // Level load, after mesh, transform and script volumes are set and the instance is linked: one zero
    // flag byte per sub-mesh of the mesh, and the animation player. Keeps the link. Returns 0.
    int Init() override;

    // Counts its calls. With an animation player that holds a pose: once per render frame, the posed
    // bounds of the mesh (CAnimPlayer::GetBounds) plus the margin. Without a pose the sphere is left to
    // whoever places the instance.
    void UpdateBounds() override;

    // World queries against the collision nodes of the mesh's CPU mesh, posed by the render item: the
    // nearest hit is recorded (kind e_WorldHit_Instance, the slot of nIdArg, the node as part, the face's
    // plane) when nothing of kind 2 or more is recorded yet or it is nearer. The ground query casts 1000000
    // units down and records the drop.
    void CollideSegment(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg) override;
    // The ray as the segment from vOrigin to vOrigin + vDirection x 1000000; the recorded distance is the
    // fraction of that segment, like any segment query.
    virtual void CollideRay(const SVec3& vOrigin, const SVec3& vDirection, uint32_t nIdArg);
    void FindGround(const SVec3& vPoint, uint32_t nIdArg) override;
    // Volumes against the posed collision nodes: faces with the centre more than 0.001 in front are tested
    // (a node with the centre behind all its faces counts as a contact of the world query, kind 2). The
    // first contact sets both parts of the push, later ones widen them. Quick reject by the item's bounds.
    bool CollideSphere(const SVec3& vCentre, float fRadius, SVec3* pPositive, SVec3* pNegative,
                       uint32_t nIdArg) override;
    // The upright body as an ellipsoid (horizontal radius, vertical half height (up + down) / 2); the face
    // vertices are first moved by pTransform when given.
    bool CollideEllipsoid(const SVec3& vCentre, float fRadius, float fUp, float fDown, SVec3* pPositive,
                          SVec3* pNegative, uint32_t nIdArg, const float* pTransform) override;

    // Script-volume hooks of the world's passes (test, then tracking variant) for a moving instance; both
    // count their calls. The test (after the query pre-test, nothing for a point outside a positive bounds
    // sphere): the point is inside a script-volume node (role bit 7 or 8) when no face plane has it in
    // front; entering a volume the mover is neither in nor has an entry pending for posts the entry to the
    // script machine (ScriptVolume.h). 1 when the point is inside a volume.
    virtual int TestScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover);
    virtual int TrackScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover)
    {
        (void)vPoint;
        (void)pMover;
        ++m_nScriptVolumeTracks;
        return 0;
    }

    // ---- per-frame render item ----
    enum EUpdateFlags : uint32_t
    {
        e_UpdateBuildItem = 1,  // build this frame's render item
        e_UpdateSubmit = 4,     // build it if needed and submit the mesh for drawing
    };
    // Builds the render item at most once per render frame (nothing without a mesh); with e_UpdateSubmit
    // submits the mesh once per frame while the fade is below 1. Draws are submitted through SubmitDraw.
    virtual void Update(uint32_t nFlags);
    // The one way an instance's draw is submitted: the game's own draws, the game objects' draw slot and the
    // renderer's pass over the level's render list all come here. The render item is built when this render
    // frame has none yet, then the mesh is submitted, once per render frame, while the fade is below 1
    // (Update with e_UpdateSubmit, which subclasses extend).
    void SubmitDraw() { Update(e_UpdateSubmit); }
    // Visibility: the floor zone's views, then the views that see the bounding sphere; builds the item
    // (keeping that sphere as its bounds) when some view sees it. The view mask, 0 when none.
    virtual uint32_t ComputeViewMask();
    // The draw request the renderer makes of every instance it may draw. False without a mesh or while the
    // disabled flag (0x40) is set. A mesh skinned on one bone or more: the render item is brought up to
    // this frame first (the update with e_UpdateBuildItem); then, when it has not yet been submitted this
    // render frame, the request is counted (the frame's statistic RASTERIZER_STAT_DRAW_REQUESTS) and true.
    // Otherwise false. The caller submits a granted instance (SubmitDraw).
    virtual bool RequestDraw();
    static constexpr uint32_t kDisabledFlag = 0x40; // the instance flag a disabled instance carries
    // Pre-test of every world query: false without a sector, for an instance out of queries, or without
    // collision data; true once per query stamp (the stamp is then stored).
    virtual bool BeginQuery(const SVec3& vPoint);
    // The animation player, made (without mesh) on first use and pointed at this instance.
    virtual CAnimPlayer* GetAnimPlayer();
    // Per-frame memory of the render item: one block per frame, stride x (count + 1) bytes reserved at the
    // first call; the reserved region's start rounded up to a multiple of the stride. Null when the arena
    // refuses or for a stride below 1.
    virtual void* AllocFrameData(int32_t nCount, int32_t nStride);
    // Unless bSkip: true with 0.2 (game subclasses answer for their game object).
    virtual bool GetOwnerParameter(bool* pFlag, float* pValue, bool bSkip);
    // The render item of the current frame, null before the first build.
    RenderRecord* GetRenderItem() const { return m_pRenderItem; }

    // ---- sub-mesh flags ----
    // For every sub-mesh whose material carries ENGINE_MAT_ID_FROM_MAT_FILE equal to fMaterialId (as
    // floats): bit nBit set or cleared. Sub-meshes whose material lacks the semantic are skipped.
    void SetSubMeshFlag(float fMaterialId, int nBit, bool bOn);
    void SetSubMeshFlagAt(int32_t nSubMesh, int nBit, bool bOn);
    void ClearSubMeshFlags();
    const uint8_t* GetSubMeshFlags() const { return m_pSubMeshFlags; }
    int32_t GetSubMeshFlagCount() const { return m_nSubMeshFlagCount; }

    // The bone index of the named bone in the mesh's hierarchy, -1 when the name or the bone is unknown.
    int32_t FindBone(const char* szName) const;
    // Bone matrices are 3 x 4 (three rows: axis components, translation in the fourth column).
    // The bone's current matrix after the mesh's inverse bind pose; false without matrices or for a bone
    // outside them.
    bool GetBoneSkinMatrix(float* pOut12, int32_t nBone) const;
    // Moves the bone to the matrix and carries its descendants along (each current matrix takes the same
    // change, each skinning matrix follows). Nothing without matrices or for a bone outside them.
    virtual void SetBoneMatrix(int32_t nBone, const float* pMatrix12);
    // A point through the skinning matrix of the bone named like the CPU-mesh node (the render item brought
    // up to date first), or through its inverse (rigid bones); false when the node names no bone.
    bool TransformByNode(const float* pPoint3, float* pOut3, int32_t nNode);
    bool TransformByNodeInverse(const float* pPoint3, float* pOut3, int32_t nNode);

    // ---- the mesh's own skeleton ----
    // An instance that plays animations or whose owner reads its bones needs a skeleton: unless its owner
    // gave it one, it gets its mesh's own (built once per mesh; Init builds it again when the mesh changed),
    // so the player poses its nodes each render frame (at rest without an animation). False when the mesh
    // has no skeleton (the instance then keeps rigid bones).
    bool UseMeshSkeleton();

    // ---- spring chains ----
    // The instance's chain set, made on first use; each render-item build steps it with the frame time
    // (after the animation), which moves the chained bones. Null when it cannot be made.
    CSpringChainSet* GetSpringChains();
    bool HasSpringChains() const { return m_pSpringChains != nullptr; }
    // The owner the chains and capsule colliders of this instance are given.
    CMorvaSpringOwner* GetSpringOwner() { return &m_SpringOwner; }

    // ---- light mask ----
    // Views from here up are the shadow views of lights (one per shadowed light and frame, the views that
    // draw its shadow casters); the views below are the cameras'.
    static constexpr int32_t kFirstLightView = 10;
    static constexpr int32_t kLastLightView = 31;
    // Keeps the instance out of (bOn false) or back in the shadow view of one light: cleared, the instance
    // casts no shadow for that light and still draws everywhere else. Views outside the lights' are ignored.
    void SetLightMaskBit(int32_t nView, bool bOn);
    // The views an instance seen by nViews is drawn in once its light mask applies.
    uint32_t ApplyLightMask(uint32_t nViews) const
    {
        return nViews & (m_nLightMask | ((1u << kFirstLightView) - 1u));
    }

    float m_vTint[4] = {1, 1, 1, 1};         // tint colour handed to the effects
    float m_vSecondColour[4] = {0, 0, 0, 0};
    uint8_t m_nShadowGroup = 0;              // copied into the render item

    int32_t m_nMesh = -1;       // mesh handle, -1 none
    SVec3 m_vBoundsCentre;      // valid after UpdateBounds
    float m_fBoundsRadius = 0;  // world units, >= 0
    uint32_t m_nBoundsUpdates = 0;
    uint32_t m_nScriptVolumeTests = 0;
    uint32_t m_nScriptVolumeTracks = 0;

    uint32_t m_nViewMask = ~0u;           // views that see the instance
    uint32_t m_nLightMask = ~0u;          // the draw record's light mask: bit n clear, not in light view n
    uint32_t m_nStateBits = 0;            // bit 0: the visibility test is building the item
    int32_t m_nDrawListArg = -1;          // pass mask handed to the mesh submission
    const int32_t* m_pScriptVolumeIds = nullptr; // per CPU-mesh node, set by the level loader (not owned)
    uint32_t m_nBoundsParam = 0;
    float m_fFade = 0.0f;                 // the mesh is drawn while below 1
    float m_fBoundsMargin = 0.0f;         // world units added to the bounds radius
    float m_fLightRadius = 0.0f;          // world units: the largest range of the lights it carries
    MorvaEngine::CMixedAllocator* m_pItemAllocator = nullptr; // null: the frame arena
    int32_t m_nBuildFrame = -1;
    int32_t m_nDrawFrame = -2;
    int32_t m_nBoundsFrame = -2;

private:
    friend class CMorvaSpringOwner;
    // Where a volume test runs: the volume becomes a sphere of m_fRadius about m_vCentre.
    struct SVolumeSpace
    {
        SVec3 m_vCentre;
        float m_fRadius = 0;
        float m_fVerticalScale = 1.0f;
        const float* m_pTransform = nullptr;
        SVec3 ToSphere(const SVec3& p) const;
        SVec3 FromSphere(const SVec3& v) const;
    };
    bool CollideVolume(const SVec3& vCentre, float fReach, const SVolumeSpace& space, SVec3* pPositive,
                       SVec3* pNegative);
    int32_t NodeBone(int32_t nNode);
    void SegmentQuery(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg, float fScale);
    void BuildRenderItem(int32_t nFrame);
    // The item's bone matrices when no skeleton is posed: one per bone of the mesh (at least one), each the
    // instance's placement; none when the arena refuses.
    void PlaceRigidBones(RenderRecord* pItem, MorvaEngine::CMixedAllocator* pArena);
    void RefreshBounds(int32_t nFrame);
    // The animation player's posed bounds; false without a player holding a pose.
    bool PosedBounds(SVec3* pCentre, float* pRadius);

    CAnimPlayer* m_pAnimPlayer = nullptr;  // owned
    RenderRecord* m_pRenderItem = nullptr; // this frame's, from the item allocator
    uint8_t* m_pSubMeshFlags = nullptr;    // owned, one byte per sub-mesh
    int32_t m_nSubMeshFlagCount = 0;
    uint8_t* m_pFrameData = nullptr;       // this frame's block
    int32_t m_nFrameDataFrame = -1;
    int32_t m_nFrameDataCapacity = 0;
    CSpringChainSet* m_pSpringChains = nullptr; // owned
    CMeshAnimSkeleton* m_pMeshSkeleton = nullptr; // owned: the mesh's own skeleton, when UseMeshSkeleton made it
    int32_t m_nMeshSkeletonMesh = -1;             // the mesh it was built from
    CMorvaSpringOwner m_SpringOwner{this};
};

// ---- per-instance draw callbacks -------------------------------------------------------------------------
// Sizes the table (empty entries; a previous table is freed). False when it cannot be had.
bool InitInstanceDrawCallbackTable(int32_t nCount);
void FreeInstanceDrawCallbackTable();
int32_t GetInstanceDrawCallbackTableCount();
// One zeroed pair per sub-mesh of the mesh (previous pairs freed); ids beyond the table are ignored.
void InitInstanceDrawCallbacks(uint32_t nInstanceId, int32_t nMesh);
// Re-initialises only when the pair count differs from the mesh's sub-mesh count.
void UpdateInstanceDrawCallbacks(uint32_t nInstanceId, int32_t nMesh);
// Every pair for a negative sub-mesh; nothing for an id beyond the table or a sub-mesh past its pairs.
void SetInstanceDrawCallback(MorvaEngine::MaterialDrawFunction pfn, uint32_t nInstanceId, int32_t nSubMesh);
// Null for an id beyond the table, a negative sub-mesh or one past the entry's pairs.
MorvaEngine::MaterialDrawFunction GetInstanceDrawCallback(uint32_t nInstanceId, int32_t nSubMesh);

// ---- forced refresh under a transparency type ----
// The instance's render item rebuilt for this render frame and its mesh submitted once more with the type
// (kTransparencyHiddenObject: the highlight of a building under a player's aim, an NPC's pose refresh;
// kTransparencyWorldItem: a dead body's glow), so the scene pass draws it in that type's layer. The type holds
// for that submission only: the instance's own draws this frame and later keep their routing, and the frame
// it was last submitted in is kept. Nothing for an instance without a mesh or faded out. Main thread.
void RefreshInstanceSemantic(CMorvaInstance& instance, int32_t nTransparencyType);
// As above, the refreshed submission's item also carrying a float value of its own (a semantic its effect
// reads when it draws, such as a highlighted world item's light strength); the value stays on that item.
struct SInstanceSemanticFloat
{
    int32_t nId;
    float fValue;
};
void RefreshInstanceSemantic(CMorvaInstance& instance, int32_t nTransparencyType, const SInstanceSemanticFloat& extra);

// ---- instances going away ----
// Every render instance's destructor calls the hook (the level's render list installs it to drop its entry
// for the instance); null for none. Main thread.
using MorvaInstanceGoneHook = void (*)(const CMorvaInstance* pInstance);
void SetMorvaInstanceGoneHook(MorvaInstanceGoneHook pfn);

// ---- render instances by id ------------------------------------------------------------------------------
// The level's instance table answers for a slot (low 24 bits of the id); installed by the level code.
using MorvaInstanceResolver = CMorvaInstance* (*)(uint32_t nSlot);
void SetMorvaInstanceResolver(MorvaInstanceResolver pfn);
// The render instance of an id; null without a resolver or for -1.
CMorvaInstance* GetMorvaInstance(int32_t nInstanceId);
