#pragma once
// Lasting decals: textured patches laid on the scene (scorches, stains). CFX_Decal keeps them in a ring of
// at most 100, replacing the oldest when full; the ring is emptied at each level setup by the effect
// manager. Each frame the pass drops expired decals, grows the growing ones and queues every decal that
// view 0 sees as a camera-facing square in layer 27, drawn by the renderer's "Decal" effect, which projects
// the texture onto the depth inside the decal's volume; a decal fades out over its last 5 seconds.
// DrawDecalNow queues one decal for the current frame only. Main thread only.
#include <cstddef>
#include <cstdint>

struct DynamicDraw;
namespace MorvaEngine
{
struct SDrawItem;
}

struct SFxDecal
{
    float m_vPos[3] = {0, 0, 0};
    int32_t m_nTexture = -1;     // packed resource id, -1 none
    float m_fSize = 0.0f;        // radius of the decal's volume
    float m_fGrowthSpeed = 0.0f; // size units a second still to be added
    float m_fGrowthDeceleration = 0.0f;
    uint8_t m_bLit = 0;
    uint8_t m_bFlipA = 0;
    uint8_t m_bFlipB = 0;
    float m_fExpiry = 0.0f;   // game-clock seconds
    float m_fCreation = 0.0f; // game-clock seconds
    float m_vNormal[3] = {0, 1, 0};
    float m_fAngle = 0.0f; // radians about the normal
    float m_aFrame[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}; // rows: first axis, second axis, normal
};

class CFX_Decal
{
public:
    static constexpr int32_t kMaxDecals = 100;

    // Adds a lasting decal (angle in radians about the normal, growth speed in size units a second, growth
    // time and lifetime in seconds); a full ring replaces its oldest decal (the first of equal age).
    static void Add(const float* pPosition, const float* pNormal, float fAngle, int32_t nTexture, float fSize,
                    bool bLit, bool bFlipA, bool bFlipB, float fGrowthSpeed, float fGrowthTime, float fLifetime);
    // Every decal gone (the level's setup).
    static void Clear();
    // The per-frame pass (the effect update, after the particles): expired decals removed, growth by the
    // effect delta time, the seen decals queued for the frame.
    static void Update();
    // The colour a decal is drawn with at that clock time: alpha 255, falling to 0 over its last 5 seconds;
    // grey 128, or lit by the ambient light and the weather.
    static uint32_t GetDrawColour(const SFxDecal& decal, float fNow);
    static constexpr int32_t kDecalLayer = 27;
    static constexpr float kFadeTime = 5.0f;    // seconds before the expiry
    static constexpr float kCullScale = 1.3f;   // the view test's sphere, of the size
    static constexpr float kCameraMargin = 200.0f;
    static int32_t GetCount();
    // The saved state: the live records from the buffer's start, 56 bytes each (position, texture, size,
    // growth speed, growth deceleration, the three flag bytes and one padding byte, expiry, creation, the
    // frame as a unit quaternion x, y, z, w; little-endian), and the live count as a 32-bit integer at byte
    // 5,600. Save and load return the state's size, or 0 when the buffer is too small; a load whose count is
    // outside 0..100 or whose records hold a value that is not finite changes nothing (logged).
    static constexpr size_t kStateRecordSize = 56;
    static constexpr size_t kStateCountOffset = kStateRecordSize * kMaxDecals;
    static constexpr size_t GetStateSize() { return kStateCountOffset + 4; }
    static size_t SaveState(uint8_t* pBuffer, size_t nSize);
    static size_t LoadState(const uint8_t* pBuffer, size_t nSize);
    // Null outside 0..count-1.
    static const SFxDecal* GetDecal(int32_t nIndex);
};

// One decal for the current frame (the frame built from the normal with the up axis, which must not be
// vertical), colour 0xAARRGGBB (lit: the alpha kept, the colour by the ambient light and the weather), on
// that draw-list layer. The draw; null when the frame refused it.
DynamicDraw* DrawDecalNow(const float* pPosition, const float* pNormal, float fAngle, int32_t nTexture,
                          uint32_t nColour, float fSize, bool bLit, bool bFlipA, bool bFlipB, int32_t nLayer);
// The decal draws' callback: the renderer's decal effect; -1 (nothing drawn) when it draws nothing.
int FxDecalMaterial(MorvaEngine::SDrawItem* pContext);
// The vertex colour of a lit decal: each of red, green and blue is fScale x the ambient colour's component
// x k (k = 1 - the storm darkness / 2), held to 255.
uint32_t FxDecalLitColour(uint32_t nAlpha, float fScale);
