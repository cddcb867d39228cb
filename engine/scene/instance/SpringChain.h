#pragma once
// Spring chains: secondary bones (hair and similar dangling parts) of a render instance. Each chain is a
// list of nodes, one per bone, that hang under gravity, are pulled towards their animated bones, follow
// the instance's movement in part, collide with capsules carried by bones and keep at most a given
// distance from the previous node. The result is written back into the bone matrices.
//
// The instance runs its chain set once per frame while it builds its render item (main thread). The
// simulation advances in sub-steps of at most 1/60 s.
//
// Bone matrices are 3 x 4 floats acting on column vectors: row r holds component r of the X, Y and Z axes
// and of the translation.
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/scene/world/SceneVector.h"

// What a chain needs of the render instance whose bones it moves.
class ISpringChainOwner
{
public:
    virtual ~ISpringChainOwner() = default;
    virtual SVec3 GetSpringPosition() const = 0;
    // The bone's current matrix (12 floats); null for a bone the instance does not have.
    virtual const float* GetSpringBoneMatrix(int32_t nBone) const = 0;
    // Sets the bone's matrix and carries the change to its descendants.
    virtual void SetBoneMatrix(int32_t nBone, const float* pMatrix12) = 0;
    // The bone matrices as one array of 12 floats per bone, with their count, when the instance keeps
    // them so; null otherwise (the chain then asks bone by bone).
    virtual const float* GetSpringBoneMatrices(int32_t* pCount) const = 0;
};

// What a capsule collider needs of the instance whose bone carries it.
class ISpringColliderOwner
{
public:
    virtual ~ISpringColliderOwner() = default;
    // Frame number of the owner's current render item.
    virtual uint32_t GetRenderItemFrame() const = 0;
    // The skinning matrix (12 floats) at a byte offset in the render item; null when outside it.
    virtual const float* GetSkinningMatrixAt(int32_t nByteOffset) const = 0;
};

struct SSpringCapsule
{
    SVec3 m_vBindA;     // ends in bind-pose space
    SVec3 m_vBindB;
    float m_fRadius = 0; // world units
    SVec3 m_vWorldA;    // ends in world space at the owner's update frame
    SVec3 m_vWorldB;
};

struct SSpringCollider
{
    static constexpr int32_t e_Capsule = 1; // any other type does not collide

    int32_t m_nType = 0;
    ISpringColliderOwner* m_pOwner = nullptr; // not owned
    int32_t m_nBoneOffset = 0;                // bytes into the owner's render item
    SSpringCapsule* m_pShape = nullptr;       // not owned
    uint32_t m_nUpdateFrame = ~0u;            // owner's render-item frame of the world ends; ~0 = never

    // Pushes the point out of the capsule for a node of radius fRadius.
    SVec3 Resolve(const SVec3& vCurrent, float fRadius);
};

struct SSpringColliderSet
{
    std::vector<SSpringCollider> m_aColliders;

    // The end point of a move from vFrom to vTo after every collider in order.
    SVec3 Resolve(const SVec3& vFrom, const SVec3& vTo, float fRadius);
};

struct SSpringNode
{
    int32_t m_nBone = -1;               // bone index in the instance's hierarchy
    float m_fRadius = 0;                // <= 0 pins the node to its animated bone
    float m_fLength = 0;                // largest distance from the previous node
    // Tuning values shared by the nodes ("HAIR_GRAVITY", "HAIR_SPRING", "HAIR_FOLLOW_MOVE_XZ",
    // "HAIR_FOLLOW_MOVE_Y").
    const float* m_pGravity = nullptr;
    const float* m_pStiffness = nullptr;
    const float* m_pFollowXZ = nullptr;
    const float* m_pFollowY = nullptr;
    SVec3 m_vPosition;                  // world space
    SVec3 m_vVelocity;
};

struct SSpringChain
{
    static constexpr int32_t kMaxNodes = 2048;        // the sub-step arrays hold this many
    static constexpr float kMaxSubStep = 0.016666668f; // seconds

    ISpringChainOwner* m_pInstance = nullptr; // not owned
    SSpringColliderSet m_colliders;
    std::vector<SSpringNode> m_aNodes;
    int32_t m_nNodeCount = 0;
    float m_fTimeStep = 0;                    // seconds: the frame time being simulated
    bool m_bApplyToBones = true;
    SVec3 m_vLastInstancePosition;

    // Sizes the chain; false, with a log line, above kMaxNodes or below 0.
    bool SetNodeCount(int32_t nCount);
    // One frame: reset when asked, follow the instance, simulate, write the bones. Returns the number of
    // sub-steps run.
    int Step(float fTimeStep, bool bDynamicsReset);
    // Velocities to 0, the instance position remembered, and each node at its animated bone.
    void Reset();

    void WriteBones();

private:
    SVec3 BoneTranslation(int32_t nBone, const SVec3& vFallback) const;
    // Reads each simulated node's bone translation and tuning once for the step (m_aStepNodes).
    void LoadStep(int32_t n);
    // One sub-step of length fH over the first n nodes; the stored velocities join when bFirst.
    void SubStep(int32_t n, float fH, bool bFirst);

    // What a step reads of a node once, before its sub-steps.
    struct SStepNode
    {
        SVec3 m_vBone;          // the animated bone's translation; the node's followed place without a bone
        float m_fStiffness = 0; // 0 when it pulls nothing
        float m_fGravity = 0;
        float m_fLength = 0;    // largest distance from the previous node, 0 or more
        bool m_bPinned = false; // takes its bone's place
    };
    std::vector<SStepNode> m_aStepNodes;
};

class CSpringChainSet
{
public:
    virtual ~CSpringChainSet() = default;

    // A new chain of nNodes nodes (its address stays valid for the set's life); null, with a log line,
    // when the count is refused.
    SSpringChain* AddChain(ISpringChainOwner* pInstance, int32_t nNodes);
    // Every chain in order with the frame's time step; bDynamicsReset is the display's reset flag.
    void Step(float fTimeStep, bool bDynamicsReset);

    int32_t GetChainCount() const { return m_nChainCount; }
    SSpringChain* GetChain(int32_t n) { return n >= 0 && n < m_nChainCount ? &m_aChains[static_cast<size_t>(n)] : nullptr; }

    float m_fTimeStep = 0; // the last one given

private:
    std::deque<SSpringChain> m_aChains;
    int32_t m_nChainCount = 0;
};
