// Copies of written memory on their way to the OpenGL context thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Gpu
{

// A block is taken by the writing thread and given back by the context thread once uploaded. Blocks are
// kept and reused, so a steady frame's writes allocate nothing. Writes come in three sizes, each drawing on
// blocks of its own: small ones (up to kSmallBytes: a shader's constants, a few vertices), whose blocks all
// hold kSmallBytes, so that any free small block takes any small write however the sizes in flight mix
// (how many are in flight depends on how far the context thread is behind); middle ones, which take the
// smallest free block of their size big enough, else grow the biggest; and large ones (past kLargeBytes: a
// dynamic vertex ring, a texture's load), which the same way never take the block a burst of smaller writes
// would have to grow again. Large blocks are kept while the free ones add up to kKeptLargeBytes at most;
// one returning past that budget gives its memory back (an empty block then serves any size), so a level's
// texture loads do not stay in the pool. One mutex guards the lists and the count.
class CByteBlocks
{
public:
    static constexpr size_t kSmallBytes = 4096;
    static constexpr size_t kLargeBytes = size_t(1) << 20;
    static constexpr size_t kKeptLargeBytes = size_t(64) << 20;

    // A block holding the n bytes at p (zeros when p is null).
    std::vector<uint8_t>* Take(const uint8_t* p, size_t n)
    {
        std::vector<uint8_t>* b = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const int nSize = SizeOf(n);
            const size_t none = m_aFree.size();
            size_t best = none, biggest = none, empty = none;
            for (size_t i = 0; i < m_aFree.size(); ++i)
            {
                const size_t capacity = m_aFree[i]->capacity();
                if (capacity == 0)
                {
                    empty = i;
                    continue;
                }
                if (SizeOf(capacity) != nSize)
                    continue;
                if (capacity >= n && (best == none || capacity < m_aFree[best]->capacity()))
                    best = i;
                if (biggest == none || capacity > m_aFree[biggest]->capacity())
                    biggest = i;
            }
            if (best == none)
                best = biggest != none ? biggest : empty;
            if (best < m_aFree.size())
            {
                b = m_aFree[best];
                if (b->capacity() > kLargeBytes)
                    m_nKeptLarge -= b->capacity();
                m_aFree[best] = m_aFree.back();
                m_aFree.pop_back();
            }
            else
            {
                m_aAll.push_back(std::make_unique<std::vector<uint8_t>>());
                m_aFree.reserve(m_aAll.size());
                b = m_aAll.back().get();
            }
        }
        if (n <= kSmallBytes)
            b->reserve(kSmallBytes);
        if (p)
            b->assign(p, p + n);
        else
            b->assign(n, 0);
        return b;
    }
    void Give(std::vector<uint8_t>* b)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (b->capacity() > kLargeBytes)
        {
            if (m_nKeptLarge + b->capacity() <= kKeptLargeBytes)
                m_nKeptLarge += b->capacity();
            else
            {
                b->clear();
                b->shrink_to_fit();
            }
        }
        m_aFree.push_back(b);
    }

private:
    // 0 small, 1 middle, 2 large: of a write's bytes or of a block's capacity.
    static int SizeOf(size_t n) { return n <= kSmallBytes ? 0 : n <= kLargeBytes ? 1 : 2; }

    std::mutex m_Mutex;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_aAll;
    std::vector<std::vector<uint8_t>*> m_aFree; // room for every block: giving one back never allocates
    size_t m_nKeptLarge = 0;                    // the capacity of the free blocks past kLargeBytes
};

} // namespace Gpu
