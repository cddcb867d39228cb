#pragma once
// Fixed-capacity id containers and shuffled sequences used by game code: a ring of short ids, a six-entry
// id list, an eight-entry list of ids with expiry times, shuffled index sequences and random patterns.
// Random draws come from RandomInt (the process-wide C library sequence).
#include <cstdint>
#include <vector>

// Ring of 16-bit ids: appends until full, then overwrites the oldest entry.
struct SShortRing
{
    int16_t* m_pIds = nullptr; // capacity entries, from the global allocator
    uint16_t m_nCapacity = 0;
    uint16_t m_nCount = 0;
    uint16_t m_nNext = 0; // next overwrite position once full

    SShortRing();                        // capacity 16
    explicit SShortRing(uint16_t nCapacity);
    ~SShortRing();
    SShortRing(const SShortRing&) = delete;
    SShortRing& operator=(const SShortRing&) = delete;

    void Push(int16_t nId);
    bool Contains(int16_t nId) const;
    void Clear();
    // Copies count, next position and min(capacity, other's capacity) entries; the count is kept within
    // this ring's capacity.
    void CopyFrom(const SShortRing& other);
};

// Six ids; once full, pushes overwrite at the next position, wrapping after 5.
struct SIdList6
{
    int16_t m_aIds[6];
    uint16_t m_nCount;
    uint16_t m_nNext;

    SIdList6() { Reset(); }
    void Reset();
    void Push(int16_t nId);
    int Get(int i) const; // -1 outside [0, count)
    bool Find(int16_t nId) const;
    void Remove(int16_t nId);
};

// Up to eight ids, each with the engine-clock time it was added and the time it expires.
struct STimedIdList
{
    struct SEntry
    {
        int16_t m_nId;        // -1 when empty
        float m_fTimeAdded;   // engine-clock seconds, -100 when empty
        float m_fExpiryTime;  // engine-clock seconds, -100 when empty
    };
    static constexpr int kCapacity = 8;
    SEntry m_aEntries[kCapacity];
    uint16_t m_nCount;

    STimedIdList() { Reset(); }
    void Reset();
    void Add(int16_t nId, float fDuration); // nothing when full
    bool Find(int16_t nId) const;
    void Expire(); // drops every entry whose expiry time is at or before now
};

// Ids kept for one lifetime each, up to a capacity; both fixed when the list is made.
class CTimedIdList
{
public:
    CTimedIdList(int32_t nCapacity, float fLifetime); // a negative capacity holds nothing
    int32_t GetCapacity() const { return m_nCapacity; }
    float GetLifetime() const { return m_fLifetime; }
    int32_t GetCount() const { return int32_t(m_aEntries.size()); }
    // Kept until the engine clock passes now + the lifetime; false (nothing kept) when full.
    bool Add(int16_t nId);
    bool Find(int16_t nId) const;
    void Expire(); // drops every id whose time is up (at or before now)

private:
    std::vector<STimedIdList::SEntry> m_aEntries; // reserved to the capacity at construction
    int32_t m_nCapacity;
    float m_fLifetime; // seconds
};

// 0 .. n-1 in shuffled order, reshuffled after each full pass.
struct SShuffledIndices
{
    int32_t* m_pIndices = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nPos = 0;

    SShuffledIndices() = default;
    ~SShuffledIndices();
    SShuffledIndices(const SShuffledIndices&) = delete;
    SShuffledIndices& operator=(const SShuffledIndices&) = delete;

    void Init(int32_t n); // n < 1: empty
    int32_t Next();       // 0 when empty
    void Release();
};

// A permutation of 1..100, rebuilt after each 100 draws.
struct SShuffle100
{
    uint8_t m_aValues[100];
    int32_t m_nPos;

    SShuffle100() { Init(); }
    void Init();
    int Next();
};

// n flags of which k are set at random positions; regenerated after each full pass.
struct SRandomPattern
{
    uint8_t* m_pFlags = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nPos = 0;
    int32_t m_nSet = 0;

    SRandomPattern() = default;
    ~SRandomPattern();
    SRandomPattern(const SRandomPattern&) = delete;
    SRandomPattern& operator=(const SRandomPattern&) = delete;

    void Init(int32_t n, int32_t k);
    void Generate();
    bool Next(); // false when empty
};

// Frees the buffer of a ring or a pattern (each stays usable as an empty container).
void ReleaseBuffer(SShortRing& ring);
void ReleaseBuffer(SRandomPattern& pattern);
