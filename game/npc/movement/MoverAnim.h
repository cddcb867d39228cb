#pragma once
// CMoverAnim: the root-motion driver of a character. Its instance is an animated skeleton (the mover mesh)
// that plays the mover animations; the driver reads one bone of it once per frame and hands the bone's
// motion since the previous frame to the character it moves. NPC behaviours bind it to the mover instance
// their mesh component answers; the player character builds its own instance from the mover mesh and
// animation files of its appearance (Init).
//
// Bone matrices are read as four rows of three floats: the bone's X, Y and Z axes and its position, in world
// space. The X, Y and Z axes of the bone stand for the character's right, backward and up. Main thread.
#include <cstdint>
#include <memory>

#include "engine/scene/world/SceneVector.h"

class CCharacterMessage;
class CMeshAnimSkeleton;
class CMorvaInstance;

class CMoverAnim
{
public:
    static constexpr const char* kMoverBone = "SK_Mover";
    static constexpr int32_t kRows = 1;      // the mover instance plays on one row
    static constexpr int32_t kSlots = 2;     // of two slots
    static constexpr float kIdleSpeed = 100.0f; // GetSpeed's answer in a frame of no time

    // No instance, bone -1, facing sign 1, axis 0, positions and facings zero.
    CMoverAnim();
    ~CMoverAnim();
    CMoverAnim(const CMoverAnim&) = delete;
    CMoverAnim& operator=(const CMoverAnim&) = delete;

    // The player's mover: a new instance of the mover mesh (data-relative, loaded through the level's
    // instance table) with one row of two slots, nAnimSets animation sets and the animation file; the bone is
    // the skeleton node bearing the bone name (kMoverBone when null), or 0 when no node bears it. False
    // (logged) when the mesh cannot be loaded; the mover then moves nothing.
    bool Init(const char* pMesh, const char* pAnim, const char* pBone, int32_t nAnimSets);
    // Drives an instance someone else owns (an NPC's mover instance), reading that bone.
    void Bind(CMorvaInstance* pInstance, int32_t nBone);

    // Updates the instance's animation and skeleton and reads the bone, at most once per frame number: the
    // current position, facing and matrix become the previous ones first. Every getter samples first.
    void Sample();
    // The root motion of the latest frame: current minus previous bone position.
    SVec3 GetDelta();
    SVec3 GetPosition();
    // The facing sign times the bone axis of the facing axis (the player's mover answers its backward axis).
    SVec3 GetDirection();
    // Length of the delta over the game frame time; kIdleSpeed when that time is exactly 0.
    float GetSpeed();

    // Places the instance on the character without starting anything (its player reset), previous and
    // current positions at the character's position, both facings the character's facing.
    void SyncToCharacter(CCharacterMessage& character);
    // Plays the animation once on row 0 at that speed from the NPC's place (its position, and an upright
    // frame turned to its facing); facing axis Y, sign -1.
    void StartNpc(CCharacterMessage& npc, int32_t nAnim, float fSpeed);
    // The same for the player, from its position and its own orientation rows; facing sign +1, the start
    // facing negated.
    void Start(CCharacterMessage& player, int32_t nAnim, float fSpeed);
    // The player's start from another place than its own (a climb starts from the climb target).
    void Start(const SVec3& vPosition, const float* pOrientation9, const SVec3& vFacing, int32_t nAnim, float fSpeed);
    // Moves the position P and the facing D by the bone's motion since the previous sample, taken in the
    // previous bone frame and applied to the character frame (right, backward, up, P).
    void ApplyRootMotion(SVec3& P, SVec3& D);
    // The player's name of the root-motion step.
    void Update(SVec3& P, SVec3& D) { ApplyRootMotion(P, D); }

    // Moves the animation on row 0 to that time (seconds); the next sample shows the motion up to it.
    void SetTime(float fSeconds);
    // 1 while an animation runs on row 0 (a finished one is held on its last frame and no longer counts),
    // else 0.
    int32_t GetState() const;
    // The length of that animation of the mover's sets, 0 when they lack it.
    float GetAnimLength(int32_t nAnim) const;
    CMorvaInstance* GetInstance() const { return m_pInstance; }
    int32_t GetBone() const { return m_nBone; }

private:
    // The instance placed at the position with those orientation rows, the animation started and read.
    void StartAt(const SVec3& vPosition, const float* pOrientation9, const SVec3& vFacing, int32_t nAnim,
                 float fSpeed, float fSign);
    // Animation rows, pose and keys of this frame.
    void UpdateInstance();
    // The bone's world matrix (X, Y, Z axes, position) into pOut12; false without one.
    bool ReadBone(float* pOut12) const;
    SVec3 FacingOf(const float* pMatrix12) const;

    CMorvaInstance* m_pInstance = nullptr; // not owned unless m_pOwned holds it
    int32_t m_nBone = -1;
    SVec3 m_vPreviousPosition;
    SVec3 m_vPreviousFacing;
    uint8_t m_nFacingAxis = 0; // 0 X, 1 Y, 2 Z
    float m_fFacingSign = 1.0f;
    SVec3 m_vPosition;
    SVec3 m_vFacing;
    float m_afPrevious[12] = {};
    float m_afCurrent[12] = {};
    bool m_bBoneRead = false;  // the current (and previous) matrix hold the bone
    int64_t m_nSampleFrame;    // frame number of the last update of the instance; kNoFrame: none
    std::unique_ptr<CMorvaInstance> m_pOwned;
    std::unique_ptr<CMeshAnimSkeleton> m_pSkeleton; // the skeleton of the owned instance's mesh
};
