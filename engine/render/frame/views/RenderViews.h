#pragma once
// The view table: 32 views (the camera views, then views that the shadow renderer adds), each a frustum
// given by a matrix or a sphere. The view bit a draw command carries refers to this table.
//
// Game thread: cleared and filled while a frame is built; read by the drawing side between frames.
#include <cstdint>

static constexpr int kRenderViews = 32;

struct SRenderView
{
    float m_aMatrix[16];   // row-major; a point p maps to (p, 1) x matrix
    float m_aPlanes[6][4]; // inner side: a x + b y + c z + d > 0
    float m_aCentre[3];
    float m_fRadius;
    bool m_bUsed;
    int32_t m_nKind;       // 0 frustum, 1 sphere
};

// Whether the sphere touches the entry (an entry not in use touches nothing).
inline bool SphereTouchesView(const SRenderView& v, const float* c, float r)
{
    if (!v.m_bUsed)
        return false;
    if (v.m_nKind == 1)
    {
        // Distance below the radii's sum, compared squared.
        const float dx = c[0] - v.m_aCentre[0], dy = c[1] - v.m_aCentre[1], dz = c[2] - v.m_aCentre[2];
        const float s = r + v.m_fRadius;
        return s > 0.0f && dx * dx + dy * dy + dz * dz < s * s;
    }
    for (const auto& pl : v.m_aPlanes)
        if (pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3] <= -r)
            return false;
    return true;
}

// Every entry not in use.
void ClearViews();
// Entries 0 to view count − 1: the rasterizer's game view i times camera slot i's projection.
void BuildCameraViews();
// Frustum from a column-vector matrix (stored transposed). Views above 31 are ignored.
void SetViewFrustum(int32_t nView, const float* pMatrix16);
void SetViewSphere(int32_t nView, const float* pCentre3, float fRadius);
// Bit i set when entry i is in use and touched by the sphere.
uint32_t GetSphereViewMask(const float* pCentre3, float fRadius);
// 1 << i for a touched sphere entry, 1 for a touched frustum entry, 0 otherwise (also unused entries).
uint32_t ViewTestSphere(const float* pCentre3, float fRadius, int32_t nView);
uint32_t GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3);
const SRenderView* GetRenderView(int32_t nView); // null out of range
