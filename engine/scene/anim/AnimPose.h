#pragma once
// Poses and the skeleton description that animation evaluation works on.
#include <cstdint>

// Position, rotation quaternion (x, y, z, w), scale: 10 floats.
struct BoneTransform
{
    float m_aPosition[3];
    float m_aRotation[4];
    float m_aScale[3];
};

inline constexpr BoneTransform kBoneIdentity = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};

// The skeleton of a mesh as the animation code reads it: nodes in hierarchy order (parents before
// children). The owner of the arrays keeps them alive while players use them.
struct SAnimSkeleton
{
    int32_t m_nNodeCount = 0;                     // 0 .. kAnimMaxNodes
    const int32_t* m_pNameIds = nullptr;          // name dictionary id per node
    const int32_t* m_pParents = nullptr;          // parent node, -1 for a root
    const BoneTransform* m_pRest = nullptr;       // rest transform per node; null = identity
    const float* m_pInverseBind = nullptr;        // 12 floats per node, affine layout (axes, translation); null = identity
};

// Affine matrix of 12 floats: axis x, axis y, axis z (each times its scale), translation.
void BoneTransformToMatrix(float* pOut12, const BoneTransform& t);
// The matrix that applies a and then b; out may alias neither.
void MultiplyAffineMatrix(float* pOut12, const float* pA12, const float* pB12);
// The subtree mask of node nRoot (node and descendants set); every node when nRoot <= 0 or out of range.
void BuildSubtreeMask(uint8_t* pMask, const SAnimSkeleton& skeleton, int32_t nRoot);
