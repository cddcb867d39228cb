// Resource banks: 16 banks x 4 resource types of loaded items, reached by packed resource id
// (bank bits 24-31, type bits 16-23, index bits 0-15).
//
// Minimal form: the table, the per-slot handlers, item loading from a resource stream and unloading.
// Reading the ".rck" file container is not here yet.
#pragma once

#include <cstddef>
#include <cstdint>

// The resource stream being loaded. Read is bounded: it fails, reading nothing, when the stream does
// not hold size x count more bytes.
class CResourceStream
{
public:
    virtual ~CResourceStream() = default;
    // Non-zero on success.
    virtual int Read(void* pDest, size_t nSize, size_t nCount) = 0;
};

// A resource stream over bytes in memory (the caller keeps them alive).
class CMemoryResourceStream : public CResourceStream
{
public:
    CMemoryResourceStream(const void* pData, size_t nBytes) : m_pData(static_cast<const uint8_t*>(pData)), m_nSize(nBytes) {}
    int Read(void* pDest, size_t nSize, size_t nCount) override;
    size_t Remaining() const { return m_nSize - m_nPos; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

using ResourceLoadHandler = void* (*)(CResourceStream* pStream, void* pContext);
using ResourceFreeHandler = void (*)(void* pItem, void* pContext);
using ResourceEndHandler = void (*)(void* pContext);

constexpr int kResourceBankCount = 16;
constexpr int kResourceTypeCount = 4;

namespace CResourceBank
{
// The item of a packed id, or null when the slot is not loaded, the bank or type is out of range or the
// index is not below the slot's count.
void* Find(uint32_t nPackedId);
} // namespace CResourceBank

inline uint32_t PackResourceId(int nBank, int nType, int nIndex)
{
    return (uint32_t(nBank) << 24) | (uint32_t(nType) << 16) | (uint32_t(nIndex) & 0xFFFF);
}

// Every slot not loaded, default handlers.
void InitResourceBanks();
// Stores the handlers of one slot; bank above 15 or type above 3 does nothing; a null handler leaves
// that handler as it was; the contexts are always stored.
void RegisterResourceType(int nBank, int nType, ResourceLoadHandler pfnLoad, void* pLoadContext,
                          ResourceFreeHandler pfnFree, void* pFreeContext, ResourceEndHandler pfnEnd,
                          void* pEndContext);
// Loads nCount items of the slot from the stream with the slot's load handler (items may be null).
// False when the bank or type is out of range or the slot is already loaded.
bool LoadResourceItems(int nBank, int nType, CResourceStream* pStream, int nCount);
// Releases the selected types of a bank: free on every item, then end; handlers back to the defaults.
void UnloadResourceTypes(int nBank, uint32_t nTypeMask);
int GetResourceCount(int nBank, int nType);
void* GetResource(uint32_t nPackedId);
