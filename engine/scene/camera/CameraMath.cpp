// View and projection maths of the camera slots.
#include "engine/scene/camera/CameraMath.h"
#include "engine/foundation/math/MathConstants.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace CameraMath
{
namespace
{
// Builds a view and a projection matrix per slot and maps points between world, viewport and
// virtual screen with the stored result. UpdateSlotViews fills the shared records through
// BuildSlotView, and the projection functions work from the record they are handed. In convention
// 1 the field of view sits in the projection matrix; in convention 0 the view matrix carries it as
// a scale and the projection holds only the aspect fit and the depth range. A record must
// therefore be read with the convention it was built with.
inline float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalises v in place; a zero-length vector is left as it is (false).
inline bool Normalise(float* v)
{
    const float l = std::sqrt(Dot3(v, v));
    // Written as a negated test so that a NaN length is refused too.
    if (!(l > 1e-20f))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= l;
    return true;
}

// A zero divisor gives 0 instead of infinity, so an empty viewport or display yields zero terms
// rather than spreading inf or NaN through the matrices.
inline float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// (x, y, z, 1) M for a 4x4 row-major matrix.
inline void Transform4(const float* m, const float* p, float* pOut4)
{
    for (int c = 0; c < 4; ++c)
        pOut4[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

// The display size used by the convention-0 view scale factor.
float FormatFactor(int32_t nFormat)
{
    switch (nFormat)
    {
    case 2:
        return 0.75f;
    case 3:
        return 0.8333334f;
    case 4:
        return 0.8000001f;
    default:
        return 1.0f;
    }
}
}  // namespace

void BuildViewMatrix(const float* pOrientation9, const float* p, float* m)
{
    const float* right = pOrientation9;
    const float* up = pOrientation9 + 3;
    const float* forward = pOrientation9 + 6;
    // The camera looks down its negative z axis here, so the third axis is the reversed forward
    // row.
    float z[3] = {-forward[0], -forward[1], -forward[2]};
    if (!Normalise(z))
    {
        z[0] = z[1] = 0.0f;
        z[2] = -1.0f;
    }
    float x[3];
    // With up (0, 1, 0) and forward (0, 0, 1), z is (0, 0, -1) and x comes out as (-1, 0, 0),
    // opposite to the default right row. Convention 0 gets the same mirroring from the minus sign
    // in its projection.
    Cross(up, z, x);
    if (!Normalise(x))
    {
        // Up parallel to forward (or zero): keep the camera's own right row.
        std::memcpy(x, right, sizeof(x));
        if (!Normalise(x))
        {
            x[0] = 1.0f;
            x[1] = x[2] = 0.0f;
        }
    }
    float y[3];
    Cross(z, x, y);
    std::memset(m, 0, 16 * sizeof(float));
    for (int r = 0; r < 3; ++r)
    {
        m[4 * r + 0] = x[r];
        m[4 * r + 1] = y[r];
        m[4 * r + 2] = z[r];
    }
    // The axes stand in the columns, so these dot products move the camera position to the origin:
    // p times the matrix gives 0 on all three axes.
    m[12] = -Dot3(x, p);
    m[13] = -Dot3(y, p);
    m[14] = -Dot3(z, p);
    m[15] = 1.0f;
}

void BuildPerspective(float fFovDeg, float fNear, float fFar, float fAspect, float* m)
{
    // Here the field of view is vertical: 90 degrees gives y = 1, and the x scale is that divided
    // by the aspect.
    const float y = SafeDiv(1.0f, std::tan(fFovDeg * 0.017453292f * 0.5f));
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = SafeDiv(y, fAspect);
    m[5] = y;
    // Together with m[14] this maps depth to 0..1: z = -near gives 0, and z = -far gives far,
    // which the divide by w = -z turns into 1.
    m[10] = SafeDiv(fFar, fNear - fFar);
    m[11] = -1.0f;
    m[14] = SafeDiv(fNear * fFar, fNear - fFar);
}

void BuildProjection(const SCameraViewInput& in, float* m)
{
    const float W = float(in.m_nDisplayW), H = float(in.m_nDisplayH);
    const float w = in.m_fViewportW, h = in.m_fViewportH;
    float g = 1.0f, hx = 1.0f, mx = 0.0f, ly = 0.0f;
    // Picks the smaller of w / W and h / H. For a 320 x 480 viewport on a 640 x 480 display, 1.333
    // > 0.667 selects 320 / 640 = 0.5.
    const float fit = (SafeDiv(W, H) > SafeDiv(w, h)) ? SafeDiv(w, W) : SafeDiv(h, H);
    if (in.m_nAspectMode == 1)
        g = hx = fit;
    else if (in.m_nAspectMode == 2)
    {
        // A viewport reaching past the display is drawn in the part that shows, offset to match.
        const auto axis = [](float o, float size, float total, float& scale, float& offset) {
            // Tested first, so it wins when both ends overhang. Origin 500, size 200 and total 640
            // leave 140 showing: scale 0.7, offset 60 / 140 = 0.43.
            if (total < o + size)
            {
                scale = SafeDiv(total - o, size);
                offset = SafeDiv(o + size - total, total - o);
            }
            else if (o < 0.0f)
            {
                // Origin -50 with size 200 leaves 150 showing: scale 0.75, offset -50 / 150 =
                // -0.33.
                scale = SafeDiv(o + size, size);
                offset = SafeDiv(o, o + size);
            }
            else
            {
                scale = 1.0f;
                offset = 0.0f;
            }
        };
        axis(in.m_fAbsoluteOriginX, w, W, hx, mx);
        axis(in.m_fAbsoluteOriginY, h, H, g, ly);
        hx *= fit;
        g *= fit;
    }
    const float n = in.m_fNear, f = in.m_fFar;
    std::memset(m, 0, 16 * sizeof(float));
    // The minus mirrors x, because the right row points to the left of the picture;
    // UnprojectFromScreen relies on the same sign.
    m[0] = -SafeDiv(1.0f, hx);
    m[5] = SafeDiv(1.0f, g);
    // The offsets multiply z, and w equals z through m[11], so after the divide they are a
    // constant shift at any depth.
    m[8] = mx;
    m[9] = ly;
    // Near maps to 0 and far to 1 after the divide by w = z.
    m[10] = SafeDiv(f, f - n);
    m[11] = 1.0f;
    m[14] = -SafeDiv(n * f, f - n);
}

void GetProjectionScale(float fFovDeg, float fWidth, float fHeight, int32_t nConvention, float* pOut3)
{
    if (nConvention == 1)
    {
        pOut3[0] = pOut3[1] = pOut3[2] = 1.0f;
        return;
    }
    const float k = SafeDiv(1.0f, std::tan(fFovDeg * kPi / 360.0f));
    pOut3[0] = k;
    // The wider axis sets the angle in this convention: at 90 degrees k is 1, so 640 x 480 gives
    // scales 1 and 1.333.
    pOut3[1] = SafeDiv(fWidth, fHeight) * k;
    pOut3[2] = 1.0f;
}

void GetViewScale(const SCameraViewInput& in, int32_t nConvention, float* pOut3)
{
    GetProjectionScale(in.m_fFov, float(in.m_nViewportPixelW), float(in.m_nViewportPixelH), nConvention, pOut3);
    if (nConvention != 1)
    {
        const float d = FormatFactor(in.m_nDisplayFormat);
        pOut3[0] *= d;
        pOut3[1] *= d;
    }
}

void BuildSlotView(const SCameraViewInput& in, int32_t nConvention, SlotView& out)
{
    out.m_fViewportX = in.m_fViewportX;
    out.m_fViewportY = in.m_fViewportY;
    out.m_fViewportW = in.m_fViewportW;
    out.m_fViewportH = in.m_fViewportH;
    // Taken from the whole-pixel size, not from the float viewport; a height of zero or less falls
    // back to a square aspect.
    out.m_fAspect = in.m_nViewportPixelH > 0 ? float(in.m_nViewportPixelW) / float(in.m_nViewportPixelH) : 1.0f;
    std::memcpy(out.m_aOrientation, in.m_aOrientation, sizeof(out.m_aOrientation));
    std::memcpy(out.m_aPosition, in.m_aPosition, sizeof(out.m_aPosition));
    out.m_fFov = in.m_fFov * 2.0f * 3.1416f / 360.0f;
    if (nConvention == 1)
    {
        BuildViewMatrix(in.m_aOrientation, in.m_aPosition, out.m_aView);
        BuildPerspective(in.m_fFov, in.m_fNear, in.m_fFar, out.m_fAspect, out.m_aProjection);
        return;
    }
    float s[3];
    GetViewScale(in, nConvention, s);
    float* m = out.m_aView;
    std::memset(m, 0, 16 * sizeof(float));
    for (int axis = 0; axis < 3; ++axis)
    {
        // Each orientation row becomes a column, and its scale multiplies the translation as well,
        // so the scaling acts on the finished camera-space coordinate.
        const float* row = in.m_aOrientation + 3 * axis;
        for (int r = 0; r < 3; ++r)
            m[4 * r + axis] = row[r] * s[axis];
        m[12 + axis] = -Dot3(row, in.m_aPosition) * s[axis];
    }
    m[15] = 1.0f;
    BuildProjection(in, out.m_aProjection);
}

namespace
{
SlotView g_aSlotViews[kSlotViewCount];  // main thread
int32_t g_nSlotViewFrame = INT32_MIN;    // frame number of the last rebuild
}  // namespace

SlotView* GetSlotViews() { return g_aSlotViews; }

bool UpdateSlotViews(int32_t nFrame, const SCameraViewInput* const* ppInputs, int32_t nConvention)
{
    // The frame number alone decides: a second call in the same frame is refused even if the
    // inputs or the convention differ.
    if (nFrame == g_nSlotViewFrame)
        return false;
    g_nSlotViewFrame = nFrame;
    // A slot without input keeps the record from its last rebuild.
    for (int32_t i = 0; i < kSlotViewCount; ++i)
        if (ppInputs && ppInputs[i])
            BuildSlotView(*ppInputs[i], nConvention, g_aSlotViews[i]);
    return true;
}

void ProjectToViewport(const SlotView& view, int32_t nConvention, const float* pPoint3, float* pOut3)
{
    const float p[4] = {pPoint3[0], pPoint3[1], pPoint3[2], 1.0f};
    float v[4], c[4];
    Transform4(view.m_aView, p, v);
    v[3] = 1.0f;
    Transform4(view.m_aProjection, v, c);
    if (nConvention == 1)
    {
        pOut3[0] = SafeDiv(c[0], c[3]);
        pOut3[1] = SafeDiv(c[1], c[3]);
        pOut3[2] = SafeDiv(c[2], c[3]);
    }
    else
    {
        pOut3[0] = SafeDiv(c[0], c[3]);
        pOut3[1] = SafeDiv(c[1], c[3]);
        // Here z is the distance along forward, negative behind the camera, whereas convention 1
        // returns the 0..1 depth.
        pOut3[2] = c[3];
    }
    // Maps -1..1 to 0..1 and turns y over, so y = 1 becomes 0 at the top. A point in the camera
    // plane has w = 0, which SafeDiv turns into the viewport centre (0.5, 0.5).
    pOut3[0] = (pOut3[0] + 1.0f) / 2.0f;
    pOut3[1] = 1.0f - (pOut3[1] + 1.0f) / 2.0f;
}

void ProjectToScreen(const SlotView& view, int32_t nConvention, int32_t nDisplayW, int32_t nDisplayH,
                     const float* pPoint3, float* pOut2)
{
    float uv[3];
    ProjectToViewport(view, nConvention, pPoint3, uv);
    // Viewport to display pixels, then to virtual units: uv 0.5 in a 320-wide viewport at x 320 is
    // pixel 480, or 240 on a 1280-wide display.
    pOut2[0] = SafeDiv((view.m_fViewportW * uv[0] + view.m_fViewportX) * kVirtualScreenW, float(nDisplayW));
    pOut2[1] = SafeDiv((view.m_fViewportH * uv[1] + view.m_fViewportY) * kVirtualScreenH, float(nDisplayH));
}

void UnprojectFromScreen(const SlotView& view, int32_t nConvention, int32_t nDisplayW, int32_t nDisplayH,
                         float fScreenX, float fScreenY, float fDepth, float* pOut3)
{
    const float px = float(nDisplayW) * fScreenX / kVirtualScreenW;
    const float py = float(nDisplayH) * fScreenY / kVirtualScreenH;
    const float ox = view.m_fViewportX, oy = view.m_fViewportY, w = view.m_fViewportW, h = view.m_fViewportH;
    const float* right = view.m_aOrientation;
    const float* up = view.m_aOrientation + 3;
    const float* forward = view.m_aOrientation + 6;
    if (nConvention == 1)
    {
        const float t = std::tan(view.m_fFov / 2.0f);
        const float y = (1.0f - 2.0f * SafeDiv(py - oy, h)) * t * fDepth;
        const float x = (2.0f * SafeDiv(px - ox, w) - 1.0f) * t * fDepth * view.m_fAspect;
        // Columns 0, 1 and 2 of the view matrix are right, up and -forward.
        for (int i = 0; i < 3; ++i)
            pOut3[i] = view.m_aPosition[i] + x * view.m_aView[4 * i + 0] + y * view.m_aView[4 * i + 1] -
                       fDepth * view.m_aView[4 * i + 2];
    }
    else if (nConvention == 0)
    {
        // The angle is horizontal, so the half height takes 480 / 640 of it: 90 degrees at depth
        // 100 gives l = 75, and with aspect 4 / 3 r = 100.
        const float l = std::tan(view.m_fFov / 2.0f) * fDepth * kVirtualScreenH / kVirtualScreenW;
        const float r = l * view.m_fAspect;
        const float u = SafeDiv(px - ox, w), v = SafeDiv(py - oy, h);
        for (int i = 0; i < 3; ++i)
            pOut3[i] = view.m_aPosition[i] + fDepth * forward[i] + r * (1.0f - 2.0f * u) * right[i] +
                       l * (1.0f - 2.0f * v) * up[i];
    }
}

void TransformPoint(const float* m, const float* p, float* pOut3)
{
    // The local result lets pOut3 be the same array as p; Cross and RotateAroundAxis do likewise.
    float r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
    std::memcpy(pOut3, r, sizeof(r));
}

void Cross(const float* a, const float* b, float* pOut3)
{
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(pOut3, r, sizeof(r));
}

void QuaternionToMatrix(const float* q, float* m)
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length makes the result independent of the quaternion's scale. For a
    // zero quaternion all products vanish and the matrix is the identity.
    const float e = n != 0.0f ? 2.0f / n : 1.0f;
    m[0] = 1.0f - e * (y * y + z * z);
    m[1] = e * (x * y - w * z);
    m[2] = e * (x * z + w * y);
    m[3] = e * (x * y + w * z);
    m[4] = 1.0f - e * (x * x + z * z);
    m[5] = e * (y * z - w * x);
    m[6] = e * (x * z - w * y);
    m[7] = e * (y * z + w * x);
    m[8] = 1.0f - e * (x * x + y * y);
}

void RotateAroundAxis(const float* pAxis3, float fAngle, const float* v, float* pOut3)
{
    const float s = std::sin(fAngle / 2.0f);
    const float q[4] = {pAxis3[0] * s, pAxis3[1] * s, pAxis3[2] * s, std::cos(fAngle / 2.0f)};
    float m[9];
    QuaternionToMatrix(q, m);
    // The vector multiplies from the left, which sets the sense of rotation: (1, 0, 0) turned by
    // 90 degrees about (0, 1, 0) becomes (0, 0, 1).
    const float r[3] = {v[0] * m[0] + v[1] * m[3] + v[2] * m[6], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
                        v[0] * m[2] + v[1] * m[5] + v[2] * m[8]};
    std::memcpy(pOut3, r, sizeof(r));
}
}  // namespace CameraMath
