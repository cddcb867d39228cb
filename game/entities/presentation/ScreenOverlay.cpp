/*
 * Runs a level's screen overlay and offers drawing helpers for quads, billboards and text. Create
 * makes the one overlay, whose constructor publishes it for Get and prepares the shared font;
 * Update then steps idle messages and the HUD through installed hooks, and DrawPointer asks the
 * same hooks what to show. Pointer sprites go through DrawScreenQuad into the draw lists, while
 * design-screen text is converted and handed to DrawTextAt. The hooks, messages, atlas table and
 * glyph ids are file-wide and outlive each overlay.
 */
#include "game/entities/presentation/ScreenOverlay.h"

#include <memory>

#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/SceneVector.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/presentation/GameDrawLayers.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// Main thread.
CScreenOverlay* s_pOverlay = nullptr;
SScreenOverlayHooks s_Hooks;
SWorldMessage s_aWorldMessages[kWorldMessages];
SAtlasSprite s_aAtlas[kAtlasSprites];
uint32_t s_anHintButtonGlyphs[CScreenOverlay::kButtonGlyphs] = {};

constexpr int kOverlayFirstButtonGlyphRow = 18; // rows 18-29 of the per-platform text table

constexpr float kReferenceAspect = 1.3333334f;
constexpr float kAtlasTexture = 256.0f;
constexpr float kAtlasCell = 64.0f;
} // namespace

SWorldMessage* GetWorldMessage(int32_t n)
{
    return n >= 0 && n < kWorldMessages ? &s_aWorldMessages[n] : nullptr;
}

void SetScreenOverlayHooks(const SScreenOverlayHooks& hooks)
{
    s_Hooks = hooks;
}

CScreenOverlay::CScreenOverlay()
{
    // Only logged: the newer overlay takes over the pointer, and the older one's destructor then
    // leaves it alone.
    if (s_pOverlay)
        LogPrintf("CScreenOverlay: a second overlay replaces the level's\n");
    s_pOverlay = this;
    // The overlay's texts are placed in a 640 x 480 space without offsets.
    if (CZorvFont* pFont = GetResourceFont(kDefaultFontId))
    {
        pFont->SetReferenceSize(640.0f, 480.0f);
        pFont->SetOffset(0.0f, 0.0f);
        pFont->SetScreenOffset(0.0f, 0.0f);
    }
    // The hint texts' button glyphs for the platform the game runs on.
    for (int32_t n = 0; n < kButtonGlyphs; ++n)
        s_anHintButtonGlyphs[n] = GetPlatformTextId(kOverlayFirstButtonGlyphRow + n);
}

uint32_t CScreenOverlay::GetHintButtonGlyph(int32_t n)
{
    return n >= 0 && n < kButtonGlyphs ? s_anHintButtonGlyphs[n] : kEmptyTextId;
}

CScreenOverlay::~CScreenOverlay()
{
    // An overlay that has been replaced must not clear the pointer of its successor.
    if (s_pOverlay == this)
        s_pOverlay = nullptr;
}

CScreenOverlay* CScreenOverlay::Get()
{
    return s_pOverlay;
}

namespace
{
std::unique_ptr<CScreenOverlay> s_pLevelOverlay; // main thread: the level's, owned from Create to Destroy
} // namespace

CScreenOverlay* CScreenOverlay::Create()
{
    // The old overlay goes first; assigning straight away would construct the new one while the
    // old was still published and log a second overlay.
    s_pLevelOverlay.reset();
    s_pLevelOverlay = std::make_unique<CScreenOverlay>();
    return s_pLevelOverlay.get();
}

void CScreenOverlay::Destroy()
{
    s_pLevelOverlay.reset();
}

void CScreenOverlay::Update(float fFrameTime)
{
    // Kept even when the steps below are skipped, because the overlay is disabled or the editor is
    // active.
    m_fFrameTime = fFrameTime;
    if (!m_bEnabled || (s_Hooks.pfnIsEditorActive && s_Hooks.pfnIsEditorActive()))
        return;
    for (SWorldMessage& message : s_aWorldMessages)
        if (message.nState == 0)
        {
            message.fTime = fFrameTime;
            if (s_Hooks.pfnRefreshWorldMessage)
                s_Hooks.pfnRefreshWorldMessage(message, fFrameTime);
        }
    if (s_Hooks.pfnFxLightsStep)
        s_Hooks.pfnFxLightsStep();
    if (s_Hooks.pfnPlayersHudStep)
        s_Hooks.pfnPlayersHudStep();
}

int32_t CScreenOverlay::StopFirstShownMessage()
{
    for (int32_t i = 0; i < kWorldMessages; ++i)
        if (s_aWorldMessages[i].nState == 1)
        {
            // Back to idle, so the next Update that runs its steps refreshes this record again.
            // One call hides one message, the lowest index first.
            s_aWorldMessages[i].nState = 0;
            return i;
        }
    return -1;
}

namespace
{
constexpr int32_t kOverlayWholeScreen = 1; // the 2D layout over the whole back buffer
constexpr int32_t kOverlayPlayers = 7;     // players with a pointer of their own

// The sprite centred on (x, y) (fractions of the screen) turned by fAngle, at its size on the 640 x 480
// virtual screen, on the frame's 2D list.
bool OverlayDrawPointerSprite(const SSpriteRecord& sprite, float x, float y, float fAngle)
{
    const float hw = GetSpriteWidth(sprite) * 0.5f, hh = GetSpriteHeight(sprite) * 0.5f;
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    const float aSides[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}; // round the quad
    SFxScreenCorner aQuad[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        const float dx = aSides[i][0] * hw, dy = aSides[i][1] * hh;
        // The corner is turned in virtual-screen units and only then divided into fractions, since
        // 640 and 480 differ and turning fractions would skew the sprite. Unturned, a half width
        // and height of 32 become 0.05 of the screen's width and about 0.067 of its height.
        aQuad[i].x = x + (dx * c - dy * s) / 640.0f;
        aQuad[i].y = y + (dx * s + dy * c) / 480.0f;
        aQuad[i].z = 0.0f;
        aQuad[i].u = aSides[i][0] < 0.0f ? sprite.m_fLeft : sprite.m_fRight;
        aQuad[i].v = aSides[i][1] < 0.0f ? sprite.m_fTop : sprite.m_fBottom;
        aQuad[i].nColour = CScreenOverlay::kPointerColour;
    }
    const uint32_t nTexture = sprite.m_nResourceId >= 0 ? uint32_t(sprite.m_nResourceId) : 0x10000u;
    return DrawScreenQuad(aQuad, nTexture, 1, e_GameLayer_Screen2D, kOverlayWholeScreen, 0) != nullptr;
}
} // namespace

int32_t CScreenOverlay::DrawPointer()
{
    SOverlayPointerView view;
    if (!s_Hooks.pfnGetPointerView || !s_Hooks.pfnGetPointerView(view) || !view.bDisplayOn || !view.bSessionReady)
        return 0;
    const SSpriteRecord* pSprite =
        s_Hooks.pfnGetMenuSprite ? s_Hooks.pfnGetMenuSprite(view.bWaiting ? kWaitPointerSprite : kPointerSprite)
                                 : nullptr;
    if (!pSprite)
        return 0;
    float fAngle = 0.0f;
    // Rounding down to whole steps makes the sprite jump instead of glide. At level time 1.0 the
    // angle 6.0 holds 11 steps of 0.5233334, so it is drawn at about 5.757 radians.
    if (view.bWaiting)
        fAngle = std::floor(view.fLevelTime * kWaitPointerSpeed / kWaitPointerStep) * kWaitPointerStep;
    int32_t nDrawn = 0;
    // The two pointers are tested apart, so one call can draw both and return 2. The common
    // pointer counts 1000 units across, so 500 becomes 0.5.
    if (view.bTouchOrMousePlayer && view.bLayoutPointerHidden)
        nDrawn += OverlayDrawPointerSprite(*pSprite, view.fCommonX / 1000.0f, view.fCommonY / 1000.0f, fAngle);
    if (view.nActivePlayer >= 0 && view.nActivePlayer < kOverlayPlayers && !view.bPlayerPointerHidden &&
        !view.bSingleKeyboardMouse)
        nDrawn += OverlayDrawPointerSprite(*pSprite, view.fPlayerX, view.fPlayerY, fAngle);
    return nDrawn;
}

float AdjustScreenX(float x, float fAspect)
{
    // Stretches x about the centre 640, which stays put. At an aspect of 1.7777778 the left edge 0
    // moves to about -213.3 and 1280 to about 1493.3; at 4:3 nothing changes.
    return fAspect / kReferenceAspect * (x - 640.0f) + 640.0f;
}

float AdjustScreenX(float x)
{
    const CDisplay* pDisplay = GetDisplay();
    return AdjustScreenX(x, pDisplay ? pDisplay->m_fAspectRatio : kReferenceAspect);
}

void BuildAtlasUVs()
{
    for (int32_t n = 0; n < kAtlasSprites; ++n)
    {
        const float c = float(n % 4), r = float(n / 4);
        SAtlasSprite& sprite = s_aAtlas[n];
        // The half-texel inset keeps samples off the neighbouring cells. Sprite 5 is column 1, row
        // 1: u runs from 64.5 / 256 to 127.5 / 256, about 0.252 to 0.498.
        sprite.fU0 = (kAtlasCell * c + 0.5f) / kAtlasTexture;
        sprite.fU1 = sprite.fU0 + (kAtlasCell - 1.0f) / kAtlasTexture;
        // V counts from the other end, so row 0 lies next to 1 and fV1 is smaller than fV0; sprite
        // 5 runs from about 0.748 down to 0.502.
        sprite.fV0 = 1.0f - (kAtlasCell * r + 0.5f) / kAtlasTexture;
        sprite.fV1 = sprite.fV0 - (kAtlasCell - 1.0f) / kAtlasTexture;
    }
}

const SAtlasSprite* GetAtlasSprite(int32_t n)
{
    return n >= 0 && n < kAtlasSprites ? &s_aAtlas[n] : nullptr;
}

int32_t ResolveResource(uint32_t nResourceId)
{
    const SResourceTexture* pTexture = GetResourceTextureRecord(nResourceId);
    // A record whose texture has no handle counts as missing, so callers need to test only for -1.
    return pTexture && pTexture->m_nTextureHandle >= 0 ? pTexture->m_nTextureHandle : -1;
}

namespace
{
constexpr uint32_t kOverlayPlainTexture = 0x10000; // the plain white texture resource
constexpr int32_t kOverlayAdditiveKind = 25;       // the blend kinds with their own transparency pairs
constexpr int32_t kOverlayAlphaKind = 26;

// The texture handle of a resource, else the plain white texture of the banks, else the renderer's own.
int32_t OverlayTextureOrPlain(uint32_t nResourceId)
{
    int32_t nHandle = ResolveResource(nResourceId);
    if (nHandle < 0)
        nHandle = ResolveResource(kOverlayPlainTexture);
    return nHandle >= 0 ? nHandle : GetPlainTextureHandle();
}
} // namespace

float ScreenQuadTransparency(int32_t nBlendKind, bool bSpecial, bool bNoBlend)
{
    if (bNoBlend)
        return 0.0f;
    if (nBlendKind == kOverlayAdditiveKind)
        return bSpecial ? 6.0f : 5.0f;
    if (nBlendKind == kOverlayAlphaKind)
        return bSpecial ? 4.0f : 3.0f;
    return bSpecial ? 1.0f : 2.0f;
}

DrawCommand* DrawScreenQuad(const SFxScreenCorner (&aQuad)[4], uint32_t nTexture, int32_t nSpecial, int32_t nBlendKind,
                            int32_t nLayoutMode, int32_t nNoBlend)
{
    // Round the quad in, strip order out: the third and fourth corners change places.
    static constexpr int32_t kStripOrder[4] = {0, 1, 3, 2};
    float aCorners[4][2], aUv[4][2];
    uint32_t aColours[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        // Entries 2 and 3 of the strip take corners 3 and 2. Its triangles are then 0-1-3 and
        // 1-3-2, which cover the quad; in the order round the quad the two would overlap and leave
        // a gap.
        const SFxScreenCorner& corner = aQuad[kStripOrder[i]];
        aCorners[i][0] = corner.x, aCorners[i][1] = corner.y;
        aUv[i][0] = corner.u, aUv[i][1] = corner.v;
        aColours[i] = corner.nColour;
    }
    // nBlendKind does two jobs: it picks the transparency type and is the draw-list layer.
    // DrawPointer's layer 8 with the special flag gives type 1.
    return SubmitQuadCommandToDrawLists(aCorners, aUv, aColours, OverlayTextureOrPlain(nTexture),
                                        ScreenQuadTransparency(nBlendKind, nSpecial != 0, nNoBlend != 0), nBlendKind,
                                        nLayoutMode);
}

DynamicDraw* DrawBillboard(const SVec3& vCentre, float fWidth, float fHeight, float fAngle, const SSpriteRecord& sprite,
                           uint32_t nColour, bool bRotate, bool bTextured)
{
    // Tested before a command is taken, so bad sizes leave nothing in the draw list.
    if (!std::isfinite(fWidth) || !std::isfinite(fHeight) || !std::isfinite(fAngle))
        return nullptr;
    DrawList* pLists = DrawList::Get();
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    DrawCommand* pCommand = pLists && pArena ? pLists->NewCommand(1, e_DrawLayers, kBillboardLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    pCommand->m_fX = vCentre.x, pCommand->m_fY = vCentre.y, pCommand->m_fZ = vCentre.z;
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 1; // a strip
    pDraw->m_nVertexCount = 4;
    pDraw->m_pfnCallback = FindMaterialLibraryEntry("PositionColorTex", nullptr);
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // the command is marked refused and draws nothing
    const auto [pPositions, pColours, pTexCoords] = streams;
    const float fCos = bRotate ? std::cos(fAngle) : 1.0f, fSin = bRotate ? std::sin(fAngle) : 0.0f;
    // The width lies in the horizontal plane and the height along y. A width of 4 at a quarter
    // turn gives ax 0 and az 2, so the quad spans z instead of x.
    const float ax = fCos * fWidth * 0.5f, az = fSin * fWidth * 0.5f, h = fHeight * 0.5f;
    // Strip order: upper left, upper right, lower left, lower right.
    const float aSides[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    for (int32_t v = 0; v < 4; ++v)
    {
        pPositions[3 * v] = vCentre.x + aSides[v][0] * ax;
        pPositions[3 * v + 1] = vCentre.y + aSides[v][1] * h;
        pPositions[3 * v + 2] = vCentre.z + aSides[v][0] * az;
        pTexCoords[2 * v] = aSides[v][0] < 0.0f ? sprite.m_fLeft : sprite.m_fRight;
        pTexCoords[2 * v + 1] = aSides[v][1] > 0.0f ? sprite.m_fTop : sprite.m_fBottom;
        pColours[v] = nColour;
    }
    const int32_t nHandle =
        OverlayTextureOrPlain(bTextured && sprite.m_nResourceId >= 0 ? uint32_t(sprite.m_nResourceId) : kOverlayPlainTexture);
    const float fType = bTextured ? 2.0f : 1.0f;
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nHandle, &pDraw->m_pParameters, pArena);
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &pDraw->m_pParameters, pArena);
    return pDraw;
}

float DrawTextAt(float x, float y, uint32_t nColour, const GlyphCode* pText, float fSize, int32_t nAlign,
                 uint32_t nFontId, float fAngle)
{
    CZorvFont* pFont = pText ? GetResourceFont(nFontId ? nFontId : kDefaultFontId) : nullptr;
    if (!pFont)
        return x;
    // Set before measuring, so that the width belongs to this size. The size is not put back at
    // the end, unlike the spacing and the colour.
    pFont->SetSize(fSize);
    float fWidth = 0.0f, fHeight = 0.0f;
    CZorvFont::GetTextSize(pFont, pText, &fWidth, &fHeight, false);
    // The glyph drawing stretches advances by the font's x scale and its coordinate frame.
    fWidth *= pFont->m_fXScale * pFont->m_fScaleX;
    // Both alignments move the start left by the scaled width: a text of 80 units starts at 220 to
    // end at 300, and at 260 to be centred on it.
    if (nAlign == e_OverlayAlignCentre)
        x -= fWidth * 0.5f;
    else if (nAlign == e_OverlayAlignRight)
        x -= fWidth;
    const float fSpacing = pFont->m_fLineSpacing;
    const uint32_t nColourBefore = pFont->m_nColour;
    pFont->m_fLineSpacing = 0.075f;
    pFont->m_nColour = nColour;
    // Blended by the glyphs' alpha, so the text shows its colour and its alpha over the world (added, the
    // page's transparent texels would light the whole cell).
    if (fAngle != 0.0f)
        pFont->DrawTextRotated(&x, &y, fAngle, pText, 0, true, true);
    else
        pFont->DrawText(&x, &y, pText, false, 0, 0, true, true, true);
    pFont->m_fLineSpacing = fSpacing;
    pFont->m_nColour = nColourBefore;
    return x;
}

bool ProjectToDesignScreen(const float* pPoint3, float* pX, float* pY)
{
    // Negated so that a depth that is not a number is refused as well. It comes before projecting
    // because a point behind the camera can still give plausible screen coordinates.
    if (!(CKelvarCamera::GetDepthInFront(0, pPoint3) > 0.0f))
        return false;
    float aScreen[2] = {0.0f, 0.0f};
    CKelvarCamera::ProjectToScreen(0, pPoint3, aScreen); // the 640 x 480 virtual screen
    *pX = aScreen[0] * (kDesignScreenWidth / 640.0f);
    *pY = aScreen[1] * (kDesignScreenHeight / 480.0f);
    // Both outputs are already written here, so they hold something usable only when the result is
    // true.
    return std::isfinite(*pX) && std::isfinite(*pY);
}

float DrawTextAtDesign(float x, float y, uint32_t nColour, const GlyphCode* pText, float fSize, int32_t nAlign,
                       uint32_t nFontId)
{
    // The font's 640 x 480 space is drawn in the display's 4:3 layout, narrowed about the screen's centre on a
    // wider display: the x of the 1280-unit reference screen widened by AdjustScreenX lands where it points.
    constexpr float kToReference = 1280.0f / kDesignScreenWidth, kToFontY = 480.0f / kDesignScreenHeight;
    // The steps are 1920 to 1280, the aspect correction, then 1280 to 640. The centre 960 gives
    // 320 at any aspect; at 16:9 the left edge 0 gives about -106.7.
    const float xFont = AdjustScreenX(x * kToReference) * 0.5f;
    const float xEnd = DrawTextAt(xFont, y * kToFontY, nColour, pText, fSize * kToFontY, nAlign, nFontId);
    // Only the distance drawn is converted, so the aspect shift cancels out: 100 font units are
    // 300 design units.
    return x + (xEnd - xFont) * 2.0f / kToReference;
}

int Sprintf128(char* pBuffer, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    // The limit is fixed, so the buffer has to hold 128 characters. A result of 128 or more means
    // the text was cut, and a negative one a formatting error.
    const int n = std::vsnprintf(pBuffer, 128, pFormat, args);
    va_end(args);
    return n;
}
