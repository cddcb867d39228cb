#pragma once
// Debug drawing over the scene for the level editor, the level items and other debug views: coloured
// lines (3D depth-tested, 3D over everything, 2D on the screen), triangles, wire shapes and text; also the
// gameplay effects' quads. Every primitive goes into one of four batches, each a dynamic-geometry draw
// command of the current frame's draw lists; a full batch stays in the frame as it is and a new one takes
// its slot. The batches live for one frame: ClearDebugLineBuffers forgets them. Everything but the switch,
// the clearing and the effects' quads does nothing while debug lines are switched off. Main thread only.
#include <cstdint>

#include "engine/foundation/debug/Log.h" // KELVAR_PRINTF
#include "engine/scene/world/SceneVector.h"
#include "game/entities/presentation/GameDrawLayers.h"

struct DynamicDraw;

enum EDebugBatch : int32_t
{
    e_DebugBatch2DLines = 0,
    e_DebugBatchLines = 1,        // 3D, depth-tested
    e_DebugBatchOverlayLines = 2, // 3D, drawn over everything
    e_DebugBatchTriangles = 3,
    e_DebugBatchCount = 4,
};

// Draw-list layers of the batches: 3D after the scene, 2D with the screen's 2D list.
inline constexpr int32_t kDebugDraw3DLayer = e_GameLayer_Debug3D;
inline constexpr int32_t kDebugDraw2DLayer = e_GameLayer_Screen2D;
// Lines and triangles a batch holds.
inline constexpr int32_t kDebugLinesPerBatch = 4096;
inline constexpr int32_t kDebug2DLinesPerBatch = 1024;
inline constexpr int32_t kDebugTrianglesPerBatch = 256;
inline constexpr int32_t kDebugTextChars = 2047;

void EnableDebugLines(bool bOn);
bool AreDebugLinesEnabled();
// Forgets the four batches (they stay in their frame); the next drawing starts new commands.
void ClearDebugLineBuffers();

void DrawDebugLine(const SVec3& vFrom, const SVec3& vTo, uint32_t nColourFrom, uint32_t nColourTo, bool bOverlay);
// Positions in 2D screen space (z kept).
void DrawDebug2DLine(const SVec3& vFrom, const SVec3& vTo, uint32_t nColourFrom, uint32_t nColourTo);
void DrawDebugTriangle(const SVec3& a, const SVec3& b, const SVec3& c, uint32_t nColour);
// The same with a colour per corner (0xAARRGGBB).
void DrawDebugTriangleColours(const SVec3* pCorners3, const uint32_t* pColours3);
// A quad of the gameplay effects (the aiming beam) drawn whatever the debug switch: two triangles of the
// triangle batch, the corners given in order around the quad, each with its colour.
void DrawEffectQuad(const SVec3* pCorners4, const uint32_t* pColours4);
// 20 segments; the circle lies in the plane of the frame's first and third rows (three rows, row-major;
// null: the identity, a horizontal circle).
void DrawDebugCircle(const SVec3& vCentre, float fRadius, uint32_t nColour, const float* pFrame9, bool bOverlay);
// 8 circles about the x axis.
void DrawDebugSphere(const SVec3& vCentre, float fRadius, uint32_t nColour, bool bOverlay);
// Circles of the radius along the segment, one every fSpacing units, and one at each end.
void DrawDebugTube(const SVec3& vFrom, const SVec3& vTo, float fRadius, uint32_t nColour, float fSpacing,
                   bool bOverlay);
// The box of centre +- the three half-axis vectors: its 12 edges and a diagonal on each face.
void DrawDebugBox(const SVec3& vCentre, const SVec3* pHalfAxes3, uint32_t nColour, bool bOverlay);
// Text at (x, y) in screen fractions, left-aligned (vertically centred on y), in colour 0x00RRGGBB drawn
// opaque, with a black shadow; at most 2,047 characters.
void DrawDebugText(float x, float y, float fScale, uint32_t nColour, const char* pFormat, ...) KELVAR_PRINTF(5, 6);
// The same centred on (x, y).
void DrawDebugTextCentred(float x, float y, float fScale, uint32_t nColour, const char* pFormat, ...)
    KELVAR_PRINTF(5, 6);

// The batch of a kind as it stands (null when none this frame) and the primitives it holds.
const DynamicDraw* GetDebugBatch(EDebugBatch eBatch, int32_t* pPrimitives);
// The last text DrawDebugText or DrawDebugTextCentred formatted (diagnostics).
const char* GetLastDebugText();

// The world's debug overlays, drawn once a frame by the game update after the menus.
void DrawWorldDebugOverlays();
