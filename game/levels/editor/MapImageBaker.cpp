/*
 * Collects world-space triangles, rasterises them on the CPU in white on black as seen from above,
 * and writes the picture to disk. CreateTarget and SetOutputPath must have run and at least one
 * triangle must be queued before RenderAndSave does its work. RenderAndSave leaves the queue as it
 * is, so BeginTriangles or DropTriangles has to come between two frames, or the new triangles join
 * the old ones.
 */
#include "game/levels/editor/MapImageBaker.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/Bmp24.h"
#include "engine/foundation/text/BoundedString.h"
#include "platform/process/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
std::unique_ptr<CMapImageBaker> s_pBaker; // made on the main thread during a level load

// World x or z to a pixel coordinate of the top-down view (x to the right, z upwards).
float ToPixel(float fWorld)
{
    // One pixel covers 31.25 world units: -32000 maps to 0, 0 to 1024 and 32000 to 2048. Places
    // outside the view give values outside that range, which FillTriangle clips.
    return (fWorld / CMapImageBaker::kViewExtent + 0.5f) * float(CMapImageBaker::kSize);
}
} // namespace

CMapImageBaker& CMapImageBaker::Get()
{
    if (!s_pBaker)
        s_pBaker = std::make_unique<CMapImageBaker>();
    return *s_pBaker;
}

CMapImageBaker* CMapImageBaker::Find()
{
    return s_pBaker.get();
}

void CMapImageBaker::CreateTarget()
{
    if (m_Target.empty())
        m_Target.assign(size_t(kSize) * size_t(kSize) * 4u, 0);
}

void CMapImageBaker::BeginTriangles()
{
    m_Triangles.clear();
    m_bOpen = true;
}

void CMapImageBaker::DropTriangles()
{
    m_Triangles.clear();
    m_bOpen = false;
}

bool CMapImageBaker::AddTriangle(const float* p0, const float* p1, const float* p2)
{
    // Opening clears the queue, so the first triangle after DropTriangles starts from an empty
    // list.
    if (!m_bOpen)
        BeginTriangles();
    if (GetTriangleCount() >= kMaxTriangles || !p0 || !p1 || !p2)
        return false;
    for (const float* p : {p0, p1, p2})
        m_Triangles.insert(m_Triangles.end(), p, p + 3);
    return true;
}

void CMapImageBaker::SetOutputPath(const char* pPath)
{
    if (pPath)
        StringCopyBounded(m_sPath, sizeof(m_sPath), pPath);
}

void CMapImageBaker::FillTriangle(const float* p0, const float* p1, const float* p2)
{
    // Pixel centres inside the triangle (either winding), rows from the top: z grows upwards.
    const float ax = ToPixel(p0[0]), ay = float(kSize) - ToPixel(p0[2]);
    const float bx = ToPixel(p1[0]), by = float(kSize) - ToPixel(p1[2]);
    const float cx = ToPixel(p2[0]), cy = float(kSize) - ToPixel(p2[2]);
    // Twice the signed area; dividing the weights by it cancels the winding's sign. Zero, from a
    // triangle seen edge-on, would divide by zero, and a non-finite corner would spoil the pixel
    // bounds.
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (!std::isfinite(area) || area == 0.0f)
        return;
    // The box is clipped to 0..2047 on both axes, which keeps the pixel writes inside m_Target.
    const int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx}))));
    const int x1 = std::min(kSize - 1, int(std::ceil(std::max({ax, bx, cx}))));
    const int y0 = std::max(0, int(std::floor(std::min({ay, by, cy}))));
    const int y1 = std::min(kSize - 1, int(std::ceil(std::max({ay, by, cy}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
            const float w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
            const float w2 = 1.0f - w0 - w1;
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f)
                continue;
            uint8_t* p = &m_Target[(size_t(y) * size_t(kSize) + size_t(x)) * 4u];
            p[0] = p[1] = p[2] = p[3] = 0xFF;
        }
}

bool CMapImageBaker::RenderAndSave()
{
    if (m_Target.empty() || m_sPath[0] == '\0' || m_Triangles.empty())
        return false;
    std::fill(m_Target.begin(), m_Target.end(), uint8_t{0});
    for (size_t i = 0; i + 9 <= m_Triangles.size(); i += 9)
        FillTriangle(&m_Triangles[i], &m_Triangles[i + 3], &m_Triangles[i + 6]);
    // The final name is taken only after a complete write, so a failed write leaves an earlier
    // image alone.
    const std::string temporary = std::string(m_sPath) + ".tmp";
    if (!WriteBmp24(temporary.c_str(), m_Target.data(), kSize, kSize) ||
        !PlatformRenameFile(temporary.c_str(), m_sPath))
    {
        PlatformDeleteFile(temporary.c_str());
        LogPrintf("Map image %s cannot be written\n", m_sPath);
        return false;
    }
    LogPrintf("Map image %s written (%d triangles)\n", m_sPath, GetTriangleCount());
    return true;
}
