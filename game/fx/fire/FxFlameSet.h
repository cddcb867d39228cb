#pragma once
// Character flames and spray bursts. SFxFlameSet is the set of flames that burn on a player character's
// body when it catches fire: up to ten flames on helper nodes of the character's mesh, lit together, put
// out together (they fade, and with the recover flag the character's darkened colour climbs back before
// the set stops by itself). The character's visible interface owns one and updates it every frame. The
// spray burst is a small fountain of blobs in front of a character, coloured by the daylight.
// Main thread only.
#include <cstdint>

#include "game/fx/fire/FxFlames.h"

class CInstance_Game;
struct SFxSprite;

struct SFxFlameSet
{
    static constexpr int32_t kMaxFlames = 10;
    static constexpr float kPutOutTime = 4.0f;     // seconds from the put-out to the stop (with recover)
    static constexpr float kDarkenSpeed = 0.7f;    // colour level per second while burning
    static constexpr float kRecoverSpeed = 0.35f;  // colour level per second once put out
    static constexpr float kCameraPull = 50.0f;    // world units each flame moves toward the camera

    struct SEntry
    {
        int32_t nHelper = -1;
        float fScale = 1.0f;
        CFxEmitter flame;
        float vPoint[3] = {}; // the flame's point this frame (the flame reads it)
    };

    CInstance_Game* m_pOwner = nullptr; // the character, borrowed
    SEntry m_aEntries[kMaxFlames];
    int32_t m_nCount = 0;         // 0..10
    uint8_t m_bBurning = 0;
    uint8_t m_bRecover = 0;       // a put-out set restores the colour and stops by itself
    float m_fRestTint = 0.2f;     // the colour level a burning character darkens to
    float m_fPutOutTimer = -1.0f; // seconds; -1 while not put out

    // The flames reset, no entries, not burning, rest tint 0.2, not put out; the recover flag kept.
    void Init();
    // Appends the helper node of that name of the owner's mesh; false when the name is unknown, there is no
    // owner or ten entries exist.
    bool AddFlame(const char* pHelperName, float fScale);
    void Ignite();
    // Only while not put out: every flame fades, the put-out timer starts at 4 s.
    void PutOut();
    void Stop();
    // Every frame: the owner's colour, then each flame at its helper node pulled toward the camera.
    void Update(bool bDraw);
};

// The heading in [0, 2 pi) of a unit vector of the XZ plane (x is not clamped: the caller passes a unit
// vector).
float HeadingFromUnitXZ(const float* v3);
// Two large blobs and twelve small ones at P along d, their angle following d's direction on camera 0's
// screen.
void SpawnSprayBurst(const float* P, const float* d);
void UpdateSprayBlob(SFxSprite* p);
