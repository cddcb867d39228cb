// Light volumes: queueing (main thread) and the lighting pass's flush order (rendering thread).
//
// [SECTION] geometry and matrices
// [SECTION] queueing
// [SECTION] lighting pass
#include "engine/render/lights/LightVolumes.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/EngineExtensions/Lights/LightEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/material/Semantic.h"

namespace LightVolumes
{
namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] geometry and matrices
// ---------------------------------------------------------------------------------------------------
constexpr float kDegrees = kDegreesToRadians;

// The results go through locals, so pOut may be the same array as a or b.
void Cross(const float* a, const float* b, float* pOut)
{
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    pOut[0] = x;
    pOut[1] = y;
    pOut[2] = z;
}
float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// A zero vector is left as it is, which avoids dividing by zero.
void Normalise(float* v)
{
    const float l = std::sqrt(Dot(v, v));
    if (l > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}
// Row-major products of column-vector matrices.
void Multiply(const float* a, const float* b, float* pOut)
{
    // The product is built in a local array, so pOut may also be one of the inputs.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::memcpy(pOut, r, sizeof(r));
}
// Column-vector look-at from the eye towards the target (rows: right, up, forward).
void LookAt(const float* pEye, const float* pTarget, const float* pUp, float* pOut)
{
    float z[3] = {pTarget[0] - pEye[0], pTarget[1] - pEye[1], pTarget[2] - pEye[2]};
    Normalise(z);
    float x[3];
    // Right is up x forward, and up is then rebuilt as forward x right, so pUp need not be
    // perpendicular to the view direction. It must not be parallel to it: the right and up rows
    // would then be zero.
    Cross(pUp, z, x);
    Normalise(x);
    float y[3];
    Cross(z, x, y);
    const float* aRows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
    {
        pOut[r * 4 + 0] = aRows[r][0];
        pOut[r * 4 + 1] = aRows[r][1];
        pOut[r * 4 + 2] = aRows[r][2];
        // The last column moves the eye to the origin: each row applied to pEye gives Dot(row,
        // pEye) - Dot(row, pEye) = 0.
        pOut[r * 4 + 3] = -Dot(aRows[r], pEye);
    }
    pOut[12] = pOut[13] = pOut[14] = 0.0f;
    pOut[15] = 1.0f;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] queueing
// ---------------------------------------------------------------------------------------------------
// Draws a volume's command (rendering thread): a dynamic draw of its position stream whose parameter list
// is the node holding the record, so the passes run exactly as for any dynamic draw.
void ExecuteVolume(CustomDraw* pSelf)
{
    // The draw list hands back the CustomDraw it was given, so m_Custom has to sit at the very
    // start of SLightVolumeDraw for this cast to work.
    const auto* v = reinterpret_cast<const SLightVolumeDraw*>(pSelf);
    DynamicDraw draw;
    draw.Init();
    draw.m_nVertexCount = v->m_nVertexCount;
    draw.m_nPrimitiveType = v->m_nPrimitiveType;
    draw.m_pfnCallback = v->m_pfnCallback;
    draw.m_pParameters = const_cast<SemanticValue*>(&v->m_Node);
    draw.m_apStreams[0] = v->m_pStream;
    draw.m_aOffsets[0] = v->m_nOffset;
    draw.m_bRefused = v->m_bRefused;
    draw.Execute();
}

// Bytes of a volume's payload: each shape's record ends after the last value it may carry.
constexpr uint32_t kRecordStart = offsetof(SLightVolumeDraw, m_Record);
// These sizes depend on the order of the fields in SLightVolumeRecord. A payload of kPointBytes
// stops before m_fSpot, so m_fSpot and whatever follows it must not be written on such a volume;
// likewise m_aMain needs kQuadBytes and m_aSpotProjection needs kConeBytes. Moving a field means
// checking each writer against the size it asked for.
constexpr uint32_t kPointBytes = kRecordStart + offsetof(SLightVolumeRecord, m_fSpot);
constexpr uint32_t kSpotBytes = kRecordStart + offsetof(SLightVolumeRecord, m_aMain);
constexpr uint32_t kQuadBytes = kRecordStart + offsetof(SLightVolumeRecord, m_aSpotProjection);
constexpr uint32_t kConeBytes = sizeof(SLightVolumeDraw);

// A volume's command on a layer, with the default callback (the deferred light shader's chain, as for
// kind 3) and an empty record, its geometry left for the caller (LockVolumePositions or ShareGeometry);
// null (logged once a frame by the draw lists) when the frame arena cannot hold it.
inline SLightVolumeDraw* NewVolume(int32_t nLayer, uint32_t nBytes, DrawCommand** ppCommand)
{
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(2, 8, nLayer, nBytes) : nullptr;
    if (!pCommand)
        return nullptr;
    auto* v = static_cast<SLightVolumeDraw*>(pCommand->m_pPayload);
    v->m_Custom.m_pfnExecute = &ExecuteVolume;
    v->m_pfnCallback = &DrawChainPointLight;
    v->m_Node.m_pNext = nullptr;
    v->m_Node.m_nId = kRecordSemantic;
    v->m_Node.m_pValue = &v->m_Record;
    // No value can be read until its bit is set, and a world scale of 0 makes ReadValue answer 78
    // with the identity matrix until SphereVolume sets a scale.
    v->m_Record.m_nValues = 0;
    v->m_Record.m_fWorldScale = 0.0f;
    *ppCommand = pCommand;
    return v;
}

// The positions of a volume: 12 bytes a vertex from the frame's dynamic buffer; null (the volume refused,
// drawing nothing) when the buffer has no room.
float* LockVolumePositions(SLightVolumeDraw* v, int32_t nVertices, int32_t nPrimitiveType)
{
    // Count and type are stored before the reservation, so a refused volume still has them filled
    // in.
    v->m_nVertexCount = nVertices;
    v->m_nPrimitiveType = nPrimitiveType;
    // 12 bytes are three floats, so the 100 sphere vertices take 1200 bytes.
    const SDynamicReservation r = DynamicGeometry::Reserve(uint32_t(nVertices) * 12u);
    v->m_pStream = r.m_pBuffer;
    v->m_nOffset = r.m_nOffset;
    v->m_bRefused = r.m_pBuffer == nullptr;
    if (!r.m_pBuffer)
        return nullptr;
    return static_cast<float*>(DynamicGeometry::Address(r.m_pBuffer, r.m_nOffset));
}

// Copies a remembered volume's geometry (count, primitive type, position stream).
void ShareGeometry(const SLightVolumeDraw* pFrom, SLightVolumeDraw* pTo)
{
    pTo->m_nVertexCount = pFrom->m_nVertexCount;
    pTo->m_nPrimitiveType = pFrom->m_nPrimitiveType;
    pTo->m_pStream = pFrom->m_pStream;
    pTo->m_nOffset = pFrom->m_nOffset;
    // The refusal is shared as well: if the first volume found no room, those that copy it have no
    // stream to draw either.
    pTo->m_bRefused = pFrom->m_bRefused;
}

// The offsets used in this code run from 41 to 80, a span of 40, which is why the mask and the
// shifted 1 are 64 bits wide.
constexpr uint64_t Bit(int32_t nOffset)
{
    return uint64_t(1) << (nOffset - SLightVolumeRecord::kFirstOffset);
}

// View 0 of the view table (a fixed array: its address never changes).
const SRenderView* const s_pView0 = GetRenderView(0);

inline bool InViewZero(int32_t nKind, const float* pCentre3, float fRadius)
{
    // Kinds 5 and 6 take bit 0 of the rasterizer's mask when there is a rasterizer. Other kinds,
    // and these two without one, use the plain sphere test against view 0.
    if (nKind >= 5)
        if (const CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get())
            return (pRasterizer->GetSphereViewMask(pCentre3, fRadius) & 1u) != 0;
    // Bit 0 of the 32 views' mask: view 0's test alone.
    return s_pView0 && SphereTouchesView(*s_pView0, pCentre3, fRadius);
}

// Just the kinds drawn as spheres have a layer here. Kinds 4 and 6 fall to -1 because ScreenQuad
// and ConeVolume name their own layers. For kind 0 the sign of the intensity picks the layer, and
// ChainOfKind must split on the same sign so that shader and layer agree.
int32_t LayerOfKind(int32_t nKind, float fIntensity)
{
    switch (nKind)
    {
    case 0: return fIntensity >= 0.0f ? kLayerAmbient : kLayerNegativeAmbient;
    case 1: return kLayerDiffuse;
    case 2: return kLayerSpecular;
    case 3: return kLayerPointShadow;
    case 5: return kLayerSpot;
    default: return -1;
    }
}

// Kind 4 has no entry: QueueLightVolumes skips it in its loop and gives the combined quad its own
// chain.
MorvaEngine::MaterialDrawFunction ChainOfKind(int32_t nKind, float fIntensity)
{
    switch (nKind)
    {
    case 0: return fIntensity >= 0.0f ? &DrawChainPointLightAmbient : &DrawChainPointLightNegativeAmbient;
    case 1: return &DrawChainPointLightDiffuse;
    case 2: return &DrawChainPointLightSpecular;
    case 3: return &DrawChainPointLight;
    case 5:
    case 6: return &DrawChainSpotLight;
    default: return nullptr;
    }
}
} // namespace

// Unit sphere as one continuous strip: five bands of 36 degrees from the +Y pole to the -Y pole,
// each with ten columns of 40 degrees, the tenth at 360 closing the ring. k alternates between the
// upper and lower edge of the band. A band ends on its lower edge at 360 degrees, the same point
// where the next band starts at 0, so the strip carries on without a restart.
void WriteSpherePositions(float* pOut300)
{
    float* p = pOut300;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 2; ++k)
            {
                // Example: i = 0, j = 0 gives the pole (0, 1, 0) for k = 0 and about (0, 0.81,
                // 0.59) for k = 1.
                const float fLat = float(36 * (i + k)) * kDegrees, fLon = float(40 * j) * kDegrees;
                *p++ = std::sin(fLon) * std::sin(fLat);
                *p++ = std::cos(fLat);
                *p++ = std::cos(fLon) * std::sin(fLat);
            }
}

// A negative intensity weights the inverse of the colour, so colours up to 1 still give results of
// 0 or more. With a component of 0.25, intensity 2 gives 1 * 0.25 = 0.25 and intensity -2 gives 1
// * (1 - 0.25) = 0.75.
void WeightColour(float fIntensity, const float* pColour4, float* pOut4)
{
    const float h = 0.5f * fIntensity;
    if (h >= 0.0f)
        for (int i = 0; i < 4; ++i)
            pOut4[i] = h * pColour4[i];
    else
        for (int i = 0; i < 4; ++i)
            pOut4[i] = (-h) * (1.0f - pColour4[i]);
}

// Maps world space into the spot's projection, with the near plane at distance 1 and the far plane
// at fRange. The cone angle is the full angle in radians.
void SpotProjectionView(const float* pPosition3, const float* pDirection3, const float* pUp3, float fConeAngle,
                        float fRange, float* pOut16)
{
    const float aTarget[3] = {pPosition3[0] + pDirection3[0], pPosition3[1] + pDirection3[1],
                              pPosition3[2] + pDirection3[2]};
    float aView[16];
    LookAt(pPosition3, aTarget, pUp3, aView);
    const float t = std::tan(fConeAngle * 0.5f), f = fRange;
    float aProjection[16] = {};
    // Both divisors are checked first; an angle of 0 or a range of exactly 1 leaves the
    // projection, and so the result, all zeros.
    if (t != 0.0f && f != 1.0f)
    {
        aProjection[0] = -1.0f / t;
        aProjection[5] = 1.0f / t;
        // Depth runs from 0 to 1 after the divide by w, which row 3 sets to the view depth. For a
        // range of 11 the terms are 1.1 and -1.1: depth 1 gives 0, and depth 11 gives (12.1 - 1.1)
        // / 11 = 1.
        aProjection[10] = f / (f - 1.0f);
        aProjection[11] = -f / (f - 1.0f);
        aProjection[14] = 1.0f;
    }
    // With column vectors the right-hand matrix applies first: view, then projection.
    Multiply(aProjection, aView, pOut16);
}

namespace
{
inline SLightVolumeDraw* SphereVolume(LightsManager* pManager, const float* pCentre3, float fRadius, int32_t nLayer,
                               uint32_t nBytes, DrawCommand** ppCommand)
{
    SLightVolumeDraw* v = NewVolume(nLayer, nBytes, ppCommand);
    if (!v)
        return nullptr;
    // The first sphere of the frame writes the mesh, and later ones point at the same stream and
    // differ just in the scale and position of their records.
    const auto* pFirst = pManager ? static_cast<const SLightVolumeDraw*>(pManager->m_pCachedSphereVolume) : nullptr;
    if (pFirst)
        ShareGeometry(pFirst, v);
    else
    {
        if (float* p = LockVolumePositions(v, kSphereVertices, 1))
            WriteSpherePositions(p);
        // Remembered even when the lock failed, so later spheres of the frame copy the refusal and
        // do not try to reserve again.
        if (pManager)
            pManager->m_pCachedSphereVolume = v;
    }
    SLightVolumeRecord& r = v->m_Record;
    // The flat faces of the mesh cut inside the unit sphere, to about cos 18 * cos 20 = 0.89 near
    // the equator. Scaled by 1.2 that is about 1.07, so the drawn mesh still encloses the full
    // radius.
    r.m_fWorldScale = 1.2f * fRadius;
    r.m_aPosition[0] = pCentre3[0];
    r.m_aPosition[1] = pCentre3[1];
    r.m_aPosition[2] = pCentre3[2];
    r.m_aPosition[3] = 1.0f;
    // This assignment sets the mask afresh, so callers add their own bits afterwards with |=.
    r.m_nValues = Bit(78);
    return v;
}

// The shape is a square frustum of eight corners, not a round cone. D must have unit length for
// fNear and fFar to be distances along it, and U must not be parallel to D or the side vectors
// collapse to zero.
SLightVolumeDraw* ConeVolume(const float* P, const float* D, const float* U, float fNear, float fFar,
                             float fConeAngle, DrawCommand** ppCommand)
{
    SLightVolumeDraw* v = NewVolume(kLayerSpot, kConeBytes, ppCommand);
    if (!v)
        return nullptr;
    float R[3], V[3];
    Cross(U, D, R);
    Normalise(R);
    Cross(D, R, V);
    const float t = std::tan(fConeAngle * 0.5f);
    // Corners: near face 0-3, far face 4-7, each (-V-R, -V+R, +V+R, +V-R) around its centre.
    float aCorners[8][3];
    for (int face = 0; face < 2; ++face)
    {
        // The half side grows with distance: at a cone angle of 90 degrees tan is 1, so a near
        // face at 1 reaches 1 to each side and a far face at 10 reaches 10.
        const float d = face == 0 ? fNear : fFar, s = d * t;
        const float sv[4] = {-1, -1, 1, 1}, sr[4] = {-1, 1, 1, -1};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 3; ++i)
                aCorners[face * 4 + c][i] = P[i] + d * D[i] + s * (sv[c] * V[i] + sr[c] * R[i]);
    }
    // The six faces wind the same way seen from outside; reordering the corners of one would flip
    // it against the rest. Each is split into triangles 0-1-2 and 0-2-3, which makes 36 vertices.
    static const int s_aQuads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    if (float* p = LockVolumePositions(v, kConeVertices, 0))
        for (const auto& q : s_aQuads)
            for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]})
                for (int i = 0; i < 3; ++i)
                    *p++ = aCorners[k][i];
    // The corners are already in world space, so the world scale stays 0 and, unlike the sphere,
    // this geometry is not shared between lights.
    v->m_Record.m_nValues = Bit(78); // identity world
    return v;
}

SLightVolumeDraw* ScreenQuad(LightsManager* pManager, DrawCommand** ppCommand)
{
    SLightVolumeDraw* v = NewVolume(kLayerDirectional, kQuadBytes, ppCommand);
    if (!v)
        return nullptr;
    const auto* pFirst = pManager ? static_cast<const SLightVolumeDraw*>(pManager->m_pCachedQuadVolume) : nullptr;
    if (pFirst)
        ShareGeometry(pFirst, v);
    else
    {
        // Corners from -1 to 1 in strip order. They do not depend on the light, so one copy serves
        // the frame.
        static const float s_aQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        if (float* p = LockVolumePositions(v, kQuadVertices, 1))
            std::memcpy(p, s_aQuad, sizeof(s_aQuad));
        if (pManager)
            pManager->m_pCachedQuadVolume = v;
    }
    v->m_Record.m_nValues = Bit(78); // identity world
    return v;
}

bool s_bBadKindLogged = false; // main thread

// The volume of one light (QueueLightVolume's steps): its shape, world, position, range and volume
// parameter; the spot cone's projected texture and matrix. nBytes: room for the values the caller adds.
inline SLightVolumeDraw* LightVolume(LightsManager* pManager, CMorvaBaseLight* pLight, int32_t nKind,
                                                  uint32_t nBytes, DrawCommand** ppCommand)
{
    // The quad covers the whole view, so it skips the range and visibility tests below. It
    // reserves kQuadBytes itself and ignores nBytes.
    if (nKind == 4)
        return ScreenQuad(pManager, ppCommand);
    if (nKind < 0 || nKind > 6)
    {
        // The flag is never reset, so one bad kind is logged per run however many lights have one.
        if (!s_bBadKindLogged)
        {
            s_bBadKindLogged = true;
            LogPrintf("Light volumes: light kind %d has no volume", nKind);
        }
        return nullptr;
    }
    // The light's own position (what GetPosition copies out), read in place.
    const float* aPosition = pLight->m_aPosition;
    const float fRange = pLight->GetRange();
    // Written as a negated comparison so that a NaN range is rejected together with ranges of 0.1
    // and below.
    if (!(fRange > 0.1f) || !InViewZero(nKind, aPosition, fRange))
        return nullptr;
    SLightVolumeDraw* v;
    if (nKind == 6)
    {
        float aDirection[4], aUp[4];
        pLight->GetDirection(aDirection);
        pLight->GetUpVector(aUp);
        // The near distance of 1 matches the near plane in SpotProjectionView, so volume and
        // projection start at the same depth.
        v = ConeVolume(aPosition, aDirection, aUp, 1.0f, fRange, pLight->GetConeAngle(), ppCommand);
        if (!v)
            return nullptr;
        v->m_Record.m_nProjected = pLight->GetProjectedTexture();
        // m_aSpotProjection lies beyond kQuadBytes; it can be written here because ConeVolume
        // reserves the whole struct whatever nBytes says.
        SpotProjectionView(aPosition, aDirection, aUp, pLight->GetConeAngle(), fRange, v->m_Record.m_aSpotProjection);
        v->m_Record.m_nValues |= Bit(80) | Bit(79);
    }
    else
    {
        v = SphereVolume(pManager, aPosition, fRange, LayerOfKind(nKind, pLight->GetIntensity()), nBytes, ppCommand);
        if (!v)
            return nullptr;
    }
    SLightVolumeRecord& r = v->m_Record;
    // Storing a position does not move the cone: ReadValue uses m_aPosition for the world matrix
    // just when the world scale is non-zero.
    if (nKind == 6)
        std::memcpy(r.m_aPosition, aPosition, sizeof(r.m_aPosition));
    else
        r.m_aPosition[3] = aPosition[3]; // the sphere holds x, y, z: 67 carries the light's fourth component
    r.m_fRange = fRange;
    r.m_fVolume = pLight->GetVolumeParameter();
    r.m_nValues |= Bit(67) | Bit(74) | Bit(75);
    return v;
}

} // namespace

// Answers a shader value by its offset. False means that the record does not carry it, and pOut is
// then left untouched.
bool SLightVolumeRecord::ReadValue(int32_t nOffset, void* pOut, uint32_t nBytes) const
{
    if (!Carries(nOffset))
        return false;
    const void* p = nullptr;
    uint32_t nSize = 4;
    // Declared outside the switch because p may point at it until the copy at the end.
    float aWorld[16];
    switch (nOffset)
    {
    case 41:
    case 42:
    case 43: p = &m_anGBuffer[nOffset - 41]; break;
    case 66: p = &m_nId; break;
    case 67: p = m_aPosition; nSize = 16; break;
    case 68: p = m_aDirection; nSize = 16; break;
    case 69: p = m_aWeighted; nSize = 16; break;
    case 70:
    case 71:
    case 72:
    case 73: p = m_aMain[nOffset - 70]; nSize = 16; break;
    case 74: p = &m_fRange; break;
    case 75: p = &m_fVolume; break;
    case 76: p = &m_fSpot; break;
    case 77: p = &m_fCone; break;
    case 78:
        // The world matrix is not stored but built on request, row-major with the translation in
        // elements 3, 7 and 11.
        std::memset(aWorld, 0, sizeof(aWorld));
        if (m_fWorldScale != 0.0f)
        {
            aWorld[0] = aWorld[5] = aWorld[10] = m_fWorldScale;
            aWorld[3] = m_aPosition[0];
            aWorld[7] = m_aPosition[1];
            aWorld[11] = m_aPosition[2];
            aWorld[15] = 1.0f;
        }
        else
            aWorld[0] = aWorld[5] = aWorld[10] = aWorld[15] = 1.0f;
        p = aWorld;
        nSize = 64;
        break;
    case 79: p = m_aSpotProjection; nSize = 64; break;
    case 80: p = &m_nProjected; break;
    default: return false;
    }
    // Copies the smaller of the two sizes: asking for 12 bytes of 67 gives x, y and z, and asking
    // for more than a value holds leaves the rest of pOut unwritten.
    std::memcpy(pOut, p, nBytes < nSize ? nBytes : nSize);
    return true;
}

SLightVolumeDraw* VolumeDrawOf(DrawCommand* pCommand)
{
    if (!pCommand || pCommand->m_nKind != 2 || !pCommand->m_pPayload)
        return nullptr;
    auto* p = static_cast<CustomDraw*>(pCommand->m_pPayload);
    // The execute function is the mark of a light volume; other custom draws share the command
    // kind but carry a different function, so their payload is not cast.
    return p->m_pfnExecute == &ExecuteVolume ? reinterpret_cast<SLightVolumeDraw*>(p) : nullptr;
}

// Finds the record through the node that NewVolume put in the draw's parameter list. Null means
// that the item is not a light volume.
const SLightVolumeRecord* FindVolumeRecord(const RenderRecord* pItem)
{
    for (const SemanticValue* p = pItem ? pItem->m_pSemantics : nullptr; p; p = p->m_pNext)
        if (p->m_nId == kRecordSemantic)
            return static_cast<const SLightVolumeRecord*>(p->m_pValue);
    return nullptr;
}

// The remembered volumes live in the frame arena, so they must be forgotten before the first
// volume of a new frame is queued; otherwise ShareGeometry would copy from last frame's memory.
void BeginFrame(LightsManager* pManager)
{
    if (!pManager)
        return;
    pManager->m_pCachedSphereVolume = nullptr;
    pManager->m_pCachedQuadVolume = nullptr;
}

// The record carries just the world matrix (78), and the payload has point size, so a caller must
// not add spot or main-light values to it.
DrawCommand* QueueSphereVolume(LightsManager* pManager, const float* pCentre3, float fRadius, int32_t nLayer)
{
    DrawCommand* pCommand = nullptr;
    return SphereVolume(pManager, pCentre3, fRadius, nLayer, kPointBytes, &pCommand) ? pCommand : nullptr;
}

DrawCommand* QueueConeVolume(const float* P, const float* D, const float* U, float fNear, float fFar,
                             float fConeAngle)
{
    DrawCommand* pCommand = nullptr;
    return ConeVolume(P, D, U, fNear, fFar, fConeAngle, &pCommand) ? pCommand : nullptr;
}

DrawCommand* QueueScreenQuad(LightsManager* pManager)
{
    DrawCommand* pCommand = nullptr;
    return ScreenQuad(pManager, &pCommand) ? pCommand : nullptr;
}

// Queues the shape with its geometric values and the default callback. Colour, light id and
// G-buffer textures are added by QueueLightVolumes alone, which also picks the chain for the kind.
DrawCommand* QueueLightVolume(LightsManager* pManager, CMorvaBaseLight* pLight)
{
    if (!pLight)
        return nullptr;
    DrawCommand* pCommand = nullptr;
    const int32_t nKind = pLight->GetKind();
    return LightVolume(pManager, pLight, nKind, nKind == 5 ? kSpotBytes : kPointBytes, &pCommand) ? pCommand
                                                                                                  : nullptr;
}

void QueueLightVolumes(LightsManager* pManager)
{
    if (!pManager)
        return;
    const int32_t* pGBuffer = pManager->m_anGBufferTextures;
    int32_t nLights = 0;
    CMorvaBaseLight* const* apLights = pManager->GetEngineLights(&nLights);
    for (int32_t nId = 0; nId < nLights; ++nId)
    {
        CMorvaBaseLight* pLight = apLights[nId];
        if (!pLight)
            continue;
        const int32_t nKind = pLight->GetKind();
        // Lights of kind 4 are not queued one by one: they reach the screen through the combined
        // quad at the end, if they are among the main lights.
        if (nKind == 4)
            continue;
        const float fIntensity = pLight->GetIntensity();
        // Zero intensity would weight the colour to zero, so no command is spent on it.
        if (fIntensity == 0.0f)
            continue;
        DrawCommand* pCommand = nullptr;
        SLightVolumeDraw* v = LightVolume(pManager, pLight, nKind, nKind == 5 ? kSpotBytes : kPointBytes, &pCommand);
        if (!v)
            continue;
        SLightVolumeRecord& r = v->m_Record;
        float aColour[4];
        pLight->GetColor(aColour);
        WeightColour(fIntensity, aColour, r.m_aWeighted);
        // The id is the light's index in the engine's array, so null entries are skipped without
        // renumbering the rest.
        r.m_nId = nId;
        r.m_anGBuffer[0] = pGBuffer[0];
        r.m_anGBuffer[1] = pGBuffer[1];
        r.m_anGBuffer[2] = pGBuffer[2];
        // The three textures are stored for each light, but the bits decide which can be read:
        // kind 0 gets 41, kind 1 gets 41 and 42, and kinds 2, 3, 5 and 6 get all three.
        uint64_t nValues = Bit(66) | Bit(41) | Bit(69);
        if (nKind != 0)
            nValues |= Bit(42);
        if (nKind == 2 || nKind == 3 || nKind == 5 || nKind == 6)
            nValues |= Bit(43);
        if (nKind == 5 || nKind == 6)
        {
            pLight->GetDirection(r.m_aDirection);
            // m_fSpot and m_fCone lie outside a point payload. Kind 5 asked for kSpotBytes above
            // and kind 6 always has the whole struct, so this test must stay in step with those
            // sizes.
            r.m_fSpot = pLight->GetSpotParameter();
            r.m_fCone = pLight->GetConeAngle();
            nValues |= Bit(68) | Bit(76) | Bit(77);
        }
        r.m_nValues |= nValues;
        v->m_pfnCallback = ChainOfKind(nKind, fIntensity);
    }

    // The combined quad of the three main lights, queued every frame.
    CMorvaBaseLight* apMain[LightsManager::kMainLightCount];
    for (int32_t i = 0; i < LightsManager::kMainLightCount; ++i)
    {
        const int32_t nId = pManager->GetMainLightId(i);
        apMain[i] = nId >= 0 ? LightsManager::GetEngineLight(nId) : nullptr;
    }
    DrawCommand* pCommand = nullptr;
    // kQuadBytes is asked for whatever the first light's kind, because m_aMain is filled below.
    SLightVolumeDraw* v = apMain[0] ? LightVolume(pManager, apMain[0], apMain[0]->GetKind(), kQuadBytes, &pCommand)
                                    : ScreenQuad(pManager, &pCommand);
    if (!v)
        return;
    SLightVolumeRecord& r = v->m_Record;
    // Main light 0 uses values 68 and 69, light 1 uses 70 and 71, light 2 uses 72 and 73. The
    // tables have three entries, so kMainLightCount must not exceed 3.
    float* apDirection[3] = {r.m_aDirection, r.m_aMain[0], r.m_aMain[2]};
    float* apWeighted[3] = {r.m_aWeighted, r.m_aMain[1], r.m_aMain[3]};
    for (int32_t i = 0; i < LightsManager::kMainLightCount; ++i)
    {
        // The bits of all three lights are set below even when one is absent, so its slots have to
        // hold zeros, which add no light.
        std::memset(apDirection[i], 0, 4 * sizeof(float));
        std::memset(apWeighted[i], 0, 4 * sizeof(float));
        if (apMain[i])
        {
            float aColour[4];
            apMain[i]->GetDirection(apDirection[i]);
            apMain[i]->GetColor(aColour);
            // A plain product, unlike WeightColour: intensity -2 gives minus the colour, not its
            // inverse.
            const float h = 0.5f * apMain[i]->GetIntensity();
            for (int c = 0; c < 4; ++c)
                apWeighted[i][c] = h * aColour[c];
        }
    }
    r.m_nId = pManager->GetMainLightId(0);
    r.m_anGBuffer[0] = pGBuffer[0];
    r.m_anGBuffer[1] = pGBuffer[1];
    r.m_anGBuffer[2] = pGBuffer[2];
    r.m_nValues |= Bit(68) | Bit(69) | Bit(70) | Bit(71) | Bit(72) | Bit(73) | Bit(66) | Bit(41) | Bit(42) | Bit(43);
    v->m_pfnCallback = &DrawChainDirectionalLights;
}
// ---------------------------------------------------------------------------------------------------
// [SECTION] lighting pass
// ---------------------------------------------------------------------------------------------------
namespace
{
void BindLightTarget(int32_t nBitmap, int nSlot)
{
    BitmapBindRenderTarget(nBitmap, nSlot);
    // Just slot 0 sets the viewport, from the bitmap's size; a bitmap without a size leaves the
    // viewport as it was.
    if (nSlot == 0)
    {
        const int32_t w = BitmapGetWidth(nBitmap), h = BitmapGetHeight(nBitmap);
        if (w > 0 && h > 0)
            SetViewport(0, 0, w, h);
    }
}
void UnbindTarget(int nSlot)
{
    SetRenderTarget(nullptr, nSlot);
    BitmapBindRenderTarget(-1, nSlot);
}
// Flushes a single layer, so the order of the calls in RenderLights is the order in which the
// layers are drawn.
void FlushLayer(DrawList* pLists, int32_t nLayer)
{
    pLists->Flush(e_DrawLayers, 1u << nLayer, e_DrawOrderList);
}
} // namespace

// Draws the queued volumes into the two light targets in three groups: layers that write both at
// once, layers for A alone, and layers for B alone.
void RenderLights(LightsManager* pManager)
{
    DrawList* pLists = DrawList::Get();
    if (!pManager || !pLists)
        return;
    const bool bPushed = PushDeviceState();
    BindLightTarget(pManager->m_nLightTargetA, 0);
    BindLightTarget(pManager->m_nLightTargetB, 1);
    // Slots 2 and 3 are emptied so that targets left from an earlier pass are not written.
    UnbindTarget(2);
    UnbindTarget(3);
    for (int32_t nLayer : {kLayerDirectional, kLayerPointShadow, kLayerSpot})
        FlushLayer(pLists, nLayer);
    // B leaves slot 1 before the ambient and diffuse layers, which must reach A alone.
    UnbindTarget(1);
    for (int32_t nLayer : {kLayerAmbient, kLayerDiffuse, kLayerNegativeAmbient})
        FlushLayer(pLists, nLayer);
    // B moves to slot 0, which also sets the viewport to its size. The negative ambient layer is
    // flushed a second time here, since the flush above applied it to A alone.
    BindLightTarget(pManager->m_nLightTargetB, 0);
    for (int32_t nLayer : {kLayerSpecular, kLayerNegativeAmbient})
        FlushLayer(pLists, nLayer);
    // Popped just when the push succeeded, which keeps the device state stack balanced.
    if (bPushed)
        PopDeviceState();
}
} // namespace LightVolumes
