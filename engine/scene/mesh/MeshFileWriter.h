#pragma once
// Writes mesh files in the chunk format LoadMesh reads (tools, sample data and test fixtures).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/mesh/CpuMesh.h"

class CMeshFileWriter
{
public:
    struct SElement
    {
        int32_t m_nType;      // 1 position, 2 normal, 18 texture coordinates, 32 blend weights ...
        int32_t m_nSubType;
        int32_t m_nStorage;
        float m_aScale[4];
        float m_aBias[4];
    };
    struct SSubMesh
    {
        float m_vCentre[3] = {0, 0, 0};
        float m_vExtents[3] = {1, 1, 1};
        float m_aParams[4] = {0, 0, 0, 0};
        uint32_t m_aNodes[4] = {0, 0, 0, 0};
        float m_fSortValue = 0;
        uint32_t m_nPassMask = 1;
        uint32_t m_nMaterial = 0;
        std::vector<uint32_t> m_aPalette;
        std::vector<SElement> m_aElements;     // at most 16
        uint32_t m_nSourceStride = 0;           // 0: the sum of the elements' file sizes
        // One LOD: the vertex bytes as stored in the file and 16-bit indices (3 per triangle).
        std::vector<uint8_t> m_aVertexBytes;
        uint32_t m_nVertexCount = 0;
        std::vector<uint16_t> m_aIndices;
    };

    void Header(const float vCentre[3], float fRadius, const float vExtents[3], uint32_t nSubMeshes, uint32_t nMustBeZero = 0);
    void NodeNames(const std::vector<std::string>& aNames, const std::vector<int32_t>& aParents);
    void BoneNames(const std::vector<std::string>& aNames);
    // Per bone name: a 3x4 matrix and a vector.
    void BindBlock(const std::vector<std::array<float, 12>>& aMatrices, const std::vector<std::array<float, 3>>& aVectors);
    void Materials(const std::vector<std::string>& aNames);
    void MaterialPaths(const std::vector<std::pair<std::string, std::string>>& aNamesAndFolders);
    // The vertex bytes are written as given (the caller lays them out for the format).
    void SubMesh(const SSubMesh& s);
    void Packed(const SSubMesh& s, int32_t nLastTriangleA, const std::vector<std::array<uint32_t, 8>>& aEntries);
    void Stream(uint32_t nType, uint32_t nSubType, uint32_t nStorage, uint32_t nCount, const std::vector<uint8_t>& aPayload);
    void CpuNode(const SCpuMeshNodeRecord& record, const std::string& sName);
    void CpuData(uint32_t nNode, uint32_t nKind, const void* pData, uint32_t nBytes);
    void Raw(uint32_t nTag, const std::vector<uint8_t>& aBody);
    void End();

    const std::vector<uint8_t>& Bytes() const { return m_aBytes; }
    bool Save(const char* szPath) const;

private:
    void Chunk(uint32_t nTag, const std::vector<uint8_t>& aBody);
    std::vector<uint8_t> m_aBytes;
};

// Bytes of a swapped-format vertex element in the file (0 for elements the format has no size for).
int32_t MeshFileElementBytes(int32_t nType, int32_t nSubType, bool bSwapped);
