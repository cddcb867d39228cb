/*
 * Keeps a fixed table of ground and wall marks that grow, fade and expire by the session's level
 * time, and draws them each frame. Add stores a mark with its orientation frame, Update ages the
 * table and queues the visible marks, and SaveState and LoadState move it through a byte buffer. A
 * mark is drawn as a square facing the camera; its real orientation reaches the material only as a
 * world-to-decal matrix. DrawDecalNow takes the same drawing path for a single mark without using
 * the table.
 */
#include "game/fx/pools/FxDecal.h"

#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/screen/FxScreenEffects.h"

#include <algorithm>

#include <cmath>
#include <cstring>

namespace
{
// Only the first s_nFxDecals entries are live. Their order means nothing, because Update fills
// gaps with the last entry; age must be read from m_fCreation.
SFxDecal s_aFxDecals[CFX_Decal::kMaxDecals]; // main thread
int32_t s_nFxDecals = 0;

void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void Normalise(float* v)
{
    const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is instead of being divided by zero.
    if (f > 0.0f)
        v[0] /= f, v[1] /= f, v[2] /= f;
}

// Rows T = normalise(H x N), S = N x T, N; turned by the angle about N when it is not 0.
void BuildDecalFrame(const float* N, const float* H, float fAngle, float (&frame)[3][3])
{
    float T[3], S[3];
    // H must not be parallel to N, or the cross product is zero and the frame has no first axis.
    // For N = (0, 0, 1) and H = (0, 1, 0), T is (1, 0, 0) and S is (0, 1, 0).
    Cross(H, N, T);
    Normalise(T);
    // Needs no normalising: N and T are perpendicular unit vectors, so their cross product has
    // unit length.
    Cross(N, T, S);
    if (fAngle != 0.0f)
    {
        const float c = std::cos(fAngle), s = std::sin(fAngle);
        // Both new axes are computed from the old T and S, so they need their own storage until
        // the loop ends. A quarter turn gives T2 = S and S2 = -T.
        float T2[3], S2[3];
        for (int k = 0; k < 3; ++k)
        {
            T2[k] = c * T[k] + s * S[k];
            S2[k] = -s * T[k] + c * S[k];
        }
        std::memcpy(T, T2, sizeof(T));
        std::memcpy(S, S2, sizeof(S));
    }
    for (int k = 0; k < 3; ++k)
        frame[0][k] = T[k], frame[1][k] = S[k], frame[2][k] = N[k];
}

// The game clock the decals age by: the session's level time, 0 without a session.
float FxDecalNow()
{
    const CGameSession* pSession = CGameSession::Get();
    return pSession ? pSession->GetLevelTime() : 0.0f;
}
} // namespace

// Ignores a null position or normal. Times are in seconds of level time, and the lifetime counts
// from now.
void CFX_Decal::Add(const float* pPosition, const float* pNormal, float fAngle, int32_t nTexture, float fSize,
                    bool bLit, bool bFlipA, bool bFlipB, float fGrowthSpeed, float fGrowthTime, float fLifetime)
{
    if (!pPosition || !pNormal)
        return;
    int32_t nSlot = s_nFxDecals;
    if (s_nFxDecals < kMaxDecals)
        ++s_nFxDecals;
    else
    {
        // The table is full, so the decal with the earliest creation time is overwritten. A new
        // decal is never refused for lack of room.
        nSlot = 0;
        for (int32_t i = 1; i < kMaxDecals; ++i)
            if (s_aFxDecals[i].m_fCreation < s_aFxDecals[nSlot].m_fCreation)
                nSlot = i;
    }
    const float fNow = FxDecalNow();
    SFxDecal& d = s_aFxDecals[nSlot];
    std::memcpy(d.m_vPos, pPosition, sizeof(d.m_vPos));
    d.m_nTexture = nTexture;
    d.m_fSize = fSize;
    d.m_bLit = bLit ? 1 : 0;
    d.m_bFlipA = bFlipA ? 1 : 0;
    d.m_bFlipB = bFlipB ? 1 : 0;
    d.m_fGrowthSpeed = fGrowthSpeed;
    // Chosen so the speed reaches 0 after fGrowthTime: a speed of 100 over 2 s gives -50 a second,
    // adding about 100 to the size in all. With no growth time the speed stays constant and the
    // decal grows until it expires.
    d.m_fGrowthDeceleration = fGrowthTime > 0.0f ? -fGrowthSpeed / fGrowthTime : 0.0f;
    d.m_fCreation = fNow;
    d.m_fExpiry = fNow + fLifetime;
    const float fLength = std::sqrt(pNormal[0] * pNormal[0] + pNormal[1] * pNormal[1] + pNormal[2] * pNormal[2]);
    for (int k = 0; k < 3; ++k)
        d.m_vNormal[k] = fLength > 0.0f ? pNormal[k] / fLength : pNormal[k];
    d.m_fAngle = fAngle;
    // The frame: the first axis across the normal from an auxiliary axis (not the up axis for a normal
    // that is nearly vertical), then turned by the angle about the normal.
    const bool bVertical = std::fabs(pNormal[1]) > 0.98f;
    // The vertical test at 0.98 catches unit normals within about 11 degrees of straight up or
    // down, where a cross product with the up axis would be close to zero.
    const float H[3] = {bVertical ? 1.0f : 0.0f, bVertical ? 0.0f : 1.0f, bVertical ? 1.0f : 0.0f};
    BuildDecalFrame(d.m_vNormal, H, fAngle, d.m_aFrame);
}

void CFX_Decal::Clear()
{
    // Dropping the count is enough; the old records are overwritten by later additions.
    s_nFxDecals = 0;
}

int32_t CFX_Decal::GetCount()
{
    return s_nFxDecals;
}

const SFxDecal* CFX_Decal::GetDecal(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nFxDecals ? &s_aFxDecals[nIndex] : nullptr;
}

namespace
{
// Writes the lowest byte first whatever the machine's byte order: 0x12345678 becomes 78 56 34 12.
// The pointer does not advance here, unlike in PutF32, so callers step over the 4 bytes
// themselves.
void PutU32(uint8_t* p, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(n >> (8 * i));
}
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutF32(uint8_t*& p, float f)
{
    uint32_t n;
    // Copies the bit pattern, so a value comes back from a save exactly as it was.
    std::memcpy(&n, &f, 4);
    PutU32(p, n);
    p += 4;
}
float GetF32(const uint8_t*& p)
{
    const uint32_t n = GetU32(p);
    float f;
    std::memcpy(&f, &n, 4);
    p += 4;
    return f;
}

// The rotation whose matrix has the frame's rows as its columns (the decal-to-world rotation), as x, y, z, w.
void FrameToQuaternion(const float (&m)[3][3], float (&q)[4])
{
    // Column-major view: r[i][j] = m[j][i].
    const float r00 = m[0][0], r11 = m[1][1], r22 = m[2][2];
    const float r01 = m[1][0], r10 = m[0][1], r02 = m[2][0], r20 = m[0][2], r12 = m[2][1], r21 = m[1][2];
    const float fTrace = r00 + r11 + r22;
    // Each branch divides by a component that is large for its case, which keeps the square root
    // away from zero. Here that is w: the identity has a trace of 3, so s = 4 and w = 1.
    if (fTrace > 0.0f)
    {
        const float s = std::sqrt(fTrace + 1.0f) * 2.0f;
        q[3] = 0.25f * s, q[0] = (r21 - r12) / s, q[1] = (r02 - r20) / s, q[2] = (r10 - r01) / s;
    }
    else if (r00 > r11 && r00 > r22)
    {
        // With no positive trace, the largest diagonal element decides which of x, y or z is
        // computed first. A half turn about the x axis has the diagonal 1, -1, -1, giving s = 4, x
        // = 1 and w = 0.
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        q[3] = (r21 - r12) / s, q[0] = 0.25f * s, q[1] = (r01 + r10) / s, q[2] = (r02 + r20) / s;
    }
    else if (r11 > r22)
    {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        q[3] = (r02 - r20) / s, q[0] = (r01 + r10) / s, q[1] = 0.25f * s, q[2] = (r12 + r21) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        q[3] = (r10 - r01) / s, q[0] = (r02 + r20) / s, q[1] = (r12 + r21) / s, q[2] = 0.25f * s;
    }
}

// The frame back from a quaternion (normalised first; a zero one gives the identity frame).
void QuaternionToFrame(const float (&qIn)[4], float (&m)[3][3])
{
    float q[4] = {qIn[0], qIn[1], qIn[2], qIn[3]};
    const float fLength = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (fLength > 0.0f)
        for (float& f : q)
            f /= fLength;
    else
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // Copies the transpose, because the frame keeps its axes as rows while the matrix has them as
    // columns. This mirrors FrameToQuaternion.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[j][i];
}
} // namespace

// Writes the state at a fixed size whatever the number of decals, and returns 0 without writing if
// the buffer is too small. LoadState reads the fields in the same order, so the two must change
// together.
size_t CFX_Decal::SaveState(uint8_t* pBuffer, size_t nSize)
{
    if (!pBuffer || nSize < GetStateSize())
        return 0;
    // Zeroes unused records and gaps, so equal tables give equal bytes.
    std::memset(pBuffer, 0, GetStateSize());
    for (int32_t i = 0; i < s_nFxDecals; ++i)
    {
        const SFxDecal& d = s_aFxDecals[i];
        uint8_t* p = pBuffer + size_t(i) * kStateRecordSize;
        for (float f : d.m_vPos)
            PutF32(p, f);
        PutU32(p, uint32_t(d.m_nTexture));
        p += 4;
        PutF32(p, d.m_fSize);
        PutF32(p, d.m_fGrowthSpeed);
        PutF32(p, d.m_fGrowthDeceleration);
        *p++ = d.m_bLit, *p++ = d.m_bFlipA, *p++ = d.m_bFlipB, *p++ = 0;
        // Expiry and creation are stored as absolute level times, so they keep their meaning only
        // if the level clock is restored along with them.
        PutF32(p, d.m_fExpiry);
        PutF32(p, d.m_fCreation);
        float q[4];
        // The quaternion replaces the nine frame values. Normal and angle are not written, since
        // the frame already contains both.
        FrameToQuaternion(d.m_aFrame, q);
        for (float f : q)
            PutF32(p, f);
    }
    PutU32(pBuffer + kStateCountOffset, uint32_t(s_nFxDecals));
    return GetStateSize();
}

// A buffer that is missing or too small returns 0. Refused contents still return the full state
// size, so a caller reading on from there stays in step. Every refusal leaves the live table
// untouched.
size_t CFX_Decal::LoadState(const uint8_t* pBuffer, size_t nSize)
{
    if (!pBuffer || nSize < GetStateSize())
    {
        LogPrintf("Decals: saved state of %zu bytes refused (%zu expected)\n", pBuffer ? nSize : size_t(0),
                  GetStateSize());
        return 0;
    }
    const int32_t nCount = int32_t(GetU32(pBuffer + kStateCountOffset));
    // Checked before the loop, because the count bounds the writes into aLoaded and the copy into
    // the live table.
    if (nCount < 0 || nCount > kMaxDecals)
    {
        LogPrintf("Decals: saved state with %d decals refused\n", nCount);
        return GetStateSize();
    }
    // Records are decoded here first, so a bad value in a late record cannot leave the live table
    // half replaced.
    SFxDecal aLoaded[kMaxDecals];
    for (int32_t i = 0; i < nCount; ++i)
    {
        SFxDecal& d = aLoaded[i];
        const uint8_t* p = pBuffer + size_t(i) * kStateRecordSize;
        for (float& f : d.m_vPos)
            f = GetF32(p);
        d.m_nTexture = int32_t(GetU32(p));
        p += 4;
        d.m_fSize = GetF32(p);
        d.m_fGrowthSpeed = GetF32(p);
        d.m_fGrowthDeceleration = GetF32(p);
        d.m_bLit = p[0] ? 1 : 0, d.m_bFlipA = p[1] ? 1 : 0, d.m_bFlipB = p[2] ? 1 : 0;
        p += 4;
        d.m_fExpiry = GetF32(p);
        d.m_fCreation = GetF32(p);
        float q[4];
        for (float& f : q)
            f = GetF32(p);
        // A value that is not finite would persist: with a NaN expiry the test in Update is never
        // true, and the decal would never be removed.
        bool bFinite = true;
        for (float f : {d.m_vPos[0], d.m_vPos[1], d.m_vPos[2], d.m_fSize, d.m_fGrowthSpeed, d.m_fGrowthDeceleration,
                        d.m_fExpiry, d.m_fCreation, q[0], q[1], q[2], q[3]})
            bFinite = bFinite && std::isfinite(f);
        if (!bFinite)
        {
            LogPrintf("Decals: saved state refused, decal %d holds a value that is not finite\n", i);
            return GetStateSize();
        }
        QuaternionToFrame(q, d.m_aFrame);
        // The third row of the frame is the normal.
        std::memcpy(d.m_vNormal, d.m_aFrame[2], sizeof(d.m_vNormal));
        d.m_fAngle = 0.0f; // the frame already holds the turn
    }
    std::copy(aLoaded, aLoaded + nCount, s_aFxDecals);
    s_nFxDecals = nCount;
    return GetStateSize();
}

namespace
{
constexpr int32_t kDecalStrip = 1;
constexpr int32_t kDecalSphereSemantic = 147; // the decal's sphere: x, y, z, size
constexpr int32_t kDecalBoxSemantic = 148;    // the world-to-decal matrix, three rows of four
constexpr float kDecalTransparency = 1.0f;
constexpr uint32_t kDecalUnlitRgb = 0x808080u;
constexpr float kDecalLitScale = 384.0f;

void DecalAddValue(DynamicDraw* pDraw, int32_t nId, const void* pValue)
{
    AddSemanticValue(nId, pValue, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
}

// Queues the square of the decal: the parameters from its frame (rows already flipped), the colour, and
// the square's centre moved toward the camera by fPull.
DynamicDraw* QueueDecal(const float* P, const float (&frame)[3][3], int32_t nTexture, uint32_t nColour, float fSize,
                        float fPull, int32_t nLayer)
{
    DrawList* pLists = DrawList::Get();
    // Without a draw list or a free command nothing is queued, and the caller gets null.
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, nLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    pCommand->m_fX = P[0], pCommand->m_fY = P[1], pCommand->m_fZ = P[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = kDecalStrip;
    pDraw->m_nVertexCount = 4;
    pDraw->m_pfnCallback = &FxDecalMaterial;
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // refused: not drawn this frame
    // Texture -1 stands for no texture and is passed as handle 0.
    const int32_t nHandle = nTexture == -1 ? 0 : ResourceTextureHandle(uint32_t(nTexture));
    const float fType = kDecalTransparency;
    DecalAddValue(pDraw, GameSemantic(e_GameDiffuseMap), &nHandle);
    DecalAddValue(pDraw, EngineSemantic(e_EngineTransparencyType), &fType);
    const float aSphere[4] = {P[0], P[1], P[2], fSize};
    DecalAddValue(pDraw, GameSemantic(kDecalSphereSemantic), aSphere);
    // The inverse of the frame scaled by the size and moved to P: row i = (axis i, -(P . axis i)) / size.
    float aBox[12] = {};
    // A decal of size 0 gets an all-zero matrix instead of a division by zero.
    const float fInverse = fSize != 0.0f ? 1.0f / fSize : 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float* A = frame[i];
        aBox[4 * i] = A[0] * fInverse;
        aBox[4 * i + 1] = A[1] * fInverse;
        aBox[4 * i + 2] = A[2] * fInverse;
        // With P = (10, 0, 0), the axis (1, 0, 0) and size 5 the row is (0.2, 0, 0, -2). A point
        // at x = 15 maps to 1 and one at x = 5 to -1, so the box spans -1 to 1 on each axis.
        aBox[4 * i + 3] = -(P[0] * A[0] + P[1] * A[1] + P[2] * A[2]) * fInverse;
    }
    DecalAddValue(pDraw, GameSemantic(kDecalBoxSemantic), aBox);
    // The square faces the camera, pulled toward it.
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    float D[3] = {aCamera[0] - P[0], aCamera[1] - P[1], aCamera[2] - P[2]};
    Normalise(D);
    // Two vectors of three floats in a row; the square is spanned along them, and the decal's own
    // frame plays no part in its corners.
    const float* pBasis = GetBillboardViewBasis(0);
    const float* R = pBasis;
    const float* U = pBasis + 3;
    const float C[3] = {P[0] + D[0] * fPull, P[1] + D[1] * fPull, P[2] + D[2] * fPull};
    // Corners in triangle strip order: the first three make one triangle, the last three the
    // other.
    static constexpr float kCorner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const uint32_t nWord = ColourStreamWord(nColour);
    for (int v = 0; v < 4; ++v)
    {
        // The size is a half extent, so the square is twice fSize across.
        for (int k = 0; k < 3; ++k)
            streams.m_pPositions[3 * v + k] = C[k] + fSize * (kCorner[v][0] * R[k] + kCorner[v][1] * U[k]);
        streams.m_pColours[v] = nWord;
        streams.m_pTexCoords[2 * v] = kCorner[v][0] > 0.0f ? 1.0f : 0.0f;
        streams.m_pTexCoords[2 * v + 1] = kCorner[v][1] > 0.0f ? 1.0f : 0.0f;
    }
    return pDraw;
}

// The frame as drawn: the first axis reversed with flip A, the second unless flip B.
void FlippedFrame(const float (&in)[3][3], bool bFlipA, bool bFlipB, float (&out)[3][3])
{
    // Both parameters are references to whole arrays, so sizeof covers all nine floats. The flips
    // go into this copy, so the stored frame and the saved state stay unflipped.
    std::memcpy(out, in, sizeof(out));
    for (int k = 0; k < 3; ++k)
    {
        if (bFlipA)
            out[0][k] = -out[0][k];
        if (!bFlipB)
            out[1][k] = -out[1][k];
    }
}
} // namespace

// Builds alpha, red, green and blue from the ambient light. The weight k falls from 1 at
// luminosity 0 to 0.5 at luminosity 1. With scale 384, k = 1 and an ambient of 0.5 a channel is
// 192. Without a day and night cycle the colour is black.
uint32_t FxDecalLitColour(uint32_t nAlpha, float fScale)
{
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    const float L = pMeteo ? pMeteo->m_fLuminosityLevelReturnValue : 0.0f;
    const float k = (1.0f - L) * 0.5f + 0.5f;
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    uint32_t nRgb = 0;
    for (int c = 0; c < 3; ++c)
    {
        const float fAmbient = pCycle ? pCycle->m_AmbientColor[c] : 0.0f;
        // A bright ambient light would overflow the channel into its neighbour: held to 255.
        const float f = std::clamp(fScale * k * fAmbient, 0.0f, 255.0f);
        nRgb = nRgb << 8 | uint32_t(f);
    }
    return (nAlpha & 0xFFu) << 24 | nRgb;
}

// Alpha stays at 255 until kFadeTime seconds are left, then falls linearly: with half that time
// left it is 127. The clamp holds it at 0 once the expiry has passed.
uint32_t CFX_Decal::GetDrawColour(const SFxDecal& d, float fNow)
{
    const float fLeft = d.m_fExpiry - fNow;
    const uint32_t nAlpha = fLeft < kFadeTime ? uint32_t(std::clamp(fLeft * 255.0f / kFadeTime, 0.0f, 255.0f)) : 255u;
    return d.m_bLit ? FxDecalLitColour(nAlpha, kDecalLitScale) : nAlpha << 24 | kDecalUnlitRgb;
}

void CFX_Decal::Update()
{
    const float fNow = FxDecalNow();
    const float dt = CFxManager::Get().GetUnpausedFrameTime();
    for (int32_t i = 0; i < s_nFxDecals;)
    {
        SFxDecal& d = s_aFxDecals[i];
        if (fNow > d.m_fExpiry)
        {
            // The last decal moves into the gap and the count shrinks, so removal costs one copy.
            // The index must not advance, or the moved decal would miss this frame.
            d = s_aFxDecals[--s_nFxDecals];
            continue; // the moved decal is examined at the same index
        }
        // Advances before the visibility test, whose continue would otherwise repeat the same
        // decal for ever.
        ++i;
        if (d.m_fGrowthSpeed > 0.0f)
        {
            // The speed drops first and the size then uses the new speed. At 100 with -50 a
            // second, a step of 0.1 s gives a speed of 95 and adds 9.5. A step that takes the
            // speed below 0 ends the growth without shrinking the decal.
            d.m_fGrowthSpeed += dt * d.m_fGrowthDeceleration;
            if (d.m_fGrowthSpeed < 0.0f)
                d.m_fGrowthSpeed = 0.0f;
            else
                d.m_fSize += d.m_fGrowthSpeed * dt;
        }
        // Comes after ageing and growth, so decals out of view keep developing and have the right
        // size when seen again.
        if (!ViewTestSphere(d.m_vPos, d.m_fSize * kCullScale, 0))
            continue;
        const uint32_t nColour = GetDrawColour(d, fNow);
        float aCamera[3] = {};
        CKelvarCamera::GetPosition(0, aCamera);
        const float dx = aCamera[0] - d.m_vPos[0], dy = aCamera[1] - d.m_vPos[1], dz = aCamera[2] - d.m_vPos[2];
        // Limits the pull toward the camera: a large decal close by would otherwise have its
        // square moved to or behind the camera. With this cap the centre stays at least
        // kCameraMargin away.
        const float fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
        float frame[3][3];
        FlippedFrame(d.m_aFrame, d.m_bFlipA != 0, d.m_bFlipB != 0, frame);
        QueueDecal(d.m_vPos, frame, d.m_nTexture, nColour, d.m_fSize,
                   std::min(2.0f * d.m_fSize, fDistance - kCameraMargin), kDecalLayer);
    }
}

// Queues one decal from the arguments alone. Nothing is stored, so it does not age, fade or grow,
// and the caller repeats the call for each frame that should show it. Returns null when an input
// is null or the draw is refused.
DynamicDraw* DrawDecalNow(const float* pPosition, const float* pNormal, float fAngle, int32_t nTexture,
                          uint32_t nColour, float fSize, bool bLit, bool bFlipA, bool bFlipB, int32_t nLayer)
{
    if (!pPosition || !pNormal)
        return nullptr;
    float N[3] = {pNormal[0], pNormal[1], pNormal[2]};
    Normalise(N);
    const float H[3] = {0.0f, 1.0f, 0.0f};
    float built[3][3], frame[3][3];
    BuildDecalFrame(N, H, fAngle, built);
    FlippedFrame(built, bFlipA, bFlipB, frame);
    uint32_t nDrawn = nColour;
    if (bLit)
    {
        // Each channel scaled by 3 x k x the ambient component, held to 255.
        const CFX_Meteo* pMeteo = CFX_Meteo::Get();
        const float L = pMeteo ? pMeteo->m_fLuminosityLevelReturnValue : 0.0f;
        const float k = (1.0f - L) * 0.5f + 0.5f;
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        // Alpha passes through unchanged; only the three colour channels are lit.
        nDrawn = nColour & 0xFF000000u;
        for (int c = 0; c < 3; ++c)
        {
            // The shifts are 16, 8 and 0 for red, green and blue. A channel of 128 times 3 is 384,
            // the same as kDecalLitScale, so mid grey comes out here as a lit decal of the table
            // does.
            const float fChannel = float(nColour >> (16 - 8 * c) & 0xFFu);
            const float fAmbient = pCycle ? pCycle->m_AmbientColor[c] : 0.0f;
            nDrawn |= uint32_t(std::clamp(fChannel * 3.0f * k * fAmbient, 0.0f, 255.0f)) << (16 - 8 * c);
        }
    }
    return QueueDecal(pPosition, frame, nTexture, nDrawn, fSize, 2.0f * fSize, nLayer);
}

// The callback QueueDecal sets on its draws. A 0 from DrawDecal is reported as -1; other results
// pass through.
int FxDecalMaterial(MorvaEngine::SDrawItem* pContext)
{
    const int n = DrawDecal(pContext);
    return n == 0 ? -1 : n;
}
