#pragma once
// CInstance_Polygonal: the animated, skinned mesh instance of the scene and the base part of every game
// object. It holds its placement, its playback clock, its per-frame visibility state and a reference to a
// shared skin record (SSkinData) that carries the skeleton, the animation table and the bones' convex
// hulls used by the collision queries and the script volumes.
//
// The game-object base supplies the skeleton update; the version here writes the rest pose (every bone
// matrix is the instance's world matrix) so that an instance without a game object still answers.
//
// Main thread only; nothing here is locked.
//
// [SECTION] skin record    [SECTION] owned parts    [SECTION] the instance
// Implementation: InstancePolygonal.cpp (lifecycle), PlaybackClock.cpp, InstanceVisibility.cpp,
// InstanceCollision.cpp, ScriptVolume.cpp.
#include <cstdint>

#include "engine/scene/instance/KelvarInstance.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] skin record
// ---------------------------------------------------------------------------------------------

// Per animation of the skin: where a bone's keys start in its key data and how many there are.
struct SSkinKeyRange
{
    int32_t m_nOffset;  // in 4-byte words
    int32_t m_nCount;   // position keys are 4 floats {time, x, y, z}, sorted by time
};

enum ESkinBoneFlags : uint32_t
{
    e_SkinBone_NoPush = 0x8,    // no push-out or contact polygons; left out of segment, ray and ground queries
    e_SkinBone_Camera = 0x800,  // camera bone: its position does not interpolate across cuts
};

// One polygon of a bone's convex hull, followed in memory by m_nVertexCount uint16 indices into the skin's
// vertex array; the next polygon starts at the first 4-byte boundary after them.
struct SHullPolygon
{
    uint32_t m_nWord;
    uint32_t m_nVertexCount;
    float m_vNormal[3];
    float m_fDistance;  // a point p is in front when normal·p + distance > 0

    const uint16_t* Indices() const { return reinterpret_cast<const uint16_t*>(this + 1); }
    // Bytes of a polygon of n vertices: 24 + 2n rounded up to a multiple of 4.
    static uint64_t SizeFor(uint32_t nVertices) { return (24u + 2u * uint64_t(nVertices) + 3u) & ~uint64_t(3); }
    const SHullPolygon* Next() const
    {
        return reinterpret_cast<const SHullPolygon*>(reinterpret_cast<const uint8_t*>(this) + SizeFor(m_nVertexCount));
    }
};

// 36 bytes; the position comes first.
struct SSkinVertex
{
    float m_vPosition[3];
    float m_aOther[6];
};

struct SSkinBone
{
    uint32_t m_nState = 0;          // 0 for an ordinary bone; 128 camera, 384 camera target
    uint32_t m_nFlags = 0;          // ESkinBoneFlags
    uint32_t m_nHullGroupMask = 0;  // GetHullVertices
    uint32_t m_nBlendLayerMask = 0;
    uint32_t m_nCollisionGroups = 0;  // tested against the instance's m_nGroupMask
    int32_t m_nNameId = -1;
    int32_t m_nMocapTrack = -1;
    // Hull: polygons over vertices of the skin's vertex array. Owned by the skin record's polygon block.
    int32_t m_nPolygonCount = 0;
    const SHullPolygon* m_pPolygons = nullptr;
    int32_t m_nHullVertexCount = 0;
    int32_t m_nFirstHullVertex = 0;  // in the skin's vertex array
    float m_vRestPosition[3] = {0, 0, 0};  // model space
    float m_fHullRadius = 0.0f;             // model units, >= 0: bounding sphere of the hull around the bone
    uint8_t m_bTracksBorrowed = 0;          // 1: the directories and key data belong to another record
    // Key directories (per animation) and key data; owned unless m_bTracksBorrowed.
    int32_t m_nDirectoryCount = 0;                   // animations covered by the key directories
    const SSkinKeyRange* m_pPositionKeys = nullptr;  // m_nDirectoryCount entries
    const SSkinKeyRange* m_pRotationKeys = nullptr;
    const SSkinKeyRange* m_pAttachmentKeys = nullptr;
    const float* m_pKeyData = nullptr;
    int32_t m_nKeyDataWords = 0;
    int32_t m_nFirstChild = -1;   // 1-based, -1 none
    int32_t m_nNextSibling = -1;  // 1-based, -1 none
    int32_t m_nParent = -1;       // 0-based, -1 none
    uint8_t* m_pBuffer = nullptr;  // owned, always freed with the bone
};

struct SAnimInfo
{
    int32_t m_nKeyLength;  // key-time units; the key times run from 0 to it
    int32_t m_nDuration;   // 1/4096 s
};

struct SCustomKey
{
    int32_t m_nId;
    float m_fTime;  // seconds
    int32_t m_nValue;
    float m_aFloats[3];
    int32_t m_nValue2;
    float m_fValue;
    int32_t m_nUnused;
};

// Shared by every instance of one mesh. Every array is owned (new[]) unless a flag says it is borrowed;
// the last instance that releases it destroys it (ReleaseSkinData).
struct SSkinData
{
    int32_t m_nRefCount = 0;          // instances holding the record
    uint8_t m_bAnimsBorrowed = 0;     // 1: the animation table belongs to another record
    int32_t m_nAnimCount = 0;
    const SAnimInfo* m_pAnims = nullptr;
    int32_t m_nVertexCount = 0;
    SSkinVertex* m_pVertices = nullptr;
    uint8_t* m_pPolygonBlock = nullptr;  // every bone's hull polygons
    uint32_t m_nPolygonBlockBytes = 0;
    int32_t m_nBoundsBone = 0;        // 1-based; its eight hull vertices are the skeleton's bounding box
    int32_t m_nMaterialSlotCount = 0;
    int32_t m_nSkinnedCountA = 0;     // skinned geometry when either count is not 0
    int32_t m_nSkinnedCountB = 0;
    int32_t m_nScriptVolumeCount = 0;
    int32_t* m_pScriptVolumeBones = nullptr;  // 1-based
    int32_t m_nHullGroupCount = 0;
    int32_t* m_pHullGroupBones = nullptr;     // 1-based
    int32_t m_nCollisionBoneCount = 0;
    int32_t* m_pCollisionBones = nullptr;     // 1-based
    int32_t m_nBoneCount = 0;                 // also matrices per instance
    SSkinBone* m_pBones = nullptr;
    int32_t m_nRootBone = 1;                  // 1-based first bone of the hierarchy
    SCustomKey m_aCustomKeys[256] = {};
    int32_t m_nCustomKeyCount = 0;            // at most 256

    // Bone n (1-based), or null outside the skeleton.
    const SSkinBone* GetBone(int32_t nBone) const
    {
        return nBone >= 1 && nBone <= m_nBoneCount && m_pBones ? &m_pBones[nBone - 1] : nullptr;
    }
    bool HasSkinnedGeometry() const { return m_nSkinnedCountA != 0 || m_nSkinnedCountB != 0; }
    // For a bone whose hull lies in the polygon block: false when polygon p (one of the bone's) does not lie
    // wholly inside the block. Hulls built outside the block are the builder's to keep sound.
    bool PolygonFits(const SSkinBone& bone, const SHullPolygon* p) const
    {
        const uintptr_t nBlock = reinterpret_cast<uintptr_t>(m_pPolygonBlock);
        const uintptr_t nEnd = nBlock + m_nPolygonBlockBytes;
        const uintptr_t nFirst = reinterpret_cast<uintptr_t>(bone.m_pPolygons);
        if (!m_pPolygonBlock || nFirst < nBlock || nFirst >= nEnd)
            return true;
        const uintptr_t nAt = reinterpret_cast<uintptr_t>(p);
        if (nAt < nBlock || nAt >= nEnd || nEnd - nAt < sizeof(SHullPolygon))
            return false;
        return nEnd - nAt >= SHullPolygon::SizeFor(p->m_nVertexCount);
    }
};

// Takes one reference away; the last one destroys the record and its owned arrays.
void ReleaseSkinData(SSkinData* pSkin);
// Destroys the record and everything it owns, whatever its reference count (the release does this).
void DestroySkinData(SSkinData* pSkin);

// ---------------------------------------------------------------------------------------------
// [SECTION] owned parts
// ---------------------------------------------------------------------------------------------

struct SMaterialOverride
{
    uint8_t m_nRed, m_nGreen, m_nBlue;
    float m_fValue;
    int32_t m_nValue;
};

struct SInstanceEffect
{
    int32_t m_nA, m_nB;
    int32_t m_nState;     // 0 idle; 1-7 set by the effect messages
    float m_fStartTime;   // for state 7 a 32-bit value instead
    float m_fDuration;    // seconds
};

// Motion-capture animations of an instance, ids from 1000. Not owned by the instance.
struct SMocapSet
{
    int32_t m_nAnimCount = 0;
    const float* m_pDurations = nullptr;  // seconds, m_nAnimCount entries
};

// Owned parts whose behaviour belongs to other subsystems; the instance only destroys them.
class CPathMover
{
public:
    virtual ~CPathMover() = default;
};
class CBlending
{
public:
    virtual ~CBlending() = default;
};
class IInstanceAttachment
{
public:
    virtual ~IInstanceAttachment() = default;
};

// Supplies the bone matrices of an instance and draws it itself.
class ISkeletonDriver
{
public:
    virtual ~ISkeletonDriver() = default;
    virtual void Evaluate(int32_t nAnim, float fTime) = 0;
    virtual void Draw() = 0;
};

// Process-wide pool of list nodes; returning a node clears its value and pushes it on the front.
struct SPooledNode
{
    SPooledNode* m_pNext = nullptr;
    intptr_t m_nValue = 0;
};
SPooledNode* AcquirePooledNode();
void ReturnPooledNode(SPooledNode* pNode);
int32_t GetPooledNodeFreeCount();

// The renderer's per-instance draw state that ResetDrawState clears.
struct SInstanceDrawState
{
    int32_t m_nLightGroup = -1;
    int32_t m_nA = 0;
    int32_t m_nB = 0;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] the instance
// ---------------------------------------------------------------------------------------------

class CKelvarMocapCustomKeyPlayer
{
public:
    virtual ~CKelvarMocapCustomKeyPlayer() = default;
    virtual void OnMocapCustomKey(const SCustomKey& key) = 0;
};

struct SClipPlaneSet;

enum EPoseState : int32_t
{
    e_Pose_Animating = 0,
    e_Pose_Frozen = 1,  // bounds are no longer recomputed
    e_Pose_Pinned = 2,  // playback never sets it back to animating
};

class CInstance_Polygonal : public CKelvarInstance, public virtual CKelvarMocapCustomKeyPlayer
{
public:
    // Kind 1, every collision group, playback on the game clock, no skin; then Reset and StopAnimation.
    CInstance_Polygonal();
    // Frees the owned parts and releases the skin. Does not unlink from the sector: the owner does.
    ~CInstance_Polygonal() override;
    CInstance_Polygonal(const CInstance_Polygonal&) = delete;

    // ---- lifecycle (InstancePolygonal.cpp) ----
    // Unlinked, not-yet-evaluated state; skin, animation and owned buffers untouched.
    virtual void Reset();
    // Speed 0, animation 0, empty queue, no ramp, custom state cleared, colour 0xFFFFFFFF.
    virtual void StopAnimation();
    // Evaluates the skeleton into the frame's matrix buffer. The game-object base supplies the real one;
    // this one takes a run of matrices and writes the rest pose.
    virtual void UpdateSkeleton(uint32_t nFlags);
    // Per-frame playback step of the game objects; nothing here.
    virtual void StepPlayback() {}
    // The n-th guide line of the mesh among those whose flags hold every bit of the mask: its two points in
    // world space into pOut; 0 when there is no such line. The mesh files carry no guide lines yet, so no
    // instance has one.
    int32_t GetGuideLine(uint32_t nMask, float (*pOut)[3], int32_t n) const;
    // Moves every field into pOther and forgets what this instance owned, so that destroying it
    // afterwards frees nothing pOther holds.
    void TransferTo(CInstance_Polygonal* pOther);
    void OnMocapCustomKey(const SCustomKey&) override {}

    // Takes a reference on the skin (releasing the one held before); null drops it.
    void SetSkin(SSkinData* pSkin);

    // ---- playback clock (PlaybackClock.cpp) ----
    bool HasAnimation(int32_t nAnim) const;
    // Seconds; 0 for negative ids and for animations the instance does not have.
    float GetAnimDuration(int32_t nAnim) const;
    void SetAnimSpeed(float fSpeed);
    // One run at the current speed in seconds (negative backwards); -1 without the animation.
    float GetPlayLength(int32_t nAnim) const;
    // Clock time since the origin of the playing animation.
    float GetElapsed() const;
    // Puts the playing animation at the phase (0 start .. 1 end) now.
    void SetPhase(float fPhase);
    // The playback clock: the frame context's game time or real time.
    float GetClock() const;
    // Key length of the animation in key-time units; 0 without it.
    int32_t GetKeyLength(int32_t nAnim) const;

    // ---- camera bones (BoneSampling.cpp) ----
    const SSkinBone* FindCameraBone(int32_t nAnim, uint32_t nState) const;
    bool HasCameraTrack(int32_t nAnim) const;

    // ---- visibility (InstanceVisibility.cpp) ----
    // Refreshes the bounds and the pose state and returns the mask of the views that see the instance.
    virtual uint32_t ComputeVisibility();
    virtual void ResetDrawState();
    // The frame's light record (m_pLightRecord) from the renderer's light query, for an instance whose draw
    // flags ask for one (0x40 or 0x1); null otherwise or without a query. A visible instance takes it once a
    // frame from ComputeVisibility.
    void UpdateLightRecord();
    // Message 60: the draw flags take bits 0x1, 0x2, 0x20 and 0x40 of nFlags (others are dropped); a skin
    // with skinned elements of the second count also takes draw option 1 at weight 1.0.
    void SetDrawFlags(uint32_t nFlags);
    uint32_t GetDrawFlags() const { return m_nDrawFlags; }
    static constexpr uint32_t kDrawFlagBits = 0x1u | 0x2u | 0x20u | 0x40u;
    static constexpr uint32_t kDrawFlagsWantingLights = 0x1u | 0x40u; // a light record each frame
    bool WantsLights() const { return (m_nDrawFlags & kDrawFlagsWantingLights) != 0; }
    static constexpr uint32_t kMsgDrawFlags = 60; // world event: argument 1 the draw flags
    // World event 60 sets the draw flags; other events are the base's (ignored).
    bool HandleMessage(const SWorldEvent* pEvent) override;
    // The renderer's light query for a skinned instance: its best static lights around its bounding sphere,
    // in a record of the renderer's; installed while a level's light system exists, null otherwise.
    using LightQuery = void* (*)(const CInstance_Polygonal* pInstance);
    static void SetLightQuery(LightQuery pfnQuery);
    // Rim overlay: for every view set in m_nReserved, a kind-5 batch of the frame's batch list (Rasterizer.h)
    // holding three SRimVertex per triangle (grey by how much the normal faces away from the view's camera,
    // faded by m_fFade) and an SRimBatchTrailer with the view bit and the bounding sphere. pIndices holds
    // three indices per triangle into nVertexCount 44-byte vertices (position, then normal); triangles
    // with an index outside them are skipped. Returns the number of batches filled.
    virtual int32_t BuildRimOverlay(const uint16_t* pIndices, int32_t nTriangleCount, const void* pVertices,
                                    int32_t nVertexCount, int32_t nMaterial);
    // Copies the reference point; returns its last word.
    virtual float GetPosition(SVec3* pOut) const;

    // ---- collision queries (InstanceCollision.cpp) ----
    void CollideSegment(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg) override;
    virtual void CollideRay(const SVec3& vOrigin, const SVec3& vDelta, uint32_t nIdArg);
    void FindGround(const SVec3& vPoint, uint32_t nIdArg) override;
    bool CollideEllipsoid(const SVec3& vPoint, float fRadius, float fUp, float fDown, SVec3* pPositive,
                          SVec3* pNegative, uint32_t nIdArg, const float* pTransform) override;
    bool CollideSphere(const SVec3& vCentre, float fRadius, SVec3* pPositive, SVec3* pNegative,
                       uint32_t nIdArg) override;
    // Contact records clipped by the plane set, written at *ppCursor (which advances); returns their count.
    virtual int CollectSphereContacts(const SVec3& vCentre, float fRadius, const SClipPlaneSet& planes,
                                      uint8_t** ppCursor, const uint8_t* pEnd, uint32_t nIdArg);
    // The point through the matrix of the collision bone at position nPart of the collision list.
    void BoneToWorld(const SVec3& vLocal, SVec3* pOut, int32_t nPart);
    // Hull vertices (world space, 3 floats each, at most nMaxVertices) of the n-th hull-group bone whose
    // mask holds every given bit; 1 when found.
    int GetHullVertices(uint32_t nGroupBits, float* pOut, int32_t nMaxVertices, int32_t n);

    // ---- script volumes (ScriptVolume.cpp) ----
    virtual int TestScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover);
    virtual int TrackScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover);
    int IsInsideScriptVolume(const SVec3& vPoint);
    // Script volume nVolume (0-based in the skin's list): the inverse of its bone's current world matrix
    // with the instance's scale, which takes world points into the volume's model space. False without
    // that volume or its matrix.
    bool GetScriptVolumeInverse(int32_t nVolume, float* pInverse12);
    // A world point taken into the volume's space by a matrix of GetScriptVolumeInverse lies in front of
    // none of the volume's polygons (a point on a face is inside). False without that volume or polygons.
    bool IsInsideScriptVolumeSpace(int32_t nVolume, const float* pInverse12, const SVec3& vPoint) const;

    // World matrix of bone n (1-based) for this frame, evaluating the skeleton first when needed; null
    // when the bone or its matrix does not exist.
    const float* GetBoneMatrix(int32_t nBone);
    // Evaluates the skeleton unless it was evaluated this frame.
    void EnsureSkeleton();
    bool IsUniformScale() const { return m_vScale[0] == m_vScale[1] && m_vScale[1] == m_vScale[2]; }

    float m_mOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows; a local v becomes v·M
    float m_vScale[3] = {1, 1, 1};
    uint32_t m_nSkeletonFrame = ~0u;  // frame counter of the last skeleton evaluation
    int32_t m_nFirstMatrix = -1;      // first bone matrix in the frame's matrix buffer, -1 none
    SVec3 m_vReferencePoint;          // root bone's world position after the last evaluation
    float m_fFade = 0.0f;             // 0 shown .. 1 faded
    float m_fDistanceFade = 0.0f;     // 0 .. 1
    bool m_bUseGameTime = true;       // playback clock: game time, else real time
    int32_t m_nExtraZone = -1;        // a second floor zone whose views count, -1 none
    int32_t* m_pVolumeScriptIds = nullptr;          // owned, one per script volume of the skin
    SMaterialOverride* m_pMaterialOverrides = nullptr;  // owned, one per material slot of the skin
    CPathMover* m_pPathMover = nullptr;             // owned
    CBlending* m_pBlending = nullptr;               // owned; nothing creates one
    const SMocapSet* m_pMocap = nullptr;            // not owned
    IInstanceAttachment* m_pAttachment = nullptr;   // owned
    void* m_pCachedPose = nullptr;                  // not owned
    uint64_t m_nCachedPoseTag = 0;
    int32_t m_nPoseCaching = -1;                    // non-zero lets a stopped instance freeze
    int32_t m_nPoseState = e_Pose_Animating;        // EPoseState
    float m_vBoundCentre[3] = {0, 0, 0};            // world bounding sphere of the bounds bone
    float m_fBoundRadius = 0.0f;
    uint8_t m_bCustomFlag = 0;
    int32_t m_aCustomState[4] = {};
    int32_t m_bAnimEnded = 0;
    float m_fAnimSpeed = 0.0f;        // 0 stopped, negative backwards
    float m_fQueuedSpeed = 0.0f;
    float m_fAnimOrigin = 0.0f;       // clock time at which the playing animation was at its start
    float m_fAnimTime = 0.0f;         // seconds inside the playing animation
    int32_t m_nAnim = 0;              // 0.. skin animations, 1000.. motion capture, -1 none
    int32_t m_aQueuedAnim[3] = {-1, -1, -1};
    int32_t m_nLoopsItself = -1;
    uint32_t m_nPhaseMask = 0xFFFF0000u;  // bit 16+n: the playing animation is in phase n of 16
    uint8_t m_bSpeedRamp = 0;
    float m_fRampTarget = 0.0f, m_fRampRate = 0.0f, m_fRampSpeed = 0.0f;
    uint8_t m_bAllGroups = 1;         // every collision bone takes part whatever m_nGroupMask says
    uint8_t m_bDistanceCull = 0;
    int32_t m_nEffectCount = 0;
    SInstanceEffect* m_pEffects = nullptr;  // owned, m_nEffectCount records
    uint32_t m_nDrawFlags = 0;
    int32_t m_nLightOverride = -1;
    void* m_pLightRecord = nullptr;   // the renderer's, not owned
    uint32_t m_nColour = 0xFFFFFFFFu; // tint 0xRRGGBB in the low 24 bits
    uint64_t m_nDrawOption = 0;
    float m_fDrawOptionWeight = 0.0f;
    SSkinData* m_pSkin = nullptr;     // shared, one reference held
    uint32_t m_nGroupMask = ~0u;      // collision groups taking part in queries
    ISkeletonDriver* m_pDriver = nullptr;   // owned
    SPooledNode* m_pPooledNodes = nullptr;  // returned to the node pool at destruction
    SInstanceDrawState m_drawState;
    uint32_t m_nSkeletonUpdates = 0;  // skeleton evaluations run (the rest-pose update counts them)

private:
    // Member-wise copy used by TransferTo only.
    CInstance_Polygonal& operator=(const CInstance_Polygonal&) = default;
};
