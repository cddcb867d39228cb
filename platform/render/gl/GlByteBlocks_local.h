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
// kept and reused (the smallest free one of enough capacity is taken; when none is big enough, the biggest
// free one grows), so a steady frame's writes allocate nothing. Small writes and large ones (past
// kLargeBytes: a dynamic vertex ring, a texture's load) draw on separate blocks: a burst of small writes
// never takes the block a large write reuses every frame, which would have to grow again. Large blocks are
// kept while the free ones add up to kKeptLargeBytes at most; one returning past that budget gives its
// memory back, so a level's texture loads do not stay in the pool. One mutex guards the lists and the count.
class CByteBlocks
{
public:
    static constexpr size_t kLargeBytes = size_t(1) << 20;
    static constexpr size_t kKeptLargeBytes = size_t(64) << 20;

    // A block holding the n bytes at p (zeros when p is null).
    std::vector<uint8_t>* Take(const uint8_t* p, size_t n)
    {
        std::vector<uint8_t>* b = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const bool bLarge = n > kLargeBytes;
            const size_t none = m_aFree.size();
            size_t best = none, biggest = none;
            for (size_t i = 0; i < m_aFree.size(); ++i)
            {
                const size_t capacity = m_aFree[i]->capacity();
                if ((capacity > kLargeBytes) != bLarge && capacity > 0)
                    continue; // the other size's block (an empty one serves either)
                if (capacity >= n && (best == none || capacity < m_aFree[best]->capacity()))
                    best = i;
                if (biggest == none || capacity > m_aFree[biggest]->capacity())
                    biggest = i;
            }
            if (best == none)
                best = biggest;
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
    std::mutex m_Mutex;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_aAll;
    std::vector<std::vector<uint8_t>*> m_aFree; // room for every block: giving one back never allocates
    size_t m_nKeptLarge = 0;                    // the capacity of the free blocks past kLargeBytes
};

} // namespace Gpu
