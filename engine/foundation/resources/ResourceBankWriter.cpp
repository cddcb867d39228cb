/*
 * Builds a resource file in memory and returns it as bytes or writes it to disk. Each added
 * element is appended to the buffer of its type and raises that type's count, which is also the
 * index the next element takes. The calls that take an index first fill the gap with empty
 * elements, then append as usual. Build joins the header and the four sections in type order
 * without changing the writer, so more elements can be added afterwards and Build called again.
 */
#include "engine/foundation/resources/ResourceBankWriter.h"

#include "engine/foundation/io/LittleEndianWriter.h"

#include <cstdio>
#include <cstring>

using namespace LittleEndian;

CResourceFileWriter::CResourceFileWriter(uint8_t nBank)
{
    m_Header.m_nBank = nBank;
}

// nType indexes the section and count arrays unchecked, so it must be 0 to 3. pTag needs four
// readable bytes and no terminator; pPayload may be null when nBytes is 0.
void CResourceFileWriter::AddElement(int nType, const char* pTag, const void* pPayload, uint32_t nBytes)
{
    std::vector<uint8_t>& s = m_aSections[nType];
    PutU32(s, nBytes);
    PutBytes(s, pTag, 4);
    if (nBytes)
        PutBytes(s, pPayload, nBytes);
    ++m_aCounts[nType];
}

void CResourceFileWriter::AddGlyphTable(const std::vector<uint16_t>& codes)
{
    // Two bytes per code, low byte first, so three codes make a 6-byte block.
    std::vector<uint8_t> bytes;
    for (uint16_t c : codes)
        PutU16(bytes, c);
    AddDataBlock(bytes.data(), uint32_t(bytes.size()));
}

bool CResourceFileWriter::PadElementsTo(int nType, const char* pTag, uint32_t nIndex)
{
    // Tested before anything is added, so a refusal leaves the section as it was. With 2 elements
    // present, index 5 adds empty ones at 2, 3 and 4, index 2 adds none and index 1 is refused.
    // The highest index is 65535.
    if (nIndex >= uint32_t(kResourceMaxItems) || nIndex < uint32_t(m_aCounts[nType]))
        return false;
    while (uint32_t(m_aCounts[nType]) < nIndex)
        AddElement(nType, pTag, nullptr, 0);
    return true;
}

bool CResourceFileWriter::PadDataBlocksTo(uint32_t nIndex)
{
    return PadElementsTo(e_ResourceData, "DATA", nIndex);
}

bool CResourceFileWriter::AddTextureAt(uint32_t nIndex, int16_t nWidth, int16_t nHeight, uint16_t nFlag,
                                       const std::vector<uint32_t>& texels)
{
    if (!PadElementsTo(e_ResourceTexture, "TEXR", nIndex))
        return false;
    // After padding, the count equals nIndex, so a plain append lands on it.
    AddTexture(nWidth, nHeight, nFlag, texels);
    return true;
}

bool CResourceFileWriter::AddDdsTextureAt(uint32_t nIndex, int16_t nWidth, int16_t nHeight, uint16_t nFlag,
                                          const std::vector<uint8_t>& dds)
{
    if (!PadElementsTo(e_ResourceTexture, "TEXR", nIndex))
        return false;
    // The length covers the 8-byte texture header, the 4-byte count and the DDS bytes: 128 bytes
    // of DDS give 140.
    AddDdsTexture(nWidth, nHeight, nFlag, dds, uint32_t(8 + 4 + dds.size()));
    return true;
}

bool CResourceFileWriter::AddSoundAt(uint32_t nIndex, const std::vector<uint8_t>& payload)
{
    if (!PadElementsTo(e_ResourceSound, "SND ", nIndex))
        return false;
    AddSound(payload);
    return true;
}

bool CResourceFileWriter::AddDataBlockAt(uint32_t nIndex, const void* pData, uint32_t nBytes)
{
    if (!PadDataBlocksTo(nIndex))
        return false;
    AddDataBlock(pData, nBytes);
    return true;
}

bool CResourceFileWriter::AddGlyphTableAt(uint32_t nIndex, const std::vector<uint16_t>& codes)
{
    if (!PadDataBlocksTo(nIndex))
        return false;
    AddGlyphTable(codes);
    return true;
}

void CResourceFileWriter::AddTexture(int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint32_t>& texels)
{
    std::vector<uint8_t> payload;
    PutU16(payload, uint16_t(nWidth));
    PutU16(payload, uint16_t(nHeight));
    PutU16(payload, 0);
    PutU16(payload, nFlag);
    // The number of texels is not compared with the size. The built-in reader takes at least width
    // x height x 4 bytes, so the caller must supply that many texels.
    for (uint32_t t : texels)
        PutU32(payload, t);
    AddElement(e_ResourceTexture, "TEXR", payload.data(), uint32_t(payload.size()));
}

void CResourceFileWriter::AddDdsTexture(int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint8_t>& dds,
                                        uint32_t nHeaderLength)
{
    std::vector<uint8_t>& s = m_aSections[e_ResourceTexture];
    // Written without AddElement because the length comes from the caller and may differ from what
    // follows; the count therefore has to be raised by hand below.
    PutU32(s, nHeaderLength);
    PutBytes(s, "DDSX", 4);
    PutU16(s, uint16_t(nWidth));
    PutU16(s, uint16_t(nHeight));
    PutU16(s, 0);
    PutU16(s, nFlag);
    PutU32(s, uint32_t(dds.size()));
    PutBytes(s, dds.data(), dds.size());
    ++m_aCounts[e_ResourceTexture];
}

void CResourceFileWriter::AddFont(const SFontElementDesc& font)
{
    // A 28-byte font header, 20 bytes per glyph, then the pages. Two glyphs and one 64 x 64 page
    // give 28 + 40 + 16384 = 16452 bytes. Page lengths are not compared with m_nPageSize.
    std::vector<uint8_t> payload;
    PutU32(payload, uint32_t(font.m_aGlyphs.size()));
    PutU32(payload, uint32_t(font.m_aPages.size()));
    PutU32(payload, font.m_nPageSize);
    PutF32(payload, font.m_fCellHeight);
    PutF32(payload, font.m_fUnused);
    PutF32(payload, font.m_fDescent);
    PutF32(payload, font.m_fOutline);
    for (const SGlyphRecord& g : font.m_aGlyphs)
    {
        PutF32(payload, g.m_fDrawnWidth);
        PutF32(payload, g.m_fAdvance);
        PutU16(payload, g.m_nTexelX);
        PutU16(payload, g.m_nTexelY);
        PutU16(payload, g.m_nTexelWidth);
        PutU16(payload, g.m_nTexelHeight);
        PutU16(payload, g.m_nPage);
        PutU16(payload, g.m_nUnused);
    }
    for (const std::vector<uint32_t>& page : font.m_aPages)
        for (uint32_t t : page)
            PutU32(payload, t);
    AddElement(e_ResourceFont, font.m_aTag, payload.data(), uint32_t(payload.size()));
}

std::vector<uint8_t> CResourceFileWriter::Build() const
{
    // Worked on as a copy, so the stored header keeps its own counts and lengths. With
    // KeepHeaderCounts set they are written as they stand, even if they disagree with the
    // sections.
    SResourceFileHeader h = m_Header;
    if (!m_bKeepCounts)
        for (int t = 0; t < kResourceTypeCount; ++t)
        {
            h.m_aSectionLength[t] = uint32_t(m_aSections[t].size());
            h.m_aCount[t] = m_aCounts[t];
        }
    std::vector<uint8_t> out;
    out.reserve(sizeof(SResourceFileHeader) + m_aSections[0].size() + m_aSections[1].size() + m_aSections[2].size() +
                m_aSections[3].size());
    // Written field by field in the order of SResourceFileHeader; the pieces must keep adding up
    // to 56 bytes, as the sections start right after them.
    PutBytes(out, h.m_aMagic, 4);
    PutU32(out, uint32_t(h.m_nVersion));
    PutU32(out, h.m_nReserved0);
    out.push_back(h.m_nReserved1);
    out.push_back(h.m_nBank);
    PutU16(out, h.m_nReserved2);
    for (uint32_t n : h.m_aSectionLength)
        PutU32(out, n);
    for (int32_t n : h.m_aCount)
        PutU32(out, uint32_t(n));
    PutBytes(out, h.m_aReserved3, 8);
    for (const std::vector<uint8_t>& s : m_aSections)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

bool CResourceFileWriter::WriteFile(const std::string& path) const
{
    const std::vector<uint8_t> bytes = Build();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may only reach the disk then. A failure can leave a partial file
    // behind.
    return (std::fclose(f) == 0) && bOk;
}
