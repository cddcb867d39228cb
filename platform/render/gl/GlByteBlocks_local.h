// Copies of written memory on their way to the OpenGL context thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Gpu
{

// A block is taken by the writing thread and given back by the context thread once uploaded. Blocks are
// kept and reused, so a steady frame's writes allocate nothing, however far the context thread is behind.
//
// Blocks come in fixed sizes, one pool per power of two from kSmallBytes to kLargestPooledBytes: any free
// block of a pool takes any write of its size (a shader's constants, a few vertices, a dynamic vertex ring,
// a texture's level). The writing thread ends each frame with FrameEnded, which keeps each pool at
// kFramesInFlight times the most blocks of its size a recent frame took, as long as the pools kept ahead of
// need add up to kKeptAheadBytes at most: the frame being written and the one the context thread may still
// be uploading never find a pool empty, whatever the timing of their writes, so a pool grows only when a
// frame writes more than the frames before it (what is drawn decides, not the context thread's pace).
// Every kWindowFrames frames, a pool holding more than twice what the recent frames needed gives its free
// blocks back down to that, so the blocks of a level's load do not stay. A write past the largest pool
// takes a block of its own, dropped when given back. One mutex guards the pools and the counts.
class CByteBlocks
{
public:
    static constexpr size_t kSmallBytes = 4096;
    static constexpr size_t kSizes = 15;
    static constexpr size_t kLargestPooledBytes = kSmallBytes << (kSizes - 1); // 64 MiB
    static constexpr size_t kKeptAheadBytes = size_t(32) << 20;
    static constexpr size_t kFramesInFlight = 2;
    static constexpr uint32_t kWindowFrames = 128;

    // A block holding the n bytes at p (zeros when p is null).
    std::vector<uint8_t>* Take(const uint8_t* p, size_t n)
    {
        std::vector<uint8_t>* b = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const size_t size = SizeOf(n);
            if (size < kSizes)
            {
                SPool& pool = m_aPools[size];
                ++pool.m_nTakenThisFrame;
                if (pool.m_aFree.empty())
                    AddBlock(size);
                b = pool.m_aFree.back();
                pool.m_aFree.pop_back();
            }
            else
            {
                m_aOwnBlocks.push_back(std::make_unique<std::vector<uint8_t>>());
                b = m_aOwnBlocks.back().get();
            }
        }
        if (p)
            b->assign(p, p + n);
        else
            b->assign(n, 0);
        return b;
    }
    void Give(std::vector<uint8_t>* b)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const size_t size = SizeOf(b->capacity());
        if (size < kSizes)
            m_aPools[size].m_aFree.push_back(b); // room kept for every block of the pool
        else
            Drop(m_aOwnBlocks, b);
    }
    // The writing thread has handed over a whole frame (called as it presents).
    void FrameEnded()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const bool bWindowEnds = ++m_nFrames % kWindowFrames == 0;
        size_t nKeptAhead = 0;
        for (size_t size = 0; size < kSizes; ++size)
        {
            SPool& pool = m_aPools[size];
            pool.m_nMostThisWindow = std::max(pool.m_nMostThisWindow, pool.m_nTakenThisFrame);
            pool.m_nTakenThisFrame = 0;
            const size_t nNeeded = kFramesInFlight * std::max(pool.m_nMostThisWindow, pool.m_nMostLastWindow);
            const size_t bytes = BytesOf(size);
            // Smallest sizes first within the budget.
            while (pool.m_aOwned.size() < nNeeded && nKeptAhead + (pool.m_aOwned.size() + 1) * bytes <= kKeptAheadBytes)
                AddBlock(size);
            nKeptAhead += std::min(pool.m_aOwned.size(), nNeeded) * bytes;
            if (bWindowEnds)
            {
                if (pool.m_aOwned.size() > 2 * nNeeded)
                    while (pool.m_aOwned.size() > nNeeded && !pool.m_aFree.empty())
                    {
                        std::vector<uint8_t>* b = pool.m_aFree.back();
                        pool.m_aFree.pop_back();
                        Drop(pool.m_aOwned, b);
                    }
                pool.m_nMostLastWindow = pool.m_nMostThisWindow;
                pool.m_nMostThisWindow = 0;
            }
        }
    }

private:
    using Blocks = std::vector<std::unique_ptr<std::vector<uint8_t>>>;
    struct SPool
    {
        Blocks m_aOwned;
        std::vector<std::vector<uint8_t>*> m_aFree; // room for every owned block: giving one back never allocates
        size_t m_nTakenThisFrame = 0, m_nMostThisWindow = 0, m_nMostLastWindow = 0;
    };

    // The pool of a write's bytes or of a block's capacity; kSizes past the largest.
    static size_t SizeOf(size_t n)
    {
        size_t size = 0;
        while (size < kSizes && BytesOf(size) < n)
            ++size;
        return size;
    }
    static constexpr size_t BytesOf(size_t size) { return kSmallBytes << size; }

    void AddBlock(size_t size)
    {
        SPool& pool = m_aPools[size];
        pool.m_aOwned.push_back(std::make_unique<std::vector<uint8_t>>());
        pool.m_aOwned.back()->reserve(BytesOf(size));
        pool.m_aFree.reserve(pool.m_aOwned.size());
        pool.m_aFree.push_back(pool.m_aOwned.back().get());
    }
    static void Drop(Blocks& blocks, const std::vector<uint8_t>* b)
    {
        auto it = std::find_if(blocks.begin(), blocks.end(), [b](const auto& o) { return o.get() == b; });
        if (it == blocks.end())
            return;
        *it = std::move(blocks.back());
        blocks.pop_back();
    }

    std::mutex m_Mutex;
    std::array<SPool, kSizes> m_aPools;
    Blocks m_aOwnBlocks; // writes past the largest pool, each in a block of its own
    uint32_t m_nFrames = 0;
};

} // namespace Gpu
