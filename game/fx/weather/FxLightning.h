#pragma once
// The weather's lightning: while it rains with lightning, the peer holding the gameplay-validator role
// picks a strike point in the sky around the camera every 7 to 13 seconds (the first 3 to 6 seconds after
// the lightning is made) and sends event 197 to every peer, itself included. Each peer then plays the
// strike: flashes of a bluish FX light and a screen flash, thunder with the first. No strike shows while
// the camera's target is underground. One per level, made and freed with the weather. Main thread only.
#include <cstdint>

#include "game/entities/network/NetworkInstance.h"

struct SFxParticle;

class CFX_Meteo_Lightning : public CNetworkInstance
{
public:
    static constexpr uint16_t kStrikeEvent = 197;
    static constexpr int32_t kValidatorRole = 2;
    static constexpr int32_t kStrikePayloadBytes = 15; // point (3 x f32), bolt flag (byte), a 16-bit -1
    // The strike's thunder: one of four sounds of the language bank, from the ninth.
    static constexpr int32_t kFirstThunderSound = 8;
    static constexpr int32_t kThunderSounds = 4;

    CFX_Meteo_Lightning();
    ~CFX_Meteo_Lightning() override;
    // Null outside a level's stormy weather's life.
    static CFX_Meteo_Lightning* Get();

    // The weather's call each frame of rain with lightning: the validator peer alone counts down to strikes.
    void Update();
    // One countdown step of fDt seconds; a strike sent when the timer runs out.
    void Tick(float fDt);
    // Event 197 from the gameplay validator: a strike point of finite values is played here (a strike from
    // another peer, a short payload or a point that is not finite is ignored, logged).
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
    // Plays a strike at P: the strike's particle, null when the camera's target is underground or the pool
    // is full.
    static SFxParticle* PlayStrike(const float* P, uint8_t bBolt);

    float m_fStrikeTimer; // seconds to the next strike
};

// The flash's brightness at that age ratio: rising over the first tenth of its life, fading over the rest.
float LightningFlashBrightness(float fAgeRatio);
// The thunder at P: one of the four thunder sounds, panned toward P.
void PlayThunderAt(const float* P);
