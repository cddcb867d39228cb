// rookfield_mesh_samples <folder>: writes "crate.p3m" and "crate.cmh" (a unit box of one sub-mesh with a
// collision node), "crate.mat", "Default.mat" and the texture "crate_diffuse.tga" into the folder.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/mesh/MeshFileWriter.h"

namespace
{
const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
const uint16_t kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
const float kNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

void Put16(std::vector<uint8_t>& a, uint16_t n, bool bSwapped)
{
    if (bSwapped)
        n = static_cast<uint16_t>((n >> 8) | (n << 8));
    a.push_back(uint8_t(n));
    a.push_back(uint8_t(n >> 8));
}
void PutF(std::vector<uint8_t>& a, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    a.insert(a.end(), b, b + 4);
}
// A signed unit value as a 16-bit component.
uint16_t Snorm(float f)
{
    return static_cast<uint16_t>(static_cast<int16_t>(f * 32767.0f));
}

CMeshFileWriter Crate(bool bSwapped)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0}, e[3] = {1, 1, 1};
    w.Header(c, 1.7320508f, e, 1);
    w.NodeNames({"crate"}, {-1});
    w.BoneNames({"crate"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    w.Materials({"crate"});
    CMeshFileWriter::SSubMesh s;
    s.m_aElements = {{1, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}, {2, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}, {18, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}};
    s.m_aPalette = {0};
    const float aUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
        {
            const float* p = kCorners[kFaces[f][k]];
            if (bSwapped)
            {
                for (int i = 0; i < 3; ++i)
                    Put16(s.m_aVertexBytes, Snorm(p[i]), true);
                Put16(s.m_aVertexBytes, Snorm(1.0f), true);
                for (int i = 0; i < 3; ++i)
                    Put16(s.m_aVertexBytes, Snorm(kNormals[f][i]), true);
                Put16(s.m_aVertexBytes, Snorm(aUv[k][0]), true);
                Put16(s.m_aVertexBytes, Snorm(aUv[k][1]), true);
                Put16(s.m_aVertexBytes, 0, true);
            }
            else
            {
                for (int i = 0; i < 3; ++i)
                    PutF(s.m_aVertexBytes, p[i]);
                PutF(s.m_aVertexBytes, 1.0f);
                for (int i = 0; i < 3; ++i)
                    PutF(s.m_aVertexBytes, kNormals[f][i]);
                PutF(s.m_aVertexBytes, aUv[k][0]);
                PutF(s.m_aVertexBytes, aUv[k][1]);
                PutF(s.m_aVertexBytes, 0);
            }
            ++s.m_nVertexCount;
        }
    for (uint16_t f = 0; f < 6; ++f)
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
        {
            const uint16_t n = static_cast<uint16_t>(f * 4 + i);
            s.m_aIndices.push_back(bSwapped ? static_cast<uint16_t>((n >> 8) | (n << 8)) : n);
        }
    w.SubMesh(s);

    // The collision hull: eight corners, six quads with their outward planes.
    SCpuMeshNodeRecord r{};
    r.m_nVertexCount = 8;
    r.m_nInfluences = 1;
    r.m_nFaceCount = 6;
    r.m_nCornerCount = 24;
    w.CpuNode(r, "col_crate");
    float aVertices[8][4];
    for (int v = 0; v < 8; ++v)
        aVertices[v][0] = kCorners[v][0], aVertices[v][1] = kCorners[v][1], aVertices[v][2] = kCorners[v][2], aVertices[v][3] = 1;
    w.CpuData(0, 6, aVertices, sizeof(aVertices));
    const float aWeights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    w.CpuData(0, 32, aWeights, sizeof(aWeights));
    const uint16_t aBones[8] = {};
    w.CpuData(0, 33, aBones, sizeof(aBones));
    w.CpuData(0, 0x2000, kFaces, sizeof(kFaces));
    const uint16_t aStarts[6] = {0, 4, 8, 12, 16, 20};
    w.CpuData(0, 0x2001, aStarts, sizeof(aStarts));
    const uint8_t aSizes[6] = {4, 4, 4, 4, 4, 4};
    w.CpuData(0, 0x2002, aSizes, sizeof(aSizes));
    float aPlanes[6][4];
    for (int f = 0; f < 6; ++f)
        aPlanes[f][0] = kNormals[f][0], aPlanes[f][1] = kNormals[f][1], aPlanes[f][2] = kNormals[f][2], aPlanes[f][3] = -1;
    w.CpuData(0, 0x2003, aPlanes, sizeof(aPlanes));
    w.End();
    return w;
}

bool WriteText(const std::string& sPath, const char* szText)
{
    std::ofstream f(sPath, std::ios::binary);
    f << szText;
    return bool(f);
}

// 32-bit uncompressed TGA, rows from the bottom: a checker of two browns.
bool WriteTga(const std::string& sPath)
{
    std::vector<uint8_t> a(18, 0);
    a[2] = 2;
    a[12] = 64, a[14] = 64, a[16] = 32;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool b = ((x / 8) + (y / 8)) % 2 != 0;
            a.insert(a.end(), {uint8_t(b ? 40 : 30), uint8_t(b ? 90 : 60), uint8_t(b ? 140 : 100), 255});
        }
    std::ofstream f(sPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
    return bool(f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string sFolder = argv[1];
    if (!sFolder.empty() && sFolder.back() != '/')
        sFolder += '/';
    bool bOk = Crate(true).Save((sFolder + "crate.p3m").c_str());
    bOk &= Crate(false).Save((sFolder + "crate.cmh").c_str());
    bOk &= WriteText(sFolder + "Default.mat", "<material type=\"default\"/>\n");
    bOk &= WriteText(sFolder + "crate.mat", "<material type=\"Diffuse\">\n"
                                            "  <parameter semantic=\"TRANSPARENCY_TYPE\"><float>0</float></parameter>\n"
                                            "  <texture semantic=\"DIFFUSEMAP\"><file>crate_diffuse.tga</file></texture>\n"
                                            "</material>\n");
    bOk &= WriteTga(sFolder + "crate_diffuse.tga");
    if (!bOk)
    {
        std::fprintf(stderr, "cannot write the samples into %s\n", sFolder.c_str());
        return 1;
    }
    return 0;
}
