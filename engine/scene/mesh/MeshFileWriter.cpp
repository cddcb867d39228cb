/*
 * Builds a mesh file in memory as a run of tagged chunks. Each content method fills a body of its
 * own, and Chunk then appends the tag, the body's size and the body to m_aBytes, so chunks stand
 * in the file in the order of the calls. The caller therefore writes the header before sub-meshes
 * and streams, gives it the number of sub-mesh chunks that follow, and calls End last. Save copies
 * the collected bytes to disk and leaves them in place.
 */
#include "engine/scene/mesh/MeshFileWriter.h"

#include <cstdio>
#include <cstring>

#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshStream.h"

namespace
{
// Shifts out the lowest byte first, so the file is little-endian on every host: 0x4D534831 becomes
// 31 48 53 4D.
void Put32(std::vector<uint8_t>& a, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        a.push_back(uint8_t(n >> (8 * i)));
}
void PutF(std::vector<uint8_t>& a, float f)
{
    uint32_t n;
    std::memcpy(&n, &f, 4);
    Put32(a, n);
}
void PutBytes(std::vector<uint8_t>& a, const void* p, size_t n)
{
    a.insert(a.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}
void PutNameList(std::vector<uint8_t>& a, const std::vector<std::string>& aNames)
{
    Put32(a, uint32_t(aNames.size()));
    for (const std::string& s : aNames)
    {
        // The stored length counts the terminating zero: "hip" is written as 4 followed by four
        // bytes.
        Put32(a, uint32_t(s.size() + 1));
        PutBytes(a, s.c_str(), s.size() + 1);
    }
}

// Offsets 0-63 shared by DLOD and PPK1.
void PutCommon(std::vector<uint8_t>& a, const CMeshFileWriter::SSubMesh& s)
{
    // Offsets hold only when the vector is empty on entry; both callers pass a fresh one.
    Put32(a, 0);
    for (float f : s.m_vCentre)
        PutF(a, f);
    for (float f : s.m_aParams)
        PutF(a, f);
    for (uint32_t n : s.m_aNodes)
        Put32(a, n);
    PutF(a, s.m_fSortValue);
    for (float f : s.m_vExtents)
        PutF(a, f);
    // Zero fill for offsets 64-87, which puts the pass mask at 88, the material at 92 and the
    // palette count at 96.
    a.resize(a.size() + 24, 0);
    Put32(a, s.m_nPassMask);
    Put32(a, s.m_nMaterial);
    Put32(a, uint32_t(s.m_aPalette.size()));
}
} // namespace

int32_t MeshFileElementBytes(int32_t nType, int32_t nSubType, bool bSwapped)
{
    const int32_t nSlot = MeshGetVertexElementSlot(nType, nSubType);
    if (nSlot < 0)
        return 0;
    return bSwapped ? MeshSwappedFileSize(nSlot) : MeshNativeElementSize(nSlot);
}

void CMeshFileWriter::Chunk(uint32_t nTag, const std::vector<uint8_t>& aBody)
{
    Put32(m_aBytes, nTag);
    Put32(m_aBytes, uint32_t(aBody.size()));
    PutBytes(m_aBytes, aBody.data(), aBody.size());
}

void CMeshFileWriter::Header(const float vCentre[3], float fRadius, const float vExtents[3], uint32_t nSubMeshes,
                             uint32_t nMustBeZero)
{
    std::vector<uint8_t> a;
    Put32(a, 0);
    for (int i = 0; i < 3; ++i)
        PutF(a, vCentre[i]);
    // Pads to fixed offsets: the radius lands at 48, the extents at 52 and, after the second
    // resize, the sub-mesh count at 96. The body is 108 bytes.
    a.resize(48, 0);
    PutF(a, fRadius);
    for (int i = 0; i < 3; ++i)
        PutF(a, vExtents[i]);
    a.resize(96, 0);
    Put32(a, nSubMeshes);
    Put32(a, nMustBeZero);
    Put32(a, 0);
    Chunk(e_ChunkMSH1, a);
}

void CMeshFileWriter::NodeNames(const std::vector<std::string>& aNames, const std::vector<int32_t>& aParents)
{
    std::vector<uint8_t> a;
    PutNameList(a, aNames);
    Put32(a, 0x4C4E4B31); // inner tag, any value
    // Byte size of the records below, 8 per node (index, parent): three parents give 24. A parent
    // of -1 is stored as 0xFFFFFFFF.
    Put32(a, uint32_t(aParents.size() * 8));
    for (size_t i = 0; i < aParents.size(); ++i)
    {
        Put32(a, uint32_t(i));
        Put32(a, uint32_t(aParents[i]));
    }
    Chunk(e_ChunkNNL1, a);
}

void CMeshFileWriter::BoneNames(const std::vector<std::string>& aNames)
{
    std::vector<uint8_t> a;
    PutNameList(a, aNames);
    Chunk(e_ChunkBNL1, a);
}

void CMeshFileWriter::BindBlock(const std::vector<std::array<float, 12>>& aMatrices,
                                const std::vector<std::array<float, 3>>& aVectors)
{
    std::vector<uint8_t> a;
    // 60 bytes per bone, 48 of matrix and 12 of vector; aVectors needs an entry for each matrix.
    for (size_t i = 0; i < aMatrices.size(); ++i)
    {
        for (float f : aMatrices[i])
            PutF(a, f);
        for (float f : aVectors[i])
            PutF(a, f);
    }
    Chunk(e_ChunkBBL1, a);
}

void CMeshFileWriter::Materials(const std::vector<std::string>& aNames)
{
    std::vector<uint8_t> a;
    Put32(a, uint32_t(aNames.size()));
    for (const std::string& s : aNames)
    {
        // One length byte and no terminator, unlike the name lists of NNL1 and BNL1. Names must
        // stay within kMeshNameMax.
        a.push_back(uint8_t(s.size()));
        PutBytes(a, s.data(), s.size());
    }
    Chunk(e_ChunkMTN1, a);
}

void CMeshFileWriter::MaterialPaths(const std::vector<std::pair<std::string, std::string>>& aNamesAndFolders)
{
    std::vector<uint8_t> a;
    Put32(a, uint32_t(aNamesAndFolders.size()));
    for (const auto& e : aNamesAndFolders)
    {
        a.push_back(uint8_t(e.first.size()));
        PutBytes(a, e.first.data(), e.first.size());
        a.push_back(uint8_t(e.second.size()));
        PutBytes(a, e.second.data(), e.second.size());
    }
    Chunk(e_ChunkMTP1, a);
}

void CMeshFileWriter::SubMesh(const SSubMesh& s)
{
    std::vector<uint8_t> a;
    PutCommon(a, s);
    Put32(a, 1); // one LOD pair
    int32_t aTypes[16], aSub[16], aStorage[16];
    for (int i = 0; i < 16; ++i)
    {
        // The element table has 16 fixed places, stored field by field: first the types, then
        // sub-types, storage, scales and biases. Unused places get type -1, scale 1 and bias 0.
        const bool b = size_t(i) < s.m_aElements.size();
        aTypes[i] = b ? s.m_aElements[size_t(i)].m_nType : -1;
        aSub[i] = b ? s.m_aElements[size_t(i)].m_nSubType : 0;
        aStorage[i] = b ? s.m_aElements[size_t(i)].m_nStorage : 0;
    }
    for (int32_t n : aTypes)
        Put32(a, uint32_t(n));
    for (int32_t n : aSub)
        Put32(a, uint32_t(n));
    for (int32_t n : aStorage)
        Put32(a, uint32_t(n));
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            PutF(a, size_t(i) < s.m_aElements.size() ? s.m_aElements[size_t(i)].m_aScale[c] : 1.0f);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            PutF(a, size_t(i) < s.m_aElements.size() ? s.m_aElements[size_t(i)].m_aBias[c] : 0.0f);
    uint32_t nStride = s.m_nSourceStride;
    // Takes the stride from the data: 96 bytes for 4 vertices give 24. The count test avoids a
    // division by zero.
    if (nStride == 0 && s.m_nVertexCount)
        nStride = uint32_t(s.m_aVertexBytes.size() / s.m_nVertexCount);
    Put32(a, nStride);
    for (uint32_t n : s.m_aPalette)
        Put32(a, n);
    Put32(a, s.m_nVertexCount);
    Put32(a, uint32_t(s.m_aIndices.size() / 3));
    PutBytes(a, s.m_aVertexBytes.data(), s.m_aVertexBytes.size());
    // Writes whole triangles only, in step with the count above: 7 indices give 2 triangles and 12
    // bytes.
    PutBytes(a, s.m_aIndices.data(), (s.m_aIndices.size() / 3) * 6);
    Chunk(e_ChunkDLOD, a);
}

void CMeshFileWriter::Packed(const SSubMesh& s, int32_t nLastTriangleA, const std::vector<std::array<uint32_t, 8>>& aEntries)
{
    std::vector<uint8_t> a;
    PutCommon(a, s);
    Put32(a, uint32_t(aEntries.size()));
    Put32(a, uint32_t(nLastTriangleA));
    // The palette's length was already written by PutCommon, ahead of the entry count.
    for (uint32_t n : s.m_aPalette)
        Put32(a, n);
    for (const auto& e : aEntries)
        for (uint32_t n : e)
            Put32(a, n);
    Chunk(e_ChunkPPK1, a);
}

void CMeshFileWriter::Stream(uint32_t nType, uint32_t nSubType, uint32_t nStorage, uint32_t nCount,
                             const std::vector<uint8_t>& aPayload)
{
    std::vector<uint8_t> a;
    Put32(a, nType);
    Put32(a, nSubType);
    Put32(a, nStorage);
    Put32(a, nCount);
    PutBytes(a, aPayload.data(), aPayload.size());
    Chunk(e_ChunkSTR1, a);
}

void CMeshFileWriter::CpuNode(const SCpuMeshNodeRecord& record, const std::string& sName)
{
    std::vector<uint8_t> a;
    // Works on a copy, so that the name length always matches sName and the caller's record stays
    // as it was. The struct goes out as raw bytes, which ties the file layout to its memory
    // layout.
    SCpuMeshNodeRecord r = record;
    r.m_nNameLength = uint32_t(sName.size());
    PutBytes(a, &r, sizeof(r));
    PutBytes(a, sName.data(), sName.size());
    Chunk(e_ChunkCPU1, a);
}

void CMeshFileWriter::CpuData(uint32_t nNode, uint32_t nKind, const void* pData, uint32_t nBytes)
{
    std::vector<uint8_t> a;
    Put32(a, nNode);
    Put32(a, nKind);
    Put32(a, 0);
    Put32(a, 0);
    PutBytes(a, pData, nBytes);
    Chunk(e_ChunkCST1, a);
}

void CMeshFileWriter::Raw(uint32_t nTag, const std::vector<uint8_t>& aBody)
{
    Chunk(nTag, aBody);
}

void CMeshFileWriter::End()
{
    // An end chunk has no body, so its size is zero; a file without it fails with e_MeshNoEnd.
    Put32(m_aBytes, e_ChunkFEND);
    Put32(m_aBytes, 0);
}

bool CMeshFileWriter::Save(const char* szPath) const
{
    std::FILE* f = std::fopen(szPath, "wb");
    if (!f)
        return false;
    const bool bOk = std::fwrite(m_aBytes.data(), 1, m_aBytes.size(), f) == m_aBytes.size();
    // Closing comes first in the test so that the file is closed even after a short write; fclose
    // can itself fail while flushing buffered bytes.
    return std::fclose(f) == 0 && bOk;
}
