#pragma once
// The particle pool and its draw descriptions. Every short-lived effect (smoke, sparks, flames, splashes,
// timers) takes a record from the one pool CFxParticles, fills it and names the functions that move it and
// that run when it dies; the pool then ages, updates, draws and removes it once per game update. The pool
// keeps three dense lists of fixed capacity: plain particles that draw nothing (SFxParticle), camera-facing
// sprites (SFxSprite) and sprites lying in a plane (SFxOrientedSprite). A CFxParticleDesc describes one
// camera-facing quad: it heads each sprite, and other subsystems fill one and draw it on its own for one
// frame (a level object's icon, a glow); CFxOrientedDesc is the same for a quad in a plane. Draw turns a
// description into one four-vertex strip in the frame's draw list, with an effect of the "PositionColorTex"
// family chosen by its blend mode. Main thread only.
#include <cstdint>
#include <type_traits>

class CMorvaInstance;
struct DynamicDraw;
namespace MorvaEngine
{
struct SDrawItem;
}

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

// One coloured camera-facing quad for this frame in view 0: a description at the position, a square of that
// size, untextured, in the colour (red, green, blue, alpha), drawn with the blend mode given as the effect
// value and the description's two fixed values for coloured particles: transparency 4 (the alpha-type
// variant) and angle 256 (half a turn). The draw made; null as CFxParticleDesc::Draw.
DynamicDraw* DrawColouredParticle(const float (&vPosition)[3], float fSize, int32_t nEffect, const uint8_t (&aRgba)[4]);

// A quad lying in the plane of m_vNormal (every effect of the game lays it flat: (0, 1, 0)). Same fields as
// CFxParticleDesc but for the normal and no sort point; blend mode 9 draws as 0.
struct CFxOrientedDesc
{
    float m_fLife;
    float m_fAge;
    float m_fAgeRatio;
    float m_vPos[3];
    uint8_t m_Color[4];
    int32_t m_nAngle;
    float m_fSize;
    float m_fWidth;
    float m_fHeight;
    int32_t m_nTexture;
    int32_t m_nUVMode;
    int32_t m_nTransparency;
    int32_t m_nSizeMode;
    int32_t m_nBlendMode;
    float m_vNormal[3]; // unit length expected
    float m_UVRect[4];
    float m_fFadeDist;

    // Fade distance 90; size, blend and UV modes 0.
    static CFxOrientedDesc* Init(CFxOrientedDesc* pDesc);
    // Queues the quad for this frame; the draw made (null when the frame has no draw lists or no room).
    static DynamicDraw* Draw(const CFxOrientedDesc* pDesc);
};

// The sine and cosine of the 512 sprite angle steps (entry i: angle i x pi / 256) that every sprite draw
// reads through the low 9 bits of its angle. BuildTrigTables fills them: the effect manager at each level's
// set-up, and the first sprite draw of a process. Main thread.
inline constexpr int32_t kFxTrigSteps = 512;
extern float g_aFxCosine[kFxTrigSteps];
extern float g_aFxSine[kFxTrigSteps];
void BuildTrigTables();

// The pool's records. The payload is each effect kind's own state (FxPayload reads it as that kind's
// struct). Callbacks may change any field of their record, allocate more records and draw, but never remove
// records: a kind ends its particle early by setting m_fLife to 0.
struct SFxParticle
{
    float m_fLife;     // seconds
    float m_fAge;      // seconds lived so far
    float m_fAgeRatio; // age / life, written before each update
    alignas(8) unsigned char m_aPayload[76];
    void (*m_pfnUpdate)(SFxParticle*);
    void (*m_pfnDeath)(SFxParticle*);
};
struct SFxSprite : CFxParticleDesc
{
    alignas(8) unsigned char m_aPayload[56];
    void (*m_pfnUpdate)(SFxSprite*);
    void (*m_pfnDeath)(SFxSprite*);
};
struct SFxOrientedSprite : CFxOrientedDesc
{
    alignas(8) unsigned char m_aPayload[60];
    void (*m_pfnUpdate)(SFxOrientedSprite*);
    void (*m_pfnDeath)(SFxOrientedSprite*);
};

// A record's payload as the kind's state struct (plain data that fits the record's room).
template <class T, class R>
T* FxPayload(R* pRecord)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(pRecord->m_aPayload) && alignof(T) <= 8,
                  "an effect's state must be plain data that fits its record");
    return reinterpret_cast<T*>(pRecord->m_aPayload);
}

class CFxParticles
{
public:
    static constexpr int32_t kMaxParticles = 10000;
    static constexpr int32_t kMaxSprites = 1000;
    static constexpr int32_t kMaxOrientedSprites = 1000;
    enum EList : int32_t
    {
        e_ListParticles = 0,
        e_ListSprites = 1,
        e_ListOriented = 2,
    };

    // The process's pool (static, never freed); the effect manager makes it current at each level setup.
    static CFxParticles* GetStatic();
    static void SetCurrent(CFxParticles* pPool);
    // The pool emitters allocate from; null before the effect manager's first level setup.
    static CFxParticles* GetCurrent();

    // A record appended to its list (age 0, no callbacks; a sprite also with angle, UV, size and blend
    // modes 0, no sort point and fade distance 90); null when the list is full. The rest of the record keeps
    // what its previous occupant left: the caller fills it.
    SFxParticle* AllocParticle();
    SFxSprite* AllocSprite();
    SFxOrientedSprite* AllocOrientedSprite();
    // The debug puff that NPC and player code place at points of interest: one point particle at the point
    // raised by fHeight, holding its size and colour for the effects' debug drawing (which shows nothing in
    // a released game). Null when the list is full or the life is not above 0.
    SFxParticle* SpawnPuff(const float* pPoint3, float fSize, uint32_t nColour, float fLife, float fHeight);
    // Fifteen flash streaks shooting out of P and fading (creature hits and deaths): lengths and the base's
    // offset scale with x, and so does their growth; type 1 picks the second texture set
    // (FxSparkBursts.cpp). A full point list drops single streaks.
    void SpawnBurst(const float* P, float fScale, int32_t nType);
    // A blood emitter following the bone of the instance (FxBleeding.cpp): drops of fSize times the bleeding's
    // size, for fSeconds, painting at most nDecals ground decals; blood type 1 is the second blood. Null when
    // the particle list is full or the instance is null.
    SFxParticle* AttachBoneBlood(CMorvaInstance* pInstance, int32_t nBone, float fSize, int32_t nDecals, float fSeconds,
                                 int32_t nBloodType);
    // A smoking piece riding bone nBone of the instance for 1.25-1.75 s (FxExplosions.cpp): a puff and a
    // flame of size fSize every 0.05 s at the bone, in frames where the skeleton was posed. Dropped when the
    // point list is full or the instance is null.
    void SpawnAttached(CMorvaInstance* pInstance, int32_t nBone, float fSize);
    // The list's last live record moves over the one at nIndex. Only the update pass calls it.
    void Remove(EList eList, int32_t nIndex);
    // Every list empty; no death callback runs.
    void Clear();
    // Once per game update with the effect delta time (0 while paused): each live record is updated,
    // drawn (sprites) and aged; a record at or past its life runs its death callback and is removed.
    void Update(float fDt);

    int32_t GetCount(EList eList) const;
    SFxParticle* GetParticle(int32_t n) { return n >= 0 && n < m_nParticles ? &m_aParticles[n] : nullptr; }
    SFxSprite* GetSprite(int32_t n) { return n >= 0 && n < m_nSprites ? &m_aSprites[n] : nullptr; }
    SFxOrientedSprite* GetOrientedSprite(int32_t n)
    {
        return n >= 0 && n < m_nOriented ? &m_aOriented[n] : nullptr;
    }

    CFxParticles();
    CFxParticles(const CFxParticles&) = delete;
    CFxParticles& operator=(const CFxParticles&) = delete;

private:
    SFxParticle m_aParticles[kMaxParticles];
    int32_t m_nParticles = 0;
    SFxSprite m_aSprites[kMaxSprites];
    int32_t m_nSprites = 0;
    SFxOrientedSprite m_aOriented[kMaxOrientedSprites];
    int32_t m_nOriented = 0;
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
// The draw callback of depth-fading quads: the "PositionColorTexZFade" effect; -1 (nothing drawn) when it
// draws nothing.
int FxZFadeMaterial(MorvaEngine::SDrawItem* pContext);
