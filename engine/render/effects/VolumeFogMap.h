#pragma once
// The volume fog map: a top-down 8-bit map of the level around the world origin that the volume fog effect
// samples and that game code reads back on the CPU. Two 512 x 512 targets (a current and a finished one),
// quads queued for it on draw-list layer 28, the fog's volume texture "3D_volumetex.dds", and each frame
// the finished target scaled down to 256 x 256 and copied into a CPU buffer that game code samples.
//
// Threads: AddQuad and Sample run on the main thread; ReadBack on the drawing thread. ReadBack fills the
// CPU copy that is not published and then publishes it with one atomic store, so a sample never sees a
// copy being written. Create and Destroy run at level load and close while nothing draws.
#include <atomic>
#include <cstdint>
#include <vector>

class RenderTargetPool;
struct RenderTargetPoolEntry;
struct RenderRecord;

class VolumeFogMap
{
public:
    static constexpr int32_t kMapSize = 512;
    static constexpr int32_t kSmallSize = 256;
    static constexpr int32_t kDrawLayer = 28;

    // Level load, after the deferred targets: the targets from the pool, the CPU buffer, the fog texture
    // from <data folder>"ObjetCommun/DDS/" (a path longer than the texture folder can hold is refused and
    // logged; the texture is then -1). Replaces an earlier map. Null without a pool.
    static VolumeFogMap* Create(RenderTargetPool* pPool, const char* szDataFolder);
    static VolumeFogMap* Get();
    // Level close: frees the map and clears the pointer.
    static void Destroy();

    // A quad of side fSide centred on the world position, queued on layer 28 through the "2DShader" chain
    // with the texture of the resource (0 for -1 or an unknown id). Nothing when no command can be had.
    void AddQuad(const float* pPosition3, float fSide, int32_t nResourceId, uint32_t nColour);
    // The CPU copy's texel under the world position (x and z); 0 outside the map.
    uint8_t Sample(const float* pPosition3) const;
    // Start of each frame's passes: the finished target, scaled into the small target by the installed
    // downscale copy, read into the CPU copy. Nothing when disabled or when the target has no texels.
    void ReadBack();

    // The map carried on by a frame that draws quads into it: BeginUpdate copies the finished target into
    // the current one (the "VolumeFogUpdate" effect) and returns the current target's bitmap, into which the
    // frame then draws layer 28; FinishUpdate makes it the finished target, which the fog draw and the next
    // read-back take. BeginUpdate gives -1 (and FinishUpdate then does nothing) when the map is disabled, a
    // target is missing or the effect has no shaders.
    int32_t BeginUpdate();
    void FinishUpdate();

    // The downscale copy: by default the copy screen effect with a full-screen draw; null restores it.
    using DownscaleCopy = void (*)(int32_t nSourceBitmap, int32_t nTargetBitmap);
    static void SetDownscaleCopy(DownscaleCopy pfn);

    void SetEnabled(bool bOn) { m_bEnabled = bOn; }
    bool IsEnabled() const { return m_bEnabled; }
    int32_t GetFogTexture() const { return m_nFogTexture; }
    int32_t GetFinishedTargetBitmap() const;
    int32_t GetSmallTargetBitmap() const;
    const float* GetCentre() const { return m_vCentre; }
    float GetHalfExtent() const { return m_fHalfExtent; }
    int32_t GetCpuSize() const { return m_nCpuSize; }
    RenderTargetPoolEntry* GetTarget(int n) const { return n >= 0 && n < 2 ? m_apTargets[n] : nullptr; }

private:
    RenderTargetPoolEntry* m_apTargets[2] = {};
    int32_t m_nMapSize = kMapSize;
    int32_t m_nCurrent = 0;
    bool m_bUpdating = false; // between BeginUpdate and FinishUpdate (drawing thread)
    RenderTargetPoolEntry* m_pSmallTarget = nullptr;
    int32_t m_nCpuSize = kMapSize;
    int32_t m_nBytesPerTexel = 1;
    std::vector<uint8_t> m_aCpu[2];      // the published copy and the one ReadBack fills
    std::atomic<int32_t> m_nPublished{0};
    float m_vCentre[3] = {0, 0, 0};
    float m_fHalfExtent = 4000.0f;
    bool m_bSmallTarget = true;
    int32_t m_nFogTexture = -1;
    bool m_bEnabled = false;
};
