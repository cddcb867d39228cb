#pragma once
// The sprite batch: textured 2D quads (HUD pieces, effect sprites, menu and loading-screen images, the
// fonts' text) queued as dynamic draws with their own parameter lists in a private arena, so that the
// loading screen can draw them directly and the menus can make draw commands without the frame's draw
// lists. Quads are given in the 640 x 480 virtual screen and mapped to pixels through the display's 2D
// layout (CDisplay::MapVirtualRect). The "2DShader" effect draws them in one pass with the blend mode of
// their "TRANSPARENCY_TYPE"; the text variant uses the "FontAlphaShader" pixel shader.
//
// One process-wide batch, used by the thread that builds the frame (or the loading screen's thread while
// the game thread waits); the loading loop resets it every loading frame. Records past the 512 of the
// array, or parameters past the 51,200-byte arena, are refused with one log line between two resets.
#include <cstdint>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/effects/EffectFramework.h"

struct DrawCommand;
class CFontDrawRecorder;
struct SFontDrawCommand;
struct SFontVertex;

// A sprite of the sprite tables: its resource and the rectangle it takes in that texture.
struct SSpriteRecord
{
    int32_t m_nResourceId = -1; // packed resource id, -1 none
    float m_fLeft = 0, m_fTop = 0, m_fRight = 0, m_fBottom = 0; // texture coordinates
};

// On-screen size of a sprite in virtual pixels: its rectangle times its texture's size (a sprite without
// a texture keeps its rectangle as it is).
float GetSpriteWidth(const SSpriteRecord& sprite);
float GetSpriteHeight(const SSpriteRecord& sprite);

class CSpriteBatch
{
public:
    static constexpr int32_t kCapacity = 512;
    static constexpr uint32_t kArenaBytes = 51200;

    // Makes the batch the process-wide one (when none is) and resets its arena once.
    CSpriteBatch();
    ~CSpriteBatch();
    CSpriteBatch(const CSpriteBatch&) = delete;
    CSpriteBatch& operator=(const CSpriteBatch&) = delete;

    // A sprite centred on (x, y) of the virtual screen, scaled, coloured (0xAARRGGBB) and turned by fAngle
    // radians; alpha blended or additive; nLayoutMode forces a 2D layout mode (0: the display's). Returns
    // the queued draw, null when refused.
    DynamicDraw* DrawSprite(float x, float y, const SSpriteRecord& sprite, float fScaleX, float fScaleY,
                            uint32_t nColour, float fAngle, bool bAlphaBlend, int32_t nLayoutMode);
    // A command from the batch's arena (list 1, layer 0, view mask 1) linked at the head of the batch's
    // command list; a non-zero kind carries the next record, cleared. Null when refused.
    DrawCommand* NewCommand(int32_t nKind);
    // The value (in the semantic's registered size) at the head of the draw's parameter list; false when
    // the arena is full or the id is not registered.
    bool AddParameter(int32_t nKey, const void* pValue, DynamicDraw* pDraw);
    // One quad: corners top-left, top-right, bottom-left, bottom-right in 0..1 of the virtual screen, with
    // the texture handle ("DIFFUSEMAP") and "TRANSPARENCY_TYPE" 1 (alpha blend) or 2 (additive). The step
    // DrawSprite ends with. Null when refused.
    DynamicDraw* QueueQuad(const float (*pCorners)[2], const float (*pUv)[2], uint32_t nColour, int32_t nTexture,
                           bool bAlphaBlend, int32_t nLayoutMode);
    // The fonts' recorded commands become records of the batch (in their order); the number queued.
    int32_t QueueText(const CFontDrawRecorder& text);

    // Count 0, arena reset, command list empty.
    void Reset();
    // Executes records 0 to count - 1 in order on the drawing side.
    void Execute();

    int32_t GetCount() const { return m_nCount; }
    int32_t GetCapacity() const { return m_nCapacity; }
    DynamicDraw* GetDraw(int32_t n) { return n >= 0 && n < m_nCount ? &m_aDraws[n] : nullptr; }
    // The records 0 .. count - 1 as DrawLoadingFrame takes them (valid until the next reset).
    DynamicDraw* const* GetDrawPointers();
    DrawCommand* GetCommands() const { return m_pCommands; }
    uint32_t GetRefusedCount() const { return m_nRefused; }
    MorvaEngine::CMixedAllocator* GetArena() { return &m_Arena; }

private:
    DynamicDraw* NextRecord();
    void Refuse(const char* szWhat);

    DynamicDraw m_aDraws[kCapacity];
    DrawCommand* m_pCommands = nullptr; // newest first
    int32_t m_nCapacity = kCapacity;
    int32_t m_nCount = 0;
    MorvaEngine::CMixedAllocator m_Arena;
    DynamicDraw* m_apPointers[kCapacity];
    uint32_t m_nRefused = 0;            // refusals since the last reset
};

CSpriteBatch* GetSpriteBatch();
void SetSpriteBatch(CSpriteBatch* pBatch);
// A colour (0xAARRGGBB) as the 2D programs' colour stream holds it: red, green, blue and alpha bytes in order.
uint32_t ColourStreamWord(uint32_t nArgb);

// The fonts' recorded commands as dynamic draws on the frame's draw lists (their bucket and layer, the
// parameters in the frame arena): the game frame's path for text. The number submitted.
int32_t SubmitTextToDrawLists(const CFontDrawRecorder& text);
// One recorded command of the fonts as a dynamic draw on the frame's draw lists: in its bucket or layer after
// the draws already there, or, with a mark, in the mark's place (DrawList::NewCommandAt). Its vertices are
// written into the frame's dynamic buffer now. Null when refused or empty.
DrawCommand* SubmitTextCommandToDrawLists(const SFontDrawCommand& cmd, const SFontVertex* pVertices, DrawCommand* pMark);
// The layer a text command of the layers list is drawn in: its own, or 8 (the frame's 2D list) for none.
int32_t TextCommandLayer(const SFontDrawCommand& cmd);

// One quad of the 2D shader on the frame's draw lists (layer nLayer, the parameters in the frame arena), as
// CSpriteBatch::QueueQuad makes it for the batch: the game frame's path for full-screen pictures and screen
// colours. nLayoutMode forces a 2D layout mode (0: the display's; 1: the whole back buffer). Null when the
// draw lists or the frame arena are missing or refuse it.
DynamicDraw* SubmitQuadToDrawLists(const float (*pCorners)[2], const float (*pUv)[2], uint32_t nColour,
                                   int32_t nTexture, bool bAlphaBlend, int32_t nLayer, int32_t nLayoutMode = 0);
// The same quad with a colour for each corner (in the corners' order) and the 2D shader's transparency type
// as given (1 alpha blend, 2 additive, 3-6 the effect layers' variants, 0 opaque). The draw command, whose
// sort point the caller may set; null as above.
DrawCommand* SubmitQuadCommandToDrawLists(const float (*pCorners)[2], const float (*pUv)[2], const uint32_t* pColours,
                                          int32_t nTexture, float fTransparencyType, int32_t nLayer,
                                          int32_t nLayoutMode = 0);

// Draw callbacks of the effect framework's contract for dynamic draws: one pass, -1 instead of 0 to stop.
int Draw2DShader(SDrawCallbackContext* pContext);
int DrawFontAlphaShader(SDrawCallbackContext* pContext);
// Installs Draw2DShader as the library's 2D effect (the "2DShader" material chain and the fog map's
// quads reach it); start-up, once the effect framework exists. Remove puts the stand-in back.
void InstallSpriteBatchEffects();
void RemoveSpriteBatchEffects();
