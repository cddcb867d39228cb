#pragma once
// Draw lists: every draw of a frame is a DrawCommand linked into one of three buckets (1, 2, 4) or one of
// 32 layers of the frame slot being written; the passes of the frame flush chosen buckets and layers of
// the slot being read, in list order (newest first), back to front, front to back (a 256-bin depth sort)
// or submission order. Commands come from the frame arena and are never freed one by one.
//
// Threads: NewCommand links under the draw lists' mutex once EnableLock has run, so job workers may add
// commands; the flushes take no lock: they read only the read slot, which nobody writes while it is
// drawn. NextFrame and PublishFrame run on the game thread while the rendering thread is idle.
#include <cstdint>

#include "engine/render/frame/draw/DynamicGeometry.h"

class CKelvarMutex;

// Payload of a kind-2 command: a record of its maker's own, whose first member draws it.
struct CustomDraw
{
    void (*m_pfnExecute)(CustomDraw* pSelf);
};

struct DrawCommand
{
    int32_t m_nKind;         // 0 render-item draw (payload: its draw record), 1 dynamic draw, 2 custom draw
    int32_t m_nList;         // 1, 2, 4 a bucket; 8 a layer
    int32_t m_nLayer;        // 0-31 when the list is 8
    float m_fX, m_fY, m_fZ;  // world position for depth sorting
    float m_fW;
    uint32_t m_nViewMask;    // bit i: drawn while view i is current
    void* m_pPayload;
    DrawCommand* m_pNext;     // the bucket's or layer's chain, newest first
    DrawCommand* m_pSortLink; // the chain a sorted or ordered flush builds
    float m_fDepthKey;

    // Draws the command when its view mask meets the current view mask.
    void Execute();
};

enum EDrawListFlags : uint32_t
{
    e_DrawBucket1 = 1,
    e_DrawBucket2 = 2,
    e_DrawBucket4 = 4,
    e_DrawLayers = 8,
};

// Draw-list layers that several passes and effects name (the numbers are the layers').
enum EDrawLayer : int32_t
{
    e_DrawLayerLateGBuffer = 5,     // drawn into the G-buffer once more, at most once a frame, when pending
    e_DrawLayerWorldItems = 22,     // highlighted items lying in the world (forced by the scene pass)
    e_DrawLayerDeform = 25,         // screen deformation, drawn by the blur-contrast-deform pass
    e_DrawLayerDeformLate = 26,     // screen deformation drawn after e_DrawLayerDeform
    e_DrawLayerHiddenObjects = 29,  // silhouettes of hidden objects (forced by the scene pass)
};
// The bit of a layer in a layer mask.
constexpr uint32_t DrawLayerBit(int32_t nLayer)
{
    return 1u << nLayer;
}
constexpr uint32_t kDrawLayersDeform = DrawLayerBit(e_DrawLayerDeform) | DrawLayerBit(e_DrawLayerDeformLate);

enum EDrawOrder : int32_t
{
    e_DrawOrderList = 0,
    e_DrawOrderBackToFront = 1,
    e_DrawOrderFrontToBack = 2,
};

class DrawList
{
public:
    static constexpr int kBuckets = 3;
    static constexpr int kLayers = 32;

    // Within DynamicGeometry::Create: slot count 1 (single-threaded) or 2; the object starts on slot 0
    // with every slot empty. Replaces an earlier one.
    static DrawList* Create(int32_t nSlotCount);
    static DrawList* Get();
    static void Destroy();
    // Creates the draw lists' mutex and the dynamic geometry's mutex (once, after the engine modules).
    static void EnableLock();

    ~DrawList();

    // A command from the frame arena (kind 1 with its embedded DynamicDraw; kind 2 with nPayloadBytes of
    // uninitialised payload, 16-byte aligned, right after it), linked at the head of its bucket or layer in
    // the write slot with view mask 1. Null, logged once a frame, when the frame arena is full or the list
    // or layer is not one of the above.
    DrawCommand* NewCommand(int32_t nKind, int32_t nList, int32_t nLayer, uint32_t nPayloadBytes = 0);
    // A command made as NewCommand makes it, in the bucket or layer of pMark (a command of the write slot),
    // linked in its place: in submission order it comes after every command made before the mark and after
    // those earlier linked at the same mark, and before the mark and everything made after it. What fills
    // a command into a place in the frame's order that was marked earlier. Null, logged, as NewCommand,
    // or for no mark.
    DrawCommand* NewCommandAt(DrawCommand* pMark, int32_t nKind, uint32_t nPayloadBytes = 0);

    void Flush(uint32_t nFlags, uint32_t nLayerMask, int32_t nOrder);
    // Each chain oldest first; chains selected later come out before chains selected earlier.
    void FlushInSubmissionOrder(uint32_t nFlags, uint32_t nLayerMask);
    // Whether a selected bucket or layer of the read slot holds a command.
    bool HasCommands(uint32_t nFlags, uint32_t nLayerMask) const;
    // Each command of the selected buckets and layers of the read slot, chain by chain (newest first), handed
    // to the visitor; what a frame holds is read, nothing is changed.
    using CommandVisitor = void (*)(const DrawCommand& command, void* pContext);
    void ForEachCommand(uint32_t nFlags, uint32_t nLayerMask, CommandVisitor pfnVisit, void* pContext) const;

    // The read side becomes the slot just filled; with two slots the write side moves on to the other,
    // emptied, at once.
    void PublishFrame();
    // Next slot for writing, emptied (after a PublishFrame that already moved on, nothing);
    // single-threaded, the read side follows at once.
    void NextFrame();

    int32_t GetSlotCount() const { return m_nSlotCount; }
    int32_t GetCurrentSlot() const { return m_nCurrentSlot; }
    uint32_t GetRefusedCommands() const { return m_nRefused; }

private:
    explicit DrawList(int32_t nSlotCount);
    void AdvanceWriteSlot();
    // NewCommand's body: linked at the head of its chain, or behind pMark when one is given.
    DrawCommand* LinkCommand(DrawCommand* pMark, int32_t nKind, int32_t nList, int32_t nLayer, uint32_t nPayloadBytes);
    template <class F>
    void VisitSelected(uint32_t nFlags, uint32_t nLayerMask, F&& f) const;

    DrawCommand** m_pWriteBuckets = nullptr; // 3 heads and a spare
    DrawCommand** m_pWriteLayers = nullptr;  // 32 heads
    DrawCommand** m_pReadBuckets = nullptr;
    DrawCommand** m_pReadLayers = nullptr;
    DrawCommand** m_pSlotBuckets = nullptr;  // slot count x 4, owned
    DrawCommand** m_pSlotLayers = nullptr;   // slot count x 32, owned
    int32_t m_nSlotCount = 1;
    int32_t m_nCurrentSlot = 0;
    bool m_bLockEnabled = false;
    CKelvarMutex* m_pLock = nullptr;         // owned; guards the write slot's chains
    bool m_bWriteAhead = false;              // PublishFrame moved the write side on
    uint32_t m_nRefused = 0;                 // refusals since the last NextFrame (under the lock)
};

// NewCommand on the global object; the level load installs it as the render items' command hook.
DrawCommand* NewDrawCommand(int32_t nKind, int32_t nList, int32_t nLayer);
