#pragma once
// Screen fades: a slot fades the screen from or to a colour over a time, drawing one full-screen quad a
// frame with the colour's alpha following the time left.
#include <cstdint>

// One quad of the ARGB colour over the whole screen, on the frame's 2D list after what is there already
// (the plain texture tinted, alpha blended; added when nAdditive is not 0). Nothing is drawn without the
// frame's draw lists. The quads asked for are counted, and the last colour kept, for the frame's tests.
void DrawFullScreenColorQuad(uint32_t nArgb, int32_t nAdditive);
int GetFullScreenQuadCount();
uint32_t GetLastFullScreenQuadColour();

enum EScreenFadeKind : uint8_t
{
    e_ScreenFadeFrom = 0,   // from the colour to the picture
    e_ScreenFadeTo = 1,     // from the picture to the colour
};

struct SScreenFade
{
    float fTimeLeft = 0.0f;    // seconds
    float fTotal = 0.0f;       // seconds
    uint32_t nColour = 0;      // RGB in the low 24 bits
    uint8_t nKind = e_ScreenFadeFrom;

    bool IsActive() const { return fTimeLeft > 0.0f; }
    void Start(float fSeconds, uint8_t nFadeKind, uint32_t nRgb);
    void Reset();
    // Advances the fade by dt and draws its quad (alpha 0..254); nothing for a finished fade from a colour,
    // nor for a fade to a colour once the time left, after this step, is 0.2 s or more past its end.
    void Update(float fDt);
};
