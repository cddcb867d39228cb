#pragma once
// Builds small ".gel" worlds for tests and benchmarks: a regular grid of box cells with face links,
// a world tree over the grid with one sector per x column of cells, and polygons given by their
// vertices (plane from the first three, assigned to every cell their bounding box touches).

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldFile.h"
#include "engine/scene/contact/WorldQuery.h"

class CWorldBuilder
{
public:
    // Grid of nx x ny x nz cells spanning [min, max].
    CWorldBuilder(SVec3 vMin, SVec3 vMax, int nx, int ny, int nz) : m_vMin(vMin), m_vMax(vMax)
    {
        m_anCount[0] = nx;
        m_anCount[1] = ny;
        m_anCount[2] = nz;
    }

    // A polygon with its vertices in counter-clockwise order seen from its open side.
    int AddPolygon(const std::vector<SVec3>& aVertices, int nOwner = 0)
    {
        SWorldFilePolygon polygon;
        polygon.m_nOwner = nOwner;
        const SVec3 n = Cross(aVertices[1] - aVertices[0], aVertices[2] - aVertices[0]);
        const float fLength = Length(n);
        polygon.m_vNormal = n * (1.0f / fLength);
        polygon.m_fD = -Dot(polygon.m_vNormal, aVertices[0]);
        for (const SVec3& v : aVertices)
        {
            polygon.m_aVertices.push_back(static_cast<int32_t>(m_data.m_aVertices.size()));
            SWorldFileVertex vertex;
            vertex.m_vPosition = v;
            m_data.m_aVertices.push_back(vertex);
        }
        m_data.m_aPolygons.push_back(polygon);
        m_aPolygonVertices.push_back(aVertices);
        return static_cast<int>(m_data.m_aPolygons.size()) - 1;
    }

    // Axis-aligned rectangles: a floor facing up at height y, a wall facing +x or -x at x.
    int AddFloor(float y, float x0, float x1, float z0, float z1)
    {
        return AddPolygon({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    }
    int AddCeiling(float y, float x0, float x1, float z0, float z1)
    {
        return AddPolygon({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
    }
    int AddWallFacingPlusX(float x, float y0, float y1, float z0, float z1)
    {
        return AddPolygon({{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}});
    }
    int AddWallFacingMinusX(float x, float y0, float y1, float z0, float z1)
    {
        return AddPolygon({{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}});
    }

    // Zone ends, as in the file; when none are given every polygon is in zone 0.
    std::vector<int32_t> m_aZoneEnds;

    SWorldFileData Build()
    {
        SWorldFileData data = m_data;
        data.m_aZoneEnds = m_aZoneEnds;
        if (data.m_aZoneEnds.empty())
            data.m_aZoneEnds.push_back(static_cast<int32_t>(data.m_aPolygons.size()));
        const int nx = m_anCount[0], ny = m_anCount[1], nz = m_anCount[2];
        data.m_aCells.resize(static_cast<size_t>(nx * ny * nz));
        for (int ix = 0; ix < nx; ++ix)
            for (int iy = 0; iy < ny; ++iy)
                for (int iz = 0; iz < nz; ++iz)
                {
                    SWorldFileCell& cell = data.m_aCells[static_cast<size_t>(CellIndex(ix, iy, iz))];
                    const int anIndex[3] = {ix, iy, iz};
                    for (int a = 0; a < 3; ++a)
                    {
                        cell.m_afBox[2 * a] = Plane(a, anIndex[a]);
                        cell.m_afBox[2 * a + 1] = Plane(a, anIndex[a] + 1);
                        int anLow[3] = {ix, iy, iz}, anHigh[3] = {ix, iy, iz};
                        --anLow[a];
                        ++anHigh[a];
                        cell.m_anFaceLinks[2 * a] =
                            anLow[a] < 0 ? WORLD_NO_CELL : -1 - CellIndex(anLow[0], anLow[1], anLow[2]);
                        cell.m_anFaceLinks[2 * a + 1] =
                            anHigh[a] >= m_anCount[a] ? WORLD_NO_CELL : -1 - CellIndex(anHigh[0], anHigh[1], anHigh[2]);
                    }
                    for (size_t p = 0; p < m_aPolygonVertices.size(); ++p)
                        if (Touches(m_aPolygonVertices[p], cell.m_afBox))
                            cell.m_aPolygons.push_back(static_cast<int32_t>(p));
                }
        // one sector per x column
        data.m_aSectors.resize(static_cast<size_t>(nx));
        for (int ix = 0; ix < nx; ++ix)
        {
            SWorldFileCell& sector = data.m_aSectors[static_cast<size_t>(ix)];
            for (int a = 0; a < 3; ++a)
            {
                sector.m_afBox[2 * a] = a == 0 ? Plane(0, ix) : (&m_vMin.x)[a];
                sector.m_afBox[2 * a + 1] = a == 0 ? Plane(0, ix + 1) : (&m_vMax.x)[a];
            }
            sector.m_anFaceLinks[0] = ix == 0 ? WORLD_NO_CELL : -1 - (ix - 1);
            sector.m_anFaceLinks[1] = ix == nx - 1 ? WORLD_NO_CELL : -1 - (ix + 1);
        }
        data.m_aTree.clear();
        int lo[3] = {0, 0, 0}, hi[3] = {nx, ny, nz};
        BuildNode(data.m_aTree, lo, hi, false);
        return data;
    }

    int CellIndex(int ix, int iy, int iz) const { return (ix * m_anCount[1] + iy) * m_anCount[2] + iz; }
    float Plane(int nAxis, int i) const
    {
        const float a = (&m_vMin.x)[nAxis], b = (&m_vMax.x)[nAxis];
        return a + (b - a) * static_cast<float>(i) / static_cast<float>(m_anCount[nAxis]);
    }

private:
    static bool Touches(const std::vector<SVec3>& aVertices, const float* pBox)
    {
        for (int a = 0; a < 3; ++a)
        {
            float fLo = aVertices[0][a], fHi = fLo;
            for (const SVec3& v : aVertices)
            {
                fLo = std::min(fLo, v[a]);
                fHi = std::max(fHi, v[a]);
            }
            if (fHi < pBox[2 * a] || fLo > pBox[2 * a + 1])
                return false;
        }
        return true;
    }

    // Returns the child value for the range: a node index or a leaf.
    int32_t BuildNode(std::vector<WorldNode>& aTree, const int* lo, const int* hi, bool bSectorSeen)
    {
        int nSplit = -1;
        for (int a = 0; a < 3 && nSplit < 0; ++a)
            if (hi[a] - lo[a] > 1)
                nSplit = a;
        const int16_t nSector = (!bSectorSeen && hi[0] - lo[0] == 1) ? static_cast<int16_t>(lo[0]) : int16_t(-1);
        if (nSplit < 0)
        {
            const int32_t nLeaf = -1 - CellIndex(lo[0], lo[1], lo[2]);
            if (bSectorSeen)
                return nLeaf;
            aTree.push_back(WorldNode{0, nSector, 0.0f, nLeaf, nLeaf});
            return static_cast<int32_t>(aTree.size()) - 1;
        }
        const int nMid = (lo[nSplit] + hi[nSplit]) / 2;
        const int32_t nNode = static_cast<int32_t>(aTree.size());
        aTree.push_back(WorldNode{static_cast<int16_t>(nSplit), nSector, -Plane(nSplit, nMid), 0, 0});
        int hiBack[3] = {hi[0], hi[1], hi[2]}, loFront[3] = {lo[0], lo[1], lo[2]};
        hiBack[nSplit] = nMid;
        loFront[nSplit] = nMid;
        const int32_t nBack = BuildNode(aTree, lo, hiBack, bSectorSeen || nSector >= 0);
        const int32_t nFront = BuildNode(aTree, loFront, hi, bSectorSeen || nSector >= 0);
        aTree[static_cast<size_t>(nNode)].m_nBack = nBack;
        aTree[static_cast<size_t>(nNode)].m_nFront = nFront;
        return nNode;
    }

    SVec3 m_vMin, m_vMax;
    int m_anCount[3];
    SWorldFileData m_data;
    std::vector<std::vector<SVec3>> m_aPolygonVertices;
};

// A world of nCells^3 box cells over [0, fSize]^3 with nPerCell small square polygons of random
// orientation inside each cell (each polygon lies in exactly one cell). Deterministic for a seed.
inline SWorldFileData RandomCellWorld(int nCells, int nPerCell, float fSize, uint32_t nSeed)
{
    uint32_t nState = nSeed ? nSeed : 1;
    auto next = [&nState]() {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        return static_cast<float>(nState & 0xFFFFFF) / static_cast<float>(0x1000000);
    };
    CWorldBuilder builder({0, 0, 0}, {fSize, fSize, fSize}, nCells, nCells, nCells);
    const float fCell = fSize / static_cast<float>(nCells);
    const float fHalf = fCell * 0.15f;
    for (int ix = 0; ix < nCells; ++ix)
        for (int iy = 0; iy < nCells; ++iy)
            for (int iz = 0; iz < nCells; ++iz)
                for (int p = 0; p < nPerCell; ++p)
                {
                    const SVec3 base(static_cast<float>(ix) * fCell, static_cast<float>(iy) * fCell,
                                     static_cast<float>(iz) * fCell);
                    const float fMargin = fHalf * 1.5f;
                    const SVec3 c = base + SVec3(fMargin + next() * (fCell - 2 * fMargin),
                                                 fMargin + next() * (fCell - 2 * fMargin),
                                                 fMargin + next() * (fCell - 2 * fMargin));
                    SVec3 n(next() - 0.5f, next() - 0.5f, next() - 0.5f);
                    if (LengthSq(n) < 1e-4f)
                        n = SVec3(0, 1, 0);
                    n = n * (1.0f / Length(n));
                    const SVec3 other = std::fabs(n.x) < 0.9f ? SVec3(1, 0, 0) : SVec3(0, 1, 0);
                    SVec3 u = Cross(n, other);
                    u = u * (fHalf / Length(u));
                    const SVec3 v = Cross(n, u);
                    builder.AddPolygon({c - u - v, c + u - v, c + u + v, c - u + v});
                }
    return builder.Build();
}

// A small deterministic generator of floats in [0, 1) for the tests' random points.
class CTestRandom
{
public:
    explicit CTestRandom(uint32_t nSeed) : m_nState(nSeed) {}
    float Next()
    {
        m_nState = m_nState * 1664525u + 1013904223u;
        return static_cast<float>(m_nState >> 8) / static_cast<float>(1 << 24);
    }

private:
    uint32_t m_nState;
};

// The segment query on polygons alone, by testing every polygon: the nearest polygon entered
// from its front side, as a parameter along the segment (-1 when none).
inline float BruteForceSegment(const CKelvarWorld& world, const SVec3& start, const SVec3& end, int32_t* pPolygon)
{
    const SVec3 d = end - start;
    float fBest = -1.0f;
    *pPolygon = -1;
    for (int32_t i = 0; i < world.GetPolygonCount(); ++i)
    {
        const WorldPolygon& polygon = world.GetPolygon(i);
        const float b = -polygon.Distance(start);
        const float w = Dot(polygon.m_vNormal, d);
        if (b > 0.0f || w > 0.0f || b <= w)
            continue;
        const float t = b / w;
        if ((fBest < 0.0f || t < fBest) && RayCrossesPolygon(world, polygon, start, d))
        {
            fBest = t;
            *pPolygon = i;
        }
    }
    return fBest;
}
