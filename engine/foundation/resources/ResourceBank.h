// Resource banks: 16 banks x 4 resource types of loaded items, reached by packed resource id
// (bank bits 24-31, type bits 16-23, index bits 0-15).
//
// Resource files (".rck", and the language files in the same format) are loaded into a bank; each type's
// items are read by the handlers registered for that bank and type. The table has no lock: registration,
// loading and unloading happen on the main thread at start-up and level changes.
//
// Everything read from a file is bounded: every element is handed to its handler through a window that
// holds exactly that element, so a handler can never read into the next element or past the file.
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
    // Bytes left to read.
    virtual size_t Remaining() const = 0;
    // Skips nBytes in fixed pieces; false (skipping what there is) when fewer remain.
    virtual bool Skip(size_t nBytes);
};

// A resource stream over bytes in memory (the caller keeps them alive).
class CMemoryResourceStream : public CResourceStream
{
public:
    CMemoryResourceStream(const void* pData, size_t nBytes) : m_pData(static_cast<const uint8_t*>(pData)), m_nSize(nBytes) {}
    int Read(void* pDest, size_t nSize, size_t nCount) override;
    size_t Remaining() const override { return m_nSize - m_nPos; }
    bool Skip(size_t nBytes) override;

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// The 56-byte header of a resource file, little-endian.
struct SResourceFileHeader
{
    char m_aMagic[4] = {'R', 'K', 'E', 'T'};
    int32_t m_nVersion = 0;
    uint32_t m_nReserved0 = 0;
    uint8_t m_nReserved1 = 0;
    uint8_t m_nBank = 0;          // 0 to 15
    uint16_t m_nReserved2 = 0;
    uint32_t m_aSectionLength[4] = {}; // bytes of each type's section, element headers included
    int32_t m_aCount[4] = {};          // elements of each type
    uint8_t m_aReserved3[8] = {};
};
static_assert(sizeof(SResourceFileHeader) == 56, "resource file header is 56 bytes");

constexpr size_t kResourceElementHeaderSize = 8;   // u32 payload length, four-character tag
constexpr int kResourceLoaderVersion = 0;
constexpr int kResourceMaxItems = 0x10000;         // indexes are 16 bits

using ResourceLoadHandler = void* (*)(CResourceStream* pStream, void* pContext);
using ResourceFreeHandler = void (*)(void* pItem, void* pContext);
using ResourceBeginHandler = void (*)(const SResourceFileHeader* pHeader, void* pContext);
using ResourceEndHandler = void (*)(void* pContext);

constexpr int kResourceBankCount = 16;
constexpr int kResourceTypeCount = 4;

enum EResourceType
{
    e_ResourceSound = 0,
    e_ResourceTexture = 1,
    e_ResourceData = 2,
    e_ResourceFont = 3,
};

namespace CResourceBank
{
// The item of a packed id, or null when the slot is not loaded, the bank or type is out of range or the
// index is not below the slot's count.
void* Find(uint32_t nPackedId);
} // namespace CResourceBank

constexpr uint32_t PackResourceId(int nBank, int nType, int nIndex)
{
    return (uint32_t(nBank) << 24) | (uint32_t(nType) << 16) | (uint32_t(nIndex) & 0xFFFF);
}

// Every slot not loaded, default handlers.
void InitResourceBanks();
// Stores the handlers of one slot; bank above 15 or type above 3 does nothing; a null handler leaves
// that handler as it was; the contexts are always stored.
void RegisterResourceType(int nBank, int nType, ResourceLoadHandler pfnLoad, void* pLoadContext,
                          ResourceFreeHandler pfnFree, void* pFreeContext, ResourceBeginHandler pfnBegin,
                          void* pBeginContext, ResourceEndHandler pfnEnd, void* pEndContext);
// The same without a begin handler (the begin handler and its context stay as they were).
void RegisterResourceType(int nBank, int nType, ResourceLoadHandler pfnLoad, void* pLoadContext,
                          ResourceFreeHandler pfnFree, void* pFreeContext, ResourceEndHandler pfnEnd,
                          void* pEndContext);

// Loads the resource file pPath + pExtension (a four-character extension such as ".rck" or ".eng");
// type mask bit t selects type t (-1 all); nBank -1 takes the file's bank, 0 to 15 forces that bank.
// False with a log line when the file cannot be opened, its bank is out of range or it is corrupt (the
// items read before the fault stay loaded).
bool LoadResourceFile(const char* pPath, const char* pExtension, int32_t nTypeMask, int nBank);
// The same over a stream that holds a whole resource file.
bool LoadResourceStream(CResourceStream* pStream, int32_t nTypeMask, int nBank);
// Loads nCount items of the slot from the stream with the slot's load handler (items may be null), with
// no file header and no element windows. False when the bank or type is out of range or the slot is
// already loaded.
bool LoadResourceItems(int nBank, int nType, CResourceStream* pStream, int nCount);
// Releases the selected types of a bank: free on every item, then end; handlers back to the defaults.
void UnloadResourceTypes(int nBank, uint32_t nTypeMask);
int GetResourceCount(int nBank, int nType);
bool IsResourceSlotLoaded(int nBank, int nType);
void* GetResource(uint32_t nPackedId);

// The default load handler: skips one element ("DDSX" by its inner byte count) and returns null.
void* SkipResourceElement(CResourceStream* pStream, void* pContext);
