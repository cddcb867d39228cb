#pragma once
// CBreakablePieces: pieces of a skinned mesh that break off as their owner's life falls. The pieces are the
// physics bodies the physics engine builds from the mesh's physics nodes, each driving one bone. A bone
// named "SK_n" or "sk_n" (n a whole number) breaks off once the owner's life is at or below n percent of
// its maximum: its body is thrown and simulated, the bone follows the body, and the piece fades out between
// 3 and 5 seconds after breaking. Life rising above n again (a repair) puts the piece back at once.
//
// A plain value object embedded in its owner (a building's or a destructible's presentation half, an NPC's
// armour): Init at construction, Setup once the mesh is loaded, Update every frame with the current life,
// Release on deactivation. While a piece fades, the instance draws through the renderer's per-bone alpha
// callback with the 48 bone alphas (game semantics 169-171); otherwise it keeps its ordinary drawing.
// Main thread; the body poses go through the physics engine's interface.
#include <cstdint>

class CMorvaInstance;
struct SPhysicsMeshDesc;
namespace MorvaEngine
{
class CPhysicsMeshData;
}

class CBreakablePieces
{
public:
    static constexpr int32_t kMaxPieces = 128;
    static constexpr int32_t kAlphaBones = 48;           // bones 0-47 carry an alpha (three arrays of 16)
    static constexpr float kFadeStart = 3.0f;            // seconds after breaking
    static constexpr float kFadeEnd = 5.0f;
    static constexpr float kDefaultImpulse = 300.0f;     // units per second
    static constexpr float kDefaultAngularRange = 1.0f;  // radians per second, each axis
    static constexpr float kJointLimit = 0.942f;         // radians
    static constexpr float kBodyFriction = 0.5f;         // set on the description before its bodies are made
    static constexpr int32_t kSemanticBoneAlpha = 169;   // game semantic offsets 169, 170, 171
    static constexpr int8_t kNever = -1;                 // the threshold of a piece that never breaks

    struct SPiece
    {
        int8_t nThreshold = kNever; // percent of the maximum life
        uint8_t bBroken = 0;
        float fSeconds = 0.0f;      // since it broke
        float fAlpha = 1.0f;
    };

    CBreakablePieces() { Init(); }
    CBreakablePieces(const CBreakablePieces&) = delete;
    CBreakablePieces& operator=(const CBreakablePieces&) = delete;
    ~CBreakablePieces() { Release(); }

    void Init();
    // The instance's body set from the mesh's physics nodes (none when the mesh has none: nothing breaks).
    void Setup(CMorvaInstance* pInstance, float fMaxLife);
    // As Setup, from a description the caller holds (its bodies' bone names give the thresholds).
    void SetupFromDescription(CMorvaInstance* pInstance, SPhysicsMeshDesc* pDesc, float fMaxLife);
    // True when at least one piece broke off in this call. Pieces broken earlier fade by the game frame time.
    bool Update(float fLife);
    // Every piece back and shown; the timers stay.
    void Reset();
    // The bodies kinematic again, then given back to the physics engine.
    void Release();
    // The bone of each piece in body order, at most nMax; the number written (0 without bodies).
    int32_t GetPieceBones(int32_t* pOut, int32_t nMax) const;
    // Kept for bones 0-47 only.
    void SetBoneAlpha(int32_t nBone, float fAlpha);
    void SetImpulse(float fStrength, float fAngularRange);
    // The life the thresholds are percents of (an owner whose maximum follows the difficulty sets it each frame).
    void SetMaxLife(float fMaxLife) { m_fMaxLife = fMaxLife; }
    // The heading pieces are thrown along (radians, about the vertical); negative: a random one.
    void SetThrowAngle(float fRadians) { m_fThrowAngle = fRadians; }

    int32_t GetPieceCount() const { return m_nPieces; }
    const SPiece& GetPiece(int32_t n) const { return m_aPieces[n]; }
    float GetBoneAlpha(int32_t nBone) const { return nBone >= 0 && nBone < kAlphaBones ? m_afBoneAlpha[nBone] : 1.0f; }
    bool IsFinished() const { return m_bFinished != 0; }
    // A piece is fading: the instance draws through the per-bone alpha callback.
    bool IsFading() const { return m_bFading != 0; }
    MorvaEngine::CPhysicsMeshData* GetBodySet() const { return m_pBodySet; }
    // The threshold a bone name gives ("SK_%d", else "sk_%d"), or kNever.
    static int8_t ThresholdFromName(const char* pName);

private:
    void Break(int32_t nPiece, int32_t nBone);
    void Attach(int32_t nPiece, int32_t nBone);
    // The whole set simulated and colliding, the pieces still on kept kinematic (once, at the first break).
    void BringSetIntoCollisions();
    // The body placed at the bone's current transform.
    void PlaceAtBone(int32_t nPiece, int32_t nBone);
    void FollowBody(int32_t nPiece, int32_t nBone);
    void UpdateFade();
    void SetDrawCallback(bool bFading);
    void AllBodiesKinematic(bool bSwitch3);
    int32_t BoneOf(int32_t nPiece) const;

    CMorvaInstance* m_pInstance = nullptr;
    SPhysicsMeshDesc* m_pDesc = nullptr;
    MorvaEngine::CPhysicsMeshData* m_pBodySet = nullptr;
    float m_fMaxLife = 0.0f;
    SPiece m_aPieces[kMaxPieces];
    int32_t m_nPieces = 0;
    int32_t m_bSetUp = 0;
    float m_fLife = 0.0f;
    uint8_t m_bReattached = 0;
    float m_afBoneAlpha[kAlphaBones] = {};
    uint8_t m_bFinished = 0;
    uint8_t m_bFading = 0;
    uint8_t m_bSetLive = 0; // the set simulated and colliding since its first break
    float m_fImpulse = kDefaultImpulse;
    float m_fAngularRange = kDefaultAngularRange;
    float m_fThrowAngle = -1.0f; // radians; negative: a random direction
};
