#pragma once
// View and projection maths of the camera slots.
//
// Once per frame each shown slot becomes a SlotView with a view and a projection matrix for the renderer;
// the same records answer projections between world points, viewports and the 640 x 480 virtual screen.
// Matrices are 16 floats, row-major, for row vectors: p' = (p, 1) M, element [r][c] at 4r + c.
// The renderer's projection convention (0 or 1) selects the view maths.
#include <cstdint>

// What one slot's view is built from: the camera, its viewport and the display.
struct SCameraViewInput
{
    float m_aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // right, up, forward rows
    float m_aPosition[3] = {0, 0, 0};
    float m_fFov = 40.0f;                 // degrees
    float m_fNear = 6.0f;
    float m_fFar = 69500.0f;
    float m_fViewportX = 0.0f;            // pixels
    float m_fViewportY = 0.0f;
    float m_fViewportW = 640.0f;
    float m_fViewportH = 480.0f;
    float m_fAbsoluteOriginX = 0.0f;      // origin with the linked viewports' origins added (aspect mode 2)
    float m_fAbsoluteOriginY = 0.0f;
    int32_t m_nViewportPixelW = 640;      // whole pixels
    int32_t m_nViewportPixelH = 480;
    int32_t m_nAspectMode = 0;            // 0 plain, 1 fit, 2 fit with offset
    int32_t m_nDisplayW = 640;            // pixels
    int32_t m_nDisplayH = 480;
    int32_t m_nDisplayFormat = 0;         // 2, 3, 4 select the convention-0 view-scale factors
};

struct SlotView
{
    float m_fViewportX, m_fViewportY;     // pixels
    float m_fViewportW, m_fViewportH;     // pixels
    float m_fFov;                         // radians
    float m_fAspect;                      // viewport width / height
    float m_aPosition[3];
    float m_aOrientation[9];              // right, up, forward rows
    float m_aView[16];
    float m_aProjection[16];
};

namespace CameraMath
{
inline constexpr float kVirtualScreenW = 640.0f;
inline constexpr float kVirtualScreenH = 480.0f;

// Fills the view record of one slot for the convention.
void BuildSlotView(const SCameraViewInput& in, int32_t nConvention, SlotView& out);

inline constexpr int32_t kSlotViewCount = 4;
// The four slot views (process-wide; written by the main thread before the frame hand-off).
SlotView* GetSlotViews();
// Rebuilds the views of the shown slots (ppInputs[i] null = viewport i not shown) at most once per frame
// number; false when this frame's views were already built.
bool UpdateSlotViews(int32_t nFrame, const SCameraViewInput* const* ppInputs, int32_t nConvention);

// Convention 1 view: z = -forward, x = unit(up x z), y = z x x, translated by the position.
void BuildViewMatrix(const float* pOrientation9, const float* pPosition3, float* pOut16);
// Convention 1 projection (fov in degrees).
void BuildPerspective(float fFovDeg, float fNear, float fFar, float fAspect, float* pOut16);
// Convention 0 projection with the slot's aspect mode.
void BuildProjection(const SCameraViewInput& in, float* pOut16);
// Convention 0 scales: (k d, (w / h) k d, 1) with k = 1 / tan(fov / 2); (1, 1, 1) in convention 1.
void GetViewScale(const SCameraViewInput& in, int32_t nConvention, float* pOut3);
void GetProjectionScale(float fFovDeg, float fWidth, float fHeight, int32_t nConvention, float* pOut3);

// Viewport coordinates of a world point: x 0..1 left to right, y 0..1 top to bottom (z as the convention
// writes it).
void ProjectToViewport(const SlotView& view, int32_t nConvention, const float* pPoint3, float* pOut3);
// The point on the 640 x 480 virtual screen.
void ProjectToScreen(const SlotView& view, int32_t nConvention, int32_t nDisplayW, int32_t nDisplayH,
                     const float* pPoint3, float* pOut2);
// The world point at depth in front of the camera under a virtual-screen point; another convention
// leaves out unchanged.
void UnprojectFromScreen(const SlotView& view, int32_t nConvention, int32_t nDisplayW, int32_t nDisplayH,
                         float fScreenX, float fScreenY, float fDepth, float* pOut3);

// p.x row 0 + p.y row 1 + p.z row 2 + row 3 of a 4x3 matrix (12 floats).
void TransformPoint(const float* pMatrix12, const float* p, float* pOut3);
void Cross(const float* a, const float* b, float* pOut3);
// Row-major 3x3 of the quaternion (x, y, z, w), scaled so that any non-zero length works.
void QuaternionToMatrix(const float* q, float* pOut9);
// v rotated by angle (radians) about the axis: v times the matrix of (axis sin(a/2), cos(a/2)).
void RotateAroundAxis(const float* pAxis3, float fAngle, const float* v, float* pOut3);
}  // namespace CameraMath
