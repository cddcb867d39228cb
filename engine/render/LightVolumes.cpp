// Light volumes: queueing (main thread) and the lighting pass's flush order (rendering thread).
//
// [SECTION] geometry and matrices
// [SECTION] queueing
// [SECTION] lighting pass
#include "engine/render/LightVolumes.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/LightInstanceList.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MixedAllocator.h"
#include "engine/render/DeviceState.h"
#include "engine/render/DrawList.h"
#include "engine/render/EngineExtensions/Lights/LightEffects.h"
#include "engine/render/GameSemantics.h"
#include "engine/render/KelvarRasterizer.h"
#include "engine/render/LightsManager.h"
#include "engine/render/RenderViews.h"
#include "engine/scene/BitmapTable.h"
#include "engine/scene/EngineLight.h"
#include "engine/scene/Semantic.h"

namespace LightVolumes
{
namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] geometry and matrices
// ---------------------------------------------------------------------------------------------------
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// The three components go through locals before pOut is written, so pOut may be the same array as
// a or b.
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
// Scales v to unit length in place. A zero vector fails the test and stays zero instead of being
// divided by zero, so callers can get a zero axis back.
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
    // The sums collect in a local array and are copied at the end, so pOut may alias a or b. The
    // result a x b applies b first to a column vector.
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
void Identity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}
// Column-vector look-at from the eye towards the target (rows: right, up, forward).
void LookAt(const float* pEye, const float* pTarget, const float* pUp, float* pOut)
{
    // Forward is target minus eye; right is up x forward and up is rebuilt as forward x right, so
    // the three rows are perpendicular even when pUp is tilted. Forward (0,0,1) with up (0,1,0)
    // gives right (1,0,0). A pUp parallel to forward makes the right and up rows zero.
    float z[3] = {pTarget[0] - pEye[0], pTarget[1] - pEye[1], pTarget[2] - pEye[2]};
    Normalise(z);
    float x[3];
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
        // The last column is minus the eye's projection on each axis, which moves the eye to the
        // origin of view space.
        pOut[r * 4 + 3] = -Dot(aRows[r], pEye);
    }
    pOut[12] = pOut[13] = pOut[14] = 0.0f;
    pOut[15] = 1.0f;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] queueing
// ---------------------------------------------------------------------------------------------------
DynamicDraw* DrawOf(DrawCommand* pCommand)
{
    return pCommand ? static_cast<DynamicDraw*>(pCommand->m_pPayload) : nullptr;
}

// Byte size of a semantic's value by its type. 0 means the type is not handled here, and both
// setters then leave the value out.
uint32_t ValueBytes(int32_t nType)
{
    switch (nType)
    {
    case e_SemanticFloat4: return 16;
    case e_SemanticMatrix44: return 64;
    case e_SemanticFloat:
    case e_SemanticInt:
    case e_SemanticTexture:
    case e_SemanticInt10: return 4;
    default: return 0;
    }
}

// A value in the command's own list (frame arena). Each semantic is set once per command, so the node is
// pushed without a search, node and value in one allocation.
void SetParameter(DrawCommand* pCommand, int32_t nOffset, const void* pValue)
{
    // The value is copied into the arena, so pValue may point to a local of the caller. It must
    // hold as many bytes as the semantic's type needs, since that size, not the caller, decides
    // how much is read.
    DynamicDraw* pDraw = DrawOf(pCommand);
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    const int32_t nId = GameSemantic(nOffset);
    const uint32_t nBytes = ValueBytes(GetSemanticType(nId));
    if (!pDraw || !pArena || !nBytes)
        return;
    // The node size is rounded up to a multiple of 16, so the value behind it keeps the 16-byte
    // alignment asked of the arena.
    constexpr uint32_t kNodeBytes = (sizeof(SemanticValue) + 15u) & ~15u;
    auto* pBlock = static_cast<uint8_t*>(pArena->AllocRaw(kNodeBytes + nBytes, 16, 0, nullptr));
    if (!pBlock)
    {
        LogPrintf("Light volumes: the frame arena cannot hold semantic %d", nId);
        return;
    }
    auto* pNode = reinterpret_cast<SemanticValue*>(pBlock);
    pNode->m_nId = nId;
    pNode->m_pValue = pBlock + kNodeBytes;
    std::memcpy(pNode->m_pValue, pValue, nBytes);
    // The node is pushed at the head, so the list runs from the newest value to the oldest.
    pNode->m_pNext = pDraw->m_pParameters;
    pDraw->m_pParameters = pNode;
}
// One value of a batch given to SetParameters.
struct SParameter
{
    int32_t m_nOffset;
    const void* m_pValue;
};

// The values in order, as SetParameter would add them one by one, with their nodes in one allocation. When
// the arena cannot hold the batch, each value is tried alone.
void SetParameters(DrawCommand* pCommand, const SParameter* aValues, int nCount)
{
    constexpr int kMaxBatch = 12;
    constexpr uint32_t kNodeBytes = (sizeof(SemanticValue) + 15u) & ~15u;
    DynamicDraw* pDraw = DrawOf(pCommand);
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    if (!pDraw || !pArena)
        return;
    int32_t aIds[kMaxBatch];
    uint32_t aBytes[kMaxBatch];
    uint64_t nTotal = 0;
    // The first pass resolves ids and sizes and adds up the block. Each value is padded to 16
    // bytes, a 4-byte float taking 16, so that the next node starts aligned. Values of size 0 take
    // no room.
    for (int i = 0; i < nCount && i < kMaxBatch; ++i)
    {
        aIds[i] = GameSemantic(aValues[i].m_nOffset);
        aBytes[i] = ValueBytes(GetSemanticType(aIds[i]));
        if (aBytes[i])
            nTotal += kNodeBytes + ((aBytes[i] + 15u) & ~15u);
    }
    // A batch of more than 12 values gets no block and falls to the one-by-one path. The filling
    // loop below therefore never reads past aIds and aBytes, which hold only the first 12.
    auto* pBlock = nCount <= kMaxBatch && nTotal ? static_cast<uint8_t*>(pArena->AllocRaw(nTotal, 16, 0, nullptr))
                                                 : nullptr;
    if (!pBlock)
    {
        for (int i = 0; i < nCount; ++i)
            SetParameter(pCommand, aValues[i].m_nOffset, aValues[i].m_pValue);
        return;
    }
    for (int i = 0; i < nCount; ++i)
    {
        if (!aBytes[i])
            continue;
        auto* pNode = reinterpret_cast<SemanticValue*>(pBlock);
        pNode->m_nId = aIds[i];
        pNode->m_pValue = pBlock + kNodeBytes;
        std::memcpy(pNode->m_pValue, aValues[i].m_pValue, aBytes[i]);
        pNode->m_pNext = pDraw->m_pParameters;
        pDraw->m_pParameters = pNode;
        // The step must stay the same formula as in the sizing pass; otherwise nodes would overlap
        // or run past the allocation.
        pBlock += kNodeBytes + ((aBytes[i] + 15u) & ~15u);
    }
}

void SetInt(DrawCommand* pCommand, int32_t nOffset, int32_t n)
{
    // The address of the by-value argument is enough, because SetParameter copies the value before
    // it returns.
    SetParameter(pCommand, nOffset, &n);
}

DrawCommand* NewVolume(int32_t nLayer)
{
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, 8, nLayer) : nullptr;
    // Gives the command the point-light chain as a default. QueueLightVolumes later replaces it
    // with the chain that fits the light. Callers test DrawOf again, as the command or its payload
    // can be null.
    if (DynamicDraw* pDraw = DrawOf(pCommand))
        pDraw->m_pfnCallback = &DrawChainPointLight;
    return pCommand;
}

// Copies a remembered command's geometry (count, primitive type, position stream).
void ShareGeometry(const DynamicDraw* pFrom, DynamicDraw* pTo)
{
    // No vertices are written: the new draw points at the position stream and offset the first one
    // filled. The refused flag is copied too, so a draw sharing the geometry carries the same
    // state as its source.
    pTo->m_nVertexCount = pFrom->m_nVertexCount;
    pTo->m_nPrimitiveType = pFrom->m_nPrimitiveType;
    pTo->m_apStreams[0] = pFrom->m_apStreams[0];
    pTo->m_aOffsets[0] = pFrom->m_aOffsets[0];
    pTo->m_bRefused = pFrom->m_bRefused;
}

bool InViewZero(int32_t nKind, const float* pCentre3, float fRadius)
{
    const CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get();
    // Kinds 5 and 6 take bit 0 of the rasterizer's view mask when a rasterizer exists; other
    // kinds, or a missing rasterizer, use the plain sphere test. Spot lights are also tested with
    // the full sphere of their range, not with their cone.
    if (nKind >= 5 && pRasterizer)
        return (pRasterizer->GetSphereViewMask(pCentre3, fRadius) & 1u) != 0;
    // Bit 0 of the 32 views' mask: view 0's test alone.
    return ViewTestSphere(pCentre3, fRadius, 0) != 0;
}

// Kind 6 is not listed because QueueConeVolume picks the spot layer itself, and kind 4 goes to the
// quad's layer. The sign test for kind 0 must agree with ChainOfKind and WeightColour, or a light
// would land on a layer with the wrong chain or colour.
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

// The kinds that reach this from QueueLightVolumes are 0 to 3, 5 and 6, since kind 4 is skipped
// there and others get no command, so the null default is not stored as a callback.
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

// Keeps the bad-kind message to a single line in the log, although the lights are walked again
// each frame.
bool s_bBadKindLogged = false; // main thread
} // namespace

void WriteSpherePositions(float* pOut300)
{
    float* p = pOut300;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 2; ++k)
            {
                // A unit sphere in 5 bands of 36 degrees, each zigzagging between its upper ring
                // (k = 0) and lower ring (k = 1): 5 x 10 x 2 = 100 points. Latitude runs from 0 at
                // the top pole to 36 x (4 + 1) = 180 at the bottom. Longitude steps by 40 degrees,
                // so j = 9 gives 360 and closes the band on its first pair.
                const float fLat = float(36 * (i + k)) * kDegrees, fLon = float(40 * j) * kDegrees;
                *p++ = std::sin(fLon) * std::sin(fLat);
                *p++ = std::cos(fLat);
                *p++ = std::cos(fLon) * std::sin(fLat);
            }
}

void WeightColour(float fIntensity, const float* pColour4, float* pOut4)
{
    // Intensity 2 gives h = 1, so a component of 0.25 stays 0.25; intensity -2 gives h = -1 and 1
    // x (1 - 0.25) = 0.75. For components within 0..1 the result is not negative, so the sign of
    // the light lives only in its layer and chain. The fourth component is weighted like the
    // others.
    const float h = 0.5f * fIntensity;
    for (int i = 0; i < 4; ++i)
        pOut4[i] = h >= 0.0f ? h * pColour4[i] : (-h) * (1.0f - pColour4[i]);
}

void SpotProjectionView(const float* pPosition3, const float* pDirection3, const float* pUp3, float fConeAngle,
                        float fRange, float* pOut16)
{
    // LookAt wants a point, so the target is one direction vector ahead of the position; LookAt
    // normalises the difference again.
    const float aTarget[3] = {pPosition3[0] + pDirection3[0], pPosition3[1] + pDirection3[1],
                              pPosition3[2] + pDirection3[2]};
    float aView[16];
    LookAt(pPosition3, aTarget, pUp3, aView);
    const float t = std::tan(fConeAngle * 0.5f), f = fRange;
    float aProjection[16] = {};
    // Both divisors are checked here. With a zero cone angle or a range of exactly 1 the
    // projection stays all zero, and so does the product.
    if (t != 0.0f && f != 1.0f)
    {
        aProjection[0] = -1.0f / t;
        aProjection[5] = 1.0f / t;
        // Depth is 0 at distance 1 and 1 at the range, after division by w, which is the view
        // depth. With f = 11 the terms are 1.1 and -1.1: depth 1 gives 0, and depth 11 gives (12.1
        // - 1.1) / 11 = 1. The near distance of 1 matches the one QueueLightVolume passes for the
        // cone, so change both together.
        aProjection[10] = f / (f - 1.0f);
        aProjection[11] = -f / (f - 1.0f);
        aProjection[14] = 1.0f;
    }
    Multiply(aProjection, aView, pOut16);
}

void BeginFrame(LightsManager* pManager)
{
    if (!pManager)
        return;
    // Both pointers refer to draws queued in the previous frame. Without this reset the first
    // sphere and quad of the new frame would copy their geometry from those old draws.
    pManager->m_pCachedSphereVolume = nullptr;
    pManager->m_pCachedQuadVolume = nullptr;
}

DrawCommand* QueueSphereVolume(LightsManager* pManager, const float* pCentre3, float fRadius, int32_t nLayer)
{
    DrawCommand* pCommand = NewVolume(nLayer);
    DynamicDraw* pDraw = DrawOf(pCommand);
    if (!pDraw)
        return nullptr;
    // The first sphere of a frame writes the vertices and is remembered; later ones share them and
    // differ only in their matrix. Without a manager every call writes its own copy.
    const DynamicDraw* pFirst = pManager ? static_cast<const DynamicDraw*>(pManager->m_pCachedSphereVolume) : nullptr;
    if (pFirst)
        ShareGeometry(pFirst, pDraw);
    else
    {
        pDraw->m_nVertexCount = kSphereVertices;
        pDraw->m_nPrimitiveType = 1;
        if (auto* p = static_cast<float*>(DynamicGeometry::LockPositions(pDraw)))
            WriteSpherePositions(p);
        if (pManager)
            pManager->m_pCachedSphereVolume = pDraw;
    }
    float m[16] = {};
    // The flat facets of the 100-point sphere cut inside the true sphere, at the equator down to
    // cos 18 x cos 20 = about 0.89 of the radius. The factor 1.2 lifts that to about 1.07, so the
    // volume encloses the whole range. A radius of 10 gives a scale of 12.
    m[0] = m[5] = m[10] = 1.2f * fRadius;
    m[3] = pCentre3[0];
    m[7] = pCentre3[1];
    m[11] = pCentre3[2];
    m[15] = 1.0f;
    SetParameter(pCommand, 78, m);
    return pCommand;
}

DrawCommand* QueueConeVolume(const float* P, const float* D, const float* U, float fNear, float fFar,
                             float fConeAngle)
{
    DrawCommand* pCommand = NewVolume(kLayerSpot);
    DynamicDraw* pDraw = DrawOf(pCommand);
    if (!pDraw)
        return nullptr;
    float R[3], V[3];
    // R, V and D form the cone's axes. D is expected to have unit length, as distances are
    // measured along it unnormalised. If U is parallel to D, R and V become zero and the volume
    // collapses to a line.
    Cross(U, D, R);
    Normalise(R);
    Cross(D, R, V);
    const float t = std::tan(fConeAngle * 0.5f);
    // Corners: near face 0-3, far face 4-7, each (-V-R, -V+R, +V+R, +V-R) around its centre.
    float aCorners[8][3];
    for (int face = 0; face < 2; ++face)
    {
        // The half-width of a face grows with its distance. With a 90 degree angle t is 1, so the
        // face at distance 10 reaches 10 to each side along V and R.
        const float d = face == 0 ? fNear : fFar, s = d * t;
        const float sv[4] = {-1, -1, 1, 1}, sr[4] = {-1, 1, 1, -1};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 3; ++i)
                aCorners[face * 4 + c][i] = P[i] + d * D[i] + s * (sv[c] * V[i] + sr[c] * R[i]);
    }
    // The faces in order are near, far and the four sides. The far face lists its corners in
    // reverse so that all six have the same winding seen from outside, which keeps face culling
    // uniform.
    static const int s_aQuads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    pDraw->m_nVertexCount = kConeVertices;
    pDraw->m_nPrimitiveType = 0;
    if (auto* p = static_cast<float*>(DynamicGeometry::LockPositions(pDraw)))
        for (const auto& q : s_aQuads)
            for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]})
                for (int i = 0; i < 3; ++i)
                    *p++ = aCorners[k][i];
    float m[16];
    // The corners are already in world space, so the matrix is the identity. The shape depends on
    // the light's own direction and angle, so unlike the sphere this geometry is written anew for
    // each light.
    Identity(m);
    SetParameter(pCommand, 78, m);
    return pCommand;
}

DrawCommand* QueueScreenQuad(LightsManager* pManager)
{
    DrawCommand* pCommand = NewVolume(kLayerDirectional);
    DynamicDraw* pDraw = DrawOf(pCommand);
    if (!pDraw)
        return nullptr;
    const DynamicDraw* pFirst = pManager ? static_cast<const DynamicDraw*>(pManager->m_pCachedQuadVolume) : nullptr;
    if (pFirst)
        ShareGeometry(pFirst, pDraw);
    else
    {
        pDraw->m_nVertexCount = kQuadVertices;
        pDraw->m_nPrimitiveType = 1;
        // Corners lie at -1 and 1 in x and y and are used with an identity matrix. Their zigzag
        // order, bottom pair before top pair, belongs to the primitive type set above, the same as
        // the sphere's.
        static const float s_aQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        if (void* p = DynamicGeometry::LockPositions(pDraw))
            std::memcpy(p, s_aQuad, sizeof(s_aQuad));
        if (pManager)
            pManager->m_pCachedQuadVolume = pDraw;
    }
    float m[16];
    Identity(m);
    SetParameter(pCommand, 78, m);
    return pCommand;
}

DrawCommand* QueueLightVolume(LightsManager* pManager, CMorvaBaseLight* pLight)
{
    if (!pLight)
        return nullptr;
    const int32_t nKind = pLight->GetKind();
    // Kind 4 leaves before the range and view tests, so its quad is not culled, and it receives no
    // position, range or volume values.
    if (nKind == 4)
        return QueueScreenQuad(pManager);
    if (nKind < 0 || nKind > 6)
    {
        if (!s_bBadKindLogged)
        {
            s_bBadKindLogged = true;
            LogPrintf("Light volumes: light kind %d has no volume", nKind);
        }
        return nullptr;
    }
    float aPosition[4];
    pLight->GetPosition(aPosition);
    const float fRange = pLight->GetRange();
    // Written as a negated comparison so that a NaN range is rejected along with small ones.
    if (!(fRange > 0.1f) || !InViewZero(nKind, aPosition, fRange))
        return nullptr;
    DrawCommand* pCommand;
    if (nKind == 6)
    {
        float aDirection[4], aUp[4];
        pLight->GetDirection(aDirection);
        pLight->GetUpVector(aUp);
        pCommand = QueueConeVolume(aPosition, aDirection, aUp, 1.0f, fRange, pLight->GetConeAngle());
        if (!pCommand)
            return nullptr;
        SetInt(pCommand, 80, pLight->GetProjectedTexture());
        float m[16];
        SpotProjectionView(aPosition, aDirection, aUp, pLight->GetConeAngle(), fRange, m);
        SetParameter(pCommand, 79, m);
    }
    else
    {
        // Only kinds 0 to 3 and 5 come here, so LayerOfKind does not return -1.
        pCommand = QueueSphereVolume(pManager, aPosition, fRange, LayerOfKind(nKind, pLight->GetIntensity()));
        if (!pCommand)
            return nullptr;
    }
    const float fVolume = pLight->GetVolumeParameter();
    const SParameter aValues[] = {{67, aPosition}, {74, &fRange}, {75, &fVolume}};
    SetParameters(pCommand, aValues, 3);
    return pCommand;
}

void QueueLightVolumes(LightsManager* pManager)
{
    if (!pManager)
        return;
    const int32_t nGBuffer[3] = {pManager->m_anGBufferTextures[0], pManager->m_anGBufferTextures[1],
                                 pManager->m_anGBufferTextures[2]};
    const int nCount = ObjectListCount();
    for (int32_t nId = 0; nId < nCount; ++nId)
    {
        CMorvaBaseLight* pLight = LightsManager::GetEngineLight(nId);
        if (!pLight || pLight->GetKind() == 4)
            continue;
        const float fIntensity = pLight->GetIntensity();
        // An intensity of exactly 0 would weight the colour to zero, so no command is spent on it.
        if (fIntensity == 0.0f)
            continue;
        float aColour[4], aWeighted[4];
        pLight->GetColor(aColour);
        WeightColour(fIntensity, aColour, aWeighted);
        DrawCommand* pCommand = QueueLightVolume(pManager, pLight);
        if (!pCommand)
            continue;
        const int32_t nKind = pLight->GetKind();
        // Eight entries is the exact maximum: three for every light, one more for all but kind 0,
        // one for kinds 2, 3, 5 and 6, and three for the spot kinds 5 and 6. Adding a value means
        // enlarging the array. The ids must also differ from those QueueLightVolume has set, as
        // the list is not searched for duplicates.
        SParameter aValues[8] = {{66, &nId}, {41, &nGBuffer[0]}, {69, aWeighted}};
        int nValues = 3;
        if (nKind != 0)
            aValues[nValues++] = {42, &nGBuffer[1]};
        if (nKind == 2 || nKind == 3 || nKind == 5 || nKind == 6)
            aValues[nValues++] = {43, &nGBuffer[2]};
        // Declared outside the block because aValues keeps their addresses until SetParameters
        // copies them.
        float aDirection[4], fSpot, fCone;
        if (nKind == 5 || nKind == 6)
        {
            pLight->GetDirection(aDirection);
            fSpot = pLight->GetSpotParameter();
            fCone = pLight->GetConeAngle();
            aValues[nValues++] = {68, aDirection};
            aValues[nValues++] = {76, &fSpot};
            aValues[nValues++] = {77, &fCone};
        }
        SetParameters(pCommand, aValues, nValues);
        // A command returned by QueueLightVolume has a payload, so DrawOf needs no check here.
        DrawOf(pCommand)->m_pfnCallback = ChainOfKind(nKind, fIntensity);
    }

    // The combined quad of the three main lights, queued every frame.
    CMorvaBaseLight* apMain[LightsManager::kMainLightCount];
    for (int32_t i = 0; i < LightsManager::kMainLightCount; ++i)
    {
        const int32_t nId = pManager->GetMainLightId(i);
        apMain[i] = nId >= 0 ? LightsManager::GetEngineLight(nId) : nullptr;
    }
    // Main light 0 decides the call: when it is missing the quad is queued directly, so lights 1
    // and 2 still have a command to carry them.
    DrawCommand* pQuad = apMain[0] ? QueueLightVolume(pManager, apMain[0]) : QueueScreenQuad(pManager);
    if (!pQuad)
        return;
    for (int32_t i = 0; i < LightsManager::kMainLightCount; ++i)
    {
        // A missing main light writes zeros, so its pair of values is still present and its colour
        // adds nothing.
        float aDirection[4] = {}, aColour[4] = {}, aWeighted[4] = {};
        if (apMain[i])
        {
            apMain[i]->GetDirection(aDirection);
            apMain[i]->GetColor(aColour);
            // Unlike WeightColour, this keeps the sign: intensity -2 gives h = -1 and negative
            // components.
            const float h = 0.5f * apMain[i]->GetIntensity();
            for (int c = 0; c < 4; ++c)
                aWeighted[c] = h * aColour[c];
        }
        // Light i takes the pair 68 + 2i and 69 + 2i, so the three lights fill 68 to 73 and stop
        // just below 74, which holds the range on single lights.
        SetParameter(pQuad, 68 + 2 * i, aDirection);
        SetParameter(pQuad, 69 + 2 * i, aWeighted);
    }
    SetInt(pQuad, 66, pManager->GetMainLightId(0));
    SetInt(pQuad, 41, nGBuffer[0]);
    SetInt(pQuad, 42, nGBuffer[1]);
    SetInt(pQuad, 43, nGBuffer[2]);
    DrawOf(pQuad)->m_pfnCallback = &DrawChainDirectionalLights;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] lighting pass
// ---------------------------------------------------------------------------------------------------
namespace
{
void BindLightTarget(int32_t nBitmap, int nSlot)
{
    BitmapBindRenderTarget(nBitmap, nSlot);
    // Slot 0 alone sets the viewport, to its bitmap's full size, and a second target drawn with it
    // shares that area. A bitmap without a size leaves the viewport as it was.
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
void FlushLayer(DrawList* pLists, int32_t nLayer)
{
    // The layer number becomes one bit of the mask: layer 16 gives 65536, so no other layer is
    // drawn by this call.
    pLists->Flush(e_DrawLayers, 1u << nLayer, e_DrawOrderList);
}
} // namespace

void RenderLights(LightsManager* pManager)
{
    DrawList* pLists = DrawList::Get();
    if (!pManager || !pLists)
        return;
    // The early return comes before the push, and the pop at the end runs only if the push
    // succeeded, so the state stack stays balanced.
    const bool bPushed = PushDeviceState();
    BindLightTarget(pManager->m_nLightTargetA, 0);
    BindLightTarget(pManager->m_nLightTargetB, 1);
    UnbindTarget(2);
    UnbindTarget(3);
    for (int32_t nLayer : {kLayerDirectional, kLayerPointShadow, kLayerSpot})
        FlushLayer(pLists, nLayer);
    // Slot 1 is emptied before the next layers so that they write to target A alone; it stays
    // empty when B moves to slot 0, so B is not bound twice.
    UnbindTarget(1);
    for (int32_t nLayer : {kLayerAmbient, kLayerDiffuse, kLayerNegativeAmbient})
        FlushLayer(pLists, nLayer);
    BindLightTarget(pManager->m_nLightTargetB, 0);
    // The negative ambient layer is flushed a second time, so its commands must outlive the first
    // flush. Here it comes after the specular layer, as it came after ambient and diffuse in A.
    for (int32_t nLayer : {kLayerSpecular, kLayerNegativeAmbient})
        FlushLayer(pLists, nLayer);
    if (bPushed)
        PopDeviceState();
}
} // namespace LightVolumes
