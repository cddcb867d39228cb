#pragma once
// The level editor's map image baker: the triangles of a frame (the navigation mesh's reachable area, in
// world units) seen from above over 64,000 x 64,000 units around the origin, drawn into a 2,048 x 2,048
// target and written as a 24-bit BMP beside the level. At most 262,144 triangles a frame; the main thread
// records them between BeginFrame calls and the frame's drawing (RenderAndSave) draws and writes them.
// One process-wide object, made by the first level editor and kept.
#include <cstdint>
#include <memory>
#include <vector>

class CMapImageBaker
{
public:
    static constexpr int32_t kSize = 2048;                 // pixels a side
    static constexpr int32_t kMaxTriangles = 0x40000;      // a frame's triangles
    static constexpr float kViewExtent = 64000.0f;         // world units a side
    static constexpr int32_t kPathCapacity = 512;

    // The process-wide baker, made on first use.
    static CMapImageBaker& Get();
    // Null until Get made it.
    static CMapImageBaker* Find();

    // The 2,048 x 2,048 target (once).
    void CreateTarget();
    bool HasTarget() const { return !m_Target.empty(); }
    // Opens the frame's triangle list (dropping an unsaved one).
    void BeginTriangles();
    // Drops the frame's triangle list, so that the next triangle opens a new one.
    void DropTriangles();
    // Appends a triangle (three points of x, y, z); false, nothing appended, when 262,144 are queued.
    bool AddTriangle(const float* p0, const float* p1, const float* p2);
    int32_t GetTriangleCount() const { return int32_t(m_Triangles.size() / 9); }
    // Copies up to 511 characters; null is ignored.
    void SetOutputPath(const char* pPath);
    const char* GetOutputPath() const { return m_sPath; }
    // When the target exists, the path is set and triangles are queued: clears the target, draws them
    // white on black and writes the image (through a temporary file beside it). False when nothing was
    // drawn or the write failed (logged).
    bool RenderAndSave();
    // The target's pixels (4 bytes each, rows from the top; tests).
    const std::vector<uint8_t>& GetTarget() const { return m_Target; }

private:
    void FillTriangle(const float* p0, const float* p1, const float* p2);

    std::vector<float> m_Triangles; // 9 floats each
    bool m_bOpen = false;
    std::vector<uint8_t> m_Target;
    char m_sPath[kPathCapacity] = {};
};
