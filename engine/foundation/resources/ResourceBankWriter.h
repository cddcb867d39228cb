// Writer of resource files (".rck" and the language files): the header, the four typed sections and
// their elements, in the layout the resource banks read. Used by the tests and the sample-data tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/text/ZorvFont.h"

// A font element: metrics, glyph records and raw 32-bit pages (page size x page size texels each).
struct SFontElementDesc
{
    char m_aTag[4] = {'R', 'G', 'B', 'A'};
    uint32_t m_nPageSize = 0;
    float m_fCellHeight = 50.0f;
    float m_fUnused = 0.0f;
    float m_fDescent = 10.0f;
    float m_fOutline = 0.0f;
    std::vector<SGlyphRecord> m_aGlyphs;
    std::vector<std::vector<uint32_t>> m_aPages;
};

class CResourceFileWriter
{
public:
    explicit CResourceFileWriter(uint8_t nBank);

    // The header as it will be written; tests may change magic, version or bank. Counts and section
    // lengths are filled by Build unless KeepHeaderCounts is set.
    SResourceFileHeader& Header() { return m_Header; }
    void KeepHeaderCounts(bool bKeep) { m_bKeepCounts = bKeep; }

    // Any element: 8-byte element header (payload length, tag) and the payload.
    void AddElement(int nType, const char* pTag, const void* pPayload, uint32_t nBytes);
    void AddDataBlock(const void* pData, uint32_t nBytes) { AddElement(e_ResourceData, "DATA", pData, nBytes); }
    void AddGlyphTable(const std::vector<uint16_t>& codes);
    // Blocks at a chosen index (a packed id's low 16 bits). The format keeps no index: a block's index is
    // its place in the section, so the indexes between the last block and this one are filled with
    // empty blocks (an element header of 8 bytes each, which the banks read as absent). False, with
    // nothing added, when the index is taken already or does not fit in 16 bits.
    bool AddDataBlockAt(uint32_t nIndex, const void* pData, uint32_t nBytes);
    bool AddGlyphTableAt(uint32_t nIndex, const std::vector<uint16_t>& codes);
    // Elements of a type added so far: the index the next one takes.
    int32_t GetCount(int nType) const { return m_aCounts[nType]; }
    // A raw 32-bit texture (format 4).
    void AddTexture(int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint32_t>& texels);
    // A raw 32-bit texture at a chosen index: the indexes between are filled with empty texture elements
    // (an element header of 8 bytes each, read as absent). False, with nothing added, when the index is
    // taken already or does not fit in 16 bits.
    bool AddTextureAt(uint32_t nIndex, int16_t nWidth, int16_t nHeight, uint16_t nFlag,
                      const std::vector<uint32_t>& texels);
    // A "DDSX" texture: texture header, u32 byte count, the DDS bytes. The element header's length is
    // given separately (readers skip such an element by its inner count).
    void AddDdsTexture(int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint8_t>& dds,
                       uint32_t nHeaderLength);
    // A "DDSX" texture at a chosen index (the indexes between empty, as AddTextureAt), its element header's
    // length the bytes after that header. False, with nothing added, when the index is taken.
    bool AddDdsTextureAt(uint32_t nIndex, int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint8_t>& dds);
    void AddFont(const SFontElementDesc& font);
    // A sound element: the payload is the sound record after the element header.
    void AddSound(const std::vector<uint8_t>& payload) { AddElement(e_ResourceSound, "SND ", payload.data(), uint32_t(payload.size())); }
    // A sound element at a chosen index: the indexes between are filled with empty sound elements (an
    // element header of 8 bytes each, read as absent). False, with nothing added, when the index is taken
    // already or does not fit in 16 bits.
    bool AddSoundAt(uint32_t nIndex, const std::vector<uint8_t>& payload);

    std::vector<uint8_t> Build() const;
    // Writes Build() to the path; false when the file cannot be written.
    bool WriteFile(const std::string& path) const;

private:
    // Empty data blocks up to the index; false when the index is taken or beyond 16 bits.
    bool PadDataBlocksTo(uint32_t nIndex);
    // Empty elements of the type up to the index; false when the index is taken or beyond 16 bits.
    bool PadElementsTo(int nType, const char* pTag, uint32_t nIndex);

    SResourceFileHeader m_Header;
    bool m_bKeepCounts = false;
    std::vector<uint8_t> m_aSections[kResourceTypeCount];
    int32_t m_aCounts[kResourceTypeCount] = {};
};
