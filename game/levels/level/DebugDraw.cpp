// Debug drawing: the four per-frame batches, the wire shapes built from lines, and debug text.
#include "game/levels/level/DebugDraw.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/material/Semantic.h"
#include "platform/process/CallTrace.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kDepthTestSemantic = 183;
constexpr float kDegrees = kDegreesToRadians;
constexpr int32_t kTextureSemantic = 18;
constexpr uint32_t kWhiteTexture = 0x10000;

// The open command of one kind, with the write pointers into its streams. A null pDraw means that
// the next primitive has to start a new command through Room.
struct SBatch
{
    DynamicDraw* pDraw = nullptr;
    float* pPositions = nullptr;
    uint32_t* pColours = nullptr;
    int32_t nPrimitives = 0;
};

struct SBatchKind
{
    const char* pMaterial;
    int32_t nPrimitiveType; // of DynamicDraw
    int32_t nVerticesPerPrimitive;
    int32_t nCapacity;      // primitives
    int32_t nLayer;
    bool bTexCoords;
    float fDepthTest;       // semantic 183; < 0: not set at creation
};

// Indexed by EDebugBatch, so the rows must keep the order of that enum. The two 3D line kinds
// differ only in their depth test value.
const SBatchKind kKinds[e_DebugBatchCount] = {
    {"2DShader", 2, 2, kDebug2DLinesPerBatch, kDebugDraw2DLayer, true, -1.0f},
    {"DebugDraw", 2, 2, kDebugLinesPerBatch, kDebugDraw3DLayer, false, 1.0f},
    {"DebugDraw", 2, 2, kDebugLinesPerBatch, kDebugDraw3DLayer, false, 0.0f},
    {"DebugDraw", 0, 3, kDebugTrianglesPerBatch, kDebugDraw3DLayer, true, -1.0f},
};

// Off at start: until EnableDebugLines(true), only DrawEffectQuad gets primitives into a batch.
bool s_bEnabled = false;       // main thread
SBatch s_aBatches[e_DebugBatchCount];
// Shared by both text functions, so each text replaces the one before. The extra character is for
// the terminator.
char s_aText[kDebugTextChars + 1];


// The batch of the kind with room for one more primitive; a full one stays in its frame and a new one
// takes the slot. Null when no command can be made (no draw lists, a full arena or ring).
SBatch* Room(EDebugBatch eBatch)
{
    SBatch& batch = s_aBatches[eBatch];
    const SBatchKind& kind = kKinds[eBatch];
    if (batch.pDraw && batch.nPrimitives < kind.nCapacity)
        return &batch;
    // The slot is emptied before anything can fail, so every early return below leaves pDraw null
    // and the next primitive tries again with a new command.
    batch = SBatch{};
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, kind.nLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = kind.nPrimitiveType;
    pDraw->m_pfnCallback = FindMaterialLibraryEntry(kind.pMaterial, nullptr);
    // The streams are reserved for the whole batch; the draw covers the vertices added so far.
    pDraw->m_nVertexCount = kind.nCapacity * kind.nVerticesPerPrimitive;
    batch.pPositions = static_cast<float*>(DynamicGeometry::LockPositions(pDraw));
    batch.pColours = static_cast<uint32_t*>(DynamicGeometry::LockColors(pDraw));
    float* pTexCoords = kind.bTexCoords ? static_cast<float*>(DynamicGeometry::LockTexCoords(pDraw, 2)) : nullptr;
    pDraw->m_nVertexCount = 0;
    if (!batch.pPositions || !batch.pColours || (kind.bTexCoords && !pTexCoords))
        return nullptr; // the command is marked refused and draws nothing
    // AppendPrimitive writes only positions and colours, so the texture coordinates are zeroed
    // here once for the whole capacity, and every vertex of the batch uses the same texture point.
    if (pTexCoords)
        std::memset(pTexCoords, 0, sizeof(float) * 2 * size_t(kind.nCapacity * kind.nVerticesPerPrimitive));
    // A negative value in the table sets nothing here; for triangles SetTexturedValues supplies
    // the depth test with each addition.
    if (kind.fDepthTest >= 0.0f)
        pDraw->AddValue(GameSemantic(kDepthTestSemantic), &kind.fDepthTest);
    batch.pDraw = pDraw;
    return &batch;
}

// 2D lines and triangles take the plain texture with each addition.
void SetTexturedValues(SBatch& batch, bool bTriangle)
{
    const int32_t nTexture = ResourceTextureHandle(kWhiteTexture);
    batch.pDraw->AddValue(GameSemantic(kTextureSemantic), &nTexture);
    const float fZero = 0.0f;
    batch.pDraw->AddValue(EngineSemantic(e_EngineTransparencyType), &fZero);
    if (bTriangle)
    {
        const float fOne = 1.0f;
        batch.pDraw->AddValue(GameSemantic(kDepthTestSemantic), &fOne);
    }
}

// One primitive into the batch of the kind, whatever the debug switch.
void AppendPrimitive(EDebugBatch eBatch, const SVec3* pPoints, const uint32_t* pColours)
{
    SBatch* pBatch = Room(eBatch);
    if (!pBatch)
        return;
    const int32_t nPer = kKinds[eBatch].nVerticesPerPrimitive;
    // With 5 triangles in the batch nPer is 3 and nFirst is 15: the sixth fills vertices 15 to 17,
    // which are floats 45 to 53 of the positions, and the vertex count becomes 18. Room has
    // already made sure that they fit.
    const int32_t nFirst = pBatch->nPrimitives * nPer;
    for (int32_t i = 0; i < nPer; ++i)
    {
        float* p = pBatch->pPositions + 3 * (nFirst + i);
        p[0] = pPoints[i].x;
        p[1] = pPoints[i].y;
        p[2] = pPoints[i].z;
        pBatch->pColours[nFirst + i] = pColours[i];
    }
    ++pBatch->nPrimitives;
    pBatch->pDraw->m_nVertexCount = pBatch->nPrimitives * nPer;
    if (eBatch == e_DebugBatch2DLines || eBatch == e_DebugBatchTriangles)
        SetTexturedValues(*pBatch, eBatch == e_DebugBatchTriangles);
}

// The debug switch is checked here and not in AppendPrimitive, which lets DrawEffectQuad go round
// it by calling AppendPrimitive directly.
void Append(EDebugBatch eBatch, const SVec3* pPoints, const uint32_t* pColours)
{
    if (s_bEnabled)
        AppendPrimitive(eBatch, pPoints, pColours);
}

// v x rows (a row vector through a 3 x 3 frame stored row by row).
SVec3 ThroughFrame(const SVec3& v, const float* m)
{
    // The result is v.x times the first row plus v.y times the second plus v.z times the third, so
    // (1, 0, 0) comes out as the first row.
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

void DrawText(float x, float y, float fScale, uint32_t nColour, bool bCentred)
{
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    if (!pFont)
        return;
    GlyphCode aGlyphs[kDebugTextChars + 1];
    CZorvFont::ToGlyphs(s_aText, aGlyphs, kDebugTextChars + 1);
    // The font comes from the resource bank and is not this function's own, so its size, colours
    // and shadow offsets are saved here and put back after the draw. Any further setting changed
    // below needs the same treatment.
    const float fOldSize = pFont->m_fSize;
    const uint32_t nOldColour = pFont->m_nColour, nOldShadow = pFont->m_nShadowColour;
    const float fOldShadowX = pFont->m_fShadowOffsetX, fOldShadowY = pFont->m_fShadowOffsetY;
    pFont->SetSize(fScale);
    // With a top byte of 0 the unsigned subtraction wraps that byte to 0xFF and leaves the rest
    // alone: 0x00FF8000 becomes 0xFFFF8000. A colour that already carries alpha would only lose
    // one step of it, 0x80 becoming 0x7F.
    pFont->m_nColour = nColour - 0x01000000u; // 0x00RRGGBB: opaque
    pFont->m_nShadowColour = 0xFF000000u;
    pFont->m_fShadowOffsetX = pFont->m_fShadowOffsetY = 0.05f;
    // The fractions are scaled to a 640 x 480 screen: (0.5, 0.25) becomes (320, 120).
    float fx = x * 640.0f, fy = y * 480.0f;
    if (bCentred)
    {
        float w = 0.0f, h = 0.0f;
        pFont->MeasureString(aGlyphs, &w, &h);
        fx -= w * 0.5f;
        fy -= h * 0.5f;
    }
    else
        fy -= pFont->GetLineHeight() * 0.5f;
    pFont->DrawText(&fx, &fy, aGlyphs, true, 0, 0, false, true, false);
    pFont->SetSize(fOldSize);
    pFont->m_nColour = nOldColour;
    pFont->m_nShadowColour = nOldShadow;
    pFont->m_fShadowOffsetX = fOldShadowX;
    pFont->m_fShadowOffsetY = fOldShadowY;
}

void FormatText(const char* pFormat, va_list args)
{
    // Emptied first, so that a null format gives an empty text instead of the previous one. Longer
    // output is cut to the buffer and still terminated.
    s_aText[0] = '\0';
    if (pFormat)
        std::vsnprintf(s_aText, sizeof(s_aText), pFormat, args);
}
} // namespace

void EnableDebugLines(bool bOn)
{
    s_bEnabled = bOn;
}

bool AreDebugLinesEnabled()
{
    return s_bEnabled;
}

void ClearDebugLineBuffers()
{
    // Has to run before the first primitive of a new frame: while a batch has room, Room hands
    // back its stored pointers, and those lead into the streams of the frame that the batch was
    // made in.
    for (SBatch& batch : s_aBatches)
        batch = SBatch{};
}

const DynamicDraw* GetDebugBatch(EDebugBatch eBatch, int32_t* pPrimitives)
{
    // A kind outside the enum gives null and 0 primitives instead of indexing past the table.
    const bool bKnown = eBatch >= 0 && eBatch < e_DebugBatchCount;
    if (pPrimitives)
        *pPrimitives = bKnown ? s_aBatches[eBatch].nPrimitives : 0;
    return bKnown ? s_aBatches[eBatch].pDraw : nullptr;
}

const char* GetLastDebugText()
{
    return s_aText;
}

void DrawDebugLine(const SVec3& vFrom, const SVec3& vTo, uint32_t nColourFrom, uint32_t nColourTo, bool bOverlay)
{
    const SVec3 aPoints[2] = {vFrom, vTo};
    const uint32_t aColours[2] = {nColourFrom, nColourTo};
    Append(bOverlay ? e_DebugBatchOverlayLines : e_DebugBatchLines, aPoints, aColours);
}

void DrawDebug2DLine(const SVec3& vFrom, const SVec3& vTo, uint32_t nColourFrom, uint32_t nColourTo)
{
    const SVec3 aPoints[2] = {vFrom, vTo};
    const uint32_t aColours[2] = {nColourFrom, nColourTo};
    Append(e_DebugBatch2DLines, aPoints, aColours);
}

void DrawDebugTriangle(const SVec3& a, const SVec3& b, const SVec3& c, uint32_t nColour)
{
    const SVec3 aPoints[3] = {a, b, c};
    const uint32_t aColours[3] = {nColour, nColour, nColour};
    Append(e_DebugBatchTriangles, aPoints, aColours);
}

void DrawDebugTriangleColours(const SVec3* pCorners3, const uint32_t* pColours3)
{
    if (pCorners3 && pColours3)
        Append(e_DebugBatchTriangles, pCorners3, pColours3);
}

void DrawEffectQuad(const SVec3* pCorners4, const uint32_t* pColours4)
{
    if (!pCorners4 || !pColours4)
        return;
    // The quad is split along the diagonal from corner 0 to corner 2, into triangles 0-1-2 and
    // 0-2-3. They are appended one by one, so when the batch fills up between them the second
    // starts a new command.
    const SVec3 aFirst[3] = {pCorners4[0], pCorners4[1], pCorners4[2]};
    const uint32_t aFirstColours[3] = {pColours4[0], pColours4[1], pColours4[2]};
    const SVec3 aSecond[3] = {pCorners4[0], pCorners4[2], pCorners4[3]};
    const uint32_t aSecondColours[3] = {pColours4[0], pColours4[2], pColours4[3]};
    AppendPrimitive(e_DebugBatchTriangles, aFirst, aFirstColours);
    AppendPrimitive(e_DebugBatchTriangles, aSecond, aSecondColours);
}

void DrawDebugCircle(const SVec3& vCentre, float fRadius, uint32_t nColour, const float* pFrame9, bool bOverlay)
{
    // DrawDebugLine would drop the segments anyway; leaving here saves working them out.
    if (!s_bEnabled)
        return;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* m = pFrame9 ? pFrame9 : kIdentity;
    const float c = std::cos(18.0f * kDegrees), s = std::sin(18.0f * kDegrees);
    SVec3 vLocal(1.0f, 0.0f, 0.0f);
    SVec3 vPrevious = vCentre + ThroughFrame(vLocal, m) * fRadius;
    for (int32_t i = 0; i < 20; ++i)
    {
        // Turns the last local point by 18 degrees about the local y axis, so one sine and cosine
        // serve all 20 steps, which add up to 360 degrees. The first step takes (1, 0, 0) to about
        // (0.951, 0, -0.309). The frame is applied only to the drawn point, never to vLocal.
        vLocal = SVec3(vLocal.x * c + vLocal.z * s, vLocal.y, -vLocal.x * s + vLocal.z * c);
        const SVec3 vNext = vCentre + ThroughFrame(vLocal, m) * fRadius;
        DrawDebugLine(vPrevious, vNext, nColour, nColour, bOverlay);
        vPrevious = vNext;
    }
}

void DrawDebugSphere(const SVec3& vCentre, float fRadius, uint32_t nColour, bool bOverlay)
{
    if (!s_bEnabled)
        return;
    for (int32_t i = 0; i < 8; ++i)
    {
        // The circles are turned by 0, 22.5 and so on up to 157.5 degrees. Half a turn is enough,
        // since a circle turned by 180 degrees about x lies in its first plane again.
        const float a = float(i) * 22.5f * kDegrees;
        const float frame[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
        DrawDebugCircle(vCentre, fRadius, nColour, frame, bOverlay);
    }
}

void DrawDebugTube(const SVec3& vFrom, const SVec3& vTo, float fRadius, uint32_t nColour, float fSpacing,
                   bool bOverlay)
{
    if (!s_bEnabled)
        return;
    const SVec3 vSpan = vTo - vFrom;
    const float fLength = Length(vSpan);
    // When both ends coincide there is no direction to normalise, so straight up is taken, which
    // avoids a division by zero and leads to the identity frame below.
    const SVec3 d = fLength > 0.0f ? vSpan * (1.0f / fLength) : SVec3(0.0f, 1.0f, 0.0f);
    float frame[9] = {1, 0, 0, d.x, d.y, d.z, 0, 0, 1};
    // The second row of the frame has to be the tube's axis, because DrawDebugCircle draws in the
    // plane of the other two. For an axis close to +y the vector built from d.x and d.z would be
    // nearly zero, so the identity is used there.
    if (!(d.y >= 0.99f && d.y <= 1.01f))
    {
        // This vector is horizontal and perpendicular to the axis, and the cross product gives the
        // third direction. An axis of (1, 0, 0) has (0, 0, 1) as first and a third along y, so the
        // circles stand in the y-z plane.
        SVec3 first(-d.z, 0.0f, d.x);
        first = first * (1.0f / std::max(Length(first), 1e-6f));
        SVec3 third = Cross(d, first);
        third = third * (1.0f / std::max(Length(third), 1e-6f));
        const float rows[9] = {first.x, first.y, first.z, d.x, d.y, d.z, third.x, third.y, third.z};
        std::memcpy(frame, rows, sizeof(frame));
    }
    else
    {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(frame, identity, sizeof(frame));
    }
    DrawDebugCircle(vFrom, fRadius, nColour, frame, bOverlay);
    // A spacing that is not positive draws the two ends only.
    if (fSpacing > 0.0f)
        for (float t = fSpacing; t < fLength; t += fSpacing)
            DrawDebugCircle(vFrom + d * t, fRadius, nColour, frame, bOverlay);
    // The loop stops before the full length, so the far end gets its circle here: a length of 10
    // with a spacing of 4 has circles at 0, 4, 8 and 10.
    DrawDebugCircle(vTo, fRadius, nColour, frame, bOverlay);
}

void DrawDebugBox(const SVec3& vCentre, const SVec3* pHalfAxes3, uint32_t nColour, bool bOverlay)
{
    if (!s_bEnabled || !pHalfAxes3)
        return;
    // Corner k: bit 0 the sign of axis 0, bit 1 of axis 1, bit 2 of axis 2.
    SVec3 aCorners[8];
    for (int32_t k = 0; k < 8; ++k)
        aCorners[k] = vCentre + pHalfAxes3[0] * ((k & 1) ? 1.0f : -1.0f) + pHalfAxes3[1] * ((k & 2) ? 1.0f : -1.0f) +
                      pHalfAxes3[2] * ((k & 4) ? 1.0f : -1.0f);
    // An edge joins two corners whose numbers differ in one bit: the first four pairs run along
    // axis 0, the next four along axis 1 and the last four along axis 2. Renumbering the corners
    // would break both tables.
    static const int32_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Corners that differ in two bits lie across a face, and the bit they share tells which: 0-3
    // is on the negative side of axis 2 and 4-7 on the positive side.
    static const int32_t kDiagonals[6][2] = {{0, 3}, {4, 7}, {0, 5}, {2, 7}, {0, 6}, {1, 7}};
    for (const auto& e : kEdges)
        DrawDebugLine(aCorners[e[0]], aCorners[e[1]], nColour, nColour, bOverlay);
    for (const auto& e : kDiagonals)
        DrawDebugLine(aCorners[e[0]], aCorners[e[1]], nColour, nColour, bOverlay);
}

void DrawDebugText(float x, float y, float fScale, uint32_t nColour, const char* pFormat, ...)
{
    if (!s_bEnabled)
        return;
    // A va_list can only be started in the variadic function itself, so both text functions do
    // that and share the formatting through FormatText.
    va_list args;
    va_start(args, pFormat);
    FormatText(pFormat, args);
    va_end(args);
    DrawText(x, y, fScale, nColour, false);
}

void DrawDebugTextCentred(float x, float y, float fScale, uint32_t nColour, const char* pFormat, ...)
{
    if (!s_bEnabled)
        return;
    va_list args;
    va_start(args, pFormat);
    FormatText(pFormat, args);
    va_end(args);
    DrawText(x, y, fScale, nColour, true);
}

void DrawWorldDebugOverlays()
{
    TraceCall("DrawWorldDebugOverlays");
}
