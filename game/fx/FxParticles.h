#pragma once
// Particle draw descriptions. A CFxParticleDesc describes one camera-facing quad: it heads each sprite of
// the particle pool, and other subsystems fill one and draw it on its own for one frame (a level object's
// icon, a glow). Draw turns it into one four-vertex strip in the frame's draw list, with an effect of the
// "PositionColorTex" family chosen by its blend mode. Main thread only.
#include <cstdint>

struct DynamicDraw;

struct CFxParticleDesc
{
    float m_fLife;     // seconds; meaningful only when the description heads a pool sprite
    float m_fAge;      // seconds lived so far
    float m_fAgeRatio; // age / life
    float m_vPos[3];   // centre of the quad, world units
    uint8_t m_Color[4]; // red, green, blue, alpha, 0-255
    int32_t m_nAngle;  // rotation in the view plane, 512ths of a turn (low 9 bits)
    float m_fSize;     // edge of the square quad (size mode 0)
    float m_fWidth;    // extents along the first and second axis (size mode 1)
    float m_fHeight;
    int32_t m_nTexture;      // packed resource id of the texture, -1 none
    int32_t m_nUVMode;       // 0, 1, 2, 3 or 6
    int32_t m_nTransparency; // 4: the alpha-type variant of the blend mode; any other: the additive-type one
    int32_t m_nSizeMode;     // 1: width and height; other: a square of m_fSize
    int32_t m_nBlendMode;    // 0-9; other values draw as 0
    float m_UVRect[4];       // uA, vA, uB, vB for UV mode 6
    uint8_t m_bUseSortPos;   // non-zero: m_vSortPos sorts the draw instead of m_vPos
    float m_vSortPos[3];
    float m_fFadeDist;       // depth-fade distance of blend modes 1, 8 and 9

    // Fade distance 90; size, blend and UV modes 0; no sort point. Everything else keeps its value.
    static CFxParticleDesc* Init(CFxParticleDesc* pDesc);
    // Queues the quad for this frame, turned to view n's billboard basis; nothing when the view is not
    // active, the frame has no draw lists or no room. The draw made (null when none).
    static DynamicDraw* Draw(const CFxParticleDesc* pDesc, int32_t nView);
};

// The draw-list layer and transparency type of a blend mode (0-9, other values as 0) and transparency.
struct SFxBlendChoice
{
    int32_t nLayer;
    int32_t nTransparencyType;
    bool bZFade; // "PositionColorTexZFade" with the fade distance
    bool bPlain; // plain "PositionColorTex" (the pass's own blend state)
};
SFxBlendChoice FxChooseBlend(int32_t nBlendMode, int32_t nTransparency);
