#pragma once
// CRasterizer: the process-wide frame context of the scene: the frame counter, the clocks that drive
// animation, the frame time and the buffer of bone matrices that the skinned instances fill each frame.
// The frame loop calls AdvanceFrame once a frame (which also empties the matrix buffer); the level load
// calls Reset.
//
// The views of the frame (which view sees a sphere, where its camera stands) belong to the renderer: it
// registers an ISceneViews; without one every view sees everything and no camera is known. The per-zone
// view masks are written by the scene's visibility pass.
//
// Main thread only; the matrix buffer is process-wide and unlocked.
#include <cstdint>
#include <vector>

#include "engine/scene/world/SceneVector.h"

// The renderer's per-frame view state as the scene reads it.
class ISceneViews
{
public:
    virtual ~ISceneViews() = default;
    // Bit n set when view n's frustum sees the sphere.
    virtual uint32_t GetSphereViewMask(const SVec3& vCentre, float fRadius) = 0;
    // Camera position of the view being prepared; false when there is none.
    virtual bool GetCurrentCameraPosition(SVec3* pOut) = 0;
    // Stores view nView (0-3): transposed camera orientation (9 floats), position and projection scales
    // (3 floats each). Indexes of 4 or more are ignored.
    virtual void SetView(int32_t nView, const float* pOrientation9, const float* pPosition3, const float* pScales3) = 0;
    // The 2D screen extents back to 256, 240, 512 and 480.
    virtual void ResetScreenExtents() = 0;
    // The frame's views, once the cameras have moved for it: the camera slots' views and projections
    // (CKelvarCamera::UpdateViews) with the views' own frame step (the renderer's culling views).
    virtual void BuildFrameViews() = 0;
    // Once a frame, after the game's own draws: the renderer submits the level's instances that asked to be
    // drawn and were not yet (the renderer's pass over the level; each through CMorvaInstance::SubmitDraw).
    virtual void SubmitRequestedDraws() = 0;
    // Viewport size in pixels; false when unknown (the views then take an aspect of 1).
    virtual bool GetViewportPixelSize(float* pWidth, float* pHeight) = 0;
};

struct SBatchList;

// Rim-overlay batches in the frame's batch list: kind 5, tag in the record's second word, the material
// key (the material index when its kind is above 1, else RIM_DEFAULT_MATERIAL_KEY) in its key and the
// material (or null) as its data. The elements are SRimVertex; an SRimBatchTrailer follows them as the
// record's extra bytes, so the bounding sphere travels with the vertices it bounds.
constexpr int32_t RIM_BATCH_KIND = 5;
constexpr int32_t RIM_BATCH_TAG = 0x21212121;
constexpr int32_t RIM_DEFAULT_MATERIAL_KEY = 0;
struct SRimVertex
{
    float m_vPosition[3];
    uint8_t m_aColour[4];  // grey g, g, g, alpha 127
    float m_vUV[2];
};
static_assert(sizeof(SRimVertex) == 24, "rim vertices are 24 bytes");
struct SRimBatchTrailer
{
    uint32_t m_nViewBit;
    float m_vCentre[3];
    float m_fRadius;
    uint32_t m_nUnused;
};

constexpr int32_t RASTERIZER_DEFAULT_MATRICES = 2048;
constexpr uint32_t RASTERIZER_ALL_VIEWS = 0xF;
// The renderer's per-frame statistics: counters emptied by AdvanceFrame. Counter 39 counts the instances
// whose draw request was granted this frame (CMorvaInstance::RequestDraw).
constexpr int32_t RASTERIZER_STATISTIC_COUNT = 64;
constexpr int32_t RASTERIZER_STAT_DRAW_REQUESTS = 39;

class CRasterizer
{
public:
    // Becomes the process-wide frame context; the buffer holds nMatrixCapacity 3x4 matrices.
    explicit CRasterizer(int32_t nMatrixCapacity);
    ~CRasterizer();
    CRasterizer(const CRasterizer&) = delete;
    CRasterizer& operator=(const CRasterizer&) = delete;

    // Frame time 1/30, the game clocks 0, matrices used 0; the real time keeps its value.
    void Reset();
    // Once a frame: frame counter + 1, the real clocks advance by fFrameSeconds and the game clocks by
    // fGameSeconds (0 while the game is paused), the frame time becomes fFrameSeconds, and the matrix
    // buffer is emptied. Negative or non-finite times count as 0.
    void AdvanceFrame(float fFrameSeconds, float fGameSeconds);
    // Matrices used back to 0 (every instance takes a new run in the next evaluation).
    void EmptyMatrixBuffer();
    // The clock's message step, run by the game update after the game session's update. The clock takes
    // no messages yet: this is where they will be handled.
    void MessageStep();

    // A run of nCount matrices for this frame: the index of the first, or -1 (logged once per frame) when
    // the buffer cannot hold them.
    int32_t AllocMatrices(int32_t nCount);
    // The 12 floats of matrix n (axis x, axis y, axis z, translation); null outside the buffer.
    float* GetMatrix(int32_t n);
    int32_t GetMatrixCapacity() const { return m_nMatrixCapacity; }

    // ---- statistics ----
    // Adds one to counter n of this frame; counters outside 0..RASTERIZER_STATISTIC_COUNT-1 are ignored.
    void CountStatistic(int32_t n)
    {
        if (n >= 0 && n < RASTERIZER_STATISTIC_COUNT)
            ++m_anStatistics[n];
    }
    // Counter n of this frame, 0 outside the counters.
    int32_t GetStatistic(int32_t n) const
    {
        return n >= 0 && n < RASTERIZER_STATISTIC_COUNT ? m_anStatistics[n] : 0;
    }

    // ---- batch list ----
    // The frame's primitive records, set up each frame by the renderer that reads them (not owned); the
    // scene's overlays add nothing while none is set.
    void SetBatchList(SBatchList* pList) { m_pBatchList = pList; }
    SBatchList* GetBatchList() const { return m_pBatchList; }

    // ---- views ----
    void SetViews(ISceneViews* pViews) { m_pViews = pViews; }
    ISceneViews* GetViews() const { return m_pViews; }
    uint32_t GetSphereViewMask(const SVec3& vCentre, float fRadius) const;
    // Floor-zone visibility, written by the scene's visibility pass: the zone's view mask and the stamp of
    // the pass that wrote it. Zones never written have mask 0.
    void SetZoneViews(int32_t nZone, uint32_t nMask, uint32_t nStamp);
    uint32_t GetZoneViewMask(int32_t nZone) const;
    uint32_t GetZoneStamp(int32_t nZone) const;
    uint32_t m_nZoneStamp = 0;  // stamp of the current visibility pass

    int32_t m_nFrameCounter = 0; // the game thread's
    // The frame counter of the frame being drawn, for the drawing side (the textures' refresh stamps): the
    // hand-off copies m_nFrameCounter here while the drawing side is idle (SnapshotRenderFrame), and the
    // game thread goes on advancing m_nFrameCounter while that frame is drawn.
    void SnapshotDrawnFrame() { m_nDrawnFrameCounter = m_nFrameCounter; }
    int32_t GetDrawnFrameCounter() const { return m_nDrawnFrameCounter; }
    const void* m_pCurrentSkinVertices = nullptr;  // vertex array of the instance being prepared
    double m_dGameTime = 0.0;   // seconds
    double m_dRealTime = 0.0;   // seconds
    float m_fGameTime = 0.0f;   // seconds: the clock of game events and playback
    float m_fRealTime = 0.0f;   // seconds
    float m_fFrameTime = 1.0f / 30.0f;
    int32_t m_nMatricesUsed = 0;

private:
    int32_t m_nDrawnFrameCounter = 0;
    struct SZoneViews
    {
        uint32_t m_nMask = 0;
        uint32_t m_nStamp = ~0u;
    };
    std::vector<float> m_aMatrices;  // 12 floats each
    int32_t m_anStatistics[RASTERIZER_STATISTIC_COUNT] = {};
    int32_t m_nMatrixCapacity = 0;
    int32_t m_nRefusedFrame = -1;    // frame of the last logged refusal
    ISceneViews* m_pViews = nullptr; // not owned
    SBatchList* m_pBatchList = nullptr; // not owned
    std::vector<SZoneViews> m_aZones;
};

// The frame context of the running program; null before it is created.
extern CRasterizer* g_pRasterizer;

// Hands the four camera slots to the registered views, slot 3 first: the slot the debug camera replaces
// takes the debug camera's placement and field of view, every other slot its active camera's. Then resets
// the screen extents. Nothing without a frame context or registered views.
void SetupRasterizerViews();
// Once a frame, after the cameras have moved for it and before anything is culled against its views: the
// registered views build the frame's views (ISceneViews::BuildFrameViews); without a frame context or
// registered views, the camera slots' views only. Then the floor zones' visibility pass (UpdateZoneViews).
void BuildSceneViews();
// The scene's visibility pass over the floor zones of the running world, once a frame after the frame's
// views are built (BuildSceneViews runs it): a new zone stamp, and each zone's view mask becomes the views
// that see the sphere about its polygons' box (0 for a zone without polygons). The objects lying on the
// floor (their instances' floor zone, the world items' cells) are drawn only in the views of their zone.
void UpdateZoneViews();
// Once a frame, after the game's own draws: the registered views submit the level's requested draws
// (ISceneViews::SubmitRequestedDraws); nothing without a frame context or registered views.
void SubmitSceneDraws();
