/*
 * Holds the table of view volumes and answers which of them a sphere or box may touch. A frame
 * clears the table first, then fills entries from the rasterizer's cameras, from given matrices or
 * as spheres; matrices are turned into normalised planes at that point, so that queries only
 * evaluate distances. The mask queries scan the whole table and return one bit per entry, while
 * the used flag and the kind decide which of an entry's fields count.
 */
#include "engine/render/frame/views/RenderViews.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/math/EngineMatrix.h"
#include "engine/render/frame/views/KelvarRasterizer.h"

namespace
{
SRenderView s_aViews[kRenderViews] = {}; // game thread (see the header)

// A column of the row-major matrix holds the coefficients of one clip component, so adding or
// subtracting columns gives a plane directly. For p = 0 it is w - x, positive where x is below w.
void ExtractPlanes(SRenderView& v)
{
    const float* M = v.m_aMatrix;
    auto col = [M](int j, int r) { return M[r * 4 + j]; };
    for (int p = 0; p < 6; ++p)
    {
        const int j = p < 2 ? 0 : (p < 4 ? 1 : 2);
        // Planes: 3 − 0, 3 + 0, 3 + 1, 3 − 1, 3 − 2, 3 + 2.
        const float sign = (p == 0 || p == 3 || p == 4) ? -1.0f : 1.0f;
        float* pl = v.m_aPlanes[p];
        for (int r = 0; r < 4; ++r)
            pl[r] = col(3, r) + sign * col(j, r);
        // Dividing all four coefficients by the normal's length makes plane distances true
        // lengths, which the sphere test compares with a radius. A zero normal is left undivided.
        const float l = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
        if (l > 0.0f)
            for (float& f : v.m_aPlanes[p])
                f /= l;
    }
}

float PlaneDistance(const float* pl, float x, float y, float z) { return pl[0] * x + pl[1] * y + pl[2] * z + pl[3]; }

// May report a touch for a box that is outside, but near a corner of the frustum, since it rejects
// only when a single plane has all eight corners on or behind it.
bool BoxTouches(const SRenderView& v, const float* c, const float* e)
{
    if (!v.m_bUsed)
        return false;
    if (v.m_nKind == 1)
    {
        const float dx = c[0] - v.m_aCentre[0], dy = c[1] - v.m_aCentre[1], dz = c[2] - v.m_aCentre[2];
        // The box is replaced by its bounding sphere: half extents 1, 2, 2 give a radius of 3.
        const float le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        return std::sqrt(dx * dx + dy * dy + dz * dz) < le + v.m_fRadius;
    }
    for (const auto& pl : v.m_aPlanes)
    {
        bool bAllOutside = true;
        for (int k = 0; k < 8 && bAllOutside; ++k)
        {
            // The bits of k choose the corner's signs: k = 5 is +x, -y, +z.
            const float x = c[0] + ((k & 1) ? e[0] : -e[0]);
            const float y = c[1] + ((k & 2) ? e[1] : -e[1]);
            const float z = c[2] + ((k & 4) ? e[2] : -e[2]);
            bAllOutside = PlaneDistance(pl, x, y, z) <= 0.0f;
        }
        if (bAllOutside)
            return false;
    }
    return true;
}
} // namespace

void ClearViews()
{
    // Only the flag is reset; old matrices and planes remain, so readers of an entry must check
    // m_bUsed first.
    for (SRenderView& v : s_aViews)
        v.m_bUsed = false;
}

void BuildCameraViews()
{
    CKelvarRasterizer* r = CKelvarRasterizer::Get();
    if (!r)
        return;
    const int32_t n = r->GetViewCount();
    for (int32_t i = 0; i < n && i < CKelvarRasterizer::kViews; ++i)
    {
        // m_aCurView, read below, belongs to the selected view, so the selection has to come
        // first.
        r->SelectGameView(i);
        float P[16];
        GetViewProjection(i, r->m_nMode, P);
        SRenderView& v = s_aViews[i];
        Matrix44Multiply(v.m_aMatrix, r->m_Game.m_aCurView, P);
        ExtractPlanes(v);
        v.m_bUsed = true;
        v.m_nKind = 0;
    }
}

void SetViewFrustum(int32_t nView, const float* M)
{
    if (nView < 0 || nView >= kRenderViews)
        return;
    SRenderView& v = s_aViews[nView];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            v.m_aMatrix[c * 4 + r] = M[r * 4 + c];
    // The loop above has brought the matrix to the row-vector layout that ExtractPlanes expects,
    // moving M[3] to element 12.
    ExtractPlanes(v);
    v.m_bUsed = true;
    v.m_nKind = 0;
}

void SetViewSphere(int32_t nView, const float* pCentre3, float fRadius)
{
    if (nView < 0 || nView >= kRenderViews)
        return;
    SRenderView& v = s_aViews[nView];
    std::memcpy(v.m_aCentre, pCentre3, sizeof(v.m_aCentre));
    v.m_fRadius = fRadius;
    v.m_bUsed = true;
    // The entry's matrix and planes keep their earlier contents; kind 1 makes the tests use the
    // centre and radius instead.
    v.m_nKind = 1;
}

uint32_t GetSphereViewMask(const float* pCentre3, float fRadius)
{
    uint32_t mask = 0;
    for (int i = 0; i < kRenderViews; ++i)
        if (SphereTouchesView(s_aViews[i], pCentre3, fRadius))
            mask |= 1u << i;
    return mask;
}

uint32_t ViewTestSphere(const float* pCentre3, float fRadius, int32_t nView)
{
    if (nView < 0 || nView >= kRenderViews)
        return 0;
    const SRenderView& v = s_aViews[nView];
    if (!SphereTouchesView(v, pCentre3, fRadius))
        return 0;
    // For view 5 a touched sphere entry gives 32 but a touched frustum gives 1, so the result is
    // not a view mask in general; test it against zero.
    return v.m_nKind == 1 ? (1u << nView) : 1u;
}

uint32_t GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3)
{
    uint32_t mask = 0;
    for (int i = 0; i < kRenderViews; ++i)
        if (BoxTouches(s_aViews[i], pCentre3, pHalfExtents3))
            mask |= 1u << i;
    return mask;
}

const SRenderView* GetRenderView(int32_t nView)
{
    // An entry that is not in use is returned as well.
    return nView >= 0 && nView < kRenderViews ? &s_aViews[nView] : nullptr;
}
