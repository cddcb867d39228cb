#pragma once
// The level's ground fog: one large horizontal quad at the top of the fog, centred under the game camera's
// target and drawn with the renderer's volume-fog effect, which turns it into a volume of the given base
// altitude and thickness. The raid description sets it (Set) while the level's raid data are read; the
// effect manager makes the one layer at level setup, draws it every frame (Update) and frees it at the
// close. With opacity 0 (no fog values) nothing draws. Main thread only.
#include <cstdint>

struct DrawCommand;

// The quad as drawn: four strip vertices, their colours (alpha in the top byte) and texture coordinates.
struct SFogQuad
{
    float m_aPositions[4][3];
    uint32_t m_aColours[4];
    float m_aTexCoords[4][2];
};

struct SFogLayer
{
    static constexpr float kHalfSide = 10000.0f;   // world units around the camera target
    static constexpr float kCoordSize = 4000.0f;   // world units per texture repeat
    static constexpr int32_t kDrawLayer = 7;
    static constexpr uint32_t kHeightTexture = 0x10050; // the fog's height ramp in the effect bank
    // Raid description defaults.
    static constexpr float kDefaultHeight = 300.0f;
    static constexpr int32_t kDefaultGrey = 255;

    float m_fOpacity = 0.0f;    // 0-1
    float m_fVisibility = 0.0f; // draws only while above 0; Set makes it 1
    float m_fAltitude = 0.0f;   // world height of the fog's bottom
    float m_fHeight = 100.0f;   // thickness, world units, >= 0
    int32_t m_nGrey = 255;      // 0-255

    // The process's layer (made by the effect manager at level setup); null outside a level.
    static SFogLayer* Get();
    static SFogLayer* Create();
    static void Destroy();

    // From the raid description: opacity in percent (clamped to 0-100; not a number counts as 0), base
    // altitude, thickness and grey (clamped to 0-255). A non-finite altitude or a thickness that is not a
    // finite value >= 0 refuses the whole call (logged): false, the layer keeps what it had.
    static bool Set(SFogLayer* pFog, float fOpacityPercent, float fAltitude, float fHeight, int32_t nGrey);
    // Once a frame from the effect update: Draw.
    static void Update(SFogLayer* pFog);
    // The command queued in layer 7 of the frame's draw list; null when the fog is off (opacity or
    // visibility not above 0) or no command could be had.
    static DrawCommand* Draw(const SFogLayer* pFog);
    // The quad at the top of the fog centred under the target point.
    static void BuildQuad(const SFogLayer* pFog, const float* pTarget3, SFogQuad* pOut);
};
