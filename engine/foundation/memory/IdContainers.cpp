/*
 * Remembers 16-bit ids in small bounded lists and deals out indices, numbers or flags in random
 * order. SShortRing and SIdList6 append until full and then overwrite slots in rotation. The timed
 * lists refuse new ids when full and free space when Expire compares their entries with the engine
 * clock. The dealers hand out one prepared round and prepare the next as soon as its last item is
 * taken, drawing from the shared random sequence at that moment.
 */
#include "engine/foundation/memory/IdContainers.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"

#include <algorithm>
#include <iterator>
#include <utility>

// ---------------------------------------------------------------------------------------------------
// SShortRing
// ---------------------------------------------------------------------------------------------------
SShortRing::SShortRing() : SShortRing(16)
{
}

SShortRing::SShortRing(uint16_t nCapacity)
{
    // A capacity of 0 allocates nothing, and Push then ignores its ids.
    if (nCapacity > 0)
        m_pIds = new int16_t[nCapacity]();
    m_nCapacity = m_pIds ? nCapacity : 0;
}

SShortRing::~SShortRing()
{
    delete[] m_pIds;
}

void SShortRing::Push(int16_t nId)
{
    if (m_nCapacity == 0)
        return;
    if (m_nCount < m_nCapacity)
    {
        m_pIds[m_nCount++] = nId;
        return;
    }
    // Once full, m_nNext marks the slot to overwrite and the count stays put. With capacity 3,
    // pushing 1, 2, 3, 4 leaves 4, 2, 3 and m_nNext at 1, so 2 is replaced next.
    m_pIds[m_nNext] = nId;
    if (++m_nNext >= m_nCapacity)
        m_nNext = 0;
}

bool SShortRing::Contains(int16_t nId) const
{
    for (uint16_t i = 0; i < m_nCount; ++i)
        if (m_pIds[i] == nId)
            return true;
    return false;
}

void SShortRing::Clear()
{
    // Old ids stay in the buffer, but Contains looks no further than m_nCount.
    m_nCount = 0;
    m_nNext = 0;
}

void SShortRing::CopyFrom(const SShortRing& other)
{
    if (&other == this)
        return;
    // This ring keeps its own capacity and takes just the slots that fit. A write position beyond
    // the copied part restarts at 0.
    const uint16_t n = std::min(m_nCapacity, other.m_nCapacity);
    std::copy(other.m_pIds, other.m_pIds + n, m_pIds);
    m_nCount = std::min(other.m_nCount, n);
    m_nNext = other.m_nNext < n ? other.m_nNext : 0;
}

void ReleaseBuffer(SShortRing& ring)
{
    delete[] ring.m_pIds;
    ring.m_pIds = nullptr;
    // With the capacity at 0 a later Push does nothing, and the null pointer keeps the destructor
    // from deleting the buffer twice.
    ring.m_nCapacity = 0;
    ring.m_nCount = 0;
    ring.m_nNext = 0;
}

// ---------------------------------------------------------------------------------------------------
// SIdList6
// ---------------------------------------------------------------------------------------------------
void SIdList6::Reset()
{
    std::fill(std::begin(m_aIds), std::end(m_aIds), int16_t(-1));
    m_nCount = 0;
    m_nNext = 0;
}

void SIdList6::Push(int16_t nId)
{
    // Works like SShortRing::Push with a fixed capacity of six: append first, then replace in
    // rotation.
    if (m_nCount < 6)
    {
        m_aIds[m_nCount++] = nId;
        return;
    }
    m_aIds[m_nNext] = nId;
    if (++m_nNext > 5)
        m_nNext = 0;
}

int SIdList6::Get(int i) const
{
    // -1 stands for no id at this position, matching the filler that Reset writes.
    if (i < 0 || i >= m_nCount)
        return -1;
    return m_aIds[i];
}

bool SIdList6::Find(int16_t nId) const
{
    for (int i = 0; i < m_nCount; ++i)
        if (m_aIds[i] == nId)
            return true;
    return false;
}

void SIdList6::Remove(int16_t nId)
{
    for (int i = 0; i < m_nCount; ++i)
    {
        if (m_aIds[i] != nId)
            continue;
        // The last id moves into the hole; it is not examined again.
        m_aIds[i] = m_aIds[m_nCount - 1];
        // If the next slot to overwrite was the last one, it follows the moved id. With six ids
        // and m_nNext at 5, removing slot 2 sets m_nNext to 2.
        if (m_nCount == m_nNext + 1)
            m_nNext = static_cast<uint16_t>(i);
        --m_nCount;
    }
}

// ---------------------------------------------------------------------------------------------------
// STimedIdList
// ---------------------------------------------------------------------------------------------------
namespace
{
constexpr STimedIdList::SEntry kEmptyEntry{-1, -100.0f, -100.0f};
}

void STimedIdList::Reset()
{
    m_nCount = 0;
    std::fill(std::begin(m_aEntries), std::end(m_aEntries), kEmptyEntry);
}

void STimedIdList::Add(int16_t nId, float fDuration)
{
    // A full list drops the id without telling the caller, unlike CTimedIdList::Add, which returns
    // false.
    if (m_nCount >= kCapacity)
        return;
    const float fNow = GetEngineClockTime();
    // Duplicates are not merged: an id added twice has two entries with separate expiry times, and
    // Find succeeds until both are removed.
    m_aEntries[m_nCount++] = {nId, fNow, fNow + fDuration};
}

bool STimedIdList::Find(int16_t nId) const
{
    // Times are not looked at here, so an entry past its expiry is still found until Expire runs.
    for (int i = 0; i < m_nCount; ++i)
        if (m_aEntries[i].m_nId == nId)
            return true;
    return false;
}

CTimedIdList::CTimedIdList(int32_t nCapacity, float fLifetime)
    : m_nCapacity(nCapacity > 0 ? nCapacity : 0), m_fLifetime(fLifetime)
{
    // Reserving the whole capacity up front means Add does not reallocate. A negative capacity has
    // become 0, so such a list refuses every id.
    m_aEntries.reserve(size_t(m_nCapacity));
}

bool CTimedIdList::Add(int16_t nId)
{
    if (int32_t(m_aEntries.size()) >= m_nCapacity)
        return false;
    const float fNow = GetEngineClockTime();
    m_aEntries.push_back({nId, fNow, fNow + m_fLifetime});
    return true;
}

bool CTimedIdList::Find(int16_t nId) const
{
    return std::any_of(m_aEntries.begin(), m_aEntries.end(),
                       [nId](const STimedIdList::SEntry& e) { return e.m_nId == nId; });
}

void CTimedIdList::Expire()
{
    const float fNow = GetEngineClockTime();
    // The remaining entries keep their order, unlike in STimedIdList::Expire. An entry whose
    // expiry equals the current time is removed.
    std::erase_if(m_aEntries, [fNow](const STimedIdList::SEntry& e) { return e.m_fExpiryTime <= fNow; });
}

void STimedIdList::Expire()
{
    const float fNow = GetEngineClockTime();
    int i = 0;
    while (i < m_nCount)
    {
        // i moves on only past a kept entry. With expiry times 1, 5, 2 at time 3, slot 0 receives
        // 2, is tested again, receives 5 and is kept, leaving one entry.
        if (m_aEntries[i].m_fExpiryTime <= fNow)
        {
            // The last entry moves here and is examined in its new place.
            m_aEntries[i] = m_aEntries[m_nCount - 1];
            m_aEntries[m_nCount - 1] = kEmptyEntry;
            --m_nCount;
        }
        else
        {
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// SShuffledIndices
// ---------------------------------------------------------------------------------------------------
namespace
{
void ShuffleIndices(SShuffledIndices& s)
{
    // Swapping keeps the array a permutation, so no index is lost or repeated within a round. Each
    // shuffle takes m_nCount draws from the shared sequence.
    for (int32_t i = 0; i < s.m_nCount; ++i)
        std::swap(s.m_pIndices[i], s.m_pIndices[RandomInt(s.m_nCount)]);
    s.m_nPos = 0;
}
} // namespace

SShuffledIndices::~SShuffledIndices()
{
    Release();
}

void SShuffledIndices::Init(int32_t n)
{
    // Releasing first frees the array of an earlier Init; with n below 1 the object simply stays
    // empty.
    Release();
    if (n < 1)
        return;
    m_pIndices = new int32_t[n];
    m_nCount = n;
    for (int32_t i = 0; i < n; ++i)
        m_pIndices[i] = i;
    ShuffleIndices(*this);
}

int32_t SShuffledIndices::Next()
{
    // An empty set returns 0, which looks the same as a real index 0.
    if (m_nCount <= 0)
        return 0;
    // The value must be read before the reshuffle, which reorders the array and resets m_nPos. For
    // n = 3, three calls give 0, 1 and 2 in some order, but the next round may begin with the
    // index that ended this one.
    const int32_t v = m_pIndices[m_nPos++];
    if (m_nPos >= m_nCount)
        ShuffleIndices(*this);
    return v;
}

void SShuffledIndices::Release()
{
    delete[] m_pIndices;
    m_pIndices = nullptr;
    m_nCount = 0;
    m_nPos = 0;
}

// ---------------------------------------------------------------------------------------------------
// SShuffle100
// ---------------------------------------------------------------------------------------------------
void SShuffle100::Init()
{
    // The values run from 1 to 100, not from 0. They are rewritten in order before each shuffle,
    // whereas ShuffleIndices starts from the previous round's order.
    for (int i = 0; i < 100; ++i)
        m_aValues[i] = static_cast<uint8_t>(i + 1);
    for (int p = 0; p < 100; ++p)
        std::swap(m_aValues[p], m_aValues[RandomInt(100)]);
    m_nPos = 0;
}

int SShuffle100::Next()
{
    // Taken before Init can overwrite the array for the next round.
    const int v = m_aValues[m_nPos++];
    if (m_nPos > 99)
        Init();
    return v;
}

// ---------------------------------------------------------------------------------------------------
// SRandomPattern
// ---------------------------------------------------------------------------------------------------
SRandomPattern::~SRandomPattern()
{
    delete[] m_pFlags;
}

void SRandomPattern::Init(int32_t n, int32_t k)
{
    // Frees the earlier flags; with n below 1 the pattern stays empty and Next returns false.
    ReleaseBuffer(*this);
    if (n >= 1)
    {
        m_pFlags = new uint8_t[n]();
        m_nCount = n;
    }
    // k is stored unchecked: Generate sets no flag when it is 0 or negative, and no more than
    // m_nCount when it is larger.
    m_nSet = k;
    Generate();
}

void SRandomPattern::Generate()
{
    m_nPos = 0;
    if (m_nCount <= 0)
        return;
    std::fill(m_pFlags, m_pFlags + m_nCount, uint8_t(0));
    int32_t nSetSoFar = 0;
    for (int32_t s = 0; s < m_nSet; ++s)
    {
        // One draw per flag asked for, even once every flag is set, so the shared sequence advances
        // the same way whatever k is.
        const int32_t j = RandomInt(m_nCount);
        if (nSetSoFar >= m_nCount)
            continue;
        ++nSetSoFar;
        // Walks on from the drawn position, wrapping at the end, to the first clear flag, so each
        // counted draw sets exactly one. With flags 0, 1, 1, 0 and j = 1 it passes slots 1 and 2
        // and sets slot 3.
        for (int32_t step = 0; step < m_nCount; ++step)
        {
            const int32_t i = (j + step) % m_nCount;
            if (!m_pFlags[i])
            {
                m_pFlags[i] = 1;
                break;
            }
        }
    }
}

bool SRandomPattern::Next()
{
    if (m_nCount <= 0)
        return false;
    // Read before Generate clears the flags for the next round. With four flags and k = 1, each
    // round of four calls returns true exactly once.
    const bool b = m_pFlags[m_nPos++] != 0;
    if (m_nPos >= m_nCount)
        Generate();
    return b;
}

void ReleaseBuffer(SRandomPattern& pattern)
{
    // m_nSet is left as it was; with a count of 0, Next returns before using the null pointer.
    delete[] pattern.m_pFlags;
    pattern.m_pFlags = nullptr;
    pattern.m_nCount = 0;
    pattern.m_nPos = 0;
}
