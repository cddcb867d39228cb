#pragma once
// The barrel fire: a fire burning in a barrel, the one editable effect. A level's effect source
// ("barrel_fire") makes one and updates it every frame; camp buildings borrow theirs from the effect
// manager's pool of 50 (AcquireFireBarrel) and give them back (ReleaseFireBarrel). While view 0 sees it,
// it draws an animated flame, releases sparks, heat haze and glows, and after dusk (always underground)
// holds a flickering light of the FX light pool; its crackle plays while the camera is within its audible
// distance. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/media/sound/GameSoundPlayer.h"
#include "game/levels/level/LevelEffects.h"

struct SFxLightEntry;
struct SFxSprite;

class CFX_BarrelFire : public CFX_BaseEditor
{
public:
    static constexpr int32_t kFlameTexture = 0x10093; // first of 84 frames
    static constexpr int32_t kFlameFrames = 84;
    static constexpr float kFlameFramesPerSecond = 45.0f;
    static constexpr int32_t kSparkTexture = 0x1048F;
    static constexpr int32_t kHazeTexture = 0x1048E;
    static constexpr int32_t kGlowTexture = 0x1048D;
    static constexpr float kSparkPeriod = 0.15f; // seconds
    static constexpr float kHazePeriod = 0.2f;
    static constexpr float kGlowPeriod = 0.3f;
    static constexpr float kViewRadius = 500.0f; // around the light position
    static constexpr float kLightRaise = 200.0f;
    static constexpr int32_t kSound = 706;
    static constexpr float kSoundMinDistance = 150.0f;
    static constexpr float kSoundAttenuation = 2.0f;
    static constexpr float kFirstSoundDistanceSquared = 100.0f;
    static constexpr uint8_t kLightKind = 1;

    CFX_BarrelFire();
    ~CFX_BarrelFire() override;
    void Update(float fSeconds) override;
    std::unique_ptr<CFX_BaseEditor> Clone() const override;
    void Release() override;
    void SetPosition(const SVec3& vPosition) override;

    float GetBurnTime() const { return m_fFlameTime; }
    bool IsFirstUpdatePending() const { return m_bFirstUpdate != 0; }
    // The light held, null when none (or when its pool has gone with the level).
    const SFxLightEntry* GetLight() const;
    GameSoundHandle GetSound() const { return m_nSound; }
    float GetLightLevel() const { return m_fLightLevel; }
    float GetSoundDistanceSquared() const { return m_fSoundDistanceSquared; }

private:
    void StartSound();
    void GiveLightBack();
    void UpdateLight(float dt);

    uint8_t m_bFirstUpdate = 1;
    float m_fFlameTime = 0.0f; // seconds of flame animation
    float m_fSparkTimer = 0.0f, m_fHazeTimer = 0.0f, m_fGlowTimer = 0.0f; // seconds to the next spawn
    float m_fFlickerTime = 0.0f, m_fFlickerPeriod = 0.1f;
    float m_fLightLevel = 0.0f;
    float m_fPreviousFlicker = 0.0f, m_fNextFlicker = 0.0f;
    float m_fSoundDistanceSquared = kFirstSoundDistanceSquared;
    float m_aLightPosition[4] = {0.0f, kLightRaise, 0.0f, 1.0f};
    uint8_t m_bUnderground = 0;
    SFxLightEntry* m_pLight = nullptr;
    uint32_t m_nLightGeneration = 0; // of the light pool the light came from
    GameSoundHandle m_nSound = 0;
};

void BarrelSparkUpdate(SFxSprite* pSprite);
void BarrelGlowUpdate(SFxSprite* pSprite);

// The effect manager's pool of barrel fires that camp buildings borrow: made by CFxManager::Init, freed by
// CFxManager::Release (every fire in use released first).
inline constexpr int32_t kFireBarrelPoolSize = 50;
void CreateFireBarrelPool();
void FreeFireBarrelPool();
// The first free fire of group g (slots 50g to 50g + 49); null for g >= 1, without a pool, or when none is
// free ("Not enough FXs of the same type available for buildings use. Current max : 50" is the caller's).
CFX_BarrelFire* AcquireFireBarrel(int32_t nGroup);
// Releases the fire's light and sound and returns it to the pool.
void ReleaseFireBarrel(CFX_BarrelFire* pFire);
// The fire in slot n of the pool (null outside 0..49 or without a pool) and the slot of a pooled fire (-1
// for any other). The generation changes at each CreateFireBarrelPool and FreeFireBarrelPool, so a
// borrower can tell that the fires it holds went with the level.
CFX_BarrelFire* GetFireBarrel(int32_t nSlot);
int32_t GetFireBarrelSlot(const CFX_BarrelFire* pFire);
uint32_t GetFireBarrelPoolGeneration();
