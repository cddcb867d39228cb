/*
 * Tests that write small mesh files with CMeshFileWriter, load them back from disk and compare the
 * outcome with values worked out by hand. A test usually builds chunks in a writer, passes it to
 * the fixture's Load, then follows the handle through the mesh table to the buffers kept by the
 * in-memory GPU recorder; two tests install a render device's loader in its place. The mesh table,
 * format mode, log and installed loader are global, so a test that installs its own loader must
 * take it out again before that object dies.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/foundation/io/File.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshFileWriter.h"
#include "engine/scene/mesh/MeshStream.h"
#include "engine/scene/assets/SceneGpuDevice.h"
#include "engine/scene/texture/TextureLoad.h"
#include "platform/render/GpuDevice.h"
#include "MeshTestFixture.h"

namespace
{
const char* const kDefaultMat = "<material type=\"basic\"><parameter semantic=\"ALPHA_MASK\"><float>1</float></parameter></material>";

// Built by appending: "m" + std::to_string(i) draws a false -Wrestrict from GCC 12.
std::string Numbered(const char* szPrefix, int n, const char* szSuffix = "")
{
    std::string s(szPrefix);
    s += std::to_string(n);
    s += szSuffix;
    return s;
}

// Exchanges the two bytes: 0x1101 becomes 0x0111. The operands are promoted to int, so the cast is
// what drops the bits that the left shift pushes above bit 15.
uint16_t Swap16(uint16_t n)
{
    return uint16_t((n >> 8) | (n << 8));
}

// Appends the low byte first whatever the host's byte order, so 0x1202 is stored as 02 12. A value
// that went through Swap16 therefore lands high byte first, which is how the swapped layout is
// made.
void PutShorts(std::vector<uint8_t>& a, std::initializer_list<uint16_t> l)
{
    for (uint16_t n : l)
    {
        a.push_back(uint8_t(n));
        a.push_back(uint8_t(n >> 8));
    }
}

CMeshFileWriter::SElement Element(int32_t nType, int32_t nSubType = 0)
{
    return {nType, nSubType, 0, {1, 1, 1, 1}, {0, 0, 0, 0}};
}

// Three vertices of the swapped layout: position (4 x 16), normal (3 x 16), texture coordinates (3 x 16) and a
// slot-13 element (3 x 16), each 16-bit value stored with its bytes swapped.
CMeshFileWriter::SSubMesh SwappedTriangle(uint32_t nMaterial = 0)
{
    CMeshFileWriter::SSubMesh s;
    s.m_aElements = {Element(1), Element(2), Element(18), Element(4096)};
    s.m_nMaterial = nMaterial;
    s.m_aPalette = {0};
    for (uint16_t v = 0; v < 3; ++v)
    {
        // Moves the high byte on for each vertex: x reads 0x1101, 0x1201, 0x1301. No two position,
        // normal or texture values are alike, so a wrong stride or offset shows up when the bytes
        // are compared.
        const uint16_t b = uint16_t(v * 0x100);
        PutShorts(s.m_aVertexBytes, {Swap16(0x1101 + b), Swap16(0x1202 + b), Swap16(0x1303 + b), Swap16(0x1404 + b)});
        PutShorts(s.m_aVertexBytes, {Swap16(0x2101 + b), Swap16(0x2202 + b), Swap16(0x2303 + b)});
        PutShorts(s.m_aVertexBytes, {Swap16(0x3101 + b), Swap16(0x3202 + b), Swap16(0x3303 + b)});
        // A filler used nowhere else in the triangle: if the slot-13 element were copied, EE bytes
        // would turn up in the vertex buffer.
        PutShorts(s.m_aVertexBytes, {0xEEEE, 0xEEEE, 0xEEEE});
    }
    s.m_nVertexCount = 3;
    s.m_aIndices = {Swap16(0), Swap16(1), Swap16(2)};
    return s;
}

// nSubMeshes is just the count the header declares, while nLods is the number of sub-mesh chunks
// written. A test can make them disagree: SwappedMesh(2) declares two and holds one.
CMeshFileWriter SwappedMesh(uint32_t nSubMeshes = 1, int nLods = 1)
{
    CMeshFileWriter w;
    const float c[3] = {1, 2, 3}, e[3] = {4, 5, 6};
    w.Header(c, 7.0f, e, nSubMeshes);
    w.BoneNames({"Unnamed"});
    w.Materials({"stone"});
    for (int i = 0; i < nLods; ++i)
        w.SubMesh(SwappedTriangle());
    w.End();
    return w;
}

class MeshFileTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        WriteText("Default.mat", kDefaultMat);
    }
    // An uncompressed 4 x 2 TGA of 32-bit texels.
    void WriteSmallTga(const char* szFile)
    {
        // Sized at once: GCC 12 reports a false -Warray-bounds when a small vector is resized here.
        std::vector<uint8_t> tga(18 + 4 * 2 * 4, 0x7F);
        std::fill_n(tga.begin(), 18, uint8_t(0));
        // Image type 2 is uncompressed true colour; bytes 12 and 14 are the low halves of width
        // and height, whose high bytes stay zero, and byte 16 is the bits per texel.
        tga[2] = 2, tga[12] = 4, tga[14] = 2, tga[16] = 32;
        WriteBytes(szFile, tga);
    }
    // A render device (the caller releases it), null when none can be made.
    static Gpu::IDevice* CreateDevice()
    {
        Gpu::IDevice* pDevice = nullptr;
        uint32_t nLevel = 0;
        if (Gpu::CreateDeviceAndSwapChain(Gpu::e_DriverWarp, 0, nullptr, 0, nullptr, nullptr, &pDevice, &nLevel,
                                          nullptr) != Gpu::e_Ok)
            return nullptr;
        return pDevice;
    }
    // Saves under the extension the format mode calls for, then loads by the name as given, so
    // path resolution is tested too: in mode 1 "thing.xxx" is saved as "thing.p3m", otherwise as
    // "thing.cmh". A failed save does not stop it, as gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    MeshHandle Load(const CMeshFileWriter& w, const char* szName = "thing.xxx")
    {
        std::string sFile = szName;
        sFile.replace(sFile.size() - 3, 3, GetMeshFormatMode() == 1 ? "p3m" : "cmh");
        EXPECT_TRUE(w.Save(Path(sFile).c_str()));
        return LoadMesh(szName);
    }
    static const CSceneGpuRecorder::SBuffer* VertexBuffer(MeshHandle h, int32_t s)
    {
        SMeshVertexStream stream;
        MeshGetVertexStream(h, s, 0, 0, &stream);
        return GetSceneGpuRecorder()->FindBuffer(stream.m_pBuffer);
    }
};
} // namespace

TEST_F(MeshFileTest, SwappedVerticesBecomeTheGpuLayout)
{
    const MeshHandle h = Load(SwappedMesh());
    ASSERT_EQ(h, 0);
    EXPECT_STREQ(MeshGetName(h), "thing.xxx");
    EXPECT_EQ(MeshGetSubMeshCount(h), 1u);
    EXPECT_FLOAT_EQ(MeshGetBoundsRadius(h), 7.0f);
    float c[3];
    MeshGetBoundsCentre(h, c);
    EXPECT_FLOAT_EQ(c[2], 3.0f);

    // Normal widened to 8 bytes, texture coordinates kept to 4, slot 13 dropped.
    SMeshVertexStream s;
    ASSERT_TRUE(MeshGetVertexStream(h, 0, 0, 0, &s));
    EXPECT_EQ(s.m_nStride, 20u);
    EXPECT_EQ(s.m_nOffset, 0);
    ASSERT_TRUE(MeshGetVertexStream(h, 0, 0, 1, &s));
    EXPECT_EQ(s.m_nOffset, 8);
    ASSERT_TRUE(MeshGetVertexStream(h, 0, 0, 9, &s));
    EXPECT_EQ(s.m_nOffset, 16);
    // s still holds the answer for slot 9 here, so the two checks that follow prove that a failed
    // query resets the stream instead of leaving old values.
    EXPECT_FALSE(MeshGetVertexStream(h, 0, 0, 13, &s));
    EXPECT_EQ(s.m_pBuffer, nullptr);
    EXPECT_EQ(s.m_nStride, 0u);
    EXPECT_FALSE(MeshGetVertexStream(h, 0, 0, 3, &s)); // no tangent

    const CSceneGpuRecorder::SBuffer* pVertices = VertexBuffer(h, 0);
    ASSERT_NE(pVertices, nullptr);
    EXPECT_EQ(pVertices->m_nStride, 20u);
    EXPECT_EQ(pVertices->m_nCount, 3u);
    std::vector<uint8_t> expected;
    for (uint16_t v = 0; v < 3; ++v)
    {
        const uint16_t b = uint16_t(v * 0x100);
        PutShorts(expected, {uint16_t(0x1101 + b), uint16_t(0x1202 + b), uint16_t(0x1303 + b), uint16_t(0x1404 + b)});
        // The file's normal has three values; 0x0101 is the fourth, added by the loader to fill 8
        // bytes.
        PutShorts(expected, {uint16_t(0x2101 + b), uint16_t(0x2202 + b), uint16_t(0x2303 + b), 0x0101});
        PutShorts(expected, {uint16_t(0x3101 + b), uint16_t(0x3202 + b)});
    }
    EXPECT_EQ(pVertices->m_aBytes, expected);

    const auto* pIndices = GetSceneGpuRecorder()->FindBuffer(MeshGetIndexBuffer(h, 0, 0));
    ASSERT_NE(pIndices, nullptr);
    std::vector<uint8_t> indices;
    PutShorts(indices, {0, 1, 2});
    EXPECT_EQ(pIndices->m_aBytes, indices);
    EXPECT_EQ(MeshGetPendingCount(), 0);

    // BNL1 without NNL1: the one-node hierarchy "Unnamed".
    const int nHierarchy = MeshGetHierarchy(h);
    ASSERT_GE(nHierarchy, 0);
    EXPECT_EQ(HierarchyGetNodeCount(nHierarchy), 1);
    EXPECT_STREQ(NameFromId(HierarchyGetNodeNameId(nHierarchy, 0)), "Unnamed");
    // "stone" has no file: the material loaded "Default" and got its ALPHA_MASK.
    const int32_t nMaterial = MeshGetSubMeshMaterial(h, 0);
    EXPECT_STREQ(GetMaterialName(nMaterial), "stone");
    const float* pAlpha = static_cast<const float*>(GetMaterialListSemanticValue(EngineSemantic(e_EngineAlphaMask), nMaterial));
    ASSERT_NE(pAlpha, nullptr);
    EXPECT_EQ(*pAlpha, 1.0f);
    EXPECT_EQ(MeshGetSubMeshTriangleCount(h, 0, 0), 1);
    EXPECT_EQ(MeshGetSubMeshVertexCount(h, 0, 0), 3);
}

TEST_F(MeshFileTest, NativeFilesAreReadAsStored)
{
    SetMeshFormatMode(0);
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0};
    w.Header(c, 1.0f, c, 1);
    w.Materials({"Default"});
    CMeshFileWriter::SSubMesh s;
    s.m_aElements = {Element(1), Element(18, 1)}; // position 16 bytes, texture coordinates 1: 12 bytes
    // Two vertices of 16 + 12 = 28 bytes. The 56 bytes count up from 0, so no two are equal and a
    // swapped pair would be noticed.
    for (int i = 0; i < 2 * 28; ++i)
        s.m_aVertexBytes.push_back(uint8_t(i));
    s.m_nVertexCount = 2;
    s.m_aIndices = {0, 1, 1};
    w.SubMesh(s);
    w.End();
    const MeshHandle h = Load(w, "native.p3m");
    ASSERT_GE(h, 0);
    SMeshVertexStream stream;
    ASSERT_TRUE(MeshGetVertexStream(h, 0, 0, 10, &stream));
    EXPECT_EQ(stream.m_nOffset, 16);
    EXPECT_EQ(stream.m_nStride, 28u);
    EXPECT_EQ(VertexBuffer(h, 0)->m_aBytes, s.m_aVertexBytes);
}

// Collects files with the error code each should give, then loads them in one loop. Several
// headers declare 0 sub-meshes, which keeps the sub-mesh count check out of the way of the error
// under test.
TEST_F(MeshFileTest, ChunkOrderAndCountErrors)
{
    ASSERT_TRUE(InitNameDictionary(64, 16384));
    struct SCase
    {
        const char* m_szName;
        CMeshFileWriter m_file;
        int m_nError; // 0: loads
    };
    std::vector<SCase> aCases;
    aCases.push_back({"header declares two sub-meshes, one DLOD", SwappedMesh(2), e_MeshSubMeshCount});
    {
        CMeshFileWriter w;
        w.BoneNames({"a"});
        w.SubMesh(SwappedTriangle());
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 1);
        w.End();
        aCases.push_back({"DLOD before MSH1", w, e_MeshSubMeshBeforeHeader});
    }
    {
        CMeshFileWriter w = SwappedMesh();
        std::vector<uint8_t> bytes = w.Bytes();
        CMeshFileWriter u;
        // Unknown tags stand both before and after the header and must be stepped over in either
        // place. Payloads of 7 and 2 bytes mean that skipping cannot assume whole 32-bit words.
        u.Raw(0x58595A31, {1, 2, 3, 4, 5, 6, 7});
        const float c[3] = {0, 0, 0};
        u.Header(c, 1, c, 1);
        u.Raw(0x41424344, {9, 9});
        u.BoneNames({"Unnamed"});
        u.Materials({"Default"});
        u.SubMesh(SwappedTriangle());
        u.End();
        aCases.push_back({"unknown chunks are skipped", u, e_MeshOk});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 1);
        w.Materials({"Default"});
        w.SubMesh(SwappedTriangle(5)); // material number outside the list of one
        w.End();
        aCases.push_back({"material number outside the list", w, e_MeshBadNumber});
    }
    {
        CMeshFileWriter w;
        std::vector<std::string> aNames(257, "Default");
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        w.Materials(aNames);
        w.End();
        aCases.push_back({"257 materials", w, e_MeshTooManyMaterials});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        SCpuMeshNodeRecord r{};
        w.CpuNode(r, std::string(128, 'n'));
        w.End();
        aCases.push_back({"CPU1 name of 128 bytes", w, e_MeshNameTooLong});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        aCases.push_back({"no FEND", w, e_MeshNoEnd});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        w.BoneNames(std::vector<std::string>(200, std::string(1000, 'b')));
        w.End();
        aCases.push_back({"names beyond the scratch area", w, e_MeshScratchFull});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        std::vector<std::string> aNames;
        std::vector<int32_t> aParents;
        // A single chain: n0 has parent -1 and every later node hangs from the one before it, up
        // to n6144. Parents therefore come before their children.
        for (int i = 0; i < 6145; ++i)
        {
            aNames.push_back(Numbered("n", i));
            aParents.push_back(i - 1);
        }
        w.NodeNames(aNames, aParents);
        w.BoneNames({"n0"});
        w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
        w.End();
        aCases.push_back({"a bind block for 6,145 nodes", w, e_MeshHierarchyTooLarge});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        SCpuMeshNodeRecord r{};
        r.m_nVertexCount = 1;
        w.CpuNode(r, "col_x");
        const float v[4] = {0, 0, 0, 1};
        // The file adds one node, number 0, so number 1 does not exist in it. The data itself
        // fits: four floats for one vertex.
        w.CpuData(1, 6, v, sizeof(v));
        w.End();
        aCases.push_back({"CST1 for a node the file did not add", w, e_MeshBadNumber});
    }
    {
        CMeshFileWriter w;
        const float c[3] = {0, 0, 0};
        w.Header(c, 1, c, 0);
        SCpuMeshNodeRecord r{};
        r.m_nVertexCount = 1;
        w.CpuNode(r, "col_x");
        // Two vertices, 32 bytes, for a node that declared one, whose block holds 16.
        const float v[8] = {0, 0, 0, 1, 0, 0, 0, 1};
        w.CpuData(0, 6, v, sizeof(v));
        w.End();
        aCases.push_back({"CST1 larger than its block", w, e_MeshBadDescription});
    }
    for (SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_szName);
        MeshClearRecords();
        const int nNext = GetNextMeshId();
        const MeshHandle h = Load(c.m_file);
        EXPECT_EQ(h, c.m_nError ? -1 : nNext);
        if (c.m_nError)
        {
            char szLine[512];
            GetLastAssetLogLine(szLine, sizeof(szLine));
            // rfind with position 0 is a starts-with test. The space after the number matters:
            // without it code 1 would also accept a line for code 12.
            EXPECT_EQ(std::string(szLine).rfind("[FAILURE] Load Mesh Error Code = " + std::to_string(c.m_nError) + " ", 0), 0u)
                << szLine;
        }
        // The id stays used; a failed mesh is left empty and safe to draw.
        EXPECT_EQ(GetNextMeshId(), nNext + 1);
        if (h < 0)
        {
            EXPECT_EQ(MeshGetSubMeshCount(nNext), 0u);
            RenderRecord record;
            record.m_nViewMask = 1;
            MeshSubmitDraw(nNext, &record, 0xFFFFFFFF, nullptr);
        }
    }
    EXPECT_EQ(MeshGetPendingCount(), 0);
}

// Proves that an intact file with many chunk kinds loads, then feeds the loader cut and damaged
// copies of it. Those have no set outcome one by one; what counts is that each load returns,
// leaves nothing pending and yields a mesh that can be drawn.
TEST_F(MeshFileTest, CorruptAndTruncatedFilesNeverCrash)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0};
    w.Header(c, 1, c, 2);
    w.NodeNames({"root", "arm"}, {-1, 0});
    w.BoneNames({"root", "arm"});
    std::array<float, 12> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    w.BindBlock({m, m}, {{0, 0, 0}, {0, 1, 0}});
    w.Materials({"Default"});
    w.SubMesh(SwappedTriangle());
    CMeshFileWriter::SSubMesh packed;
    packed.m_aPalette = {1};
    w.Packed(packed, 5, {{0, 1, 2, 3, 4, 5, 6, 7}});
    SCpuMeshNodeRecord r{};
    // These counts agree with each other: 4 faces of 3 corners give 12, and 4 vertices of four
    // floats give the 64 bytes passed to CpuData.
    r.m_nVertexCount = 4;
    r.m_nFaceCount = 4;
    r.m_nCornerCount = 12;
    w.CpuNode(r, "col_box");
    const float aVerts[16] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    w.CpuData(0, 6, aVerts, sizeof(aVerts));
    w.Stream(1, 0, 0, 2, {1, 2, 3, 4});
    w.End();
    ASSERT_GE(Load(w, "full.xxx"), 0);
    EXPECT_GE(MeshGetCpuMesh(0), 0);
    EXPECT_EQ(MeshGetSubMeshIndexCount(0, 1), 1u);
    EXPECT_EQ(MeshGetSubMeshIndices(0, 1)[0], 1); // BNL1 index 1 is hierarchy node 1

    const std::vector<uint8_t> good = w.Bytes();
    std::mt19937 random(1234);
    int nFailed = 0, nCases = 0;
    // Writes the bytes straight to a .p3m file instead of going through Load, so it relies on the
    // format mode being 1.
    auto Try = [&](const std::vector<uint8_t>& bytes) {
        WriteBytes("bad.p3m", bytes);
        ++nCases;
        const MeshHandle h = LoadMesh("bad.xxx");
        if (h < 0)
            ++nFailed;
        EXPECT_EQ(MeshGetPendingCount(), 0);
        // What loaded is drawn, and its bone palettes are read whole.
        if (h >= 0)
        {
            RenderRecord record;
            record.m_nViewMask = 1;
            MeshSubmitDraw(h, &record, 0xFFFFFFFF, nullptr);
            for (uint32_t sub = 0; sub < MeshGetSubMeshCount(h); ++sub)
            {
                // The sum is not checked; adding up the entries makes sure that every one the
                // count promises is really read. A null palette ends the loop at once.
                const int32_t* pPalette = MeshGetSubMeshIndices(h, int32_t(sub));
                int64_t nSum = 0;
                for (uint32_t k = 0; pPalette && k < MeshGetSubMeshIndexCount(h, int32_t(sub)); ++k)
                    nSum += pPalette[k];
                (void)nSum;
            }
        }
    };
    // Cuts at 0, 37, 74, 111 and so on. The first case is an empty file, and as 37 is odd the cuts
    // fall on every alignment within a 32-bit word.
    for (size_t n = 0; n < good.size(); n += 37)
        Try(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)));
    for (int i = 0; i < 150; ++i)
    {
        // A fresh copy per case, so damage does not add up. Every fifth case also turns an aligned
        // word into 0xFFFFFFFF, which is 4,294,967,295 as a count or -1 when signed. The word
        // index is taken modulo size / 4, so the four bytes stay inside the file.
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 3; ++k)
            bytes[random() % bytes.size()] = uint8_t(random());
        // Sizes and counts made huge.
        if (i % 5 == 0)
            std::memset(&bytes[(random() % (bytes.size() / 4)) * 4], 0xFF, 4);
        Try(bytes);
    }
    // Guards the test itself: if the loader accepted nearly everything, the cases would prove
    // little. With 200 cases, more than 50 must fail.
    EXPECT_GT(nFailed, nCases / 4);
}

// The bones are listed in another order than the nodes: "arm" is bone 0 but node 1. The accessors
// answer in node order, so the checks below read entry 1 for "arm".
TEST_F(MeshFileTest, BindBlockGivesBindAndRestPoses)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0};
    w.Header(c, 1, c, 0);
    w.NodeNames({"root", "arm"}, {-1, 0});
    w.BoneNames({"arm", "missing"});
    // Inverse bind of "arm": model to node, the node sitting at (0, 2, 0).
    std::array<float, 12> inv = {1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1, 0};
    std::array<float, 12> other = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
    w.BindBlock({inv, other}, {{1, 2, 3}, {4, 5, 6}});
    w.End();
    const MeshHandle h = Load(w);
    ASSERT_GE(h, 0);
    ASSERT_EQ(MeshGetBoneCount(h), 2);
    const float* pBind = MeshGetBoneTransforms(h);
    // 12 floats per node, then row 1, column 3, which is the y translation. The bind pose is the
    // inverse of the stored matrix, so -2 comes out as +2.
    EXPECT_FLOAT_EQ(pBind[12 + 7], 2.0f); // node 1 at y = 2
    // "missing" is not in the hierarchy: its data went to node 0.
    EXPECT_FLOAT_EQ(MeshGetInverseBindPose(h)[0], 2.0f);
    const MeshBoneRestPose* pRest = MeshGetRestPose(h);
    ASSERT_NE(pRest, nullptr);
    EXPECT_NEAR(pRest[1].m_qRotation[3], 1.0f, 1e-6f);
}

TEST_F(MeshFileTest, ThreadedLoadsEqualSerialLoads)
{
    constexpr int kMeshes = 8;
    for (int i = 0; i < kMeshes; ++i)
    {
        CMeshFileWriter w = SwappedMesh(2, 2);
        ASSERT_TRUE(w.Save(Path(Numbered("m", i, ".p3m")).c_str()));
    }
    // Reduces a mesh to bytes that do not depend on load order: both vertex buffers, and a flag
    // per sub-mesh for having a material. Handles and pointers are left out, as they differ
    // between loads. These files give 2 x (60 + 1) = 122 bytes; a missing buffer makes the
    // snapshot shorter, so the comparison fails.
    auto Snapshot = [](MeshHandle h) {
        std::vector<uint8_t> a;
        for (int s = 0; s < 2; ++s)
        {
            SMeshVertexStream stream;
            MeshGetVertexStream(h, s, 0, 0, &stream);
            const auto* p = GetSceneGpuRecorder()->FindBuffer(stream.m_pBuffer);
            if (p)
                a.insert(a.end(), p->m_aBytes.begin(), p->m_aBytes.end());
            a.push_back(uint8_t(MeshGetSubMeshMaterial(h, s) >= 0));
        }
        return a;
    };
    std::vector<std::vector<uint8_t>> serial;
    for (int i = 0; i < kMeshes; ++i)
    {
        const MeshHandle h = LoadMesh(Numbered("m", i, ".xxx").c_str());
        ASSERT_GE(h, 0);
        serial.push_back(Snapshot(h));
    }
    // As in the game, arenas shared by loading threads take their locks before threaded loading starts.
    MorvaEngine::GetMainArena()->AttachLock();
    MorvaEngine::GetLevelArena()->AttachLock();
    // Switched on before the first worker starts and off after the last one is joined, so no load
    // runs while the mode changes.
    SetThreadedLoading(true);
    // Sized before the threads start, so no write moves the storage, and the workers write to
    // different elements. -2 is neither a handle nor the loader's -1, so a slot nobody filled can
    // be told apart.
    std::vector<MeshHandle> handles(kMeshes, -2);
    std::vector<std::thread> workers;
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and lives until the joins. Worker 1 takes files 1 and 5.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = t; i < kMeshes; i += 4)
                handles[size_t(i)] = LoadMesh(Numbered("m", i, ".xxx").c_str());
        });
    for (std::thread& t : workers)
        t.join();
    SetThreadedLoading(false);
    for (int i = 0; i < kMeshes; ++i)
    {
        // The serial loads took the first eight handles, so a number from 8 up shows that loading
        // a known name again made a new mesh.
        ASSERT_GE(handles[size_t(i)], kMeshes);
        EXPECT_EQ(Snapshot(handles[size_t(i)]), serial[size_t(i)]) << i;
    }
    EXPECT_EQ(MeshGetPendingCount(), 0);
}

TEST_F(MeshFileTest, PathFollowsTheFormatMode)
{
    char szPath[512], szName[256];
    bool bSwapped = false;
    SetMeshFormatMode(1);
    ASSERT_TRUE(ResolveMeshPath("dir/rock.abc", szPath, szName, &bSwapped, sizeof(szPath), sizeof(szName)));
    EXPECT_STREQ(szName, "dir/rock.p3m");
    EXPECT_TRUE(bSwapped);
    SetMeshFormatMode(3);
    ASSERT_TRUE(ResolveMeshPath("rock.p3m", szPath, szName, &bSwapped, sizeof(szPath), sizeof(szName)));
    EXPECT_STREQ(szName, "rock.cmh");
    EXPECT_FALSE(bSwapped);
    // Single folder: taken untested; the open reports the missing file.
    EXPECT_EQ(std::string(szPath), m_sFolder + "rock.cmh");
    EXPECT_EQ(LoadMesh("rock.p3m"), -1);
}

// Buffers and texture views made while the in-memory recorder was the loader (before start-up installed the
// device's) are the recorder's records, not device objects: released once the device's loader is in, they
// go back to the recorder and never reach the device.
TEST_F(MeshFileTest, ObjectsMadeBeforeTheDeviceGoBackToTheRecorder)
{
    CSceneGpuRecorder* pRecorder = GetSceneGpuRecorder();
    pRecorder->Clear();
    const MeshHandle h = Load(SwappedMesh());
    ASSERT_GE(h, 0);
    SMeshVertexStream s;
    ASSERT_TRUE(MeshGetVertexStream(h, 0, 0, 0, &s));
    // Starts with the opposite of the expected answer, so a call that left it alone would be
    // caught.
    bool bDeviceIndices = true;
    void* pIndices = MeshGetIndexBuffer(h, 0, 0, &bDeviceIndices);
    ASSERT_NE(pRecorder->FindBuffer(s.m_pBuffer), nullptr);
    ASSERT_NE(pRecorder->FindBuffer(pIndices), nullptr);
    // Marked as the recorder's, so that the renderer never binds them on its device.
    EXPECT_FALSE(s.m_bDeviceBuffer);
    EXPECT_FALSE(bDeviceIndices);
    WriteSmallTga("early.tga");
    const BitmapHandle hFirst = BitmapCreate("early");
    const BitmapHandle hSecond = BitmapCreate("early replaced");
    ASSERT_EQ(TextureLoad(hFirst, Path("early.tga").c_str()), hFirst);
    ASSERT_EQ(TextureLoad(hSecond, Path("early.tga").c_str()), hSecond);
    void* pFirstView = BitmapGetShaderView(hFirst);
    void* pSecondView = BitmapGetShaderView(hSecond);
    ASSERT_NE(pRecorder->FindTexture(pFirstView), nullptr);

    Gpu::IDevice* pDevice = CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    {
        CSceneGpuDevice gpu(pDevice);
        SetSceneGpu(&gpu);
        // Declared after gpu, letGo is destroyed before it, so the global pointer is reset while
        // gpu still exists, even when an assertion leaves the test early. The enclosing block in
        // turn ends gpu before the device is released.
        struct SLetGo
        {
            ~SLetGo() { SetSceneGpu(nullptr); }
        } letGo;
        // The mesh released, the bitmap released, the other bitmap's texture replaced by a device texture.
        MeshClearRecords();
        EXPECT_TRUE(pRecorder->FindBuffer(s.m_pBuffer)->m_bReleased);
        EXPECT_TRUE(pRecorder->FindBuffer(pIndices)->m_bReleased);
        BitmapRelease(hFirst);
        EXPECT_TRUE(pRecorder->FindTexture(pFirstView)->m_bReleased);
        // Loading into a bitmap that already has a texture: the old one must go back to the
        // recorder although the new one is made by the device.
        ASSERT_EQ(TextureLoad(hSecond, Path("early.tga").c_str()), hSecond);
        EXPECT_TRUE(pRecorder->FindTexture(pSecondView)->m_bReleased);
        // The device's own texture goes to the device.
        auto* pView = static_cast<Gpu::IShaderResourceView*>(BitmapGetShaderView(hSecond));
        ASSERT_NE(pView, nullptr);
        EXPECT_EQ(pRecorder->FindTexture(pView), nullptr);
        BitmapRelease(hSecond);
    }
    pDevice->Release();
}

TEST_F(MeshFileTest, BuffersAndTexturesReachTheRenderDevice)
{
    Gpu::IDevice* pDevice = CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    {
        CSceneGpuDevice gpu(pDevice);
        SetSceneGpu(&gpu);
        // On every way out of the block, even a failed assertion, the tables let go of this device first.
        struct SLetGo
        {
            ~SLetGo()
            {
                MeshClearRecords();
                SetSceneGpu(nullptr);
            }
        } letGo;
        const MeshHandle h = Load(SwappedMesh());
        ASSERT_GE(h, 0);
        SMeshVertexStream s;
        ASSERT_TRUE(MeshGetVertexStream(h, 0, 0, 0, &s));
        auto* pBuffer = static_cast<Gpu::IBuffer*>(s.m_pBuffer);
        ASSERT_NE(pBuffer, nullptr);
        EXPECT_TRUE(s.m_bDeviceBuffer);
        // 3 vertices of 20 bytes; the index buffer checked below has 3 indices of 2 bytes.
        EXPECT_EQ(pBuffer->GetDesc().m_nByteWidth, 60u);
        EXPECT_EQ(pBuffer->GetDesc().m_nBindFlags, uint32_t(Gpu::e_BindVertexBuffer));
        bool bDeviceIndices = false;
        auto* pIndices = static_cast<Gpu::IBuffer*>(MeshGetIndexBuffer(h, 0, 0, &bDeviceIndices));
        ASSERT_NE(pIndices, nullptr);
        EXPECT_TRUE(bDeviceIndices);
        EXPECT_EQ(pIndices->GetDesc().m_nByteWidth, 6u);

        // An uncompressed texture becomes a device texture with its view; compiled shaders are checked by
        // the device.
        WriteSmallTga("pic.tga");
        const BitmapHandle hBitmap = BitmapCreate("pic");
        ASSERT_EQ(TextureLoad(hBitmap, Path("pic.tga").c_str()), hBitmap);
        auto* pView = static_cast<Gpu::IShaderResourceView*>(BitmapGetShaderView(hBitmap));
        ASSERT_NE(pView, nullptr);
        EXPECT_EQ(static_cast<Gpu::ITexture2D*>(pView->GetResource())->GetDesc().m_nWidth, 4u);
        WriteText("junk_p.bin", "not a shader");
        // This file exists but its contents are refused, giving -102; none_p.bin is never written
        // and gives -101.
        EXPECT_EQ(gpu.CreatePixelShaderFromFile(Path("junk_p.bin").c_str(), 1), -102);
        EXPECT_EQ(gpu.CreatePixelShaderFromFile(Path("none_p.bin").c_str(), 1), -101);

        // Everything goes back to the device before it does.
        MeshClearRecords();
        BitmapRelease(hBitmap);
        SetSceneGpu(nullptr);
    }
    pDevice->Release();
}
