#pragma once
// Two small emitters that their owners embed in their own records and drive every frame. The drip trail
// leaves falling drops (blood) along the path of a moving point, each drop stretching downward as it falls
// and every third one able to leave a stain on the ground. The bubble source makes an underwater attacker
// fizz: rising bubbles that show only near the surface and ripples spreading on the surface above it.
// Drops are point particles that draw themselves, bubbles sprites, ripples flat oriented sprites; a full
// list skips one silently. Main thread only.
#include <cstdint>

class CKelvarInstance;
struct SFxParticle;
struct SFxSprite;
struct SFxOrientedSprite;

struct SFxDripTrail
{
    float m_vEmission[3];   // where the last drop was placed
    float m_fDropSize;      // base size S of a drop
    float m_fSpacing;       // distance between two drop positions, > 0
    float m_fChance;        // 0-1: probability of a drop at each position
    uint8_t m_nIntensity;   // strength of the drops of the current emit call
    uint8_t m_nStain;       // copied into the stain flag of every third drop
    int32_t m_nStainCountdown;
    uint8_t m_bReset;       // the next emit first moves the emission point to its position
    int32_t m_nKind;        // 0 red blood, other: the second set

    static void Init(SFxDripTrail* pTrail, const float* pPosition, float fDropSize, float fSpacing, float fChance,
                     uint8_t nIntensity, uint8_t nStain, int32_t nKind);
    // Places the drops between the emission point and the position; the rest of the distance carries over.
    // A spacing that is not above 0 or a non-finite position places nothing.
    static void Emit(SFxDripTrail* pTrail, const float* pPosition, uint8_t nIntensity);
};

struct SFxDrop
{
    int32_t m_nAngle;       // 0 or 256
    uint8_t m_nMirror;      // 0-3
    float m_fFallSpeed;
    float m_fFallDistance;
    float m_fSize;
    int32_t m_nStrength;    // 0-255
    uint8_t m_bStain;
    uint8_t m_bStained;
    int32_t m_nKind;
    float m_vPos[3];
};

struct SFxBubbleSource
{
    float m_fTimer;
    const CKelvarInstance* m_pOwner; // its position is the source
    uint8_t m_aColour[3];
    uint8_t m_nAlpha;

    static void Init(SFxBubbleSource* pSource, const CKelvarInstance* pOwner);
    static void Update(SFxBubbleSource* pSource);
};

constexpr float kDropLife = 0.7f;             // seconds
constexpr int32_t kDropTexture = 66594;       // kind 0
constexpr int32_t kDropTextureKind = 66884;   // other kinds
constexpr int32_t kBubbleTexture = 65569;
constexpr int32_t kRippleTexture = 65570;
// The six stain textures of kind 0 and of the other kinds (shared by drops and bleeding).
constexpr int32_t kBloodStains[2][6] = {{65558, 65559, 65545, 65546, 65547, 65548},
                                        {66882, 66883, 66878, 66879, 66880, 66881}};

void SpawnSurfaceRipple(const float* pPosition, float fSize, uint8_t nRed, uint8_t nGreen, uint8_t nBlue,
                        uint8_t nAlpha);
void UpdateDrip(SFxParticle* pDrop);
void UpdateBubble(SFxSprite* pBubble);
void UpdateRipple(SFxOrientedSprite* pRipple);
