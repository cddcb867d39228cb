// [SECTION] bounded reading
// [SECTION] tree checks
// [SECTION] decoding
// [SECTION] validation
// [SECTION] writer

#include "engine/scene/world/WorldFile.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/io/LittleEndianReader.h"

// Decodes a world file from memory into SWorldFileData, checks it, and writes such data back in
// the same layout. ReadWorldFile takes the blocks in a fixed order: polygons, floor-zone ends,
// vertices, cells, world tree, sectors. Each count is held against the bytes left before memory is
// sized by it. Indexes between blocks are checked by ValidateWorldFile once everything is decoded,
// since polygons name vertices that come later; CheckTree walks the world tree and the local trees
// behind cell faces. Records are copied as raw bytes, hence the byte-order assertion.
static_assert(std::endian::native == std::endian::little, "world files are read in host byte order");

namespace
{

// ---------------------------------------------------------------------------------------------
// [SECTION] bounded reading
// ---------------------------------------------------------------------------------------------

// A count of records of nRecordBytes each: not negative and no more than the bytes left hold.
bool ReadCount(LittleEndian::CReader& reader, int32_t& n, size_t nRecordBytes)
{
    if (!reader.ReadI32(n) || n < 0)
        return false;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes
    // left and records of 28 bytes, a count of 3 passes and 4 fails.
    return nRecordBytes == 0 || static_cast<size_t>(n) <= reader.Left() / nRecordBytes;
}

// The arguments are long long, so each placeholder in pFormat must be %lld; arguments the format
// does not use are ignored. The text is cut at 159 characters.
std::string Describe(const char* pFormat, long long a, long long b = 0, long long c = 0)
{
    char acText[160];
    std::snprintf(acText, sizeof acText, pFormat, a, b, c);
    return acText;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tree checks
// ---------------------------------------------------------------------------------------------

// Walks every node reachable from nRoot (child c >= 0 names node nBase + c) and checks axes,
// child indices, leaves (cell -1 - c below nLeafCount, or the no-cell leaf when allowed) and the
// absence of loops. With bNeedSector every path from the root must meet a node whose sector field
// is 0 or more (below nSectorCount) before it reaches a leaf.
bool CheckTree(const std::vector<WorldNode>& aNodes, int64_t nBase, int64_t nRoot, int32_t nLeafCount,
               bool bAllowNoCell, bool bNeedSector, int32_t nSectorCount, std::string& sError)
{
    const int64_t nCount = static_cast<int64_t>(aNodes.size());
    if (nRoot < 0 || nRoot >= nCount)
    {
        sError = Describe("tree root %lld outside %lld nodes", nRoot, nCount);
        return false;
    }
    // 0 unvisited, 1 on the walk's path, 2 done
    std::vector<uint8_t> aState(aNodes.size(), 0);
    // Holds 1 for a node when each path down from it meets a sector node before a leaf; the value
    // is settled when the node is done.
    std::vector<uint8_t> aCovered(aNodes.size(), 0);
    struct SFrame
    {
        int64_t nNode;
        int nStage;
    };
    // An explicit stack, so the depth of a tree read from a file does not turn into call depth.
    // nStage is the node's next step: 0 back child, 1 front child, 2 both finished.
    std::vector<SFrame> aStack;
    aStack.push_back({nRoot, 0});
    aState[static_cast<size_t>(nRoot)] = 1;

    while (!aStack.empty())
    {
        SFrame& frame = aStack.back();
        const WorldNode& node = aNodes[static_cast<size_t>(frame.nNode)];
        if (frame.nStage == 0)
        {
            if (node.m_nAxis < 0 || node.m_nAxis > 2)
            {
                sError = Describe("node %lld has axis %lld", frame.nNode, node.m_nAxis);
                return false;
            }
            // A negative sector means none and passes. The local trees of cells are walked without
            // bNeedSector, so their sector fields are not checked.
            if (bNeedSector && node.m_nSector >= nSectorCount)
            {
                sError = Describe("node %lld names sector %lld of %lld", frame.nNode, node.m_nSector, nSectorCount);
                return false;
            }
        }
        if (frame.nStage < 2)
        {
            const int32_t nChild = frame.nStage == 0 ? node.m_nBack : node.m_nFront;
            // Advanced before the push below, so the walk resumes this node with its next child.
            ++frame.nStage;
            if (nChild < 0)
            {
                // A leaf value c names cell -1 - c: -3 is cell 2 and needs a leaf count of at
                // least 3. WORLD_NO_CELL is tested first because it is a marker, not a coded
                // index.
                if (nChild == WORLD_NO_CELL ? !bAllowNoCell : (-1 - static_cast<int64_t>(nChild)) >= nLeafCount)
                {
                    sError = Describe("node %lld has leaf %lld outside %lld cells", frame.nNode, nChild, nLeafCount);
                    return false;
                }
                continue;
            }
            // The sum is taken in 64 bits so it cannot wrap. Neither nBase nor nChild is negative
            // here, so only the upper end needs a test.
            const int64_t nNext = nBase + nChild;
            if (nNext >= nCount)
            {
                sError = Describe("node %lld has child %lld outside %lld nodes", frame.nNode, nNext, nCount);
                return false;
            }
            // State 1 means the child is the node itself or one of its ancestors on the current
            // path.
            if (aState[static_cast<size_t>(nNext)] == 1)
            {
                sError = Describe("node %lld loops back to node %lld", frame.nNode, nNext);
                return false;
            }
            // A finished child is not walked again. Two parents may therefore share a subtree, and
            // each node is pushed at most once, which keeps the walk linear in the number of
            // nodes.
            if (aState[static_cast<size_t>(nNext)] == 0)
            {
                aState[static_cast<size_t>(nNext)] = 1;
                aStack.push_back({nNext, 0}); // frame is invalid from here on
            }
            continue;
        }
        // both children done
        bool bCovered = node.m_nSector >= 0;
        // Without a sector of its own, a node is covered only if both children are nodes and both
        // are covered; a single leaf child is enough to fail it. The children are finished by now,
        // so their flags are final.
        if (!bCovered)
        {
            bCovered = true;
            for (int32_t nChild : {node.m_nBack, node.m_nFront})
                if (nChild < 0 || !aCovered[static_cast<size_t>(nBase + nChild)])
                    bCovered = false;
        }
        aCovered[static_cast<size_t>(frame.nNode)] = bCovered ? 1 : 0;
        aState[static_cast<size_t>(frame.nNode)] = 2;
        aStack.pop_back();
    }
    if (bNeedSector && !aCovered[static_cast<size_t>(nRoot)])
    {
        sError = "world tree reaches a cell leaf before a sector node";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] decoding
// ---------------------------------------------------------------------------------------------

bool ReadNodes(LittleEndian::CReader& reader, std::vector<WorldNode>& aNodes, int32_t nCount)
{
    // Callers have passed nCount through ReadCount with this record size, which bounds the resize.
    // The nodes are filled exactly as they lie in the file, so a change to WorldNode's layout
    // changes the file format.
    aNodes.resize(static_cast<size_t>(nCount));
    return nCount == 0 || reader.ReadBytes(aNodes.data(), sizeof(WorldNode) * static_cast<size_t>(nCount));
}

// Takes the polygon list, the box, the face links and then the local tree, each list preceded by
// its count. It stops at the first short read with the cell partly filled, and ReadCells turns
// that into a message.
bool ReadCellRecord(LittleEndian::CReader& reader, SWorldFileCell& cell)
{
    int32_t k = 0;
    if (!ReadCount(reader, k, 4))
        return false;
    cell.m_aPolygons.resize(static_cast<size_t>(k));
    if (k > 0 && !reader.ReadBytes(cell.m_aPolygons.data(), 4 * static_cast<size_t>(k)))
        return false;
    if (!reader.ReadBytes(cell.m_afBox, sizeof cell.m_afBox) ||
        !reader.ReadBytes(cell.m_anFaceLinks, sizeof cell.m_anFaceLinks))
        return false;
    int32_t m = 0;
    if (!ReadCount(reader, m, sizeof(WorldNode)))
        return false;
    return ReadNodes(reader, cell.m_aLocalTree, m);
}

// Serves cells and sectors alike; pKind only words the messages. The smallest record has both
// lists empty and consists of the two counts, the box and the face links.
bool ReadCells(LittleEndian::CReader& reader, std::vector<SWorldFileCell>& aCells, const char* pKind, std::string& sError)
{
    int32_t nCount = 0;
    // a cell record takes at least 56 bytes
    if (!ReadCount(reader, nCount, 56))
    {
        sError = std::string("bad ") + pKind + " count";
        return false;
    }
    aCells.resize(static_cast<size_t>(nCount));
    for (int32_t i = 0; i < nCount; ++i)
    {
        if (!ReadCellRecord(reader, aCells[static_cast<size_t>(i)]))
        {
            sError = std::string(pKind) + Describe(" %lld truncated or with a bad count", i);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] validation
// ---------------------------------------------------------------------------------------------

bool ValidateCells(const std::vector<SWorldFileCell>& aCells, const char* pKind, int32_t nPolygonCount,
                   int32_t nNeighbourCount, std::string& sError)
{
    // nNeighbourCount is the size of the checked list itself: cells link to cells and sectors to
    // sectors.
    for (size_t i = 0; i < aCells.size(); ++i)
    {
        const SWorldFileCell& cell = aCells[i];
        const long long nCell = static_cast<long long>(i);
        for (int32_t nPolygon : cell.m_aPolygons)
        {
            if (nPolygon < 0 || nPolygon >= nPolygonCount)
            {
                sError = std::string(pKind) + Describe(" %lld lists polygon %lld of %lld", nCell, nPolygon, nPolygonCount);
                return false;
            }
        }
        for (int nFace = 0; nFace < e_Face_Count; ++nFace)
        {
            // A link is either WORLD_NO_CELL, a direct neighbour coded as -1 - index, or, from 0
            // up, a node of this cell's own local tree.
            const int32_t nLink = cell.m_anFaceLinks[nFace];
            if (nLink == WORLD_NO_CELL)
                continue;
            if (nLink < 0)
            {
                if (-1 - static_cast<int64_t>(nLink) >= nNeighbourCount)
                {
                    sError = std::string(pKind) +
                             Describe(" %lld face %lld links outside %lld", nCell, nFace, nNeighbourCount);
                    return false;
                }
                continue;
            }
            std::string sTree;
            // The link serves as both root and base, so child numbers count from it: with link 2,
            // child 1 is node 3. No-cell leaves are allowed here, unlike in the world tree.
            if (!CheckTree(cell.m_aLocalTree, nLink, nLink, nNeighbourCount, true, false, 0, sTree))
            {
                sError = std::string(pKind) + Describe(" %lld face %lld: ", nCell, nFace) + sTree;
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Stops at the first problem and describes it in sError, which stays untouched on success. Data
// without polygons passes at once, whatever its other lists hold, matching ReadWorldFile, which
// stops at a polygon count of 0.
bool ValidateWorldFile(const SWorldFileData& data, std::string& sError)
{
    const int32_t nPolygons = static_cast<int32_t>(data.m_aPolygons.size());
    const int32_t nVertices = static_cast<int32_t>(data.m_aVertices.size());
    const int32_t nCells = static_cast<int32_t>(data.m_aCells.size());
    const int32_t nSectors = static_cast<int32_t>(data.m_aSectors.size());
    if (nPolygons == 0)
        return true; // read as the empty world

    const auto Finite = [](const SVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (int32_t i = 0; i < nPolygons; ++i)
    {
        const SWorldFilePolygon& polygon = data.m_aPolygons[static_cast<size_t>(i)];
        if (!Finite(polygon.m_vNormal) || !std::isfinite(polygon.m_fD))
        {
            sError = Describe("polygon %lld has a plane that is not finite", i);
            return false;
        }
        for (int32_t nVertex : polygon.m_aVertices)
        {
            // The range test must come first, because the position test below indexes the vertex
            // list with this number. Vertices that no polygon uses are not looked at.
            if (nVertex < 0 || nVertex >= nVertices)
            {
                sError = Describe("polygon %lld uses vertex %lld of %lld", i, nVertex, nVertices);
                return false;
            }
            if (!Finite(data.m_aVertices[static_cast<size_t>(nVertex)].m_vPosition))
            {
                sError = Describe("polygon %lld uses vertex %lld, whose position is not finite", i, nVertex);
                return false;
            }
        }
    }

    if (data.m_aZoneEnds.size() > static_cast<size_t>(WORLD_MAX_FLOOR_ZONES))
    {
        sError = Describe("%lld floor zones, at most %lld", static_cast<long long>(data.m_aZoneEnds.size()),
                          WORLD_MAX_FLOOR_ZONES);
        return false;
    }
    int32_t nPrevious = 0;
    for (size_t j = 0; j < data.m_aZoneEnds.size(); ++j)
    {
        const int32_t nEnd = data.m_aZoneEnds[j];
        // Ends may repeat but not fall: with 7 polygons, 3, 3, 7 passes and leaves the middle zone
        // empty, while 3, 2 fails. The last end may lie below the polygon count.
        if (nEnd < nPrevious || nEnd > nPolygons)
        {
            sError = Describe("floor zone %lld ends at %lld (previous %lld)", static_cast<long long>(j), nEnd, nPrevious);
            return false;
        }
        nPrevious = nEnd;
    }

    if (nCells < 1 || nSectors < 1 || data.m_aTree.empty())
    {
        sError = Describe("%lld cells, %lld sectors, %lld tree nodes: each needs one at least", nCells, nSectors,
                          static_cast<long long>(data.m_aTree.size()));
        return false;
    }
    if (!ValidateCells(data.m_aCells, "cell", nPolygons, nCells, sError) ||
        !ValidateCells(data.m_aSectors, "sector", nPolygons, nSectors, sError))
        return false;

    std::string sTree;
    // Walked from node 0. Each leaf must name an existing cell, and each path must pass a sector
    // node before it gets there.
    if (!CheckTree(data.m_aTree, 0, 0, nCells, false, true, nSectors, sTree))
    {
        sError = "world tree: " + sTree;
        return false;
    }
    return true;
}

// Clears out first, so nothing of an earlier world remains. On failure out holds whatever was
// decoded up to that point and sError gives the reason, so use out only after a return of true.
bool ReadWorldFile(const uint8_t* pBytes, size_t nSize, SWorldFileData& out, std::string& sError)
{
    out = SWorldFileData();
    LittleEndian::CReader reader(pBytes, nSize);

    int32_t nPolygons = 0;
    // 28 bytes is a polygon without vertices: vertex count, owner, four plane floats and an unused
    // word, 4 + 4 + 16 + 4. A triangle adds three indices and takes 40.
    if (!ReadCount(reader, nPolygons, 28))
    {
        sError = "bad polygon count";
        return false;
    }
    if (nPolygons == 0)
        return true;

    int32_t nTotal = 0;
    if (!ReadCount(reader, nTotal, 4))
    {
        sError = "bad vertex-reference total";
        return false;
    }
    out.m_aPolygons.resize(static_cast<size_t>(nPolygons));
    int64_t nSum = 0;
    for (int32_t i = 0; i < nPolygons; ++i)
    {
        SWorldFilePolygon& polygon = out.m_aPolygons[static_cast<size_t>(i)];
        int32_t n = 0;
        float afPlane[4];
        int32_t nUnused = 0;
        // The vertex count is compared with the bytes left only after the fixed part has been
        // consumed, so the comparison covers the indices alone. The read of the indices below
        // relies on it and does not test its result.
        if (!reader.ReadI32(n) || n < 0 || !reader.ReadI32(polygon.m_nOwner) ||
            !reader.ReadBytes(afPlane, sizeof afPlane) || !reader.ReadI32(nUnused) ||
            static_cast<size_t>(n) > reader.Left() / 4)
        {
            sError = Describe("polygon %lld truncated or with a bad vertex count", i);
            return false;
        }
        polygon.m_vNormal = SVec3(afPlane[0], afPlane[1], afPlane[2]);
        polygon.m_fD = afPlane[3];
        polygon.m_aVertices.resize(static_cast<size_t>(n));
        if (n > 0)
            reader.ReadBytes(polygon.m_aVertices.data(), 4 * static_cast<size_t>(n));
        nSum += n;
    }
    // The stored total is a cross-check on the polygons: two triangles and a quad must give 10.
    // The sum is kept in 64 bits so that it cannot wrap into a false match.
    if (nSum != nTotal)
    {
        sError = Describe("vertex-reference total %lld, polygons hold %lld", nTotal, nSum);
        return false;
    }

    int32_t nZones = 0;
    if (!ReadCount(reader, nZones, 4))
    {
        sError = "bad floor-zone count";
        return false;
    }
    out.m_aZoneEnds.resize(static_cast<size_t>(nZones));
    // The result is not tested because ReadCount has already found the bytes present; the same
    // holds for the vertices and the tree nodes below.
    if (nZones > 0)
        reader.ReadBytes(out.m_aZoneEnds.data(), 4 * static_cast<size_t>(nZones));

    int32_t nVertices = 0;
    // A vertex takes 16 bytes: three position floats and a four-byte colour.
    if (!ReadCount(reader, nVertices, 16))
    {
        sError = "bad vertex count";
        return false;
    }
    out.m_aVertices.resize(static_cast<size_t>(nVertices));
    for (SWorldFileVertex& vertex : out.m_aVertices)
    {
        float afPosition[3];
        reader.ReadBytes(afPosition, sizeof afPosition);
        reader.ReadBytes(vertex.m_aColour, 4);
        vertex.m_vPosition = SVec3(afPosition[0], afPosition[1], afPosition[2]);
    }

    if (!ReadCells(reader, out.m_aCells, "cell", sError))
        return false;
    int32_t nNodes = 0;
    if (!ReadCount(reader, nNodes, sizeof(WorldNode)))
    {
        sError = "bad tree node count";
        return false;
    }
    ReadNodes(reader, out.m_aTree, nNodes);
    if (!ReadCells(reader, out.m_aSectors, "sector", sError))
        return false;

    return ValidateWorldFile(out, sError);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] writer
// ---------------------------------------------------------------------------------------------

namespace
{

void Put(std::vector<uint8_t>& aOut, const void* pData, size_t nBytes)
{
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (nBytes == 0)
        return;
    // Grown and copied rather than inserted: GCC 12 misreads a range insert into an empty vector.
    const size_t nAt = aOut.size();
    aOut.resize(nAt + nBytes);
    std::memcpy(aOut.data() + nAt, pData, nBytes);
}
void PutInt(std::vector<uint8_t>& aOut, int32_t n) { Put(aOut, &n, 4); }

// Mirrors ReadCells and ReadCellRecord field by field; a change of order in one needs the same
// change in the other.
void PutCells(std::vector<uint8_t>& aOut, const std::vector<SWorldFileCell>& aCells)
{
    PutInt(aOut, static_cast<int32_t>(aCells.size()));
    for (const SWorldFileCell& cell : aCells)
    {
        PutInt(aOut, static_cast<int32_t>(cell.m_aPolygons.size()));
        Put(aOut, cell.m_aPolygons.data(), 4 * cell.m_aPolygons.size());
        Put(aOut, cell.m_afBox, sizeof cell.m_afBox);
        Put(aOut, cell.m_anFaceLinks, sizeof cell.m_anFaceLinks);
        PutInt(aOut, static_cast<int32_t>(cell.m_aLocalTree.size()));
        Put(aOut, cell.m_aLocalTree.data(), sizeof(WorldNode) * cell.m_aLocalTree.size());
    }
}

} // namespace

// Writes the blocks in the order ReadWorldFile takes them and does not validate the data. Empty
// data gives seven zero words, 28 bytes, of which the reader consumes only the first.
std::vector<uint8_t> WriteWorldFile(const SWorldFileData& data)
{
    std::vector<uint8_t> aOut;
    PutInt(aOut, static_cast<int32_t>(data.m_aPolygons.size()));
    int32_t nTotal = 0;
    // Needs a pass of its own, because the total stands in front of the polygons it counts.
    for (const SWorldFilePolygon& polygon : data.m_aPolygons)
        nTotal += static_cast<int32_t>(polygon.m_aVertices.size());
    PutInt(aOut, nTotal);
    for (const SWorldFilePolygon& polygon : data.m_aPolygons)
    {
        PutInt(aOut, static_cast<int32_t>(polygon.m_aVertices.size()));
        PutInt(aOut, polygon.m_nOwner);
        const float afPlane[4] = {polygon.m_vNormal.x, polygon.m_vNormal.y, polygon.m_vNormal.z, polygon.m_fD};
        Put(aOut, afPlane, sizeof afPlane);
        PutInt(aOut, 0); // unused word before the indices
        Put(aOut, polygon.m_aVertices.data(), 4 * polygon.m_aVertices.size());
    }
    PutInt(aOut, static_cast<int32_t>(data.m_aZoneEnds.size()));
    Put(aOut, data.m_aZoneEnds.data(), 4 * data.m_aZoneEnds.size());
    PutInt(aOut, static_cast<int32_t>(data.m_aVertices.size()));
    for (const SWorldFileVertex& vertex : data.m_aVertices)
    {
        const float afPosition[3] = {vertex.m_vPosition.x, vertex.m_vPosition.y, vertex.m_vPosition.z};
        Put(aOut, afPosition, sizeof afPosition);
        Put(aOut, vertex.m_aColour, 4);
    }
    PutCells(aOut, data.m_aCells);
    PutInt(aOut, static_cast<int32_t>(data.m_aTree.size()));
    Put(aOut, data.m_aTree.data(), sizeof(WorldNode) * data.m_aTree.size());
    PutCells(aOut, data.m_aSectors);
    return aOut;
}

// Builds the whole image in memory before opening the file, and opening it discards what a file of
// that name held.
bool SaveWorldFile(const char* pPath, const SWorldFileData& data)
{
    const std::vector<uint8_t> aBytes = WriteWorldFile(data);
    std::FILE* pFile = std::fopen(pPath, "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(aBytes.data(), 1, aBytes.size(), pFile) == aBytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write. It
    // also flushes buffered data, so its failure counts as a failed save.
    return std::fclose(pFile) == 0 && bWritten;
}
