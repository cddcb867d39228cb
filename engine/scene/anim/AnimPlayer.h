#pragma once
// CAnimPlayer: plays skeletal animations on one render instance.
//
// A player has rows (layers); each row plays one animation at a time from a small ring of slots (the
// current one and those queued after it). Once per frame the owner calls UpdateRows, BuildPose and
// FireCustomKeys (or UpdateFrame, which runs them once per frame number). Animations are addressed by a
// global index resolved through the anim-set table: entry {set, base} holds base .. base + count - 1.
//
// Memory comes from the animation arena and is never freed one by one. When the arena cannot hold a
// table the player works on null tables: every row then answers as an empty row.
// Times are engine seconds (GetAnimEngineTime), read once per operation. Main thread only.
#include <cstdint>

#include "engine/scene/anim/AnimPlayerOwner.h"
#include "engine/scene/anim/AnimStore.h"

// The engine's running time in seconds that the players read; the frame loop advances it.
float GetAnimEngineTime();
void SetAnimEngineTime(float fSeconds);

struct AnimSetSlot
{
    AnimSet* m_pSet;   // null = free
    int32_t m_nBase;   // -1 when free
};

struct AnimSlot
{
    int32_t m_nAnim;      // global index, -1 = empty
    float m_fSpeed;
    int32_t m_nMaskNode;  // subtree root; 0 or negative = the whole skeleton
    float m_fWeight;      // 0..1
    uint8_t m_bLoop;
};

struct AnimRow
{
    float m_fStart;        // engine seconds at which the animation's time 0 lies
    float m_fSpeed;        // 1 normal, negative backwards, 0 holds
    float m_fTime;         // seconds into the animation; the position while the speed is 0
    int32_t m_nCurrentSlot;
    float m_fFadeIn;       // seconds
    float m_fFadeOut;      // seconds
    int32_t m_nLastKeyAnim;  // -1 none
    float m_fLastKeyTime;
    AnimSlot* m_pSlots;    // slots-per-row records
};

struct AnimRowOutput
{
    float m_fWeight;     // 0 = contributes nothing this frame
    int32_t m_nAnim;
    float m_fTime;       // seconds
    int32_t m_nMaskNode;
};

struct PoseBlend
{
    BoneTransform* m_pLastPose;  // node-count transforms; null when the arena refused
    BoneTransform* m_pSnapshot;
    float m_fStart;              // engine seconds; -10 when idle
    float m_fDuration;           // seconds; 0 when idle
    CAnimPlayerOwner* m_pOwner;
    int32_t m_nNodeCount;        // transforms each pose holds

    void Init(CAnimPlayerOwner* pOwner);
    // Snapshot of the last pose; the following frames fade from it to the new pose over the duration.
    void Start(float fDuration);
    void Cancel();
    // Fades pose from the snapshot while the blend runs (masked nodes), then keeps it as the last pose.
    void Apply(BoneTransform* pPose, const uint8_t* pMask, float fNow);
};

class CAnimPlayer
{
public:
    static constexpr int32_t kMaxTransitionsPerUpdate = 100;

    CAnimPlayer() = default;

    // Set-up.
    void Create(int32_t nRows, int32_t nSlots);
    void InitAnimSets(int32_t n);
    void AddAnimationFile(const char* szPath, int32_t nBase);
    void ShareAnimSets(const CAnimPlayer* pOther);
    void ClearAnimSets();
    AnimSet* FindAnimSet(int32_t nAnim, int32_t* pBase) const;
    // The anim-set table: entries {set, base}, a free entry with a null set; null past the table.
    int32_t GetAnimSetCount() const { return m_pAnimSets ? m_nAnimSetCount : 0; }
    const AnimSetSlot* GetAnimSetSlot(int32_t i) const
    {
        return (m_pAnimSets && i >= 0 && i < m_nAnimSetCount) ? &m_pAnimSets[i] : nullptr;
    }
    void InitPoseBlend();
    void SetOwner(CAnimPlayerOwner* pOwner) { m_pOwner = pOwner; }
    CAnimPlayerOwner* GetOwner() const { return m_pOwner; }
    void SetRestartFlag(bool bOn) { m_bRestart = bOn ? 1 : 0; }

    // Playing.
    void Play(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight);
    void PlayLoop(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight);
    void QueueAnim(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight);
    void QueueAnimLoop(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight);
    void StopRow(int32_t r);
    void ClearQueue(int32_t r);
    void Reset();
    void ClearLoop(int32_t r);
    void SetFadeTimes(int32_t r, float fFadeIn, float fFadeOut);
    void SetRowWeight(float fWeight, int32_t r, bool bAllSlots);
    void StartPoseBlend(float fDuration);
    void CancelPoseBlend();

    // Time and queries: an empty row answers 0, or -1 for animations and null for slots.
    void SetSpeed(float fSpeed, int32_t r);
    void SetTime(float fTime, int32_t r);
    void SetProgress(float fProgress, int32_t r);
    float GetSpeed(int32_t r) const;
    float GetTime(int32_t r) const;
    float GetProgress(int32_t r) const;
    float GetCurrentAnimLength(int32_t r) const;
    float GetAnimLength(int32_t nAnim) const;
    int32_t GetCurrentAnim(int32_t r) const;
    int32_t GetNextAnim(int32_t r) const;
    float GetCurrentWeight(int32_t r) const;
    AnimSlot* GetCurrentSlot(int32_t r) const;
    AnimSlot* GetNextSlot(int32_t r) const;
    const AnimRowOutput* GetRowOutput(int32_t r) const;
    int32_t GetRowCount() const { return m_pRows ? m_nRowCount : 0; }
    int32_t GetSlotCount() const { return m_nSlotsPerRow; }
    AnimRow* GetRow(int32_t r) const;
    const PoseBlend* GetPlayerBlend() const { return m_pPlayerBlend; }
    const PoseBlend* GetRowBlend(int32_t r) const;

    // Per frame, in this order.
    void UpdateRows();
    void BuildPose();
    void FireCustomKeys();
    // The three above, at most once per frame number.
    void UpdateFrame(uint32_t nFrame);
    // The frame number of the last UpdateFrame (its pose and keys): ~0 before the first.
    uint32_t GetLastFrame() const { return m_nLastFrame; }

    // The root-motion point (w = 1) and value of row 0's animation in world space.
    bool GetRootKey(float* pPoint4, float* pValue) const;
    // Bounds of the posed mesh in world space: the owner's mesh bounds sphere (model space) carried by
    // every node's skinning matrix, enclosed in one sphere whose radius is then multiplied by the owner's
    // scale factor. False (outputs untouched) while there is no pose: no owner, skeleton or matrices.
    bool GetBounds(float* pCentre3, float* pRadius) const;

private:
    void PlaySlot(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight, bool bLoop);
    void Queue(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight, bool bLoop);
    void OnAnimChange(int32_t r, int32_t nOld, int32_t nNew);
    void ClearRow(AnimRow& row);
    const AnimData* FindAnim(int32_t nAnim, AnimSet** ppSet, int32_t* pLocal) const;
    bool EnsureMatrices(int32_t nNodes);
    void ApplyPoseToSkeleton(const BoneTransform* pPose, const SAnimSkeleton& skeleton);

    AnimSet* m_pMainSet = nullptr;            // the set added with base 0; null = evaluates nothing
    CAnimPlayerOwner* m_pOwner = nullptr;
    AnimSetSlot* m_pAnimSets = nullptr;       // shared with other players through ShareAnimSets
    int32_t m_nAnimSetCount = 0;
    int32_t m_nRowCount = -1;
    int32_t m_nSlotsPerRow = -1;
    AnimRowOutput* m_pOutputs = nullptr;
    AnimRow* m_pRows = nullptr;
    PoseBlend* m_pPlayerBlend = nullptr;
    PoseBlend* m_pRowBlends = nullptr;
    uint8_t m_bRestart = 0;
    uint32_t m_nLastFrame = 0xFFFFFFFFu;      // frame of the last UpdateFrame
};
