// [SECTION] streams       memory, file and element-window streams
// [SECTION] table         slots, registration, lookup, unloading
// [SECTION] file loading  header checks, sections and elements
#include "engine/foundation/resources/ResourceBank.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] streams
// ---------------------------------------------------------------------------------------------

namespace
{
constexpr size_t kSkipPiece = 1024;
constexpr size_t kSkipPieceLarge = 262144;
constexpr size_t kPathBuffer = 1024;

// A resource file open for reading, bounded by its size.
class CFileResourceStream : public CResourceStream
{
public:
    explicit CFileResourceStream(CZorvFile* pFile) : m_pFile(pFile), m_nSize(pFile->GetSize()) {}
    int Read(void* pDest, size_t nSize, size_t nCount) override
    {
        if (nCount != 0 && nSize > SIZE_MAX / nCount)
            return 0;
        const size_t nBytes = nSize * nCount;
        if (nBytes > Remaining())
            return 0;
        size_t nDone = 0;
        while (nDone < nBytes)
        {
            const uint32_t nStep = uint32_t(std::min<size_t>(nBytes - nDone, 0x40000000));
            const uint32_t nGot = m_pFile->Read(static_cast<uint8_t*>(pDest) + nDone, nStep);
            m_nPos += nGot;
            nDone += nGot;
            if (nGot != nStep)
            {
                m_nPos = m_nSize; // a short read ends the stream
                return 0;
            }
        }
        return 1;
    }
    size_t Remaining() const override { return m_nPos < m_nSize ? m_nSize - m_nPos : 0; }

private:
    CZorvFile* m_pFile;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Exactly one element of the parent stream: the bytes already taken from the parent (the element header
// and, for "DDSX", the texture header and byte count) followed by the rest of the element. Whatever the
// handler leaves unread is skipped when the window closes, so the parent always stands at the next element.
class CElementWindow : public CResourceStream
{
public:
    CElementWindow(CResourceStream* pParent, const uint8_t* pPrefix, size_t nPrefix, size_t nRest)
        : m_pParent(pParent), m_nPrefix(nPrefix), m_nRest(nRest)
    {
        std::memcpy(m_aPrefix, pPrefix, nPrefix);
    }
    ~CElementWindow() override { m_pParent->Skip(m_nRest); }

    int Read(void* pDest, size_t nSize, size_t nCount) override
    {
        if (nCount != 0 && nSize > SIZE_MAX / nCount)
            return 0;
        const size_t nBytes = nSize * nCount;
        if (nBytes > Remaining())
            return 0;
        uint8_t* pOut = static_cast<uint8_t*>(pDest);
        const size_t nFromPrefix = std::min(nBytes, m_nPrefix - m_nPrefixPos);
        if (nFromPrefix)
            std::memcpy(pOut, m_aPrefix + m_nPrefixPos, nFromPrefix);
        m_nPrefixPos += nFromPrefix;
        const size_t nFromParent = nBytes - nFromPrefix;
        if (nFromParent)
        {
            if (!m_pParent->Read(pOut + nFromPrefix, nFromParent, 1))
            {
                m_nRest = 0;
                return 0;
            }
            m_nRest -= nFromParent;
        }
        return 1;
    }
    size_t Remaining() const override { return (m_nPrefix - m_nPrefixPos) + m_nRest; }

private:
    CResourceStream* m_pParent;
    uint8_t m_aPrefix[24];
    size_t m_nPrefix;
    size_t m_nPrefixPos = 0;
    size_t m_nRest;
};
} // namespace

bool CResourceStream::Skip(size_t nBytes)
{
    uint8_t scratch[kSkipPiece];
    while (nBytes)
    {
        const size_t nStep = std::min(nBytes, sizeof(scratch));
        if (!Read(scratch, nStep, 1))
        {
            // Take what is left so the caller never loops on a short stream.
            size_t nLeft = Remaining();
            while (nLeft)
            {
                const size_t n = std::min(nLeft, sizeof(scratch));
                if (!Read(scratch, n, 1))
                    break;
                nLeft -= n;
            }
            return false;
        }
        nBytes -= nStep;
    }
    return true;
}

int CMemoryResourceStream::Read(void* pDest, size_t nSize, size_t nCount)
{
    if (nCount != 0 && nSize > (SIZE_MAX / nCount))
        return 0;
    const size_t nBytes = nSize * nCount;
    if (nBytes > m_nSize - m_nPos)
        return 0;
    if (nBytes)
        std::memcpy(pDest, m_pData + m_nPos, nBytes);
    m_nPos += nBytes;
    return 1;
}

bool CMemoryResourceStream::Skip(size_t nBytes)
{
    const bool bAll = nBytes <= Remaining();
    m_nPos += std::min(nBytes, Remaining());
    return bAll;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] table
// ---------------------------------------------------------------------------------------------

namespace
{
struct SResourceSlot
{
    int32_t m_nLoaded = 0;
    int32_t m_nCount = 0;
    void** m_ppItems = nullptr;   // m_nCount pointers, owned
    ResourceLoadHandler m_pfnLoad = nullptr;   // null: skip the element
    void* m_pLoadContext = nullptr;
    ResourceFreeHandler m_pfnFree = nullptr;
    void* m_pFreeContext = nullptr;
    ResourceBeginHandler m_pfnBegin = nullptr;
    void* m_pBeginContext = nullptr;
    ResourceEndHandler m_pfnEnd = nullptr;
    void* m_pEndContext = nullptr;
};

// Main thread only: registration, loading and unloading happen at start-up and level changes.
SResourceSlot s_Slots[kResourceBankCount * kResourceTypeCount];

SResourceSlot* Slot(int nBank, int nType)
{
    if (nBank < 0 || nBank >= kResourceBankCount || nType < 0 || nType >= kResourceTypeCount)
        return nullptr;
    return &s_Slots[nBank * kResourceTypeCount + nType];
}

// Sets the slot loaded with nCount null items; false when the item array cannot be made.
bool OpenSlot(SResourceSlot* pSlot, int nCount)
{
    pSlot->m_nLoaded = 1;
    pSlot->m_nCount = nCount;
    pSlot->m_ppItems = nCount ? new (std::nothrow) void*[size_t(nCount)]() : nullptr;
    if (nCount && !pSlot->m_ppItems)
    {
        pSlot->m_nCount = 0;
        return false;
    }
    return true;
}
} // namespace

void* CResourceBank::Find(uint32_t nPackedId)
{
    const uint32_t nBank = nPackedId >> 24, nType = (nPackedId >> 16) & 0xFF, nIndex = nPackedId & 0xFFFF;
    if (nBank >= uint32_t(kResourceBankCount) || nType >= uint32_t(kResourceTypeCount))
        return nullptr;
    const SResourceSlot& slot = s_Slots[nBank * kResourceTypeCount + nType];
    if (!slot.m_nLoaded || nIndex >= uint32_t(slot.m_nCount))
        return nullptr;
    return slot.m_ppItems[nIndex];
}

void* GetResource(uint32_t nPackedId)
{
    return CResourceBank::Find(nPackedId);
}

void InitResourceBanks()
{
    for (SResourceSlot& slot : s_Slots)
    {
        delete[] slot.m_ppItems;
        slot = SResourceSlot();
    }
}

void RegisterResourceType(int nBank, int nType, ResourceLoadHandler pfnLoad, void* pLoadContext,
                          ResourceFreeHandler pfnFree, void* pFreeContext, ResourceBeginHandler pfnBegin,
                          void* pBeginContext, ResourceEndHandler pfnEnd, void* pEndContext)
{
    SResourceSlot* pSlot = Slot(nBank, nType);
    if (!pSlot)
        return;
    if (pfnLoad)
        pSlot->m_pfnLoad = pfnLoad;
    if (pfnFree)
        pSlot->m_pfnFree = pfnFree;
    if (pfnBegin)
        pSlot->m_pfnBegin = pfnBegin;
    if (pfnEnd)
        pSlot->m_pfnEnd = pfnEnd;
    pSlot->m_pLoadContext = pLoadContext;
    pSlot->m_pFreeContext = pFreeContext;
    pSlot->m_pBeginContext = pBeginContext;
    pSlot->m_pEndContext = pEndContext;
}

void RegisterResourceType(int nBank, int nType, ResourceLoadHandler pfnLoad, void* pLoadContext,
                          ResourceFreeHandler pfnFree, void* pFreeContext, ResourceEndHandler pfnEnd, void* pEndContext)
{
    SResourceSlot* pSlot = Slot(nBank, nType);
    if (!pSlot)
        return;
    RegisterResourceType(nBank, nType, pfnLoad, pLoadContext, pfnFree, pFreeContext, nullptr, pSlot->m_pBeginContext,
                         pfnEnd, pEndContext);
}

bool LoadResourceItems(int nBank, int nType, CResourceStream* pStream, int nCount)
{
    SResourceSlot* pSlot = Slot(nBank, nType);
    if (!pSlot || pSlot->m_nLoaded || nCount < 0 || nCount > kResourceMaxItems)
        return false;
    if (!OpenSlot(pSlot, nCount))
        return false;
    for (int i = 0; i < nCount; ++i)
        pSlot->m_ppItems[i] = pSlot->m_pfnLoad ? pSlot->m_pfnLoad(pStream, pSlot->m_pLoadContext) : nullptr;
    return true;
}

void UnloadResourceTypes(int nBank, uint32_t nTypeMask)
{
    for (int t = 0; t < kResourceTypeCount; ++t)
    {
        SResourceSlot* pSlot = Slot(nBank, t);
        if (!pSlot || !(nTypeMask & (1u << t)))
            continue;
        if (pSlot->m_pfnFree)
            for (int i = 0; i < pSlot->m_nCount; ++i)
                pSlot->m_pfnFree(pSlot->m_ppItems[i], pSlot->m_pFreeContext);
        if (pSlot->m_pfnEnd)
            pSlot->m_pfnEnd(pSlot->m_pEndContext);
        delete[] pSlot->m_ppItems;
        *pSlot = SResourceSlot();
    }
}

int GetResourceCount(int nBank, int nType)
{
    const SResourceSlot* pSlot = Slot(nBank, nType);
    return pSlot ? pSlot->m_nCount : 0;
}

bool IsResourceSlotLoaded(int nBank, int nType)
{
    const SResourceSlot* pSlot = Slot(nBank, nType);
    return pSlot && pSlot->m_nLoaded;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] file loading
// ---------------------------------------------------------------------------------------------

namespace
{
// Takes the next element's headers from the stream and works out its extent. "DDSX" elements of type 1,
// and every "DDSX" element that is skipped, run by their inner byte count (element header, 8-byte
// texture header, u32 count, then that many bytes); all others by the element header's length.
// False (logged) when the element does not fit in what the stream holds.
bool OpenElement(CResourceStream* pStream, int nType, bool bSkipping, uint8_t* pPrefix, size_t* pPrefixSize,
                 size_t* pRest)
{
    if (!pStream->Read(pPrefix, kResourceElementHeaderSize, 1))
    {
        LogPrintf("Resource file: element header cut short (type %d)\n", nType);
        return false;
    }
    const uint32_t nLength = LittleEndian::LoadU32(pPrefix);
    const bool bDds = std::memcmp(pPrefix + 4, "DDSX", 4) == 0 && (nType == e_ResourceTexture || bSkipping);
    if (bDds)
    {
        if (!pStream->Read(pPrefix + kResourceElementHeaderSize, 12, 1))
        {
            LogPrintf("Resource file: DDSX element header cut short (type %d)\n", nType);
            return false;
        }
        const uint32_t nInner = LittleEndian::LoadU32(pPrefix + 16);
        if (nInner > pStream->Remaining())
        {
            LogPrintf("Resource file: DDSX byte count %u exceeds the %zu bytes left (type %d)\n", nInner,
                      pStream->Remaining(), nType);
            return false;
        }
        *pPrefixSize = 20;
        *pRest = nInner;
        return true;
    }
    if (nLength > pStream->Remaining())
    {
        LogPrintf("Resource file: element length %u exceeds the %zu bytes left (type %d)\n", nLength,
                  pStream->Remaining(), nType);
        return false;
    }
    *pPrefixSize = kResourceElementHeaderSize;
    *pRest = nLength;
    return true;
}

void ReadHeader(const uint8_t* p, SResourceFileHeader* pHeader)
{
    std::memcpy(pHeader->m_aMagic, p, 4);
    pHeader->m_nVersion = int32_t(LittleEndian::LoadU32(p + 4));
    pHeader->m_nReserved0 = LittleEndian::LoadU32(p + 8);
    pHeader->m_nReserved1 = p[12];
    pHeader->m_nBank = p[13];
    pHeader->m_nReserved2 = uint16_t(p[14] | (p[15] << 8));
    for (int t = 0; t < 4; ++t)
    {
        pHeader->m_aSectionLength[t] = LittleEndian::LoadU32(p + 16 + 4 * t);
        pHeader->m_aCount[t] = int32_t(LittleEndian::LoadU32(p + 32 + 4 * t));
    }
    std::memcpy(pHeader->m_aReserved3, p + 48, 8);
}
} // namespace

void* SkipResourceElement(CResourceStream* pStream, void* /*pContext*/)
{
    uint8_t prefix[24];
    size_t nPrefix = 0, nRest = 0;
    if (!OpenElement(pStream, -1, true, prefix, &nPrefix, &nRest))
        return nullptr;
    // Pieces of 256 KB for image bytes and 1 KB otherwise; the memory stream skips at once.
    size_t nLeft = nRest;
    const size_t nPiece = nPrefix > kResourceElementHeaderSize ? kSkipPieceLarge : kSkipPiece;
    while (nLeft)
    {
        const size_t nStep = std::min(nLeft, nPiece);
        if (!pStream->Skip(nStep))
            break;
        nLeft -= nStep;
    }
    return nullptr;
}

bool LoadResourceStream(CResourceStream* pStream, int32_t nTypeMask, int nBank)
{
    uint8_t raw[sizeof(SResourceFileHeader)];
    if (!pStream->Read(raw, 8, 1))
    {
        LogPrintf("Resource file: header cut short\n");
        return false;
    }
    SResourceFileHeader header;
    ReadHeader(raw, &header); // only magic and version so far
    if (std::memcmp(raw, "RKET", 4) != 0)
    {
        LogPrintf("Resource file: wrong magic\n");
        MessageBoxPrintf("Fichier de ressources invalide.\n");
    }
    if (header.m_nVersion != kResourceLoaderVersion)
        LogPrintf("Resource file: version %d, loader version %d\n", header.m_nVersion, kResourceLoaderVersion);
    if (header.m_nVersion < kResourceLoaderVersion)
        MessageBoxPrintf("Version du fichier de ressources trop vielle: %d.\n, La version du chargeur de ressources est "
                         "%d.\n On continue quand meme hein?",
                         header.m_nVersion, kResourceLoaderVersion);
    else if (header.m_nVersion > kResourceLoaderVersion)
        MessageBoxPrintf("Version du fichier de ressources trop recente: %d.\n La version du chargeur de ressources "
                         "est %d.\n On continue quand meme hein?",
                         header.m_nVersion, kResourceLoaderVersion);
    if (!pStream->Read(raw + 8, sizeof(raw) - 8, 1))
    {
        LogPrintf("Resource file: header cut short\n");
        return false;
    }
    ReadHeader(raw, &header);
    if (header.m_nBank >= kResourceBankCount)
    {
        LogPrintf("Resource file: bank %d out of range, file skipped\n", int(header.m_nBank));
        MessageBoxPrintf("Numero de banque du fichier de ressource incorrect %d possibilite[%d, %d].\n On saute.\n",
                         int(header.m_nBank), 0, kResourceBankCount);
        return false;
    }
    if (nBank >= kResourceBankCount)
    {
        LogPrintf("Resource file: bank %d out of range\n", nBank);
        return false;
    }
    const int nTarget = nBank >= 0 ? nBank : int(header.m_nBank);

    // Counts are checked against the file before anything is allocated: every element takes at least
    // its 8-byte header, and an index has 16 bits.
    const size_t nAvailable = pStream->Remaining();
    size_t nMinimum = 0;
    for (int t = 0; t < kResourceTypeCount; ++t)
    {
        const int32_t n = header.m_aCount[t];
        if (n < 0 || n > kResourceMaxItems)
        {
            LogPrintf("Resource file: element count %d of type %d out of range\n", n, t);
            return false;
        }
        nMinimum += size_t(n) * kResourceElementHeaderSize;
        if (header.m_aSectionLength[t] > nAvailable)
        {
            LogPrintf("Resource file: section length %u of type %d exceeds the %zu bytes of the file\n",
                      header.m_aSectionLength[t], t, nAvailable);
            return false;
        }
    }
    if (nMinimum > nAvailable)
    {
        LogPrintf("Resource file: %zu bytes cannot hold the counted elements\n", nAvailable);
        return false;
    }

    uint32_t nMask = uint32_t(nTypeMask) & 0xF;
    for (int t = 0; t < kResourceTypeCount; ++t)
    {
        SResourceSlot* pSlot = Slot(nTarget, t);
        if (!(nMask & (1u << t)))
            continue;
        if (pSlot->m_nLoaded)
        {
            // A slot is unloaded before it is loaded again; loading over it would lose its items.
            LogPrintf("Resource file: bank %d type %d is already loaded; unload it first\n", nTarget, t);
            nMask &= ~(1u << t);
            continue;
        }
        if (!OpenSlot(pSlot, header.m_aCount[t]))
        {
            LogPrintf("Resource file: no memory for %d items of type %d\n", header.m_aCount[t], t);
            nMask &= ~(1u << t);
        }
    }

    bool bIntact = true;
    for (int t = 0; t < kResourceTypeCount && nMask && bIntact; ++t)
    {
        SResourceSlot* pSlot = Slot(nTarget, t);
        const bool bSelected = (nMask & (1u << t)) != 0;
        if (bSelected && pSlot->m_pfnBegin)
            pSlot->m_pfnBegin(&header, pSlot->m_pBeginContext);
        for (int i = 0; i < header.m_aCount[t]; ++i)
        {
            uint8_t prefix[24];
            size_t nPrefix = 0, nRest = 0;
            if (!OpenElement(pStream, t, !bSelected || !pSlot->m_pfnLoad, prefix, &nPrefix, &nRest))
            {
                bIntact = false;
                break;
            }
            CElementWindow window(pStream, prefix, nPrefix, nRest);
            if (bSelected && pSlot->m_pfnLoad)
                pSlot->m_ppItems[i] = pSlot->m_pfnLoad(&window, pSlot->m_pLoadContext);
        }
        nMask &= ~(1u << t);
    }
    return bIntact;
}

bool LoadResourceFile(const char* pPath, const char* pExtension, int32_t nTypeMask, int nBank)
{
    if (!pPath || !pExtension || std::strlen(pExtension) != 4)
    {
        LogPrintf("LoadResourceFile: bad path or extension\n");
        return false;
    }
    char sPath[kPathBuffer];
    if (std::strlen(pPath) + 4 >= sizeof(sPath))
    {
        LogPrintf("LoadResourceFile: path too long: %.64s...\n", pPath);
        return false;
    }
    StringCopyBounded(sPath, sizeof(sPath), pPath);
    StringAppendBounded(sPath, sizeof(sPath), pExtension);
    for (char* p = sPath; *p; ++p)
        if (*p == '\\')
            *p = '/';

    CZorvFile file;
    if (!file.Open(sPath, e_ZorvRead, false))
    {
        LogPrintf("LoadResourceFile: cannot open %s\n", sPath);
        return false;
    }
    CFileResourceStream stream(&file);
    const bool bLoaded = LoadResourceStream(&stream, nTypeMask, nBank);
    if (!bLoaded)
        LogPrintf("LoadResourceFile: %s is not a complete resource file\n", sPath);
    file.Close();
    return bLoaded;
}
