#pragma once
// Bullet tracers and electric arcs: the two effect records every bullet of the bullet manager carries. A
// tracer follows an ordinary bullet with three flickering puffs, a short streak and a one-off flash; an arc
// dresses an electric projectile with thirteen crackling bolts, a glow, a trail, a trail of growing flow
// sprites (a pair every 135 units), a pooled light and a sound. The arc reads eight FX tuning values that the
// debug menu shows ("FX max radius" ... "FX flow size max"), registered by the first SElectricArc::Init.
// Main thread only.
#include <cstdint>

struct SFxLightEntry;
struct SFxSprite;

struct SBulletTracer
{
    static constexpr int32_t kPuffs = 3;
    static constexpr float kPuffLife = 0.1f;  // seconds
    static constexpr int32_t kPuffTexture = 0x10046; // and the next
    static constexpr int32_t kStreakTexture = 0x10020;
    static constexpr int32_t kFlashTexture = 0x10048;

    struct SPuff
    {
        float fAge = -1.0f; // seconds; -1 inactive
        int32_t nAngle = 0; // 512ths of a turn
        int32_t nTexture = -1;
    };
    float afPosition[3] = {};
    float afDirection[3] = {}; // unit length (a zero direction stays zero)
    SPuff aPuffs[kPuffs];
    int32_t nNextPuff = 0;
    float fSpawnTimer = 0.0f;
    float fTime = 0.0f;      // seconds since the reset
    float fFlashTime = 0.0f; // when the flash shows, for 0.1 s
    int32_t nFlashAngle = 0;
    float fFlashSize = 0.0f;

    void Reset();
    // Every step of the bullet, with the effect delta time.
    void Update(const float* pPosition3, const float* pDirection3);
    // Once a frame: the live puffs, the streak (as bright as the brightest puff) and the flash.
    void Draw() const;
    int32_t CountLivePuffs() const;
};

struct SArcBolt
{
    float afDirection[3] = {0.0f, 1.0f, 0.0f}; // unit length
    float fPhase = 0.0f; // 0-1
    float fSize = 0.0f;
    float fTimer = 0.0f; // seconds until it renews
    float fSpin = 0.0f;

    void Reset();
    void Update();
    void Draw(const float* pOrigin3) const;
};

struct SElectricArc
{
    static constexpr int32_t kBolts = 13;
    static constexpr float kFlowStep = 135.0f; // units of flight between flow pairs
    static constexpr int32_t kMaxFlowPairsPerStep = 500; // pairs one step may drop: the sprite list in pairs
    static constexpr int32_t kBoltTexture = 0x100EC;  // three frames
    static constexpr int32_t kGlowTexture = 0x10535;
    static constexpr int32_t kTrailTexture = 0x10536; // four frames
    static constexpr int32_t kFlowGlowTexture = 0x1053B;
    static constexpr int32_t kFlowTexture = 0x1053A;
    static constexpr int32_t kSounds[2] = {701, 755};
    static constexpr uint8_t kLightKind = 0;

    SArcBolt aBolts[kBolts];
    float afOrigin[3] = {};
    float afDirection[3] = {};
    float afFlowPoint[3] = {};
    float fTrailPhase = 0.0f;
    uint8_t bStart = 0;
    SFxLightEntry* pLight = nullptr;
    uint32_t nLightGeneration = 0; // of the light pool the light came from

    // The tuning values registered once a run, the bolts renewed, the trail phase 0, the start flag set;
    // the light is kept.
    void Init();
    // Every step of an electric projectile, the first included (its sound and first flow pair).
    void Update(const float* pPosition3, const float* pDirection3);
    void Draw() const;
    // The light back to the pool, when one is held.
    void ReleaseLight();
    // The light held, null when none or when its pool went with the level.
    const SFxLightEntry* GetLight() const;

private:
    void UpdateLight();
    void EmitFlowTrail();
    void EmitFlow();
    void DrawTrail() const;
};

// The FX tuning values (process-wide; the debug menu changes them).
struct SFxTuning
{
    float fMaxRadius = 31.0f;
    float fPartSize = 65.0f;
    float fPartSpeed = 6.0f;
    float fPartColour = 33.0f;
    float fLightningSize = 70.0f;
    float fTrailSize = 440.0f;
    float fFlowSizeMin = 50.0f;
    float fFlowSizeMax = 500.0f;
};
SFxTuning& GetFxTuning();
// Puts the tuning values in the debug menu, once a run: the start-up does it before the first frame
// (InstallLevelEffects); the first SElectricArc::Init does it otherwise.
void RegisterFxTuningValues();
// Whether the tuning values are in the debug menu.
bool AreFxTuningValuesRegistered();

void ArcFlowGlowUpdate(SFxSprite* pSprite);
void ArcFlowUpdate(SFxSprite* pSprite);
