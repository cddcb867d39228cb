#pragma once
// The screen overlay of a level and the game layer's small drawing services.
//
// CScreenOverlay exists from a level's start to its close (one process-wide pointer reaches it): its show
// flags, the state the session clears when a player slot is reset, the menu flag, and the per-frame step
// that refreshes the idle world messages and runs the FX lights' and the players' HUD steps. The world
// message records (on-screen messages shown as billboards) live for the whole process.
//
// The free functions: the aspect correction of the 1280-unit reference screen (AdjustScreenX), the UV
// table of the 4 x 4 sprite atlas, a textured quad on the screen (DrawScreenQuad), a camera-facing quad
// in the world (DrawBillboard), a line of text placed by its alignment (DrawTextAt), the texture of a
// resource id (ResolveResource) and a bounded formatter (Sprintf128). Main thread only.
#include <cstdint>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/GlyphText.h"
#include "game/entities/presentation/GameDrawLayers.h"
#include "engine/foundation/resources/FontIds.h"

struct DrawCommand;
struct DynamicDraw;
struct SSpriteRecord;
struct SVec3;

// ---- world messages ----

struct SWorldMessage
{
    int32_t nState = 0; // 0 idle, 1 shown
    int32_t nTextId = -1;
    float fTime = 0.0f; // the frame time of its last refresh
};

constexpr int32_t kWorldMessages = 6;
// Record n, null outside 0..5.
SWorldMessage* GetWorldMessage(int32_t n);

// ---- the overlay ----

// What the pointer display reads of the menus, the session and the players, as the shell answers it.
struct SOverlayPointerView
{
    bool bDisplayOn = false;           // the pointer display is on
    bool bSessionReady = false;
    bool bWaiting = false;             // the session's wait flag: the turning sprite
    float fLevelTime = 0.0f;           // the session's level time, seconds
    bool bTouchOrMousePlayer = false;  // a touch or mouse player is active
    bool bLayoutPointerHidden = false; // the menu layout's own pointer is hidden
    float fCommonX = 0.0f, fCommonY = 0.0f; // the layout's common pointer, 1000 units across the screen
    int32_t nActivePlayer = -1;        // the active controller's player, 0..6 (other values: none)
    float fPlayerX = 0.0f, fPlayerY = 0.0f; // that player's pointer, fractions of the screen
    bool bPlayerPointerHidden = false;
    bool bSingleKeyboardMouse = false; // a single local player in keyboard-and-mouse mode
};

// What the overlay calls beyond the game entities; installed by the layers that own them.
struct SScreenOverlayHooks
{
    void (*pfnRefreshWorldMessage)(SWorldMessage& message, float fFrameTime) = nullptr;
    void (*pfnFxLightsStep)() = nullptr;
    void (*pfnPlayersHudStep)() = nullptr;
    bool (*pfnIsEditorActive)() = nullptr;
    // The pointer display's view of the frame; false when there is none to show.
    bool (*pfnGetPointerView)(SOverlayPointerView& view) = nullptr;
    // Entry n of the menus' sprite table; null when the table has no such entry.
    const SSpriteRecord* (*pfnGetMenuSprite)(int32_t n) = nullptr;
};
void SetScreenOverlayHooks(const SScreenOverlayHooks& hooks);

class CScreenOverlay
{
public:
    static constexpr int32_t kButtonGlyphs = 12;
    static constexpr int32_t kBlockBytes = 64;

    // The constructor publishes the overlay, sets the overlay font (when loaded) for a 640 x 480 space
    // without offsets and keeps the hint texts' 12 button-glyph text ids (rows 18-29 of the per-platform
    // text table); the destructor withdraws the overlay (the glyph ids stay).
    CScreenOverlay();
    ~CScreenOverlay();
    CScreenOverlay(const CScreenOverlay&) = delete;
    CScreenOverlay& operator=(const CScreenOverlay&) = delete;
    // The level's overlay; null outside a level.
    static CScreenOverlay* Get();
    // The level's overlay is made when a level starts (replacing one left over) and destroyed when it
    // closes; the process keeps it in between.
    static CScreenOverlay* Create();
    static void Destroy();

    // Button-glyph text id n of the hint texts as the last overlay kept them; the empty text id outside
    // 0..11 (and 0 before any overlay).
    static uint32_t GetHintButtonGlyph(int32_t n);
    // State = 0 (a player slot was reset).
    void ClearState() { m_nState = 0; }
    // Once per frame while the game plays: keeps the frame time; when enabled and the level editor is
    // off, every idle world message is refreshed with it, then the FX lights' and the players' HUD steps.
    void Update(float fFrameTime);
    // Hides the first shown world message; its index, -1 when none is shown.
    int32_t StopFirstShownMessage();

    static constexpr int32_t kPointerSprite = 17;     // entries of the menus' sprite table
    static constexpr int32_t kWaitPointerSprite = 129;
    static constexpr float kWaitPointerStep = 0.5233334f; // the waiting sprite turns in 30-degree steps
    static constexpr float kWaitPointerSpeed = 6.0f;      // radians a second of level time
    static constexpr uint32_t kPointerColour = 0xFF808080u; // the sprite's texels as they are
    // From the menu-over-game state, while the pointer display is on and the session is ready: the pointer
    // sprite (the waiting one, turned by the level time, while the session waits) centred on the layout's
    // common pointer when a touch or mouse player is active and the layout's own pointer is hidden, and on
    // the active controller's player's pointer unless that one is hidden or a single local player uses the
    // keyboard and mouse. The number of pointers drawn; 0 without the shell's view or the sprite.
    int32_t DrawPointer();

    // Show flag 0 is the world-sign display (the progress bars over the world); on for every new level.
    static constexpr int32_t kShowWorldSigns = 0;
    bool IsWorldSignDisplayOn() const { return m_abShow[kShowWorldSigns] != 0; }
    void SetWorldSignDisplay(bool bOn) { m_abShow[kShowWorldSigns] = bOn ? 1 : 0; }

    uint8_t m_abShow[4] = {1, 1, 1, 1};
    uint8_t m_abFlags[2] = {1, 1};
    int32_t m_nState = 0;
    int32_t m_anValues[2] = {0, 0};
    int32_t m_nEight = 8;
    uint8_t m_bEnabled = 1;
    uint8_t m_bMenu = 0;
    uint8_t m_aaBlocks[3][kBlockBytes] = {};
    float m_fFrameTime = 0.0f;
};

// ---- drawing services ----


enum EOverlayTextAlign : int32_t
{
    e_OverlayAlignLeft = 0,
    e_OverlayAlignCentre = 1, // centred on x
    e_OverlayAlignRight = 2,  // ends at x
};

// (aspect / 1.3333334) x (x - 640) + 640: x of the 1280-unit reference screen on a display of that aspect;
// the one-argument form takes the display's aspect (4:3 without a display).
float AdjustScreenX(float x, float fAspect);
float AdjustScreenX(float x);

// The UV rectangle of a cell of the 4 x 4 sprite atlas in a 256-pixel texture: u from (64 c + 0.5) / 256
// over 63/256, v from 1 - (64 r + 0.5) / 256 down by 63/256.
struct SAtlasSprite
{
    float fU0, fV0, fU1, fV1;
};
constexpr int32_t kAtlasSprites = 16;
// Fills the table (start-up, each level load and close).
void BuildAtlasUVs();
// Sprite n = 4 x row + column; null outside 0..15.
const SAtlasSprite* GetAtlasSprite(int32_t n);

// The texture handle of a resource id; -1 when the banks hold no such texture.
int32_t ResolveResource(uint32_t nResourceId);

// A corner of a screen quad: x and y in fractions of the screen (0-1), z, texture u and v, colour
// 0xAARRGGBB.
struct SFxScreenCorner
{
    float x, y, z, u, v;
    uint32_t nColour;
};

// The 2D shader's transparency type of a screen quad: 0 when bNoBlend is set; for blend kind 25 5 (6 with
// the special flag), for 26 3 (4); for other kinds 2, or 1 with the special flag.
float ScreenQuadTransparency(int32_t nBlendKind, bool bSpecial, bool bNoBlend);

// Queues a textured quad on the screen. The corners go round the quad (the third and fourth are swapped
// into strip order); they are scaled to the 640 x 480 virtual screen and each is placed away from the
// quad's centre through the 2D layout nLayoutMode (1: the whole back buffer, 0: the display's). The texture
// is a resource id (the plain white texture when the banks hold none); the blend kind is the draw-list
// layer. Returns the draw command, whose sort point the caller may set; null when the frame has no draw
// lists or no room, or the blend kind is not a layer.
DrawCommand* DrawScreenQuad(const SFxScreenCorner (&aQuad)[4], uint32_t nTexture, int32_t nSpecial, int32_t nBlendKind,
                            int32_t nLayoutMode, int32_t nNoBlend);

// The layer of the effects' camera-facing sprites, where billboards draw.
constexpr int32_t kBillboardLayer = e_GameLayer_Billboards;
// Queues a quad in the world centred on the point: its width across the horizontal direction (+x, or
// (cos a, 0, sin a) when bRotate is set), its height upward, the sprite's texture rectangle (left and top
// at the upper-left corner) and one colour (0xAARRGGBB) at its four corners. Textured, it shows the sprite's
// texture (the plain white one when the sprite has none) and draws additively; untextured, it is the plain
// white texture alpha blended. The draw made; null when the frame has no draw lists or no room, or a size
// or the angle is not a number.
DynamicDraw* DrawBillboard(const SVec3& vCentre, float fWidth, float fHeight, float fAngle, const SSpriteRecord& sprite,
                           uint32_t nColour, bool bRotate, bool bTextured);

// Draws the 16-bit text at (x, y) in the font (kDefaultFontId for 0) at that size and colour, placed by
// the alignment, turned by fAngle radians when it is not 0. Returns the x where the text ends; x itself
// when the font is not loaded or the text is null.
float DrawTextAt(float x, float y, uint32_t nColour, const GlyphCode* pText, float fSize, int32_t nAlign,
                 uint32_t nFontId = 0, float fAngle = 0.0f);

// Overlays placed over the world (an NPC's name, health bar and damage) are laid out on the interface's
// design screen, 1920 x 1080 units over the whole display.
constexpr float kDesignScreenWidth = 1920.0f;
constexpr float kDesignScreenHeight = 1080.0f;
// The world point projected by the first camera onto the design screen; false when it lies behind the
// camera or the projection is not a number.
bool ProjectToDesignScreen(const float* pPoint3, float* pX, float* pY);
// DrawTextAt for a point and a size of the design screen (the overlay font places its texts in a 640 x 480
// space drawn in the display's 4:3 layout). Returns the x where the text ends, on the design screen (its
// width counted in the font's units).
float DrawTextAtDesign(float x, float y, uint32_t nColour, const GlyphCode* pText, float fSize, int32_t nAlign,
                       uint32_t nFontId = 0);

// Formats into a 128-character buffer (127 characters and the terminator at most); returns the length the
// whole text needs, as vsnprintf does, so that a cut shows.
int Sprintf128(char* pBuffer, const char* pFormat, ...) KELVAR_PRINTF(2, 3);
