// [SECTION] contexts     per-bank records of the standard handlers
// [SECTION] textures     type 1
// [SECTION] data blocks  type 2
// [SECTION] fonts        type 3
// [SECTION] start-up     registration and the start-up resource files
#include "engine/foundation/resources/ResourceBankHandlers.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/ZorvFont.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] contexts
// ---------------------------------------------------------------------------------------------

namespace
{
// One TextureBegin call allocates every record at the file's texture count and nothing regrows the
// array, so a pointer returned by TextureLoad holds until the next TextureBegin or TextureEnd on
// the same bank. m_nNext is the record the next element takes.
struct STextureList
{
    SResourceTexture* m_pRecords = nullptr;  // m_nCount records, owned
    int32_t m_nNext = 0;
    int32_t m_nCount = 0;
};

// Blocks are packed one after another into a single buffer. Both vectors gain one entry for each
// DataLoad call that has a pool, refused blocks included, so a block's place in them matches the
// index in its packed id.
struct SDataPool
{
    uint8_t* m_pBuffer = nullptr;  // m_nSize bytes, owned
    uint32_t m_nSize = 0;
    // Also the offset of the next block; it moves only once a block has been read whole, and never
    // passes m_nSize.
    uint32_t m_nUsed = 0;
    uint8_t m_nBank = 0;
    std::vector<uint32_t> m_aOffsets;  // of each block in load order, ~0u for a refused one
    std::vector<uint32_t> m_aLengths;
};

struct SFontArray
{
    CZorvFont* m_pFonts = nullptr;  // m_nCount fonts, owned
    int32_t m_nNext = 0;
    int32_t m_nCount = 0;
    uint8_t m_nBank = 0;
};

// One record of each kind per bank; main thread only.
STextureList s_aTextureLists[kResourceBankCount];
SDataPool s_aPools[kResourceBankCount];
SFontArray s_aFontArrays[kResourceBankCount];

// ---------------------------------------------------------------------------------------------
// [SECTION] textures
// ---------------------------------------------------------------------------------------------

void TextureBegin(const SResourceFileHeader* pHeader, void* pContext)
{
    STextureList* pList = static_cast<STextureList*>(pContext);
    if (!pList)
        return;
    // A bank loaded again without its end: the earlier records' device textures go with them.
    for (int32_t i = 0; i < pList->m_nCount; ++i)
        ReleaseResourceTexture(&pList->m_pRecords[i]);
    // The releases above must come first, because they read the device handles held in these
    // records.
    delete[] pList->m_pRecords;
    // A count of zero or less, like a failed allocation, leaves no records and m_nCount at 0;
    // TextureLoad then returns null for each element instead of stopping the load.
    const int32_t n = pHeader->m_aCount[e_ResourceTexture];
    pList->m_pRecords = n > 0 ? new (std::nothrow) SResourceTexture[size_t(n)] : nullptr;
    pList->m_nCount = pList->m_pRecords ? n : 0;
    pList->m_nNext = 0;
}

void* TextureLoad(CResourceStream* pStream, void* pContext)
{
    STextureList* pList = static_cast<STextureList*>(pContext);
    if (!pList)
        return nullptr;
    if (!pList->m_pRecords || pList->m_nNext >= pList->m_nCount)
        return nullptr;
    // The record is used up before anything can fail, so an empty or damaged element still takes
    // its place and record n goes with the nth element.
    SResourceTexture* pRecord = &pList->m_pRecords[pList->m_nNext++];
    // An empty element keeps an index free between textures: absent, nothing to report.
    if (pStream->Remaining() == kResourceElementHeaderSize)
        return nullptr;
    // Eight bytes of element header (length, then the tag at offset 4) and eight of texture
    // header: width at 8, height at 10, flag at 14. The two bytes at 12 are not used here.
    uint8_t head[16];
    if (!pStream->Read(head, sizeof(head), 1))
    {
        LogPrintf("Resource texture: element cut short\n");
        return nullptr;
    }
    // Built from single bytes, low byte first: 0x00, 0x01 gives 256. Values from 0x8000 up turn
    // negative, and the built-in reader refuses those for raw formats.
    const int16_t nWidth = int16_t(head[8] | (head[9] << 8));
    const int16_t nHeight = int16_t(head[10] | (head[11] << 8));
    const uint16_t nFlag = uint16_t(head[14] | (head[15] << 8));
    pRecord->m_nWidth = nWidth;
    pRecord->m_nHeight = nHeight;
    // The stream now stands just after the 16 bytes: at the texels of a raw texture, or at the
    // byte count of a "DDSX" one. The flag is inverted on the way, so 0 in the file is passed as 1
    // and any other value as 0.
    if (!ReadResourceTexture(pStream, nWidth, nHeight, 1, TextureFormatOfTag(reinterpret_cast<const char*>(head + 4)),
                             pRecord, nFlag == 0 ? 1u : 0u))
        return nullptr;
    UploadResourceTexture(pRecord); // on failure the record keeps its texels
    return pRecord;
}

void TextureEnd(void* pContext)
{
    STextureList* pList = static_cast<STextureList*>(pContext);
    if (!pList)
        return;
    for (int32_t i = 0; i < pList->m_nCount; ++i)
        ReleaseResourceTexture(&pList->m_pRecords[i]);
    delete[] pList->m_pRecords;
    *pList = STextureList();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] data blocks
// ---------------------------------------------------------------------------------------------

void DataBegin(const SResourceFileHeader* pHeader, void* pContext)
{
    SDataPool* pPool = static_cast<SDataPool*>(pContext);
    if (!pPool)
        return;
    // Pointers to blocks of an earlier load of this bank end here.
    delete[] pPool->m_pBuffer;
    // The section length counts the element headers, but the pool holds payloads only: 3 blocks in
    // a section of 124 bytes need 124 - 24 = 100. A negative count widens to a huge value, so it
    // takes the size 0 path and is logged.
    const uint64_t nHeaders = uint64_t(pHeader->m_aCount[e_ResourceData]) * kResourceElementHeaderSize;
    const uint64_t nSection = pHeader->m_aSectionLength[e_ResourceData];
    pPool->m_nSize = nSection > nHeaders ? uint32_t(nSection - nHeaders) : 0;
    if (nSection < nHeaders)
        LogPrintf("Resource data: section length %u cannot hold %d element headers\n", uint32_t(nSection),
                  pHeader->m_aCount[e_ResourceData]);
    pPool->m_pBuffer = pPool->m_nSize ? new (std::nothrow) uint8_t[pPool->m_nSize] : nullptr;
    if (!pPool->m_pBuffer)
        pPool->m_nSize = 0;
    pPool->m_nUsed = 0;
    pPool->m_nBank = pHeader->m_nBank;
    pPool->m_aOffsets.clear();
    pPool->m_aLengths.clear();
}

void* DataLoad(CResourceStream* pStream, void* pContext)
{
    SDataPool* pPool = static_cast<SDataPool*>(pContext);
    if (!pPool)
        return nullptr;
    // Entered as refused first and overwritten only on success, so every early return below still
    // leaves the vectors in step with the element indexes.
    pPool->m_aOffsets.push_back(~0u);
    pPool->m_aLengths.push_back(0);
    if (!pPool->m_pBuffer || pPool->m_nUsed >= pPool->m_nSize)
        return nullptr;
    uint8_t head[8];
    if (!pStream->Read(head, sizeof(head), 1))
        return nullptr;
    const uint32_t nLength = LittleEndian::LoadU32(head);
    // The subtraction cannot wrap, since m_nUsed is below m_nSize here, whereas adding nLength to
    // m_nUsed could. With 60 of 100 bytes used, a block of 40 fits and one of 41 is refused; a
    // later, smaller block may still fit.
    if (nLength > pPool->m_nSize - pPool->m_nUsed)
    {
        LogPrintf("Resource data: block of %u bytes does not fit the %u bytes left in the pool\n", nLength,
                  pPool->m_nSize - pPool->m_nUsed);
        return nullptr;
    }
    uint8_t* pBlock = pPool->m_pBuffer + pPool->m_nUsed;
    // Read straight into the pool. If it fails, m_nUsed has not moved and the next block reuses
    // the space.
    if (!pStream->Read(pBlock, nLength, 1))
        return nullptr;
    pPool->m_aOffsets.back() = pPool->m_nUsed;
    pPool->m_aLengths.back() = nLength;
    pPool->m_nUsed += nLength;
    return pBlock;
}

void DataEnd(void* pContext)
{
    SDataPool* pPool = static_cast<SDataPool*>(pContext);
    if (!pPool)
        return;
    // Frees all blocks of the bank at once. The reset after it also empties the offsets, so
    // GetResourceData finds no block until the next load.
    delete[] pPool->m_pBuffer;
    *pPool = SDataPool();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] fonts
// ---------------------------------------------------------------------------------------------

void FontBegin(const SResourceFileHeader* pHeader, void* pContext)
{
    SFontArray* pArray = static_cast<SFontArray*>(pContext);
    if (!pArray)
        return;
    // There is no release loop as for textures: any cleanup a font needs is left to its
    // destructor, which delete[] runs.
    delete[] pArray->m_pFonts;
    const int32_t n = pHeader->m_aCount[e_ResourceFont];
    pArray->m_pFonts = n > 0 ? new (std::nothrow) CZorvFont[size_t(n)] : nullptr;
    pArray->m_nCount = pArray->m_pFonts ? n : 0;
    pArray->m_nNext = 0;
    pArray->m_nBank = pHeader->m_nBank;
}

void* FontLoad(CResourceStream* pStream, void* pContext)
{
    SFontArray* pArray = static_cast<SFontArray*>(pContext);
    if (!pArray)
        return nullptr;
    if (!pArray->m_pFonts || pArray->m_nNext >= pArray->m_nCount)
        return nullptr;
    // Taken before Load runs, so a font that fails keeps its place and the fonts after it keep
    // theirs.
    CZorvFont* pFont = &pArray->m_pFonts[pArray->m_nNext++];
    return pFont->Load(pStream) ? pFont : nullptr;
}

void FontEnd(void* pContext)
{
    SFontArray* pArray = static_cast<SFontArray*>(pContext);
    if (!pArray)
        return;
    delete[] pArray->m_pFonts;
    *pArray = SFontArray();
}

bool LoadLayerFile(const char* pLayerFolder, const char* pName, const char* pExtension, int nBank)
{
    char sPath[1024];
    StringCopyBounded(sPath, sizeof(sPath), pLayerFolder ? pLayerFolder : "");
    // A path cut to fit could name a different file, so it is refused rather than opened.
    if (!StringAppendBounded(sPath, sizeof(sPath), pName))
    {
        LogPrintf("Resource file path too long: %.64s...\n", sPath);
        return false;
    }
    return LoadResourceFile(sPath, pExtension, -1, nBank);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] start-up
// ---------------------------------------------------------------------------------------------

void RegisterStandardResourceHandlers(int nBank)
{
    // Checked here as well as in RegisterResourceType, because the bank indexes the context arrays
    // before that call is made.
    if (nBank < 0 || nBank >= kResourceBankCount)
        return;
    // Load, begin and end share one context, since begin sets up the array and cursor that load
    // advances and end frees. No free handler is given: items live inside one allocation and go
    // together in the end handler.
    RegisterResourceType(nBank, e_ResourceTexture, TextureLoad, &s_aTextureLists[nBank], nullptr, nullptr, TextureBegin,
                         &s_aTextureLists[nBank], TextureEnd, &s_aTextureLists[nBank]);
    RegisterResourceType(nBank, e_ResourceFont, FontLoad, &s_aFontArrays[nBank], nullptr, nullptr, FontBegin,
                         &s_aFontArrays[nBank], FontEnd, &s_aFontArrays[nBank]);
    RegisterResourceType(nBank, e_ResourceData, DataLoad, &s_aPools[nBank], nullptr, nullptr, DataBegin, &s_aPools[nBank],
                         DataEnd, &s_aPools[nBank]);
}

const void* GetResourceData(uint32_t nPackedId, uint32_t* pSize)
{
    if (pSize)
        *pSize = 0;
    const uint32_t nBank = nPackedId >> 24, nIndex = nPackedId & 0xFFFF;
    // The bank bits can hold up to 255 but there are 16 pools, so this test must come before
    // s_aPools is indexed. For example, 0x01020001 is bank 1, type 2, index 1.
    if (((nPackedId >> 16) & 0xFF) != uint32_t(e_ResourceData) || nBank >= uint32_t(kResourceBankCount))
        return nullptr;
    const void* pItem = GetResource(nPackedId);
    const SDataPool& pool = s_aPools[nBank];
    // Only blocks of the standard pool have a known length.
    if (!pItem || nIndex >= pool.m_aOffsets.size() || pool.m_aOffsets[nIndex] == ~0u ||
        pItem != pool.m_pBuffer + pool.m_aOffsets[nIndex])
        return nullptr;
    if (pSize)
        *pSize = pool.m_aLengths[nIndex];
    return pItem;
}

CZorvFont* GetResourceFont(uint32_t nPackedId)
{
    // GetResource returns an untyped pointer for any type, so this test is what keeps a texture or
    // data block from being cast to a font. The cast also relies on the slot having been filled by
    // FontLoad.
    if (((nPackedId >> 16) & 0xFF) != uint32_t(e_ResourceFont))
        return nullptr;
    return static_cast<CZorvFont*>(GetResource(nPackedId));
}

SResourceTexture* GetResourceTextureRecord(uint32_t nPackedId)
{
    if (((nPackedId >> 16) & 0xFF) != uint32_t(e_ResourceTexture))
        return nullptr;
    return static_cast<SResourceTexture*>(GetResource(nPackedId));
}

bool LoadLogoResources(const char* pLayerFolder)
{
    // Registered before loading, because the default load handler skips elements and returns null.
    // The file's own header picks the bank, so it has to name bank 15 for these handlers to be
    // used.
    RegisterStandardResourceHandlers(kLogoBank);
    return LoadLayerFile(pLayerFolder, "/Layer1/Logo_PC", ".rck", -1);
}

void RegisterCommonResourceHandlers()
{
    RegisterStandardResourceHandlers(0);
    RegisterStandardResourceHandlers(1);
}

bool LoadLanguageResourceFiles(const char* pLayerFolder, const char* pLanguageSuffix)
{
    // Both results are stored before they are combined, so the language file is still loaded when
    // the common one fails.
    const bool bCommon = LoadLayerFile(pLayerFolder, "/Layer1/Common_PC", ".rck", -1);
    const bool bLocal = LoadLayerFile(pLayerFolder, "/Layer1/Local_PC", pLanguageSuffix ? pLanguageSuffix : ".eng", -1);
    SetCurrentCodePage(kCodePage8Bit);
    return bCommon && bLocal;
}

bool LoadDebugResources(const char* pLayerFolder)
{
    RegisterStandardResourceHandlers(kDebugBank);
    // Forces bank 4 whatever bank the file's header names, so the handlers just registered are the
    // ones used.
    return LoadLayerFile(pLayerFolder, "/Layer1/DebugRes", ".rck", kDebugBank);
}

bool CheckDefaultFont()
{
    if (GetResourceFont(kDefaultFontId))
        return true;
    LogPrintf("%s\n", kMissingDefaultFontMessage);
    MessageBoxPrintf("%s", kMissingDefaultFontMessage);
    return false;
}
