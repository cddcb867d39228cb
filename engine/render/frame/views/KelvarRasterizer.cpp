/*
 * Holds the camera views of a frame twice: the game side fills one set while the render side draws
 * from the other. SetViewCamera turns an orientation and position into a view matrix, its camera
 * matrix and the side slopes that GetSphereViewMask culls with. SnapshotViewState then copies the
 * views, samples every projection and hands over the primitive batch list, after which ApplyView
 * sends a copied view to the device state. The batch storage is split into two halves, so
 * ResetBatchList can start a new list while the render side still holds the last one. The
 * projection mode m_nMode decides how views are scaled, selected and culled.
 */
#include "engine/render/frame/views/KelvarRasterizer.h"

#include "engine/render/frame/handoff/LevelRenderList.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/camera/KelvarCamera.h"

namespace
{
// Cleared by the destructor, so Get returns null after Destroy.
CKelvarRasterizer* s_pRasterizer = nullptr; // main thread creates it; both threads read the pointer

void DefaultProjection(int32_t nSlot, int32_t nMode, float* pOut16)
{
    if (nMode == 1)
        CKelvarCamera::BuildPerspective(nSlot, pOut16);
    else
        CKelvarCamera::BuildProjection(nSlot, pOut16);
}

float DefaultFov(int32_t nSlot)
{
    // Starts at the default, which is therefore the answer if GetFov writes nothing for the slot.
    float f = CKelvarCamera::kDefaultFov;
    CKelvarCamera::GetFov(nSlot, &f);
    return f;
}

SViewProjectionSource s_Source{&DefaultProjection, &DefaultFov}; // set before frames are built

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Swaps rows and columns, so p[6] lands in pOut[9]. The two arrays must not overlap, since
// elements are written while others are still to be read.
void Transpose(float* pOut, const float* p)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pOut[c * 4 + r] = p[r * 4 + c];
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise3(float* v)
{
    const float l = std::sqrt(Dot3(v, v));
    // A zero vector is left as it is rather than divided by zero.
    if (l > 0.0f)
    {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

// No side plane: a projection without a scale on an axis clips nothing across it.
constexpr float kViewSideUnbounded = 1e30f;

// A point (u across its side of the view, z its depth) and the side plane u = t z through the eye: true when
// a sphere of radius r about the point lies wholly outside the plane.
bool ViewOutsideSidePlane(float u, float z, float t, float r)
{
    // Written as a negated comparison so that a NaN slope also counts as no side plane and culls
    // nothing.
    if (!(t < kViewSideUnbounded))
        return false;
    const float fInvLength = 1.0f / std::sqrt(1.0f + t * t);
    // Signed distance from the plane, positive on the outside. With t = 1, u = 14 and z = 10 it is
    // 4 * 0.707 = 2.83, so a sphere of radius 2 is outside and one of radius 3 still touches the
    // view.
    return (u - t * z) * fInvLength > r;
}

void Cross3(float* pOut, const float* a, const float* b)
{
    // The results go through locals, so pOut may be one of the inputs.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    pOut[0] = x;
    pOut[1] = y;
    pOut[2] = z;
}
} // namespace

void SetViewProjectionSource(const SViewProjectionSource* pSource)
{
    // The source is copied, so the caller's struct need not outlive the call; null brings the
    // camera defaults back.
    s_Source = pSource ? *pSource : SViewProjectionSource{&DefaultProjection, &DefaultFov};
}

void GetViewProjection(int32_t nSlot, int32_t nMode, float* pOut16)
{
    // Identity is written first, so a slot out of range or a source without a projection function
    // still yields a usable matrix.
    std::memcpy(pOut16, kIdentity, sizeof(kIdentity));
    if (s_Source.m_pfnProjection && nSlot >= 0 && nSlot < CKelvarRasterizer::kViews)
        s_Source.m_pfnProjection(nSlot, nMode, pOut16);
}

float GetViewFov(int32_t nSlot)
{
    return s_Source.m_pfnFov && nSlot >= 0 && nSlot < CKelvarRasterizer::kViews ? s_Source.m_pfnFov(nSlot)
                                                                               : CKelvarCamera::kDefaultFov;
}

// ---- [SECTION] life ------------------------------------------------------------------------------------

CKelvarRasterizer::CKelvarRasterizer(int32_t nRecords, int32_t nDataBytes)
{
    for (SViewSide* side : {&m_Game, &m_Render})
    {
        for (int v = 0; v < kViews; ++v)
        {
            std::memcpy(side->m_aView[v], kIdentity, sizeof(kIdentity));
            std::memcpy(side->m_aCamera[v], kIdentity, sizeof(kIdentity));
            // Indices 0, 4 and 8 are the diagonal of the 3 x 3 rotation.
            for (int i = 0; i < 9; ++i)
                side->m_aRotation[v][i] = (i % 4 == 0) ? 1.0f : 0.0f;
            side->m_aScale[v][0] = side->m_aScale[v][1] = side->m_aScale[v][2] = 1.0f;
        }
        // Fills the current-view fields from view 0, so they are valid before anything has been
        // selected.
        SelectView(*side, 0);
    }
    for (float* P : m_aRenderProjection)
        std::memcpy(P, kIdentity, sizeof(kIdentity));
    m_nBatchRecords = nRecords > 0 ? nRecords : 0;
    // Rounded down to a multiple of 8, for example 1003 to 1000, which keeps the start of the
    // second half on an 8-byte boundary.
    m_nBatchDataBytes = nDataBytes > 0 ? (nDataBytes & ~7) : 0;
    m_pBatchRecords = m_nBatchRecords ? new SBatchRecord[2 * size_t(m_nBatchRecords)] : nullptr;
    // Allocated with an explicit alignment of 16, so the destructor has to free it through the
    // matching aligned operator delete.
    m_pBatchData = m_nBatchDataBytes ? new (std::align_val_t(16)) uint8_t[2 * size_t(m_nBatchDataBytes)] : nullptr;
    ResetBatchList();
}

CKelvarRasterizer::~CKelvarRasterizer()
{
    // The frame context is detached before the storage goes, but only where it still points at
    // this object, so another rasterizer's registration is left alone.
    if (g_pRasterizer && g_pRasterizer->GetViews() == this)
        g_pRasterizer->SetViews(nullptr);
    if (g_pRasterizer && g_pRasterizer->GetBatchList() == &m_BatchList)
        g_pRasterizer->SetBatchList(nullptr);
    if (s_pRasterizer == this)
        s_pRasterizer = nullptr;
    delete[] m_pBatchRecords;
    if (m_pBatchData)
        ::operator delete[](m_pBatchData, std::align_val_t(16));
}

CKelvarRasterizer* CKelvarRasterizer::Create(int32_t nRecords, int32_t nDataBytes)
{
    // The old rasterizer goes first: its destructor clears s_pRasterizer and the frame context's
    // pointers, which are then set anew.
    Destroy();
    s_pRasterizer = new CKelvarRasterizerDefault(nRecords, nDataBytes);
    if (g_pRasterizer)
    {
        // the frame context's views and primitive records (the scene's overlays list theirs there)
        g_pRasterizer->SetViews(s_pRasterizer);
        g_pRasterizer->SetBatchList(&s_pRasterizer->GetBatchList());
    }
    return s_pRasterizer;
}

CKelvarRasterizer* CKelvarRasterizer::Get() { return s_pRasterizer; }

void CKelvarRasterizer::Destroy() { delete s_pRasterizer; }

// ---- [SECTION] game side -------------------------------------------------------------------------------

void CKelvarRasterizer::SetViewCamera(const float* R, const float* P, const float* S, int32_t a)
{
    if (a < 0 || a >= kViews)
        return;
    std::memcpy(m_Game.m_aRotation[a], R, 9 * sizeof(float));
    std::memcpy(m_Game.m_aPosition[a], P, 3 * sizeof(float));
    float* s = m_Game.m_aScale[a];
    if (m_nMode == 0)
        std::memcpy(s, S, 3 * sizeof(float));
    else
        s[0] = s[1] = s[2] = 1.0f;

    float* V = m_Game.m_aView[a];
    // Points are row vectors, so the translation sits in elements 12 to 14: minus the position
    // measured along each axis. With an identity R and P = (10, 0, 0), the point (12, 0, 0) gets x
    // = 12 - 10 = 2.
    const float v[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0,
                         -(R[0] * P[0] + R[3] * P[1] + R[6] * P[2]), -(R[1] * P[0] + R[4] * P[1] + R[7] * P[2]),
                         -(R[2] * P[0] + R[5] * P[1] + R[8] * P[2]), 1};
    std::memcpy(V, v, sizeof(v));
    // Each view column is scaled by its own factor, translation included: with S[0] = 3 the x of 2
    // becomes 6.
    if (m_nMode == 0)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                V[r * 4 + c] *= S[c];

    // The fourth column is left as it was.
    float* C = m_Game.m_aCamera[a];
    const float aRows[3][3] = {{R[0], R[3], R[6]}, {R[1], R[4], R[7]}, {R[2], R[5], R[8]}};
    for (int r = 0; r < 3; ++r)
    {
        // Dividing by the scale makes this matrix undo the view for an orthonormal R: the x of 6
        // gives 6 / 3 + 10 = 12 again. A zero scale is treated as 1 to avoid the division.
        const float d = (m_nMode == 0 && S[r] != 0.0f) ? S[r] : 1.0f;
        for (int c = 0; c < 3; ++c)
            C[r * 4 + c] = aRows[r][c] / d;
    }
    C[12] = P[0];
    C[13] = P[1];
    C[14] = P[2];

    if (m_nMode == kModePerspective)
    {
        // The frame this view draws: its camera slot's perspective projection (aspect and field of view).
        float aProjection[16];
        GetViewProjection(a, m_nMode, aProjection);
        // The inverse of the projection's scale is the slope of the side plane: a scale of 2 gives
        // x = 0.5 z. It is sampled here, so a later change of the field of view reaches the
        // culling only with the next SetViewCamera.
        m_aHalfTangents[a][0] = aProjection[0] != 0.0f ? std::fabs(1.0f / aProjection[0]) : kViewSideUnbounded;
        m_aHalfTangents[a][1] = aProjection[5] != 0.0f ? std::fabs(1.0f / aProjection[5]) : kViewSideUnbounded;
    }
}

void CKelvarRasterizer::SetScreenConstants()
{
    m_aScreenConstants[0] = 256.0f;
    m_aScreenConstants[1] = 240.0f;
    m_aScreenConstants[2] = 512.0f;
    m_aScreenConstants[3] = 480.0f;
}

// Stored unchecked; GetSphereViewMask limits it to 0 to kViews when it uses it.
void CKelvarRasterizer::SetViewCount(int32_t nCount) { m_nViewCount = nCount; }

// Copies view a into the current-view fields of the given side; an index out of range leaves the
// earlier selection in place.
void CKelvarRasterizer::SelectView(SViewSide& side, int32_t a) const
{
    if (a < 0 || a >= kViews)
        return;
    std::memcpy(side.m_aCurRotation, side.m_aRotation[a], sizeof(side.m_aCurRotation));
    std::memcpy(side.m_aCurPosition, side.m_aPosition[a], sizeof(side.m_aCurPosition));
    std::memcpy(side.m_aCurScale, side.m_aScale[a], sizeof(side.m_aCurScale));
    const float* V = side.m_aView[a];
    if (m_nMode == 0)
    {
        std::memcpy(side.m_aCurView, V, sizeof(side.m_aCurView));
    }
    else
    {
        // Outside mode 0 the current view is rebuilt with its z axis reversed, so depth ahead of
        // the camera is negative here but positive in m_aView. For an identity rotation Z is (0,
        // 0, -1), X is (-1, 0, 0) and Y is (0, 1, 0).
        float Z[3] = {-V[2], -V[6], -V[10]};
        Normalise3(Z);
        const float U[3] = {V[1], V[5], V[9]};
        float X[3], Y[3];
        Cross3(X, U, Z);
        Normalise3(X);
        // Taking Y from Z and X makes the three axes perpendicular even if the stored up axis was
        // not quite so.
        Cross3(Y, Z, X);
        const float* p = side.m_aCurPosition;
        float* o = side.m_aCurView;
        for (int r = 0; r < 3; ++r)
        {
            o[r * 4 + 0] = X[r];
            o[r * 4 + 1] = Y[r];
            o[r * 4 + 2] = Z[r];
            o[r * 4 + 3] = 0.0f;
        }
        // The translation is computed again from the position, because the one in the stored view
        // belongs to the old axes.
        o[12] = -Dot3(X, p);
        o[13] = -Dot3(Y, p);
        o[14] = -Dot3(Z, p);
        o[15] = 1.0f;
    }
    std::memcpy(side.m_aCurCamera, side.m_aCamera[a], sizeof(side.m_aCurCamera));
}

void CKelvarRasterizer::SelectGameView(int32_t nView) { SelectView(m_Game, nView); }

// Returns one bit per view that the sphere may touch. It reads the game side's stored views, so it
// needs SetViewCamera for each counted view but no selection. Only the side planes are tested,
// neither a near nor a far limit.
uint32_t CKelvarRasterizer::GetSphereViewMask(const float* c, float r) const
{
    const int32_t n = m_nViewCount < 0 ? 0 : (m_nViewCount > kViews ? kViews : m_nViewCount);
    // All counted views start as visible, 3 for two views, and each test can only clear its own
    // bit.
    uint32_t mask = (1u << n) - 1u;
    for (int32_t i = 0; i < n; ++i)
    {
        const float* V = m_Game.m_aView[i];
        const float x = c[0] * V[0] + c[1] * V[4] + c[2] * V[8] + V[12];
        const float y = c[0] * V[1] + c[1] * V[5] + c[2] * V[9] + V[13];
        const float z = c[0] * V[2] + c[1] * V[6] + c[2] * V[10] + V[14];
        bool bOut;
        if (m_nMode == kModePerspective)
        {
            // Outside when the sphere lies wholly beyond one of the four side planes of the drawn frame
            // (x = ±t z across, y = ±t z up): the centre's distance from the plane exceeds the radius.
            bOut = ViewOutsideSidePlane(std::fabs(x), z, m_aHalfTangents[i][0], r) ||
                   ViewOutsideSidePlane(std::fabs(y), z, m_aHalfTangents[i][1], r);
        }
        else
        {
            const float* S = m_Game.m_aScale[i];
            // The side planes here are x = ±z and y = ±z, at 45 degrees, so a distance r from a
            // plane is r times the square root of 2 along x. With scale 1, r = 1 and z = 10 the
            // limit is 11.414: x = 11.5 is out, x = 11.3 is in.
            const float r2 = r * 1.4142f;
            const float zx = z + r2 * S[0];
            const float zy = z + r2 * S[1];
            bOut = x > zx || zx < -x || y > zy || zy < -y;
        }
        if (bOut)
            mask &= ~(1u << i);
    }
    return mask;
}

void CKelvarRasterizer::BuildFrameViews()
{
    ClearViews();
    BuildCameraViews();
    CKelvarCamera::UpdateViews();
    UpdateLevelShadowViews();
}

void CKelvarRasterizer::SubmitRequestedDraws()
{
    if (CLevelRenderList* pList = CLevelRenderList::Get())
        pList->SubmitRequested();
}

// Hands the finished game-side frame to the render side. No lock is taken, so the render side must
// not be reading its copies during the call.
void CKelvarRasterizer::SnapshotViewState()
{
    // Only the view arrays and the current view; count, mode and constants are read where they are.
    m_Render = m_Game;
    // The camera slots are read here, never while the frame is drawn.
    for (int32_t v = 0; v < kViews; ++v)
        GetViewProjection(v, m_nMode, m_aRenderProjection[v]);
    // Closed before the copy, so the render side receives a list without a half-finished record.
    // The copy shares the records' storage, which is why the next ResetBatchList moves to the
    // other half.
    if (m_BatchList.m_bOpen)
        BatchListClose(&m_BatchList);
    m_RenderBatchList = m_BatchList;
}

void CKelvarRasterizer::ResetBatchList()
{
    // The half the render side holds stays as it is: the other one starts over.
    const size_t nHalf = m_RenderBatchList.m_pFirst == m_pBatchRecords && m_pBatchRecords ? 1 : 0;
    // With 100 records per half, half 1 starts at record 100. Two resets without a snapshot
    // between them start the same half again.
    SBatchRecord* pRecords = m_pBatchRecords ? m_pBatchRecords + nHalf * size_t(m_nBatchRecords) : nullptr;
    uint8_t* pData = m_pBatchData ? m_pBatchData + nHalf * size_t(m_nBatchDataBytes) : nullptr;
    BatchListReset(&m_BatchList, pRecords, static_cast<size_t>(m_nBatchRecords), pData,
                   static_cast<size_t>(m_nBatchDataBytes));
}

void CKelvarRasterizer::CloseBatchRecord()
{
    // Works on the render side's copy of the list; the game side's list is closed in
    // SnapshotViewState.
    if (m_RenderBatchList.m_bOpen)
        BatchListClose(&m_RenderBatchList);
}

// Lists one line as a record of two vertices. False when no record could be had or its vertex data
// would not fit.
bool CKelvarRasterizer::AddLine(const SLineEndpoint& a, const SLineEndpoint& b)
{
    SBatchRecord* rec = BatchListPush(&m_BatchList, nullptr, kLineKind, kLineVertexBytes, 0);
    if (!rec)
        return false;
    if (rec->m_pElements + 2 * kLineVertexBytes > m_BatchList.m_pDataEnd)
    {
        // The record is already in the list, so it is emptied rather than removed.
        rec->m_nCount = 0;
        return false;
    }
    // Zeroed first so that vertex bytes beyond the endpoint's own data hold no leftovers from an
    // earlier frame.
    std::memset(rec->m_pElements, 0, 2 * kLineVertexBytes);
    std::memcpy(rec->m_pElements, &a, sizeof(SLineEndpoint));
    std::memcpy(rec->m_pElements + kLineVertexBytes, &b, sizeof(SLineEndpoint));
    rec->m_nCount = 2;
    return true;
}

// ---- [SECTION] render side -----------------------------------------------------------------------------

void CKelvarRasterizer::SelectRenderView(int32_t nView) { SelectView(m_Render, nView); }

void CKelvarRasterizer::ApplyView(int32_t nView)
{
    SelectRenderView(nView);
    const float* P = GetRenderProjection(nView);
    float t[16];
    // The stored matrices are laid out for row vectors, so both are transposed before they go to
    // the device state.
    Transpose(t, m_Render.m_aCurView);
    SetViewMatrix(t);
    // An index out of range gives an identity projection, while the view matrix stays that of the
    // last valid selection.
    Transpose(t, P ? P : kIdentity);
    SetProjectionMatrix(t);
}

const float* CKelvarRasterizer::GetRenderProjection(int32_t nView) const
{
    // These are the projections sampled by SnapshotViewState, so camera changes made since then do
    // not show.
    return nView >= 0 && nView < kViews ? m_aRenderProjection[nView] : nullptr;
}

void CKelvarRasterizer::SelectView(int32_t a)
{
    // -1 stands for no particular view: the viewport covers the whole back buffer and the view
    // mask is empty.
    if (a == -1)
    {
        m_nCurrentView = -1;
        SetViewport(0, 0, GetBackBufferWidth(), GetBackBufferHeight());
        SetCurrentViewMask(0);
        return;
    }
    // An index beyond the view count falls back to view 0 for the stored view only. With two
    // views, index 5 stores 0, takes its size from viewport 5 if there is one, and sets mask 32.
    m_nCurrentView = (a >= 0 && a < m_nViewCount) ? a : 0;
    float w = 0.0f, h = 0.0f;
    ViewportGetSize((a >= 0 && a < kViewportCount) ? a : m_nCurrentView, &w, &h);
    SetViewport(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
    // The mask follows the index given, not the one stored.
    SetCurrentViewMask(a >= 0 && a < 32 ? (1u << a) : 0u);
}

// ---- [SECTION] scene views -----------------------------------------------------------------------------

uint32_t CKelvarRasterizer::GetSphereViewMask(const SVec3& vCentre, float fRadius)
{
    const float c[3] = {vCentre.x, vCentre.y, vCentre.z};
    return static_cast<const CKelvarRasterizer*>(this)->GetSphereViewMask(c, fRadius);
}

bool CKelvarRasterizer::GetCurrentCameraPosition(SVec3* pOut)
{
    // The position of the view last chosen with SelectGameView; a camera set since then does not
    // show until it is selected.
    pOut->x = m_Game.m_aCurPosition[0];
    pOut->y = m_Game.m_aCurPosition[1];
    pOut->z = m_Game.m_aCurPosition[2];
    return true;
}

void CKelvarRasterizer::SetView(int32_t nView, const float* pOrientation9, const float* pPosition3,
                                const float* pScales3)
{
    SetViewCamera(pOrientation9, pPosition3, pScales3, nView);
}

bool CKelvarRasterizer::GetViewportPixelSize(float* pWidth, float* pHeight)
{
    // Without a display the outputs are left untouched; with one they are written even when the
    // answer is false for an empty viewport 0.
    if (!GetDisplay())
        return false;
    ViewportGetSize(0, pWidth, pHeight);
    return *pWidth > 0.0f && *pHeight > 0.0f;
}
