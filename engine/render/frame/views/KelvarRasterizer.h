#pragma once
// CKelvarRasterizer: the camera views of the frame (up to four, one per local player) in two copies, the
// game-side one that the game thread writes while it builds a frame and the render-side one that the
// rendering thread reads while it draws the previous frame. SnapshotViewState copies the first into the
// second at the hand-off, while the rendering thread is idle, and takes each view's projection from its
// camera slot there: the drawing side never reads the camera slots, which the game thread moves while a
// frame is drawn. It answers which camera views may see a sphere, selects the view being drawn and keeps
// the engine's batch list storage.
//
// It is the scene's ISceneViews: Create registers it with the scene's frame context when one exists.
//
// Matrices are row-major in the row-vector convention (a point p maps to (p, 1) x M).
// Threads: game side, view count, mode and screen constants: game thread; render side and its projections:
// rendering thread (written only by the snapshot). A frame drawn without a rendering thread takes the same
// snapshot first (SnapshotRenderFrame, FrameHandoff.h).
#include <cstdint>

#include "engine/foundation/debug/PrimitiveList.h"
#include "engine/scene/world/Rasterizer.h"

// Where the rasterizer takes each camera slot's projection and field of view. The default reads the
// scene's camera slots; tests install their own.
struct SViewProjectionSource
{
    // Mode 0: the slot's scale-only projection; mode 1: its perspective projection. 16 floats.
    void (*m_pfnProjection)(int32_t nSlot, int32_t nMode, float* pOut16) = nullptr;
    // Degrees.
    float (*m_pfnFov)(int32_t nSlot) = nullptr;
};
void SetViewProjectionSource(const SViewProjectionSource* pSource); // null restores the default
void GetViewProjection(int32_t nSlot, int32_t nMode, float* pOut16);
float GetViewFov(int32_t nSlot);

// One endpoint of AddLine: position and a colour word.
struct SLineEndpoint
{
    float m_fX, m_fY, m_fZ;
    uint32_t m_nColour;
};

class CKelvarRasterizer : public ISceneViews
{
public:
    static constexpr int kViews = 4;
    static constexpr int32_t kLineKind = 1;   // batch-list kind of AddLine's records
    static constexpr int32_t kLineVertexBytes = 24;
    // m_nMode: the projection's scale folded into each view matrix (made so), or plain view matrices and
    // each camera's perspective projection, its field of view spanning the frame's height (the game's).
    static constexpr int32_t kModeScaledViews = 0;
    static constexpr int32_t kModePerspective = 1;

    // Makes the process-wide rasterizer (a CKelvarRasterizerDefault), replacing an earlier one; the batch
    // list gets nRecords records and nDataBytes of vertex data (512 and 51,200 at start-up).
    static CKelvarRasterizer* Create(int32_t nRecords, int32_t nDataBytes);
    static CKelvarRasterizer* Get();
    static void Destroy();

    ~CKelvarRasterizer() override;

    // ---- game thread ----
    // Rotation R (9 floats, row-major), position, projection scale, view 0-3 (other indices ignored).
    void SetViewCamera(const float* pRotation9, const float* pPosition3, const float* pScale3, int32_t nView);
    void SetScreenConstants();
    void SetViewCount(int32_t nCount);
    int32_t GetViewCount() const { return m_nViewCount; }
    void SelectGameView(int32_t nView);
    // Views 0 to count − 1 that may see the sphere (game-side matrices). In mode 1 a view loses the sphere
    // only when it lies wholly outside one side of the frame the view draws.
    uint32_t GetSphereViewMask(const float* pCentre3, float fRadius) const;
    // Hand-off (the rendering thread idle): the view state, each view's projection (GetViewProjection, in
    // the current mode) and the frame's batch list become the render side's; the open batch record is
    // closed first.
    void SnapshotViewState();
    // A new frame's batch list, empty, in the half of the record slots and data the render side does not hold.
    void ResetBatchList();
    // A two-vertex line record; false when the batch list refused it.
    bool AddLine(const SLineEndpoint& a, const SLineEndpoint& b);
    SBatchList& GetBatchList() { return m_BatchList; }

    // ---- rendering thread ----
    // Closes the open record of the frame being drawn (the batch list handed off with it).
    void CloseBatchRecord();
    const SBatchList& GetRenderBatchList() const { return m_RenderBatchList; }
    void SelectRenderView(int32_t nView);
    // Selects the render view and sets the render matrix set for it: its view and the projection the last
    // snapshot took (identity for an index outside 0-3, and before any snapshot).
    void ApplyView(int32_t nView);
    // The projection ApplyView sets for the view (row-major), as the last snapshot took it; null outside 0-3.
    const float* GetRenderProjection(int32_t nView) const;
    // The view being drawn, or -1 for the whole back buffer and no view bit.
    void SelectView(int32_t nView);
    int32_t GetCurrentViewIndex() const { return m_nCurrentView; }

    // ---- ISceneViews ----
    uint32_t GetSphereViewMask(const SVec3& vCentre, float fRadius) override;
    bool GetCurrentCameraPosition(SVec3* pOut) override;
    void SetView(int32_t nView, const float* pOrientation9, const float* pPosition3, const float* pScales3) override;
    void ResetScreenExtents() override { SetScreenConstants(); }
    // Game thread, once a frame: the view table emptied and given the camera views (RenderViews.h), the
    // camera slots' views, then the shadow views of an open level's lights (UpdateLevelShadowViews,
    // RendererSetup.h), which take their place from camera slot 0's view.
    void BuildFrameViews() override;
    // The level's render list's pass (CLevelRenderList::SubmitRequested); nothing without a level's list.
    void SubmitRequestedDraws() override;
    bool GetViewportPixelSize(float* pWidth, float* pHeight) override;

    // Hooks of the original interface: nothing here.
    virtual void OnHook(int32_t nHook) { (void)nHook; }

    struct SViewSide
    {
        float m_aRotation[kViews][9];
        float m_aScale[kViews][3];
        float m_aPosition[kViews][3];
        float m_aView[kViews][16];
        float m_aCamera[kViews][16];
        // The current view of this side.
        float m_aCurRotation[9];
        float m_aCurScale[3];
        float m_aCurPosition[3];
        float m_aCurView[16];
        float m_aCurCamera[16];
    };

    SViewSide m_Game{};
    SViewSide m_Render{};
    // Game side, mode 1: the tangents of each view's half angles across and up (1 / P00 and 1 / P11 of the
    // perspective projection it is drawn with), taken when the view's camera is set.
    float m_aHalfTangents[kViews][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    float m_aRenderProjection[kViews][16] = {}; // render side, written only by the snapshot
    int32_t m_nMode = kModeScaledViews; // kModeScaledViews or kModePerspective
    float m_aScreenConstants[4] = {};
    int32_t m_nViewCount = 1;
    int32_t m_nCurrentView = -1;

protected:
    CKelvarRasterizer(int32_t nRecords, int32_t nDataBytes);

private:
    void SelectView(SViewSide& side, int32_t nView) const;

    // Two halves of record slots and data: the frame being built fills one while the rendering thread
    // may read the other, which the last hand-off gave it.
    SBatchList m_BatchList;                  // main thread
    SBatchList m_RenderBatchList;            // rendering thread, copied at the hand-off
    SBatchRecord* m_pBatchRecords = nullptr; // owned, 2 x m_nBatchRecords
    int32_t m_nBatchRecords = 0;             // per half
    uint8_t* m_pBatchData = nullptr;         // owned, 2 x m_nBatchDataBytes
    int32_t m_nBatchDataBytes = 0;           // per half
};

// The class that is instantiated; its further hooks do nothing.
class CKelvarRasterizerDefault : public CKelvarRasterizer
{
public:
    CKelvarRasterizerDefault(int32_t nRecords, int32_t nDataBytes) : CKelvarRasterizer(nRecords, nDataBytes) {}
};
