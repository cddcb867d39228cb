/*
 * Builds a frame's draw commands into the chains of one slot while the passes draw those of
 * another, or of the same slot when there is just one. NewCommand and NewCommandAt meet in
 * LinkCommand, which takes arena memory and links it in; the caller then fills in position, view
 * mask and payload. PublishFrame turns the filled slot into the read side, NextFrame opens the
 * slot for the next frame, and the flushes walk the read chains through VisitSelected. Because
 * commands live in the frame arena, a slot must be drawn before that memory is reused.
 */
#include "engine/render/frame/draw/DrawList.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"

namespace
{
DrawList* s_pDrawList = nullptr; // made at start-up by the main thread

// A kind-1 command with its embedded dynamic draw.
struct SDynamicCommand
{
    DrawCommand m_Command;
    DynamicDraw m_Draw;
};

// Bucket numbers double as flag bits, so the index below equals the bit position the flushes test:
// bucket 4 has index 2 and flag 1 << 2.
bool IsBucket(int32_t nList) { return nList == 1 || nList == 2 || nList == 4; }
int BucketIndex(int32_t nList) { return nList == 1 ? 0 : (nList == 2 ? 1 : 2); }
} // namespace

// ---- [SECTION] commands --------------------------------------------------------------------------------

void DrawCommand::Execute()
{
    // A new command has mask 1 and so shows in view 0 alone until its maker changes it; mask 6
    // would show it in views 1 and 2.
    if ((m_nViewMask & GetCurrentViewMask()) == 0)
        return;
    if (m_nKind == 0)
    {
        if (m_pPayload)
            static_cast<const RenderDrawRecord*>(m_pPayload)->Draw();
    }
    else if (m_nKind == 1)
    {
        if (m_pPayload)
            static_cast<DynamicDraw*>(m_pPayload)->Execute();
    }
    else if (m_nKind == 2)
    {
        // A kind-2 payload comes uninitialised, so this null test means something once the maker
        // has written m_pfnExecute.
        if (auto* p = static_cast<CustomDraw*>(m_pPayload); p && p->m_pfnExecute)
            p->m_pfnExecute(p);
    }
}

// ---- [SECTION] life ------------------------------------------------------------------------------------

DrawList::DrawList(int32_t nSlotCount) : m_nSlotCount(nSlotCount < 1 ? 1 : nSlotCount)
{
    // The trailing parentheses zero the heads, so each chain starts empty. A slot takes four
    // bucket heads, which puts those of slot 1 at index 4.
    m_pSlotBuckets = new DrawCommand*[static_cast<size_t>(m_nSlotCount) * 4]();
    m_pSlotLayers = new DrawCommand*[static_cast<size_t>(m_nSlotCount) * kLayers]();
    // Create's slot-count NextFrame calls end back on slot 0.
    m_nCurrentSlot = 0;
    m_pWriteBuckets = m_pReadBuckets = m_pSlotBuckets;
    m_pWriteLayers = m_pReadLayers = m_pSlotLayers;
}

DrawList::~DrawList()
{
    // Destroy relies on this to clear the global pointer, as it does nothing but delete.
    if (s_pDrawList == this)
        s_pDrawList = nullptr;
    delete m_pLock;
    delete[] m_pSlotBuckets;
    delete[] m_pSlotLayers;
}

DrawList* DrawList::Create(int32_t nSlotCount)
{
    Destroy();
    s_pDrawList = new DrawList(nSlotCount);
    // Each call empties one slot and steps on: with two slots the path is 0, 1, 0.
    for (int32_t i = 0; i < s_pDrawList->m_nSlotCount; ++i)
        s_pDrawList->NextFrame();
    return s_pDrawList;
}

DrawList* DrawList::Get() { return s_pDrawList; }
void DrawList::Destroy() { delete s_pDrawList; }

void DrawList::EnableLock()
{
    // A second call keeps the mutex already made.
    if (s_pDrawList && !s_pDrawList->m_pLock)
    {
        s_pDrawList->m_pLock = CKelvarMutex::Create();
        s_pDrawList->m_bLockEnabled = s_pDrawList->m_pLock != nullptr;
    }
    DynamicGeometry::EnableLock();
}

// ---- [SECTION] building ---------------------------------------------------------------------------------

DrawCommand* DrawList::NewCommand(int32_t nKind, int32_t nList, int32_t nLayer, uint32_t nPayloadBytes)
{
    return LinkCommand(nullptr, nKind, nList, nLayer, nPayloadBytes);
}

DrawCommand* DrawList::NewCommandAt(DrawCommand* pMark, int32_t nKind, uint32_t nPayloadBytes)
{
    if (!pMark)
        return nullptr;
    // List and layer come from the mark, so the new command joins the mark's chain. A mark from a
    // published slot would put it among the commands being drawn.
    return LinkCommand(pMark, nKind, pMark->m_nList, pMark->m_nLayer, nPayloadBytes);
}

DrawCommand* DrawList::LinkCommand(DrawCommand* pMark, int32_t nKind, int32_t nList, int32_t nLayer,
                                   uint32_t nPayloadBytes)
{
    // The layer number matters with list 8 alone; for a bucket it is just stored. An invalid list
    // allocates nothing and falls through to the refusal below.
    const bool bValid = IsBucket(nList) || (nList == 8 && nLayer >= 0 && nLayer < kLayers);
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    DrawCommand* pCommand = nullptr;
    if (bValid && pArena)
    {
        if (nKind == 1)
        {
            auto* p = pArena->AllocPlain<SDynamicCommand>(1);
            if (p)
            {
                // Command and draw share one allocation, so the payload pointer stays valid as
                // long as the command does.
                pCommand = &p->m_Command;
                p->m_Draw.Init();
                pCommand->m_pPayload = &p->m_Draw;
            }
        }
        else if (nKind == 2 && nPayloadBytes > 0)
        {
            // Rounding up to a multiple of 16 keeps the payload behind the command on the block's
            // 16-byte alignment: 56 bytes would become 64, and 64 stays 64.
            constexpr uint32_t kCommandBytes = (sizeof(DrawCommand) + 15u) & ~15u;
            if (auto* p = static_cast<uint8_t*>(pArena->AllocRaw(kCommandBytes + nPayloadBytes, 16, 0, nullptr)))
            {
                pCommand = reinterpret_cast<DrawCommand*>(p);
                pCommand->m_pPayload = p + kCommandBytes;
            }
        }
        else if ((pCommand = pArena->AllocPlain<DrawCommand>(1)) != nullptr)
        {
            // Kind 0, and kind 2 without payload bytes, end up here. The caller sets the pointer
            // itself, and Execute skips the command while it is null.
            pCommand->m_pPayload = nullptr;
        }
    }
    // The arena is asked before the lock is taken, so the mutex covers just the refusal count and
    // the linking.
    CKelvarMutexLock lock(m_bLockEnabled ? m_pLock : nullptr);
    if (!pCommand)
    {
        // The post-increment lets the first refusal log and later ones merely count, so a full
        // arena does not flood the log.
        if (m_nRefused++ == 0)
            LogPrintf("DrawList::NewCommand: command refused (kind %d, list %d, layer %d): %s\n", nKind, nList,
                      nLayer, bValid ? "the frame arena is full" : "no such list");
        return nullptr;
    }
    pCommand->m_nKind = nKind;
    pCommand->m_nList = nList;
    pCommand->m_nLayer = nLayer;
    pCommand->m_fX = pCommand->m_fY = pCommand->m_fZ = 0.0f;
    pCommand->m_fW = 1.0f;
    pCommand->m_nViewMask = 1;
    pCommand->m_pSortLink = nullptr;
    pCommand->m_fDepthKey = 0.0f;
    // The chains run newest first: linked right behind the mark, a command is older than the mark and
    // newer than the commands linked behind it before.
    DrawCommand** ppHead = pMark ? &pMark->m_pNext
                           : nList == 8 ? &m_pWriteLayers[nLayer] : &m_pWriteBuckets[BucketIndex(nList)];
    // With the chain C, B, A and mark B, inserting X gives C, B, X, A, and then Y gives C, B, Y,
    // X, A. Submission order is then A, X, Y, B, C.
    pCommand->m_pNext = *ppHead;
    *ppHead = pCommand;
    return pCommand;
}

DrawCommand* NewDrawCommand(int32_t nKind, int32_t nList, int32_t nLayer)
{
    DrawList* p = DrawList::Get();
    if (!p)
        return nullptr;
    return p->NewCommand(nKind, nList, nLayer);
}

void DrawList::NextFrame()
{
    m_nRefused = 0;
    if (m_bWriteAhead)
    {
        // PublishFrame already moved the write side on; what was made since belongs to this frame.
        m_bWriteAhead = false;
        return;
    }
    AdvanceWriteSlot();
}

// Emptying a slot means zeroing its heads; the commands themselves stay in the arena. With two
// slots, writing goes from 0 to 1 and back to 0.
void DrawList::AdvanceWriteSlot()
{
    m_nCurrentSlot = (m_nCurrentSlot + 1) % m_nSlotCount;
    m_pWriteBuckets = m_pSlotBuckets + static_cast<size_t>(m_nCurrentSlot) * 4;
    m_pWriteLayers = m_pSlotLayers + static_cast<size_t>(m_nCurrentSlot) * kLayers;
    std::memset(static_cast<void*>(m_pWriteBuckets), 0, 4 * sizeof(DrawCommand*));
    std::memset(static_cast<void*>(m_pWriteLayers), 0, kLayers * sizeof(DrawCommand*));
    // With one slot both sides share the chains, so a frame must be flushed before NextFrame
    // empties them.
    if (m_nSlotCount == 1)
    {
        m_pReadBuckets = m_pWriteBuckets;
        m_pReadLayers = m_pWriteLayers;
    }
}

void DrawList::PublishFrame()
{
    // Must come before the advance, while m_nCurrentSlot still names the slot just filled.
    m_pReadBuckets = m_pSlotBuckets + static_cast<size_t>(m_nCurrentSlot) * 4;
    m_pReadLayers = m_pSlotLayers + static_cast<size_t>(m_nCurrentSlot) * kLayers;
    if (m_nSlotCount > 1)
    {
        // The write side moves on at once (the other slot was drawn before the hand-off waited), so that
        // a command made before the next NextFrame never joins the slot being drawn.
        CKelvarMutexLock lock(m_bLockEnabled ? m_pLock : nullptr);
        AdvanceWriteSlot();
        m_bWriteAhead = true;
    }
}

// ---- [SECTION] flushing --------------------------------------------------------------------------------

template <class F>
void DrawList::VisitSelected(uint32_t nFlags, uint32_t nLayerMask, F&& f) const
{
    // The next pointer is read after f returns, so f may write m_pSortLink and m_fDepthKey but
    // must leave m_pNext alone. Buckets come before layers, both in rising order.
    for (int b = 0; b < kBuckets; ++b)
        if (nFlags & (1u << b))
            for (DrawCommand* c = m_pReadBuckets[b]; c; c = c->m_pNext)
                f(c);
    if (nFlags & e_DrawLayers)
        for (int l = 0; l < kLayers; ++l)
            if (nLayerMask & (1u << l))
                for (DrawCommand* c = m_pReadLayers[l]; c; c = c->m_pNext)
                    f(c);
}

bool DrawList::HasCommands(uint32_t nFlags, uint32_t nLayerMask) const
{
    for (int b = 0; b < kBuckets; ++b)
        if ((nFlags & (1u << b)) && m_pReadBuckets[b])
            return true;
    if (nFlags & e_DrawLayers)
        for (int l = 0; l < kLayers; ++l)
            if ((nLayerMask & (1u << l)) && m_pReadLayers[l])
                return true;
    return false;
}

void DrawList::ForEachCommand(uint32_t nFlags, uint32_t nLayerMask, CommandVisitor pfnVisit, void* pContext) const
{
    if (pfnVisit)
        VisitSelected(nFlags, nLayerMask, [&](const DrawCommand* c) { pfnVisit(*c, pContext); });
}

void DrawList::Flush(uint32_t nFlags, uint32_t nLayerMask, int32_t nOrder)
{
    if (nOrder == e_DrawOrderList)
    {
        VisitSelected(nFlags, nLayerMask, [](DrawCommand* c) { c->Execute(); });
        return;
    }
    // An unknown order draws nothing.
    if (nOrder != e_DrawOrderBackToFront && nOrder != e_DrawOrderFrontToBack)
        return;

    // Sorting takes two walks: the first stores each depth and finds the largest, which the bin
    // scale of the second needs.
    float m[16];
    GetViewProjectionMatrix(m);
    float fMax = 1.0f;
    VisitSelected(nFlags, nLayerMask, [&](DrawCommand* c) {
        // Depth is the matrix row m[8] to m[11] times the position with a w of 1; m_fW plays no
        // part.
        float k = m[8] * c->m_fX + m[9] * c->m_fY + m[10] * c->m_fZ + m[11];
        // NaN keys count as 1 as well.
        if (!(k > 1.0f))
            k = 1.0f;
        else if (k > FLT_MAX)
            k = FLT_MAX; // keeps the bin arithmetic finite
        c->m_fDepthKey = k;
        if (k > fMax)
            fMax = k;
    });
    // Spreads the depths over the bins. With fMax 99 the scale is 2.54, so depth 10 falls in bin
    // 25 and depth 99 in bin 251. Commands that share a bin are not sorted by depth among
    // themselves.
    const float s = 254.0f / (fMax + 1.0f);
    DrawCommand* aHeads[256] = {};
    DrawCommand* aTails[256] = {};
    VisitSelected(nFlags, nLayerMask, [&](DrawCommand* c) {
        int bin = static_cast<int>(c->m_fDepthKey * s);
        bin = bin < 0 ? 0 : (bin > 255 ? 255 : bin);
        // Pushing at the front reverses the newest-first walk, so commands of one chain that share
        // a bin draw oldest first. The first one pushed stays the bin's tail.
        c->m_pSortLink = aHeads[bin];
        if (!aHeads[bin])
            aTails[bin] = c;
        aHeads[bin] = c;
    });
    DrawCommand* pFirst = nullptr;
    DrawCommand* pLast = nullptr;
    const bool bBackToFront = nOrder == e_DrawOrderBackToFront;
    for (int i = 0; i < 256; ++i)
    {
        // Bins are joined tail to head, from 255 down for far commands first and from 0 up for
        // near ones first.
        const int bin = bBackToFront ? 255 - i : i;
        if (!aHeads[bin])
            continue;
        if (pLast)
            pLast->m_pSortLink = aHeads[bin];
        else
            pFirst = aHeads[bin];
        pLast = aTails[bin];
    }
    if (pLast)
        pLast->m_pSortLink = nullptr;
    for (DrawCommand* c = pFirst; c; c = c->m_pSortLink)
        c->Execute();
}

void DrawList::FlushInSubmissionOrder(uint32_t nFlags, uint32_t nLayerMask)
{
    // Pushing each visited command at the front reverses the whole walk: a bucket B, A and a layer
    // D, C are visited as B, A, D, C and drawn as C, D, A, B.
    DrawCommand* pHead = nullptr;
    VisitSelected(nFlags, nLayerMask, [&](DrawCommand* c) {
        c->m_pSortLink = pHead;
        pHead = c;
    });
    for (DrawCommand* c = pHead; c; c = c->m_pSortLink)
        c->Execute();
}
