// Shader containers: reading and writing the chunked "DXBC" layout, listings and stub shader files.
//
// Container: "DXBC", 16 checksum bytes (not checked), version 1, total size, chunk count, chunk offsets;
// each chunk a four-character code, a byte size and its data. Chunks used: "ISGN" the input signature,
// "SHEX"/"SHDR" the program (its first word gives the stage), "SWPR" the built-in program name, "GLSL" the
// stage's GLSL source (text, zero-terminated).
#include "platform/render/ShaderBlob.h"

#include "platform/render/SoftwarePrograms_local.h"

#include <cstdio>
#include <cstring>

namespace Gpu
{
namespace
{

// Turns shader descriptions into container bytes and back, and makes placeholder shader files for
// programs known by name. On the way out, StubInfo fills an SShaderBlobInfo, WriteShaderBlob packs
// it into chunks, and WriteShaderListing prints the same inputs and constants as text. On the way
// in, ParseShaderBlob bounds-checks header, chunk table and chunks before it copies what it knows
// into the caller's struct. The functions share no state; writer and parser must agree on offsets,
// the 24-byte signature entry and the stage bits.
constexpr uint32_t FourCc(const char* s)
{
    // The first character lands in the lowest byte, so on a little-endian machine the value equals
    // ReadU32 over the same four characters in a container: "ISGN" gives 0x4E475349.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

uint32_t ReadU32(const uint8_t* p)
{
    // The copy allows any alignment, which matters because chunk offsets come from the data and
    // need not be multiples of 4.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first whatever the machine; ReadU32 reads in the machine's own order, so the two
    // match on little-endian ones.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

constexpr uint32_t kMaxChunks = 64;
constexpr uint32_t kMaxSignature = 64;

// Offsets inside a signature count from the chunk's data, not from the container. Elements are
// appended as they are read, so a failure part way leaves the earlier ones in out.
bool ParseSignature(const uint8_t* p, uint32_t size, std::vector<SSignatureElement>* out, std::string* sError)
{
    if (size < 8)
        return *sError = "input signature chunk too short", false;
    const uint32_t count = ReadU32(p);
    const uint32_t first = ReadU32(p + 4);
    // The sum is done in 64 bits so that a large offset cannot wrap and pass. Two entries at
    // offset 8 need 8 + 2 * 24 = 56 bytes.
    if (count > kMaxSignature || first > size || uint64_t(first) + uint64_t(count) * 24 > size)
        return *sError = "input signature entries out of bounds", false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = p + first + i * 24;
        SSignatureElement el;
        const uint32_t nameOffset = ReadU32(e);
        // The name must end with a zero inside the chunk, since the string built from it below
        // reads up to that zero.
        if (nameOffset >= size || !std::memchr(p + nameOffset, 0, size - nameOffset))
            return *sError = "input signature name out of bounds", false;
        el.m_sName = reinterpret_cast<const char*>(p + nameOffset);
        el.m_nIndex = ReadU32(e + 4);
        el.m_nSystemValue = ReadU32(e + 8);
        el.m_nComponentType = ReadU32(e + 12);
        el.m_nRegister = ReadU32(e + 16);
        el.m_nMask = e[20];
        el.m_nUsed = e[21];
        // Registers 0 to 31 are accepted; one bad register refuses the whole container.
        if (el.m_nRegister >= 32)
            return *sError = "input signature register out of range", false;
        out->push_back(std::move(el));
    }
    return true;
}

} // namespace

// The result is reset before the checks, so after a false return it may be partly filled and must
// not be used. Chunks of unknown code are skipped once their bounds hold. A repeated text chunk
// replaces the earlier one, while a repeated signature adds its elements.
bool ParseShaderBlob(const void* pData, size_t nLength, SShaderBlobInfo* pOut, std::string* sError)
{
    std::string sDummy;
    // Callers may pass null for the error text; the local string then lets every failure below
    // write its message unconditionally.
    if (!sError)
        sError = &sDummy;
    *pOut = SShaderBlobInfo();
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    // The fixed header is 32 bytes, so the reads up to offset 28 are in bounds from here on.
    if (!p || nLength < 32)
        return *sError = "shader code shorter than a container header", false;
    if (std::memcmp(p, "DXBC", 4) != 0)
        return *sError = "shader code is not a DXBC container", false;
    if (ReadU32(p + 20) != 1)
        return *sError = "unknown container version", false;
    if (ReadU32(p + 24) != nLength)
        return *sError = "container size does not match the code length", false;
    const uint32_t count = ReadU32(p + 28);
    // Each chunk has a 4-byte offset after the header: two chunks need at least 32 + 8 = 40 bytes.
    if (count > kMaxChunks || 32 + uint64_t(count) * 4 > nLength)
        return *sError = "chunk table out of bounds", false;
    bool bHaveCode = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t off = ReadU32(p + 32 + i * 4);
        if (uint64_t(off) + 8 > nLength)
            return *sError = "chunk header out of bounds", false;
        const uint32_t code = ReadU32(p + off);
        const uint32_t size = ReadU32(p + off + 4);
        // Summed in 64 bits, as off and size are both unchecked 32-bit values that could wrap.
        if (uint64_t(off) + 8 + size > nLength)
            return *sError = "chunk data out of bounds", false;
        const uint8_t* d = p + off + 8;
        if (code == FourCc("ISGN"))
        {
            if (!ParseSignature(d, size, &pOut->m_aInputs, sError))
                return false;
        }
        else if (code == FourCc("SHEX") || code == FourCc("SHDR"))
        {
            if (size < 8)
                return *sError = "program chunk too short", false;
            // The stage sits in the upper 16 bits of the first word: 1 for vertex, 0 for pixel.
            // The low bits are ignored.
            const uint32_t type = ReadU32(d) >> 16;
            if (type > 1)
                return *sError = "program is neither a vertex nor a pixel program", false;
            pOut->m_bVertex = type == 1;
            bHaveCode = true;
        }
        else if (code == FourCc("SWPR"))
        {
            if (size == 0 || !std::memchr(d, 0, size))
                return *sError = "program name not terminated", false;
            pOut->m_sProgram = reinterpret_cast<const char*>(d);
        }
        else if (code == FourCc("GLSL"))
        {
            if (size == 0 || !std::memchr(d, 0, size))
                return *sError = "GLSL source not terminated", false;
            pOut->m_sGlsl = reinterpret_cast<const char*>(d);
        }
    }
    if (!bHaveCode)
        return *sError = "container holds no program", false;
    return true;
}

std::vector<uint8_t> WriteShaderBlob(const SShaderBlobInfo& info)
{
    // Chunk data first, then the header in front.
    std::vector<std::vector<uint8_t>> chunks;
    {
        std::vector<uint8_t> sig;
        const uint32_t n = uint32_t(info.m_aInputs.size());
        PutU32(sig, n);
        PutU32(sig, 8);
        // Names follow the entry table: with one input they start at 8 + 24 = 32, the offset its
        // entry stores.
        uint32_t nameOff = 8 + n * 24;
        std::vector<uint8_t> names;
        for (const SSignatureElement& e : info.m_aInputs)
        {
            PutU32(sig, nameOff + uint32_t(names.size()));
            names.insert(names.end(), e.m_sName.begin(), e.m_sName.end());
            names.push_back(0);
            PutU32(sig, e.m_nIndex);
            PutU32(sig, e.m_nSystemValue);
            PutU32(sig, e.m_nComponentType);
            PutU32(sig, e.m_nRegister);
            // The two flag bytes and two zero bytes complete the 24-byte entry after its five
            // words; ParseSignature steps by that size.
            sig.push_back(e.m_nMask);
            sig.push_back(e.m_nUsed);
            sig.push_back(0);
            sig.push_back(0);
        }
        sig.insert(sig.end(), names.begin(), names.end());
        // "POSITION" alone makes 32 + 9 = 41 bytes, padded to 44 so that the next chunk starts on
        // a multiple of 4.
        while (sig.size() % 4)
            sig.push_back(0);
        chunks.push_back(std::move(sig));
    }
    {
        std::vector<uint8_t> code;
        // Gives 0x00010050 for a vertex program and 0x00000050 for a pixel one. The second word is
        // the program's length in words, and the resulting 8 bytes are the least the parser
        // accepts.
        PutU32(code, (info.m_bVertex ? 1u : 0u) << 16 | 5u << 4);
        PutU32(code, 2);
        chunks.push_back(std::move(code));
    }
    // Runs parallel to chunks: codes[i] names chunks[i], so both must grow together and in the
    // same order.
    std::vector<uint32_t> codes = {FourCc("ISGN"), FourCc("SHEX")};
    auto text = [&](const std::string& t, const char* sCode) {
        // Empty text gets no chunk, and parsing then leaves that field empty.
        if (t.empty())
            return;
        std::vector<uint8_t> bytes(t.begin(), t.end());
        bytes.push_back(0);
        while (bytes.size() % 4)
            bytes.push_back(0);
        chunks.push_back(std::move(bytes));
        codes.push_back(FourCc(sCode));
    };
    text(info.m_sProgram, "SWPR");
    text(info.m_sGlsl, "GLSL");
    // Must wait until all chunks are added, because the offset table's length moves the first
    // chunk. Chunks of 44 and 8 bytes start at 40 and 92, for a total of 108.
    const uint32_t header = 32 + uint32_t(chunks.size()) * 4;
    uint32_t total = header;
    for (const auto& c : chunks)
        total += 8 + uint32_t(c.size());
    // Magic, then a 16-byte checksum left zero; sized at once, as GCC 12 misreads insert-then-resize here.
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), "DXBC", 4);
    PutU32(out, 1);
    PutU32(out, total);
    PutU32(out, uint32_t(chunks.size()));
    uint32_t off = header;
    for (const auto& c : chunks)
    {
        PutU32(out, off);
        // Advances by the 8-byte chunk header plus the data, matching the order in which the loop
        // below writes them.
        off += 8 + uint32_t(c.size());
    }
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        PutU32(out, codes[i]);
        PutU32(out, uint32_t(chunks[i].size()));
        out.insert(out.end(), chunks[i].begin(), chunks[i].end());
    }
    return out;
}

std::string WriteShaderListing(const SShaderBlobInfo& info, const std::vector<SListingMember>& members)
{
    std::string s;
    // Lines end in CR LF explicitly, so the text has to be written in binary mode to keep them
    // unchanged.
    auto line = [&s](const std::string& t) { s += t + "\r\n"; };
    char buf[256];
    line("//");
    line("// Generated by the project's shader stub writer");
    line("//");
    line("//");
    if (!members.empty())
    {
        line("// Buffer Definitions: ");
        line("//");
        line("// cbuffer Params");
        line("// {");
        line("//");
        for (const SListingMember& m : members)
        {
            // A declaration too long for buf is cut off, not written past its end.
            std::snprintf(buf, sizeof buf, "//   %-32s // Offset: %4u Size: %5u%s", (m.m_sDecl + ";").c_str(),
                          m.m_nOffset, m.m_nSize, m.m_bUnused ? " [unused]" : "");
            line(buf);
        }
        line("//");
        line("// }");
        line("//");
        line("//");
    }
    line("// Input signature:");
    line("//");
    line("// Name                 Index   Mask Register SysValue  Format   Used");
    line("// -------------------- ----- ------ -------- -------- ------- ------");
    for (const SSignatureElement& e : info.m_aInputs)
    {
        // Unset components stay blank to keep the columns aligned: mask 3 prints as "xy" and two
        // spaces.
        char mask[5] = "    ";
        for (int c = 0; c < 4; ++c)
            if (e.m_nMask & (1 << c))
                mask[c] = "xyzw"[c];
        std::snprintf(buf, sizeof buf, "// %-20s %5u   %s %8u %8s   float   %s", e.m_sName.c_str(), e.m_nIndex, mask,
                      e.m_nRegister, e.m_nSystemValue == 1 ? "POS" : "NONE", mask);
        line(buf);
    }
    line("//");
    line("//");
    line(info.m_bVertex ? "vs_4_0" : "ps_4_0");
    line("ret ");
    return s;
}

namespace
{
// The stub of a shader: a built-in program's signature, constants and GLSL, or a POSITION input and one
// float4 constant.
SShaderBlobInfo StubInfo(const char* sName, bool bVertex, std::vector<SListingMember>* pMembers)
{
    SShaderBlobInfo info;
    info.m_bVertex = bVertex;
    std::vector<SListingMember> members;
    // Built-in programs win over GLSL-only ones of the same name. Only this branch sets
    // m_sProgram, so only these containers carry a "SWPR" chunk.
    if (const SSoftwareProgram* prog = FindSoftwareProgram(sName, bVertex))
    {
        info.m_aInputs = prog->m_aInputs;
        info.m_sProgram = sName;
        // Assigning a null pointer to a std::string is undefined, hence the empty text when there
        // is no GLSL.
        info.m_sGlsl = prog->m_sGlsl ? prog->m_sGlsl : "";
        members = prog->m_aMembers;
    }
    else if (const SSoftwareProgram* glsl = FindGlslProgram(sName, bVertex))
    {
        info.m_aInputs = glsl->m_aInputs;
        info.m_sGlsl = glsl->m_sGlsl;
        members = glsl->m_aMembers;
    }
    else
    {
        SSignatureElement pos;
        pos.m_sName = bVertex ? "POSITION" : "SV_POSITION";
        pos.m_nSystemValue = bVertex ? 0 : 1;
        info.m_aInputs.push_back(pos);
        // One float4 at offset 0 takes 4 * 4 = 16 bytes.
        members.push_back({"float4 g_vParams", 0, 16, false});
    }
    if (pMembers)
        *pMembers = std::move(members);
    return info;
}
} // namespace

std::vector<uint8_t> StubShaderBlob(const char* sName, bool bVertex)
{
    // A null name is replaced by an empty one before the lookups; the constants go only into
    // listings, so none are requested.
    return WriteShaderBlob(StubInfo(sName ? sName : "", bVertex, nullptr));
}

bool WriteStubShaderFiles(const char* sFolder, const char* sName, bool bVertex)
{
    if (!sFolder || !sName)
        return false;
    std::vector<SListingMember> members;
    const SShaderBlobInfo info = StubInfo(sName, bVertex, &members);
    // Folder "out" and pixel program "2DShader" give out/2DShader_p.bin and out/2DShader_p.lst.
    // The folder must exist, as fopen does not create it.
    const std::string base = std::string(sFolder) + "/" + sName + (bVertex ? "_v." : "_p.");
    const std::vector<uint8_t> blob = WriteShaderBlob(info);
    const std::string listing = WriteShaderListing(info, members);
    bool ok = true;
    if (FILE* f = std::fopen((base + "bin").c_str(), "wb"))
    {
        ok &= std::fwrite(blob.data(), 1, blob.size(), f) == blob.size();
        // Closing flushes buffered data, so a full disk may show only here. The &= form still
        // closes the file after a failed write.
        ok &= std::fclose(f) == 0;
    }
    else
        ok = false;
    // Tried even if the first file failed, so a false result can leave either file on disk, whole
    // or partial.
    if (FILE* f = std::fopen((base + "lst").c_str(), "wb"))
    {
        ok &= std::fwrite(listing.data(), 1, listing.size(), f) == listing.size();
        ok &= std::fclose(f) == 0;
    }
    else
        ok = false;
    return ok;
}

} // namespace Gpu
