/*
 * Assembles a resource file in memory. The Add methods serialise each element onto the byte
 * section of its type and raise that type's count; Build then writes the header followed by the
 * sections in type order, and WriteFile saves the result. Values are emitted byte by byte in
 * little-endian order, so neither struct padding nor the host's byte order affects integers in the
 * output.
 */
#include "engine/foundation/ResourceBankWriter.h"

#include <cstdio>
#include <cstring>

namespace
{
void Put32(std::vector<uint8_t>& out, uint32_t n)
{
    // Lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t n)
{
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
}
void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t n;
    // Copies the bit pattern, so the float is stored exactly rather than converted to an integer.
    std::memcpy(&n, &f, 4);
    Put32(out, n);
}
void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n)
{
    // An empty vector may give a null data pointer, which must not reach memcpy.
    if (!n)
        return;
    // Kept as an offset because resize can move the buffer.
    const size_t nOld = out.size();
    out.resize(nOld + n);
    std::memcpy(out.data() + nOld, p, n);
}
} // namespace

CResourceFileWriter::CResourceFileWriter(uint8_t nBank)
{
    m_Header.m_nBank = nBank;
}

void CResourceFileWriter::AddElement(int nType, const char* pTag, const void* pPayload, uint32_t nBytes)
{
    // nType indexes the arrays unchecked, so it must be a valid resource type. The length written
    // counts the payload alone, without itself or the tag.
    std::vector<uint8_t>& s = m_aSections[nType];
    Put32(s, nBytes);
    // Exactly four characters are stored, with no terminator; pTag must supply that many.
    PutBytes(s, pTag, 4);
    if (nBytes)
        PutBytes(s, pPayload, nBytes);
    ++m_aCounts[nType];
}

void CResourceFileWriter::AddGlyphTable(const std::vector<uint16_t>& codes)
{
    std::vector<uint8_t> bytes;
    for (uint16_t c : codes)
        Put16(bytes, c);
    AddDataBlock(bytes.data(), uint32_t(bytes.size()));
}

void CResourceFileWriter::AddTexture(int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint32_t>& texels)
{
    // Four 16-bit fields come before the texels, so a 4 x 2 texture has a payload of 8 + 32 = 40
    // bytes. The texel count is not compared with the dimensions.
    std::vector<uint8_t> payload;
    Put16(payload, uint16_t(nWidth));
    Put16(payload, uint16_t(nHeight));
    Put16(payload, 0);
    Put16(payload, nFlag);
    for (uint32_t t : texels)
        Put32(payload, t);
    AddElement(e_ResourceTexture, "TEXR", payload.data(), uint32_t(payload.size()));
}

void CResourceFileWriter::AddDdsTexture(int16_t nWidth, int16_t nHeight, uint16_t nFlag, const std::vector<uint8_t>& dds,
                                        uint32_t nHeaderLength)
{
    std::vector<uint8_t>& s = m_aSections[e_ResourceTexture];
    // The length field takes the caller's value instead of a computed size, which is why this
    // bypasses AddElement. The real data size follows the 16-bit fields.
    Put32(s, nHeaderLength);
    PutBytes(s, "DDSX", 4);
    Put16(s, uint16_t(nWidth));
    Put16(s, uint16_t(nHeight));
    Put16(s, 0);
    Put16(s, nFlag);
    Put32(s, uint32_t(dds.size()));
    PutBytes(s, dds.data(), dds.size());
    ++m_aCounts[e_ResourceTexture];
}

void CResourceFileWriter::AddFont(const SFontElementDesc& font)
{
    // Seven 4-byte values, then 20 bytes per glyph, then the page texels: 2 glyphs and one page of
    // 256 texels make 28 + 40 + 1024 = 1092 bytes.
    std::vector<uint8_t> payload;
    Put32(payload, uint32_t(font.m_aGlyphs.size()));
    Put32(payload, uint32_t(font.m_aPages.size()));
    Put32(payload, font.m_nPageSize);
    PutFloat(payload, font.m_fCellHeight);
    PutFloat(payload, font.m_fUnused);
    PutFloat(payload, font.m_fDescent);
    PutFloat(payload, font.m_fOutline);
    for (const SGlyphRecord& g : font.m_aGlyphs)
    {
        PutFloat(payload, g.m_fDrawnWidth);
        PutFloat(payload, g.m_fAdvance);
        Put16(payload, g.m_nTexelX);
        Put16(payload, g.m_nTexelY);
        Put16(payload, g.m_nTexelWidth);
        Put16(payload, g.m_nTexelHeight);
        Put16(payload, g.m_nPage);
        Put16(payload, g.m_nUnused);
    }
    for (const std::vector<uint32_t>& page : font.m_aPages)
        for (uint32_t t : page)
            Put32(payload, t);
    AddElement(e_ResourceFont, font.m_aTag, payload.data(), uint32_t(payload.size()));
}

std::vector<uint8_t> CResourceFileWriter::Build() const
{
    SResourceFileHeader h = m_Header;
    // With m_bKeepCounts set, the lengths and counts already in m_Header are written as they are,
    // even if they disagree with the sections.
    if (!m_bKeepCounts)
        for (int t = 0; t < kResourceTypeCount; ++t)
        {
            h.m_aSectionLength[t] = uint32_t(m_aSections[t].size());
            h.m_aCount[t] = m_aCounts[t];
        }
    std::vector<uint8_t> out;
    out.reserve(sizeof(SResourceFileHeader) + m_aSections[0].size() + m_aSections[1].size() + m_aSections[2].size() +
                m_aSections[3].size());
    PutBytes(out, h.m_aMagic, 4);
    Put32(out, uint32_t(h.m_nVersion));
    Put32(out, h.m_nReserved0);
    out.push_back(h.m_nReserved1);
    out.push_back(h.m_nBank);
    Put16(out, h.m_nReserved2);
    for (uint32_t n : h.m_aSectionLength)
        Put32(out, n);
    for (int32_t n : h.m_aCount)
        Put32(out, uint32_t(n));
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
    // fclose comes first so the file is closed even after a short write; it can also report a
    // failure to flush buffered data.
    return (std::fclose(f) == 0) && bOk;
}
