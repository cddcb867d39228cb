#pragma once
// Arenas: one block cut into equal sub-buffers used as a ring. Allocations bump upward from the start of the
// current sub-buffer, destructor records are pushed downward from its end; Reset runs the records (newest
// first), forgets the sub-buffer and moves to the next one. Nothing is ever freed on its own.
//
// Three global arenas: frame (reset every frame), level (reset after a level close) and main (never reset).
//
// In builds with AddressSanitizer the bytes no request holds are poisoned: the block at creation, the gaps
// left by alignment, and each sub-buffer again when the ring comes back to it, so a read or write past a
// request (or into a sub-buffer released by a reset) is reported like one past a heap block.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#define ROOKFIELD_ARENA_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROOKFIELD_ARENA_POISON 1
#endif
#endif
#if defined(ROOKFIELD_ARENA_POISON)
#include <sanitizer/asan_interface.h>
#endif

class CKelvarMutex;

namespace MorvaEngine
{

class CMixedAllocator
{
public:
    // Record pushed by Alloc; Reset runs its destructor without freeing anything.
    class CVirtualDestructor
    {
    public:
        virtual ~CVirtualDestructor() = default;
        // The record's own size in bytes, so a reset can step to the next record.
        virtual uint32_t Size() const = 0;
    };

    // One object.
    template <class T>
    class CMemberVirtualDestructor final : public CVirtualDestructor
    {
    public:
        explicit CMemberVirtualDestructor(T* pObject) : m_pObject(pObject) {}
        ~CMemberVirtualDestructor() override { m_pObject->~T(); }
        uint32_t Size() const override { return sizeof(*this); }

    private:
        T* m_pObject;
    };

    // n objects, destroyed in index order.
    template <class T>
    class CArrayVirtualDestructor final : public CVirtualDestructor
    {
    public:
        CArrayVirtualDestructor(T* pObjects, uint32_t nCount) : m_pObjects(pObjects), m_nCount(nCount) {}
        ~CArrayVirtualDestructor() override
        {
            for (uint32_t i = 0; i < m_nCount; ++i)
                m_pObjects[i].~T();
        }
        uint32_t Size() const override { return sizeof(*this); }

    private:
        T* m_pObjects;
        uint32_t m_nCount;
    };

    // flags bit 0: a single-buffer arena; bit 31: the block is not freed on destruction.
    static constexpr uint32_t kFlagSingleBuffer = 1u << 0;
    static constexpr uint32_t kFlagKeepBlock = 1u << 31;

    // A block of nSubBufferSize × nSubBufferCount bytes (count at least 1). When the block cannot be had
    // (too large or out of memory) the arena refuses every request and logs one line.
    CMixedAllocator(uint64_t nSubBufferSize, uint32_t nSubBufferCount);
    ~CMixedAllocator();
    CMixedAllocator(const CMixedAllocator&) = delete;
    CMixedAllocator& operator=(const CMixedAllocator&) = delete;

    // Gives the arena its own lock (a new CKelvarMutex); allocations and resets then run under it.
    void AttachLock();

    // Runs the destructor records, forgets the current sub-buffer and moves on to the next.
    void Reset();

    // n default-constructed elements of T with a destructor record; null when n = 0 or refused.
    template <class T>
    T* Alloc(unsigned n, T** ppOut = nullptr);
    // n elements of T, neither constructed nor recorded (plain data); null when n = 0 or refused.
    template <class T>
    T* AllocPlain(unsigned n, T** ppOut = nullptr);

    // The plain-data instances used by name elsewhere.
    uint8_t* AllocBytes(unsigned n, uint8_t** ppOut = nullptr);
    uint16_t* AllocShorts(unsigned n, uint16_t** ppOut = nullptr);
    uint32_t* AllocInts(unsigned n, uint32_t** ppOut = nullptr);
    uint64_t* AllocKeys(unsigned n, uint64_t** ppOut = nullptr);
    void* AllocAligned16(unsigned n);          // 16-byte elements, aligned 16
    void* AllocRecords20(unsigned n);          // 20-byte elements, aligned 16
    void* AllocRecords24(unsigned n);          // 24-byte elements, aligned 16
    void* AllocRecords40(unsigned n);          // 40-byte elements, aligned 32
    void* AllocRecord40();                     // one 40-byte record, aligned 32
    float* AllocMatrices(unsigned n);          // 3x4 float matrices (48 bytes), aligned 32
    void* AllocAligned64Elements(unsigned n);  // 64-byte elements, aligned 64

    // Raw request: nBytes at the given power-of-two alignment; a non-zero nRecordSize also reserves that
    // many bytes below the floor for a destructor record, which the caller writes at *ppRecord.
    void* AllocRaw(uint64_t nBytes, uint64_t nAlign, uint32_t nRecordSize, void** ppRecord)
    {
        if (ppRecord)
            *ppRecord = nullptr;
        if (nBytes == 0 || !m_pBlock)
            return nullptr;
        Lock();
        void* pResult = Bump(nBytes, nAlign, nRecordSize, ppRecord);
        Unlock();
        return pResult;
    }

    uint8_t* GetBlock() const { return m_pBlock; }
    uint64_t GetSubBufferSize() const { return m_nSubBufferSize; }
    uint32_t GetSubBufferCount() const { return m_nSubBufferCount; }
    uint32_t GetCurrentSubBuffer() const { return m_nCurrent; }
    uint32_t GetFlags() const { return m_nFlags; }
    void SetFlags(uint32_t nFlags) { m_nFlags = nFlags; }
    uint8_t* GetTop() const { return m_pTop; }
    uint8_t* GetFloor() const { return m_pFloor; }
    uint32_t GetRecordCount() const { return m_nRecordCount; }
    // A number that changes at every reset and that no other arena of the process ever has: what was
    // taken under one epoch is gone once the epoch differs (the caller keeping such memory across
    // frames compares it).
    uint64_t GetEpoch() const { return m_nEpoch; }
    bool IsLockEnabled() const { return m_bLockEnabled != 0; }
    // Bytes still free in the current sub-buffer (between top and floor).
    uint64_t GetFreeBytes() const { return static_cast<uint64_t>(m_pFloor - m_pTop); }

    // The alignment of an element of s bytes: the largest power of two not above s.
    static constexpr uint64_t AlignmentFor(uint64_t s)
    {
        uint64_t a = 1;
        while (a * 2 <= s)
            a *= 2;
        return a;
    }

private:
    void Lock()
    {
        if (m_bLockEnabled)
            LockSlow();
    }
    void Unlock()
    {
        if (m_bLockEnabled)
            UnlockSlow();
    }
    void LockSlow();
    void UnlockSlow();

    // The request itself: an alignment step, an add and a compare.
    void* Bump(uint64_t nBytes, uint64_t nAlign, uint32_t nRecordSize, void** ppRecord)
    {
        const uintptr_t nTop = reinterpret_cast<uintptr_t>(m_pTop);
        const uintptr_t nStart = (nTop + (nAlign - 1)) & ~uintptr_t(nAlign - 1);
        const uintptr_t nFloor = reinterpret_cast<uintptr_t>(m_pFloor);
        // Byte counts from the start, so that nothing is computed outside the block.
        const uint64_t nRoom = static_cast<uint64_t>(nFloor - reinterpret_cast<uintptr_t>(m_pBlock));
        const uint64_t nStartOffset = static_cast<uint64_t>(nStart - reinterpret_cast<uintptr_t>(m_pBlock));
        if (nRoom < nRecordSize || nStartOffset > nRoom - nRecordSize || nBytes >= (nRoom - nRecordSize) - nStartOffset)
            return nullptr;
        m_pTop = m_pBlock + nStartOffset + nBytes;
        Unpoison(m_pBlock + nStartOffset, nBytes);
        if (nRecordSize)
        {
            m_pFloor -= nRecordSize;
            Unpoison(m_pFloor, nRecordSize);
            ++m_nRecordCount;
            if (ppRecord)
                *ppRecord = m_pFloor;
        }
        return m_pBlock + nStartOffset;
    }
    // Mark bytes as held by a request, or as held by none (no effect without AddressSanitizer).
    static void Unpoison([[maybe_unused]] const void* p, [[maybe_unused]] uint64_t nBytes)
    {
#if defined(ROOKFIELD_ARENA_POISON)
        ASAN_UNPOISON_MEMORY_REGION(p, nBytes);
#endif
    }
    static void Poison([[maybe_unused]] const void* p, [[maybe_unused]] uint64_t nBytes)
    {
#if defined(ROOKFIELD_ARENA_POISON)
        ASAN_POISON_MEMORY_REGION(p, nBytes);
#endif
    }

    uint8_t* m_pBlock = nullptr;           // owned; sub-buffer count × sub-buffer size bytes
    size_t m_nBlockBytes = 0;              // the block as taken from the system's pages
    uint64_t m_nSubBufferSize = 0;         // bytes
    uint32_t m_nSubBufferCount = 1;        // >= 1
    uint32_t m_nCurrent = 0;               // 0 .. count − 1
    uint32_t m_nFlags = 0;
    uint8_t* m_pTop = nullptr;             // first free byte of the current sub-buffer
    uint8_t* m_pFloor = nullptr;           // lowest destructor record; start <= top <= floor <= end
    uint32_t m_nRecordCount = 0;           // records pushed since the last reset
    uint64_t m_nEpoch = 0;                 // see GetEpoch
    uint8_t m_bLockEnabled = 0;
    CKelvarMutex* m_pLock = nullptr;       // owned
};

template <class T>
T* CMixedAllocator::AllocPlain(unsigned n, T** ppOut)
{
    T* pResult = nullptr;
    if (n != 0)
        pResult = static_cast<T*>(AllocRaw(uint64_t(n) * sizeof(T), AlignmentFor(sizeof(T)), 0, nullptr));
    if (ppOut)
        *ppOut = pResult;
    return pResult;
}

template <class T>
T* CMixedAllocator::Alloc(unsigned n, T** ppOut)
{
    T* pResult = nullptr;
    if (n != 0)
    {
        const uint32_t nRecordSize =
            n == 1 ? sizeof(CMemberVirtualDestructor<T>) : sizeof(CArrayVirtualDestructor<T>);
        void* pRecord = nullptr;
        Lock();
        pResult = static_cast<T*>(AllocRaw(uint64_t(n) * sizeof(T), AlignmentFor(sizeof(T)), nRecordSize, &pRecord));
        if (pResult)
        {
            for (unsigned i = 0; i < n; ++i)
                ::new (static_cast<void*>(pResult + i)) T;
            if (n == 1)
                ::new (pRecord) CMemberVirtualDestructor<T>(pResult);
            else
                ::new (pRecord) CArrayVirtualDestructor<T>(pResult, n);
        }
        Unlock();
    }
    if (ppOut)
        *ppOut = pResult;
    return pResult;
}

// Builds the global arena, destroying an existing one first; true when the arena object was made.
bool CreateFrameArena(uint64_t nSize, uint32_t nCount);
bool CreateLevelArena(uint64_t nSize);
bool CreateMainArena(uint64_t nSize);
// Runs the global arenas' destructor records and gives their blocks back (the engine's shutdown); the
// arenas are null afterwards, as before creation.
void DestroyGlobalArenas();
// The global arenas; null before creation.
CMixedAllocator* GetFrameArena();
CMixedAllocator* GetLevelArena();
CMixedAllocator* GetMainArena();

} // namespace MorvaEngine
