#pragma once
// CEIHM_DrawInterface: the menus' drawing in the design space (1920 x 1080 units), mapped to the display
// with the design area's width filling the display's width. Text is 16-bit glyph text drawn with a
// resource font at a size and a colour, with an outline, through the fonts' batched glyph drawing: the
// interface makes the design size the fonts' 2D reference size, so a design point maps as every menu
// point does (the design area in the vertical middle of the display in 2D layout mode 0).
//
// One process-wide object (GetDrawInterface). Used by the thread that builds the frame: the main thread,
// or the loading-screen thread while a level loads (the main thread then draws nothing).
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

class CZorvFont;
struct SSpriteRecord;

// The four further font parameters of DrawText, as the batched glyph drawing takes them; the menus pass
// 1, 0, true and 0.
struct SEIHM_TextParams
{
    float m_fShaderValue = 1.0f;
    int32_t m_nLayoutMode = 0;   // 2D layout mode of the display's spare height
    bool m_bNested = true;       // icons and nested texts of inline tags drawn
    int32_t m_nLayer = 0;        // layer number of the batched commands

    // From the four values callers give as int32 (shader value, layout mode, nested flag, layer).
    static SEIHM_TextParams FromFlags(const int32_t* pFlags4);
};

// Where a text stands relative to its x.
enum EEIHM_TextAlign : int32_t
{
    e_TextAlignLeft = 0,    // starts at x
    e_TextAlignCentre = 1,  // centred on x
    e_TextAlignRight = 2,   // ends at x
};

class CEIHM_DrawInterface
{
public:
    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;
    static constexpr int kMaxStringLength = 255;   // characters of DrawString; longer ones are cut

    // Makes the design size the fonts' 2D reference size.
    CEIHM_DrawInterface();
    virtual ~CEIHM_DrawInterface() = default;
    CEIHM_DrawInterface(const CEIHM_DrawInterface&) = delete;
    CEIHM_DrawInterface& operator=(const CEIHM_DrawInterface&) = delete;

    // The text with its top-left corner at (x, y), in the font of that id at the size (design units) and
    // the colour (0xAARRGGBB); an outline of that width (a fraction of the size, 0 none) in its colour.
    // Nothing for a null text or a font that is not loaded (logged once per font id).
    virtual void DrawText(float x, float y, const GlyphCode* pText, uint32_t nFontId, float fSize, uint32_t nColour,
                          float fOutlineWidth, uint32_t nOutlineColour, const SEIHM_TextParams& params = {});
    // The same with the text's centre at (x, y).
    virtual void DrawTextCentred(float x, float y, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                 uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                 const SEIHM_TextParams& params = {});

    // The text's top at y, placed on x by the alignment (EEIHM_TextAlign; other values start at x).
    void DrawTextAligned(float x, float y, int32_t nAlign, const GlyphCode* pText, uint32_t nFontId, float fSize,
                         uint32_t nColour, float fOutlineWidth = 0.0f, uint32_t nOutlineColour = 0xFF000000u,
                         const SEIHM_TextParams& params = {});
    // An 8-bit string through the current code page, then DrawTextAligned without outline.
    void DrawString(float x, float y, int32_t nAlign, const char* pText, uint32_t nFontId, float fSize,
                    uint32_t nColour);

    // A textured quad over the design rectangle (x, y, width, height) showing the texture's part
    // aUv = {left, top, right, bottom}, in the colour (0xAARRGGBB; 0x80 a channel is full intensity),
    // alpha blended on the frame's 2D list with the design area in the display's vertical middle. The
    // texture is a packed resource id; 0x10000 is the plain white one.
    virtual void DrawQuad(float x, float y, float fWidth, float fHeight, const float (&aUv)[4], uint32_t nTexture,
                          uint32_t nColour);
    // The same with the vertical alignment of the design area (0 centred, 2 bottom, other top) and a scale
    // that replaces the GUI scale (negative: the GUI scale).
    virtual void DrawQuadAligned(float x, float y, float fWidth, float fHeight, const float (&aUv)[4],
                                 uint32_t nTexture, uint32_t nColour, int32_t nAlignment, float fScale);

    // DrawQuadAligned's quad turned by fAngle radians about its centre, counter-clockwise on the screen (the
    // turn is made in design units, before the transform).
    virtual void DrawQuadTurned(float x, float y, float fWidth, float fHeight, const float (&aUv)[4], uint32_t nTexture,
                                uint32_t nColour, int32_t nAlignment, float fAngle);
    // Its corners in design units, in the order top-left, top-right, bottom-left, bottom-right of the
    // texture part.
    static void TurnQuadCorners(float x, float y, float fWidth, float fHeight, float fAngle, float (&aOut)[4][2]);

    // The transform of every menu draw: a design point to 0..1 of the back buffer. W x H the design size,
    // s the scale (the GUI scale when negative), E the design height the display's aspect gives; the
    // interface is scaled by s around the screen centre, the design width fills the display's width.
    static void DesignToScreen(float x, float y, int32_t nAlignment, float fScale, float* pOutX, float* pOutY);
    // The world point at the depth in front of camera 0 under a design point (centred alignment, the GUI
    // scale), as the 3D previews of the menus place their models; false when the camera gives no finite
    // point.
    static bool ScreenToWorld(float x, float y, float* pOut3, float fDepth);
    // A quad of four design corners (left-top, right-top, right-bottom, left-bottom of the texture part aUv)
    // turned by fAngle radians about their average, each corner in its own colour, with the 2D shader's
    // blend mode (0 opaque, 1 alpha blend, 2 additive, 3-6 the effect layers' variants; the menus pass 1),
    // the vertical alignment and the scale (negative: the GUI scale) of DesignToScreen.
    virtual void DrawQuadColours(const float (&aCorners)[4][2], const float (&aUv)[4], uint32_t nTexture,
                                 const uint32_t (&aColours)[4], int32_t nBlendMode, int32_t nAlignment = 0,
                                 float fScale = -1.0f, float fAngle = 0.0f);
    // The part of the sprite (its size times fSpriteScale, centred on (x, y)) between two angles about its
    // centre (radians, counter-clockwise on the screen, 0 to the right), swept the shorter way: circular
    // gauges and timers. Equal angles draw nothing.
    void DrawSpriteArc(float x, float y, const SSpriteRecord& sprite, float fSpriteScale, uint32_t nColour,
                       int32_t nBlendMode, float fStartAngle, float fEndAngle, int32_t nAlignment = 0,
                       float fScale = -1.0f);
    // The border points of that fan around (x, y) for half sizes (fHalfWidth, fHalfHeight): the point at the
    // start angle, the rectangle's corners (at pi/4, 3pi/4, 5pi/4, 7pi/4) the sweep passes, the point at the
    // end angle; their number (at most nMax, 6 at most), 0 for equal angles.
    static int32_t ArcFanPoints(float x, float y, float fHalfWidth, float fHalfHeight, float fStartAngle,
                                float fEndAngle, float (*pOut)[2], int32_t nMax);
    // Sprites and texts at world points (camera 0): centred on the point's projection; nothing for a point
    // that is not in front of the camera.
    void DrawSpriteAtWorld(const float* pWorld3, const SSpriteRecord& sprite, float fScaleX, float fScaleY,
                           uint32_t nColour);
    void DrawTextAtWorld(const float* pWorld3, const GlyphCode* pText, uint32_t nFontId, float fSize, uint32_t nColour,
                         float fOutlineWidth = 0.0f, uint32_t nOutlineColour = 0xFF000000u);
    void DrawTextCentredAtWorld(const float* pWorld3, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                uint32_t nColour, float fOutlineWidth = 0.0f, uint32_t nOutlineColour = 0xFF000000u);

    // World and viewport points to design points, for markers over the world and off-screen indicators.
    // ViewToScreen: a normalised viewport point (0..1, y downwards) through the inverse of the transform with
    // centred alignment, less an offset (x in design units, y in design units of the display's height);
    // returns the display's width in design units times the GUI scale.
    static float ViewToScreen(const float* pView2, float* pOut2, float fOffsetX = 0.0f, float fOffsetY = 0.0f);
    // The camera's projection of the world point, then ViewToScreen; false (out still written) when the point
    // is not in front of the camera, where the projection means nothing.
    static bool WorldToScreen(const float* pWorld3, float* pOut2, float fOffsetX = 0.0f, float fOffsetY = 0.0f,
                              int32_t nCamera = 0);
    // For an indicator of a point outside the view: true with the design point where the line from the view's
    // centre (500 units in front of the camera) towards the point leaves the view, on the screen's border in
    // the point's direction (a point behind the camera: its side of the camera; straight behind: the bottom);
    // false with (0, 0) when the point lies inside the view.
    static bool WorldToScreenClamped(const float* pWorld3, float* pOut2, float fOffsetX = 0.0f, float fOffsetY = 0.0f,
                                     int32_t nCamera = 0);

    // The GUI scale of the menus' input status (1 without one).
    static float GetGuiScale();
    // The display's height in design units (the design width across the display).
    static float GetDisplayDesignHeight();

    // A sprite record with its top-left corner at (x, y), its size times the scale factors, in the colour.
    // A record whose texture is not loaded draws nothing (logged once per texture). The blank texture
    // 0x10000 always draws.
    void DrawSpriteAt(float x, float y, const SSpriteRecord& sprite, float fScaleX, float fScaleY, uint32_t nColour,
                      int32_t nAlignment = 0, float fScale = -1.0f);
    void DrawSpriteCentred(float x, float y, const SSpriteRecord& sprite, float fScaleX, float fScaleY,
                           uint32_t nColour, int32_t nAlignment = 0, float fScale = -1.0f);
    // A sprite of the menus' sprite table (bFromTable) or a whole texture by its packed id; false when
    // the entry names nothing (logged once per id).
    bool DrawMenuSprite(int32_t nSprite, bool bFromTable, float x, float y, float fScaleX, float fScaleY,
                        uint32_t nColour, bool bCentred);
    // A sprite's size in design units (0, 0 when it names nothing).
    static void GetMenuSpriteSize(int32_t nSprite, bool bFromTable, float* pWidth, float* pHeight);
    // The record of such a sprite (texture -1 when it names nothing).
    static SSpriteRecord MenuSpriteRecord(int32_t nSprite, bool bFromTable);
    static bool GetSpriteSize(const SSpriteRecord& sprite, float* pWidth, float* pHeight);

    // The current clip zone (-1 none): quads, sprites and texts drawn while one is set go through the
    // viewport effects ("2DViewport"), which cut them at the zone's edges (texts through a recording font
    // target, whose commands carry the zone); texts whose y lies outside -size - 50 .. design height + 50
    // are skipped.
    void SetClipZone(int32_t nZone) { m_nClipZone = nZone; }
    int32_t GetClipZone() const { return m_nClipZone; }
    // The text lies too far outside the design area to show in a clip zone.
    static bool IsTextOutsideClip(float y, float fSize);

    // Width and height of the text in design units at the size; false (0, 0) for a null text or a font
    // that is not loaded. Leaves the font at that size.
    static bool MeasureText(const GlyphCode* pText, uint32_t nFontId, float fSize, float* pWidth, float* pHeight);

private:
    int32_t m_nClipZone = -1;
    // The font of the id at the size and colour, null (logged once per id) when it is not loaded.
    static CZorvFont* PrepareFont(uint32_t nFontId, float fSize);
};

// The process-wide drawing interface: the installed one, or the interface's own until one is installed.
CEIHM_DrawInterface& GetDrawInterface();
// Installs an interface (not owned); null goes back to the interface's own.
void SetDrawInterface(CEIHM_DrawInterface* pInterface);
