#pragma once
// What an animation player needs of the render instance that owns it: the skeleton, the placement, the
// skeleton record's matrix arrays and two hooks. The render instance derives from it.
#include <cstdint>

#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/anim/AnimStore.h"

namespace MorvaEngine
{
class CMixedAllocator;
}

class CAnimPlayerOwner : public IAnimCustomKeyReceiver
{
public:
    // An owner that goes stops being the custom-key receiver.
    ~CAnimPlayerOwner() override;

    // Called when a row's animation changes. Both flags arrive false. The render instance asks for the
    // player cross-fade of 0.2 s on row 0 and nothing on other rows.
    virtual void OnAnimChange(bool& bStartPlayerFade, bool& bStartRowFade, float& fDuration, int32_t nPrevAnim,
                              int32_t nNewAnim, int32_t nRow);
    // Called once per custom key passed by a playing animation; nothing by default.
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;

    // The world matrix as affine axes (orientation rows times the scale) and translation.
    void GetWorldAffine(float* pOut12) const;
    // The same as three rows of four floats (row r: component r of each axis and of the position).
    void GetWorldMatrix(float* pOut12) const;

    const SAnimSkeleton* m_pSkeleton = nullptr;      // the mesh's skeleton; null = none
    float m_aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows
    float m_aPosition[3] = {0, 0, 0};
    float m_aScale[3] = {1, 1, 1};
    float m_fScaleFactor = 1.0f;                     // multiplies the bounds radius of the root point
    float m_aBoundsCentre[3] = {0, 0, 0};            // mesh bounds, model space
    float m_fBoundsRadius = 0.0f;
    // Skeleton record: node-count matrices of three rows of four floats each, allocated by the player
    // on first use from m_pSkeletonArena (the animation arena when null).
    float* m_pBoneMatrices = nullptr;
    float* m_pSkinMatrices = nullptr;
    int32_t m_nMatrixCount = 0;                      // matrices the two arrays hold
    MorvaEngine::CMixedAllocator* m_pSkeletonArena = nullptr;
};
