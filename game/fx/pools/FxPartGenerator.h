#pragma once
// CFX_PartGenerator: a level object (game type 1702) that pours a continuous stream of camera-facing
// sprites along a direction (steam, sparks, dust, bubbles). It stays idle until a level script configures
// it with world events 1550 (texture, blend, rate, life, speed, sizes, spread), 1551 (alpha and fades) and
// 1552 (colour); 1553 puts its settings in the debug menu ("FXPART : " entries) for live tuning. While a
// view sees it, it emits at most one sprite a frame. Main thread only.
#include <cstdint>

#include "game/levels/instances/GameObject.h"

struct SFxSprite;

class CFX_PartGenerator : public CInstance_Game
{
public:
    static constexpr uint32_t kEventConfigure = 1550;
    static constexpr uint32_t kEventFades = 1551;
    static constexpr uint32_t kEventColour = 1552;
    static constexpr uint32_t kEventDebugMenu = 1553;

    CFX_PartGenerator() = default;
    ~CFX_PartGenerator() override;
    const char* GetClassName() const override { return "CFX_PartGenerator"; }
    void Reset() override;
    void Update() override;
    bool HandleMessage(const SWorldEvent* pEvent) override;

    float m_vPos[3] = {};       // the emitter, world units
    float m_vDirection[3] = {}; // unit length
    int32_t m_nTexture = -1;    // packed resource id; -1 idle
    float m_fTimer = 0.0f;      // seconds
    float m_fFrequency = 0.0f;  // sprites a second
    uint8_t m_bAlphaMode = 0;   // 1: alpha-blended of a fixed colour, alpha fades; 0: additive, colour fades
    float m_fLife = 0.0f;       // hundredths of a second
    float m_fSpeed = 0.0f;      // moves speed x 0.8 units a second
    float m_fStartSize = 0.0f, m_fEndSize = 0.0f;
    float m_fWidening = 0.0f;   // spread of the direction, hundredths per axis
    float m_fAlpha = 0.0f;      // 0-100
    float m_fFadeIn = 0.0f;     // percent of the life
    float m_fFadeOut = 0.0f;    // percent of the life where the fade-out starts
    int32_t m_nRed = 0, m_nGreen = 0, m_nBlue = 0;
    float m_fRadius = 0.0f;     // visibility radius

private:
    void Configure(const SWorldEvent& e);
    void AddDebugEntries();
    void Emit();
    bool m_bDebugEntries = false;
};

void PartGeneratorParticleUpdate(SFxSprite* pSprite);
