#pragma once
// A drawing interface that keeps what a screen draws, in design units: its quads (rectangle, texture part,
// texture and colour) and its texts (place, text and colour), in their order. Installed for a test with
// CRecordingDrawScope, which puts the previous interface back.
#include "ui/framework/drawing/DrawInterface.h"

#include <vector>

namespace menutest
{
class CRecordingDraw final : public CEIHM_DrawInterface
{
public:
    struct SQuad
    {
        float x, y, w, h;
        float aUv[4];
        uint32_t nTexture, nColour;
        int32_t nClipZone; // the clip zone it was drawn in, -1 none
        float fAngle = 0.0f; // the turn of a turned quad (radians, counter-clockwise)
    };
    struct SText
    {
        float x, y;
        const GlyphCode* pText;
        uint32_t nColour;
        bool bCentred;
        int32_t nClipZone = -1; // the clip zone it was drawn in, -1 none
        float fSize = 0.0f;     // the size it was drawn at
    };
    void DrawQuad(float x, float y, float w, float h, const float (&aUv)[4], uint32_t nTexture, uint32_t nColour) override
    {
        quads.push_back({x, y, w, h, {aUv[0], aUv[1], aUv[2], aUv[3]}, nTexture, nColour, GetClipZone()});
    }
    // With bSprites the sprites drawn through the sprite calls are kept as quads too (widgets draw their
    // boxes that way); otherwise they go to the draw lists as usual.
    void DrawQuadAligned(float x, float y, float w, float h, const float (&aUv)[4], uint32_t nTexture, uint32_t nColour,
                         int32_t nAlignment, float fScale) override
    {
        if (bSprites)
            quads.push_back({x, y, w, h, {aUv[0], aUv[1], aUv[2], aUv[3]}, nTexture, nColour, GetClipZone()});
        else
            CEIHM_DrawInterface::DrawQuadAligned(x, y, w, h, aUv, nTexture, nColour, nAlignment, fScale);
    }
    void DrawQuadTurned(float x, float y, float w, float h, const float (&aUv)[4], uint32_t nTexture, uint32_t nColour,
                        int32_t nAlignment, float fAngle) override
    {
        if (bSprites)
            quads.push_back({x, y, w, h, {aUv[0], aUv[1], aUv[2], aUv[3]}, nTexture, nColour, GetClipZone(), fAngle});
        else
            CEIHM_DrawInterface::DrawQuadTurned(x, y, w, h, aUv, nTexture, nColour, nAlignment, fAngle);
    }
    bool bSprites = false;
    // Called with each text as it is drawn (what the text shows may change after its draw, as the font's
    // inline tags do).
    void (*pfnOnText)(const GlyphCode* pText) = nullptr;
    void DrawText(float x, float y, const GlyphCode* pText, uint32_t, float fSize, uint32_t nColour, float, uint32_t,
                  const SEIHM_TextParams&) override
    {
        texts.push_back({x, y, pText, nColour, false, GetClipZone(), fSize});
        if (pfnOnText)
            pfnOnText(pText);
    }
    void DrawTextCentred(float x, float y, const GlyphCode* pText, uint32_t, float fSize, uint32_t nColour, float,
                         uint32_t, const SEIHM_TextParams&) override
    {
        texts.push_back({x, y, pText, nColour, true, GetClipZone(), fSize});
        if (pfnOnText)
            pfnOnText(pText);
    }
    // The first quad with its top-left corner at the point; null when none.
    const SQuad* QuadAt(float x, float y) const
    {
        for (const SQuad& q : quads)
            if (q.x == x && q.y == y)
                return &q;
        return nullptr;
    }
    std::vector<SQuad> quads;
    std::vector<SText> texts;
};

// Installs a recorder for the scope.
class CRecordingDrawScope
{
public:
    explicit CRecordingDrawScope(CRecordingDraw& draw) { SetDrawInterface(&draw); }
    ~CRecordingDrawScope() { SetDrawInterface(nullptr); }
    CRecordingDrawScope(const CRecordingDrawScope&) = delete;
    CRecordingDrawScope& operator=(const CRecordingDrawScope&) = delete;
};
} // namespace menutest
