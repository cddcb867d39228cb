#pragma once
// A separable Gaussian blur of 33 taps (sigma 4) read as 16 bilinear samples per pass.
#include <cstdint>

class RenderTargetPool;

struct SeparableGaussianState
{
    int32_t m_nWidth = 0, m_nHeight = 0;     // blur targets, pixels
    int32_t m_nFormat = 2;
    float m_aWeights[4][4] = {};             // w(0) .. w(15)
    float m_aHorizontal[8][4] = {};          // (o(k), 0) pairs
    float m_aVertical[8][4] = {};            // (0, o(k) x width / height) pairs
    int32_t m_nTemporary = -1;               // bitmap of the temporary target, -1 none
};

SeparableGaussianState* GetSeparableGaussian();
// Start-up state: 0 x 0, zero blocks, no temporary target.
void InitSeparableGaussian();
// g(i) for i = -16..16, normalised to sum 1.
void MakeGaussianKernel33(float sigma, float* pOut33);
// Pairs k = 0..15 of taps 2k-16 and 2k-15: weights and offsets in texels (to be divided by the size).
void PairGaussianTaps(const float* pKernel33, float* pWeights16, float* pOffsets16);
// Fills the weight and offset blocks for a w x h target.
void BuildGaussianTapSets(SeparableGaussianState* pState, int32_t w, int32_t h);
// Stores the size, builds the blocks, adds the temporary target to the pool (in use, shared).
void SetupSeparableGaussian(int32_t w, int32_t h, RenderTargetPool* pPool = nullptr); // null: the level's pool
// One pass from source into target with the given offset block: 1, or 0 when the shader cannot be bound.
int DrawSeparableGaussian(int32_t nTarget, const float (*pOffsets)[4], int32_t nSource);
