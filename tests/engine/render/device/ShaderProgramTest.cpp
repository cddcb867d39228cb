// Shader programs: loading with listings (and their bad forms), vertex formats, binding, constants, and
// drawing through the built-in programs of the stub shaders.
#include "tests/engine/render/RenderTestFixture.h"

#include "engine/foundation/io/File.h"
#include "engine/render/device/ShaderListing.h"
#include "engine/render/device/ShaderProgram.h"
#include "platform/render/ShaderBlob.h"
#include "support/Mutation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

// Each test loads its shaders through LoadVs and LoadPs, or through StubVs and StubPs which call
// them. Those two note the records they hand out, so that TearDown can release the GPU objects
// behind them. The lists do not own the record memory itself, which belongs to the arena.
class ShaderProgramTest : public RenderFixture
{
protected:
    fs::path m_Dir;
    std::vector<VertexShaderRecord*> m_aVs;
    std::vector<PixelShaderRecord*> m_aPs;

    void SetUp() override
    {
        RenderFixture::SetUp();
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests within one process get the same directory name, which is why TearDown deletes the
        // directory.
        m_Dir = fs::path(::testing::TempDir()) / ("shaders_" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        // Records live in the main arena, which the next test replaces: release their objects here.
        for (VertexShaderRecord* r : m_aVs)
        {
            Gpu::SafeRelease(r->m_pShader);
            Gpu::SafeRelease(r->m_pConstantBuffer);
        }
        for (PixelShaderRecord* r : m_aPs)
        {
            Gpu::SafeRelease(r->m_pShader);
            Gpu::SafeRelease(r->m_pConstantBuffer);
        }
        // Layouts are cached per variant and mask. One left over would let SetVertexFormat succeed
        // without a shader in the next test, where VertexFormatIsCachedPerVariantAndMask expects
        // kVertexFormatNone.
        ResetInputLayoutCache();
        fs::remove_all(m_Dir);
        RenderFixture::TearDown();
    }
    std::string Path(const std::string& name) { return (m_Dir / name).string(); }
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Builds the bytes of a compiled shader in memory. Registers are numbered by position in the
    // list, so {POSITION 0, TEXCOORD 0} get registers 0 and 1. Passing vertex = false gives a
    // pixel blob, which BadCompiledFilesAndMissingListings also feeds to the vertex loader.
    std::string Blob(bool vertex, const std::vector<std::pair<std::string, uint32_t>>& inputs, const char* program = "")
    {
        Gpu::SShaderBlobInfo info;
        info.m_bVertex = vertex;
        info.m_sProgram = program;
        uint32_t reg = 0;
        for (const auto& in : inputs)
        {
            Gpu::SSignatureElement e;
            e.m_sName = in.first;
            e.m_nIndex = in.second;
            e.m_nRegister = reg++;
            info.m_aInputs.push_back(e);
        }
        const std::vector<uint8_t> b = Gpu::WriteShaderBlob(info);
        return std::string(b.begin(), b.end());
    }
    // Clearing *out first keeps a load that allocates nothing from leaving the previous record in
    // the caller's variable, which would then be listed a second time. The record is noted
    // whatever the result is, because a load that returns an error code can still hand out a
    // record holding a live shader.
    int32_t LoadVs(const std::string& file, uint64_t* mask, VertexShaderRecord** out)
    {
        *out = nullptr;
        const int32_t r = CreateVertexShaderFromFile(Path(file).c_str(), mask, out);
        if (*out)
            m_aVs.push_back(*out);
        return r;
    }
    // Same contract as LoadVs, with no mask to fill. The pixel loader hands out a record even when
    // the file is missing, so the list can hold records whose shader and constant buffer are null.
    int32_t LoadPs(const std::string& file, PixelShaderRecord** out)
    {
        *out = nullptr;
        const int32_t r = CreatePixelShaderFromFile(Path(file).c_str(), out);
        if (*out)
            m_aPs.push_back(*out);
        return r;
    }
    // Writes the stub's compiled file and listing, then loads the "_v.bin" file through LoadVs. It
    // uses EXPECT because ASSERT macros cannot return from a function that yields a value, so
    // after a failure the caller may receive null.
    VertexShaderRecord* StubVs(const char* name)
    {
        EXPECT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), name, true));
        uint64_t mask = 0;
        VertexShaderRecord* r = nullptr;
        EXPECT_EQ(0, LoadVs(std::string(name) + "_v.bin", &mask, &r)) << name;
        return r;
    }
    // The pixel counterpart of StubVs: false selects the pixel stage, whose files end in "_p".
    PixelShaderRecord* StubPs(const char* name)
    {
        EXPECT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), name, false));
        PixelShaderRecord* r = nullptr;
        EXPECT_EQ(0, LoadPs(std::string(name) + "_p.bin", &r)) << name;
        return r;
    }
};

// The column titles that stand above the rows of an input signature. The "unknown semantics
// skipped" case uses them without an "Input signature:" line before them and still expects a mask.
// The line ends are CR LF, as in the other listing texts.
const char kSigHeader[] = "// Name                 Index   Mask Register SysValue  Format   Used\r\n"
                          "// -------------------- ----- ------ -------- -------- ------- ------\r\n";

TEST_F(ShaderProgramTest, StubShadersLoadWithTheirListingsSizesAndMasks)
{
    // A built-in name may exist for one stage only, so either write is enough. The || stops at the
    // first success, so the vertex files are written only where the pixel write fails; the 2D
    // vertex files are therefore written explicitly below.
    for (const std::string& name : Gpu::BuiltInProgramNames())
        EXPECT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), name.c_str(), false) ||
                    Gpu::WriteStubShaderFiles(m_Dir.c_str(), name.c_str(), true));
    ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), "2DShader", true));
    uint64_t mask = 0;
    VertexShaderRecord* vs = nullptr;
    ASSERT_EQ(0, LoadVs("2DShader_v.bin", &mask, &vs));
    // 0xA01 has bits 0, 9 and 11 set: POSITION, TEXCOORD and COLOR, each bit being a row of the
    // vertex element table.
    EXPECT_EQ(0xA01u, mask);
    ASSERT_NE(nullptr, vs->m_pConstantBuffer);
    EXPECT_EQ(16u, vs->m_pConstantBuffer->GetDesc().m_nByteWidth);
    EXPECT_EQ(uint32_t(Gpu::e_UsageDynamic), vs->m_pConstantBuffer->GetDesc().m_nUsage);
    PixelShaderRecord* ps = StubPs("FontAlphaShader");
    ASSERT_NE(nullptr, ps);
    EXPECT_STREQ("FontAlphaShader", ps->m_pShader->GetDebugName());
    // With no pixel shader bound there are no slots to search, so even key 0 is not found. After
    // the bind below key 0 finds slot 0, while key 5 still finds none.
    EXPECT_EQ(-1, FindPixelShaderTextureSlot(0)); // nothing bound
    BindPixelShader(ps);
    EXPECT_EQ(0, FindPixelShaderTextureSlot(0)); // the keys are all zero
    EXPECT_EQ(-1, FindPixelShaderTextureSlot(5));
    // A name without a built-in program still loads (its draws draw nothing).
    ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), "PointLightShader", true));
    ASSERT_EQ(0, LoadVs("PointLightShader_v.bin", &mask, &vs));
    EXPECT_EQ(0x1u, mask);
}

TEST_F(ShaderProgramTest, ListingCases)
{
    // One listing text and what the loader must make of it. The compiled file is the same for
    // every case, so differences in the outcome come from the listing alone.
    struct SCase
    {
        const char* what;
        std::string listing;
        int32_t result;
        uint32_t bufferBytes; // 0: no constant buffer
        // A 0 here stands for a listing from which no signature is read; the loop then expects the
        // loader to store all ones.
        uint64_t mask;
    };
    const std::string sig = std::string("// Input signature:\r\n//\r\n") + kSigHeader +
                            "// POSITION                 0   xyzw        0     NONE   float   xyzw\r\n"
                            "// TEXCOORD                 0   xy          1     NONE   float   xy  \r\n"
                            "// COLOR                    0   xyzw        2     NONE   float   xyzw\r\n//\r\n";
    // The buffer size follows from the end of the last member: offset 16 plus size 4 is 20,
    // rounded up to a multiple of 16, which gives 32. Were the member marked [unused] left out,
    // the result would be 16.
    const std::string block = "// cbuffer Params\r\n// {\r\n//\r\n"
                              "//   float4 a;                          // Offset:    0 Size:    16\r\n"
                              "//   float b;                           // Offset:   16 Size:     4 [unused]\r\n"
                              "//\r\n// }\r\n";
    // Each expected value can be worked out from the text. The second block would give 64 bytes,
    // so 32 shows that only the first counts. The row cut off after its register still sets bit 0.
    // SV_VertexID sets no bit and NORMAL sets bit 1, hence 0x2. After the 5000-character line the
    // block and signature are still found.
    const SCase cases[] = {
        {"input signature first", sig, kShaderNoListing, 0, 0xA01},
        {"unused member counts", block + sig, 0, 32, 0xA01},
        {"second block ignored",
         block + "// cbuffer Other\r\n// {\r\n//\r\n//   float4x4 m;  // Offset: 0 Size: 64\r\n//\r\n// }\r\n" + sig, 0, 32,
         0xA01},
        {"ends inside the block", "// cbuffer P\r\n// {\r\n//\r\n//   float4 a; // Offset: 0 Size: 48\r\n", 0, 48, 0},
        {"ends inside the signature",
         block + "// Input signature:\r\n" + kSigHeader + "// POSITION                 0   xyzw        0\r\n", 0, 32, 0x1},
        {"unknown semantics skipped",
         block + kSigHeader + "// SV_VertexID              0   x           0   VERTID    uint   x\r\n"
                              "// NORMAL                   0   xyz         1     NONE   float   xyz\r\n//\r\n",
         0, 32, 0x2},
        {"over-long line", std::string(5000, 'x') + "\r\n" + block + sig, 0, 32, 0xA01},
        // Without carriage returns no closing line matches: the scan runs to the end of the file.
        {"LF line ends", "// cbuffer P\n// {\n//\n//   float4 a; // Offset: 0 Size: 16\n//\n// }\n", 0, 16, 0},
    };
    // The compiled code declares only POSITION, yet several cases expect 0xA01: the mask is taken
    // from the listing and not from the signature inside the compiled file.
    const std::string code = Blob(true, {{"POSITION", 0}});
    int n = 0;
    for (const SCase& c : cases)
    {
        // The listing is looked up beside the compiled file under the same base name, so both
        // files need the same stem. A new number per case keeps an earlier listing from being
        // picked up.
        const std::string base = "case" + std::to_string(n++) + "_v";
        WriteFile(base + ".bin", code);
        WriteFile(base + ".lst", c.listing);
        // A start value that no case expects, so a loader that leaves the mask unwritten fails the
        // comparison below.
        uint64_t mask = 12345;
        VertexShaderRecord* vs = nullptr;
        EXPECT_EQ(c.result, LoadVs(base + ".bin", &mask, &vs)) << c.what;
        ASSERT_NE(nullptr, vs) << c.what;
        EXPECT_NE(nullptr, vs->m_pShader) << c.what;
        // A missing buffer is counted as 0 bytes, which lets one comparison cover both the cases
        // with a buffer and those without.
        EXPECT_EQ(c.bufferBytes, vs->m_pConstantBuffer ? vs->m_pConstantBuffer->GetDesc().m_nByteWidth : 0u) << c.what;
        EXPECT_EQ(c.mask ? c.mask : uint64_t(-1), mask) << c.what;
    }
    // The messages are checked once after the loop, since each belongs to particular cases: the
    // two truncated listings, the skipped semantic and the over-long line.
    EXPECT_TRUE(DebugSaid("ends inside the constant-buffer block"));
    EXPECT_TRUE(DebugSaid("ends inside the input signature"));
    EXPECT_TRUE(DebugSaid("SV_VertexID"));
    EXPECT_TRUE(DebugSaid("was cut"));
}

TEST_F(ShaderProgramTest, BadCompiledFilesAndMissingListings)
{
    // The 7 is a marker: it must still be there at the end of the test, which shows that none of
    // the failed vertex loads here writes the mask.
    uint64_t mask = 7;
    VertexShaderRecord* vs = nullptr;
    PixelShaderRecord* ps = nullptr;
    // The null path goes to the loaders directly, because LoadVs and LoadPs build a std::string
    // from the name and so cannot pass null on.
    EXPECT_EQ(kShaderNullPath, CreateVertexShaderFromFile(nullptr, &mask, &vs));
    EXPECT_EQ(kShaderNullPath, CreatePixelShaderFromFile(nullptr, &ps));
    EXPECT_EQ(kShaderFileMissing, LoadVs("missing_v.bin", &mask, &vs));
    EXPECT_EQ(nullptr, vs); // nothing allocated
    EXPECT_EQ(kShaderFileMissing, LoadPs("missing_p.bin", &ps));
    EXPECT_NE(nullptr, ps); // the pixel handle keeps its empty record
    WriteFile("nolist_p.bin", Blob(false, {}, "FlatShader"));
    // A missing listing is reported through the result, but the shader object is created all the
    // same; only the constant buffer is absent. An empty listing gives the same code.
    EXPECT_EQ(kShaderNoListing, LoadPs("nolist_p.bin", &ps));
    ASSERT_NE(nullptr, ps->m_pShader);
    EXPECT_EQ(nullptr, ps->m_pConstantBuffer);
    WriteFile("emptylist_p.bin", Blob(false, {}, "FlatShader"));
    WriteFile("emptylist_p.lst", "");
    EXPECT_EQ(kShaderNoListing, LoadPs("emptylist_p.bin", &ps));
    // Empty, corrupt and wrong-stage compiled files: an error result and a log line, no crash.
    WriteFile("empty_v.bin", "");
    EXPECT_LT(LoadVs("empty_v.bin", &mask, &vs), 0);
    std::string corrupt = Blob(true, {{"POSITION", 0}});
    corrupt[30] = char(0x7F); // chunk count
    WriteFile("corrupt_v.bin", corrupt);
    EXPECT_LT(LoadVs("corrupt_v.bin", &mask, &vs), 0);
    // A compiled file that is found but refused by the device still yields a record, with a null
    // shader in it. A missing file, by contrast, gives no vertex record at all, so callers have to
    // check both the record and its shader.
    EXPECT_EQ(nullptr, vs->m_pShader);
    WriteFile("stage_v.bin", Blob(false, {}));
    EXPECT_EQ(Gpu::e_InvalidArg, LoadVs("stage_v.bin", &mask, &vs));
    EXPECT_EQ(7u, mask);
    EXPECT_TRUE(DeviceSaid("chunk table"));
}

TEST_F(ShaderProgramTest, VertexFormatIsCachedPerVariantAndMask)
{
    VertexShaderRecord* vs = StubVs("2DShader");
    ASSERT_NE(nullptr, vs);
    // Three requests that select nothing: a mask that is not cached yet with no shader to build it
    // from, an empty mask, and the value that means no format.
    EXPECT_EQ(kVertexFormatNone, SetVertexFormat(0xA01, NoVertexShader()));
    EXPECT_EQ(kVertexFormatNone, SetVertexFormat(0, vs));
    EXPECT_EQ(kVertexFormatNone, SetVertexFormat(kNoVertexFormat, vs));
    Ctx()->ResetCallCounts();
    EXPECT_EQ(1, SetVertexFormat(0xA01, vs));
    EXPECT_EQ(1u, Calls(Gpu::e_CallIASetInputLayout));
    EXPECT_EQ(0xA01u, GetCurrentDeviceState()->m_nVertexFormat);
    // GetVertexElement answers for the format now selected. Bit 9 is set in 0xA01 and bit 1 is
    // not, so element 1 gives null although the table has such a row; 20 lies past the last row,
    // 19.
    ASSERT_NE(nullptr, GetVertexElement(9));
    EXPECT_STREQ("TEXCOORD", GetVertexElement(9)->m_sSemantic);
    EXPECT_EQ(nullptr, GetVertexElement(1));
    EXPECT_EQ(nullptr, GetVertexElement(20));
    // Selected again without a shader: the cached layout, nothing sent while it is bound.
    EXPECT_EQ(1, SetVertexFormat(0xA01, NoVertexShader()));
    EXPECT_EQ(1u, Calls(Gpu::e_CallIASetInputLayout));
    // Variant 1 (packed mode off) is its own cache entry and still needs a shader the first time.
    SetVertexVariant(1);
    EXPECT_EQ(kVertexFormatNone, SetVertexFormat(0xA01, NoVertexShader()));
    EXPECT_EQ(1, SetVertexFormat(0xA01, vs));
    // The variant stays selected between calls, so it is put back before the checks that follow.
    SetVertexVariant(0);
    // A refused layout: -30, nothing bound, the entry stays empty.
    Gpu::DeviceTestHooks().m_bFailInputLayouts = true;
    EXPECT_EQ(kVertexFormatRefused, SetVertexFormat(0x201, vs));
    EXPECT_EQ(0xA01u, GetCurrentDeviceState()->m_nVertexFormat);
    Gpu::DeviceTestHooks().m_bFailInputLayouts = false;
    // Asking without a shader shows what the cache holds: a layout stored in spite of the refusal
    // would be found here and return 1. The hook is already off, so it cannot be the cause of the
    // result.
    EXPECT_EQ(kVertexFormatNone, SetVertexFormat(0x201, NoVertexShader()));
}

TEST_F(ShaderProgramTest, TwentyElementMaskBuildsItsLayout)
{
    std::vector<std::pair<std::string, uint32_t>> inputs;
    const SVertexElementRow* rows = GetVertexElementTable();
    for (int r = 0; r < kVertexElementRows; ++r)
        inputs.emplace_back(rows[r].m_sSemantic, rows[r].m_nIndex);
    WriteFile("all_v.bin", Blob(true, inputs));
    std::string listing = std::string("// Input signature:\r\n") + kSigHeader;
    for (int r = 0; r < kVertexElementRows; ++r)
        listing += std::string("// ") + rows[r].m_sSemantic + "  " + std::to_string(rows[r].m_nIndex) + "   xyzw 0 NONE float xyzw\r\n";
    listing += "//\r\n";
    WriteFile("all_v.lst", listing);
    uint64_t mask = 0;
    VertexShaderRecord* vs = nullptr;
    EXPECT_EQ(kShaderNoListing, LoadVs("all_v.bin", &mask, &vs)); // no constant buffer
    // With no constant buffer the mask is not read; select the full mask directly.
    EXPECT_EQ(1, SetVertexFormat(0xFFFFF, vs));
    // The device must not have reported anything while building the layout. Adding each message as
    // its own failure puts the device's text into the test output.
    for (const Gpu::SDeviceMessage& m : Dev()->GetMessages())
        ADD_FAILURE() << m.m_sText;
}

TEST_F(ShaderProgramTest, BindingTheSameHandleTwiceSendsOnce)
{
    VertexShaderRecord* vs = StubVs("CopyShader");
    PixelShaderRecord* ps = StubPs("CopyShader");
    Ctx()->ResetCallCounts();
    BindVertexShader(vs);
    BindVertexShader(vs);
    BindPixelShader(ps);
    BindPixelShader(ps);
    // The handle for "no pixel shader" is ignored: it sends no call, and the state checked at the
    // end still names ps.
    BindPixelShader(NoPixelShader());
    EXPECT_EQ(1u, Calls(Gpu::e_CallVSSetShader));
    EXPECT_EQ(1u, Calls(Gpu::e_CallPSSetShader));
    EXPECT_EQ(ps, GetCurrentDeviceState()->m_pPixelShader);
}

TEST_F(ShaderProgramTest, ConstantsUploadTheWholeBuffer)
{
    PixelShaderRecord* ps = StubPs("FlatShader");
    BindPixelShader(ps);
    Ctx()->ResetCallCounts();
    // Null data has to return before the buffer is mapped, which the Map count of 0 confirms.
    SetPixelShaderConstants(0, nullptr); // nothing
    EXPECT_EQ(0u, Calls(Gpu::e_CallMap));
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    SetPixelShaderConstants(0, colour);
    EXPECT_EQ(1u, Calls(Gpu::e_CallMap));
    EXPECT_EQ(1u, Calls(Gpu::e_CallPSSetConstantBuffers));
    EXPECT_EQ(Gpu::e_InvalidArg + 0, Gpu::e_InvalidArg);
    Gpu::IBuffer* out = nullptr;
    EXPECT_EQ(Gpu::e_Fail, CreateConstantBuffer(0, nullptr, &out, Gpu::e_UsageDynamic));
    EXPECT_EQ(Gpu::e_Fail, CreateConstantBuffer(4, nullptr, nullptr, Gpu::e_UsageDynamic));
    // 20 bytes are rounded up to the next multiple of 16, so the description reports 32. The two
    // calls before it are refused, one for a size of 0 and one for having nowhere to store the
    // buffer.
    ASSERT_EQ(0, CreateConstantBuffer(20, nullptr, &out, Gpu::e_UsageDynamic));
    EXPECT_EQ(32u, out->GetDesc().m_nByteWidth);
    out->Release();
}

// The copy shader draws a texture over the back buffer with the full-screen quad; the flat shader
// fills it with its constant colour.
TEST_F(ShaderProgramTest, FullScreenQuadCopiesAndFills)
{
    VertexShaderRecord* vs2d = StubVs("2DShader");
    // A layout can only be built from a vertex shader, so the 2D shader goes through
    // SetVertexFormat before the first quad is drawn.
    ASSERT_EQ(1, SetVertexFormat(0xA01, vs2d)); // builds the quad's layout
    VertexShaderRecord* copyVs = StubVs("CopyShader");
    PixelShaderRecord* copyPs = StubPs("CopyShader");
    // A 2 x 2 source: left column red, right column blue.
    const uint32_t texels[4] = {0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u};
    Gpu::STexture2DDesc t;
    t.m_nWidth = t.m_nHeight = 2;
    t.m_nFormat = Gpu::e_FormatR8G8B8A8Unorm;
    t.m_nBindFlags = Gpu::e_BindShaderResource;
    t.m_nUsage = Gpu::e_UsageImmutable;
    // The row pitch is 8: two texels of four bytes.
    Gpu::SSubresourceData init{texels, 8, 0};
    Gpu::ITexture2D* tex = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(t, &init, &tex));
    Gpu::IShaderResourceView* srv = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateShaderResourceView(tex, nullptr, &srv));
    BindVertexShader(copyVs);
    BindPixelShader(copyPs);
    SetTexture(srv, 0);
    SetSampler(GetSamplerRow(2), 0);
    SetBlendState(GetBlendRow(1));
    Ctx()->BeginEvent("Copy");
    DrawFullScreenQuad(true);
    Ctx()->EndEvent();
    m_pDisplay->Present();
    const std::vector<uint32_t>& frame = m_pDisplay->m_pSwapChain->GetFrameImage();
    EXPECT_EQ(0xFF0000FFu, frame[0]);            // top-left red
    EXPECT_EQ(0xFFFF0000u, frame[64 * 48 - 1]);  // bottom-right blue
    const std::vector<Gpu::STraceRecord> trace = Dev()->GetTrace();
    // Present adds the last trace record, so the draw is the one before it. Its label comes from
    // the BeginEvent and EndEvent pair around the quad.
    const Gpu::STraceRecord& draw = trace[trace.size() - 2];
    EXPECT_EQ("Draw", draw.m_sCall);
    EXPECT_EQ("Copy", draw.m_sLabels);
    EXPECT_EQ("CopyShader", draw.m_sPixelShader);
    EXPECT_EQ("B1", draw.m_sBlend);
    EXPECT_EQ("D0", draw.m_sDepthStencil);
    EXPECT_EQ("R1", draw.m_sRasterizer);
    EXPECT_EQ(64u * 48u, draw.m_nPixels);
    EXPECT_FALSE(draw.m_bRefused);
    // After the isolated quad the wanted rows are back to row 0 and the bindings cleared.
    EXPECT_EQ(GetBlendRow(0), GetWantedBlendState());
    EXPECT_EQ(GetRasterizerRow(0), GetWantedRasterizerState());
    // The quad counts as two triangles.
    EXPECT_EQ(2u, GetTriangleCount());

    // The game's own compiled shaders (no built-in program) draw nothing: the clear colour stays.
    WriteFile("Game_p.bin", Blob(false, {}));
    PixelShaderRecord* game = nullptr;
    // The result is left unchecked because this shader has no listing: the load reports
    // kShaderNoListing but still gives a record with a usable shader, as in the missing-listing
    // test.
    LoadPs("Game_p.bin", &game);
    const float clear[4] = {0, 0.125f, 0.3f, 1};
    m_pDisplay->ClearRenderTarget(nullptr, clear);
    BindPixelShader(game);
    SetBlendState(GetBlendRow(1));
    DrawFullScreenQuad(false);
    m_pDisplay->Present();
    // The clear colour in bytes: 0.125 * 255 = 31.875 rounds to 32, 0.3 * 255 = 76.5 rounds to 77,
    // and alpha 1 gives 255. Red is in the lowest byte.
    EXPECT_EQ(0u | 32u << 8 | 77u << 16 | 255u << 24, m_pDisplay->m_pSwapChain->GetFrameImage()[100]);
    // The draw is still recorded in the trace, but with no pixels written.
    EXPECT_EQ(0u, Dev()->GetTrace()[Dev()->GetTrace().size() - 2].m_nPixels);
    srv->Release();
    tex->Release();
}

} // namespace

#include "engine/foundation/core/EngineModules.h"
#include "engine/render/device/GeometryRecords.h"
#include "engine/render/device/RenderEngineModules.h"
#include "engine/render/device/TextureCreation.h"

namespace
{

// Creates an immutable vertex buffer, so its contents have to be supplied here. The caller
// releases it. A failed creation is reported as a test failure and returns null.
Gpu::IBuffer* VertexBuffer(Gpu::IDevice* dev, const void* data, uint32_t bytes)
{
    Gpu::SBufferDesc d;
    d.m_nByteWidth = bytes;
    d.m_nUsage = Gpu::e_UsageImmutable;
    d.m_nBindFlags = Gpu::e_BindVertexBuffer;
    Gpu::SSubresourceData init{data, 0, 0};
    Gpu::IBuffer* b = nullptr;
    EXPECT_EQ(Gpu::e_Ok, dev->CreateBuffer(d, &init, &b));
    return b;
}

// A sprite: the 2D pair over three vertex streams (positions as screen fractions, texture coordinates,
// colours), alpha-blended over the back buffer; text uses the font pixel shader with the same streams.
TEST_F(ShaderProgramTest, SpriteAndTextDrawThroughThe2DPair)
{
    VertexShaderRecord* vs = StubVs("2DShader");
    PixelShaderRecord* ps = StubPs("2DShader");
    PixelShaderRecord* font = StubPs("FontAlphaShader");
    const float black[4] = {0, 0, 0, 1};
    m_pDisplay->ClearRenderTarget(nullptr, black);
    // Left half of the screen, top to bottom.
    const float pos[16] = {0, 0, 0, 1, 0.5f, 0, 0, 1, 0, 1, 0, 1, 0.5f, 1, 0, 1};
    // Three floats for each corner, (0,0,0), (1,0,0), (0,1,0) and (1,1,0), which is why this
    // stream's stride is 12.
    const float uv[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint32_t red = 0x800000FFu; // (255, 0, 0, 128)
    const uint32_t colours[4] = {red, red, red, red};
    // The order follows the bits of 0xA01 from low to high: position, texture coordinate, colour.
    // The strides below keep the same order, 16, 12 and 4 bytes.
    Gpu::IBuffer* bufs[3] = {VertexBuffer(Dev(), pos, sizeof pos), VertexBuffer(Dev(), uv, sizeof uv),
                             VertexBuffer(Dev(), colours, sizeof colours)};
    STextureBitmapDesc td;
    td.m_nFormat = 2;
    td.m_nWidth = td.m_nHeight = 2;
    Gpu::ITexture2D* tex = nullptr;
    Gpu::IShaderResourceView* srv = nullptr;
    ASSERT_TRUE(CreateDynamicTexture(&tex, &srv, td));
    void* texels = MapBuffer(nullptr, 0, nullptr, 0); // a null buffer maps nothing
    EXPECT_EQ(nullptr, texels);
    Gpu::SMapped m;
    ASSERT_EQ(Gpu::e_Ok, Ctx()->Map(tex, 0, Gpu::e_MapWriteDiscard, 0, &m));
    // 2 x 2 texels of four bytes make 16 bytes.
    std::memset(m.m_pData, 0xFF, 16); // opaque white
    Ctx()->Unmap(tex, 0);

    SVertexStreamRecord streams{};
    streams.m_nCount = 3;
    const uint32_t strides[3] = {16, 12, 4};
    for (int i = 0; i < 3; ++i)
    {
        streams.m_apBuffers[i] = bufs[i];
        streams.m_aStrides[i] = strides[i];
    }
    BindVertexShader(vs);
    BindPixelShader(ps);
    ASSERT_EQ(1, SetVertexFormat(0xA01, vs));
    SetVertexStreams(&streams);
    SetTexture(srv, 0);
    SetSampler(GetSamplerRow(1), 0);
    SetBlendState(GetBlendRow(5));
    SetRasterizerState(GetRasterizerRow(1));
    // The Set calls above only note the wanted states. The draw below goes straight to the
    // context, so the states have to be sent to the device first.
    ApplyDrawState();
    SetTopology(3);
    Ctx()->Draw(4, 0);
    m_pDisplay->Present();
    const std::vector<uint32_t>& frame = m_pDisplay->m_pSwapChain->GetFrameImage();
    // The frame is indexed as row * 64 + column: row 10, with column 5 inside the sprite and
    // column 50 outside it.
    const uint32_t left = frame[10 * 64 + 5], right = frame[10 * 64 + 50];
    // Red 255 at alpha 128/255 over black gives 255 * 128 / 255 = 128; the tolerance of 1 allows
    // for rounding.
    EXPECT_NEAR(128, int(left & 0xFF), 1);
    EXPECT_EQ(0u, (left >> 8) & 0xFF);
    EXPECT_EQ(0xFF000000u, right); // untouched black
    // Text: the glyph texture's alpha scales the colour's alpha; a transparent glyph leaves the screen.
    ASSERT_EQ(Gpu::e_Ok, Ctx()->Map(tex, 0, Gpu::e_MapWriteDiscard, 0, &m));
    std::memset(m.m_pData, 0, 16);
    Ctx()->Unmap(tex, 0);
    m_pDisplay->ClearRenderTarget(nullptr, black);
    // Only the pixel shader is exchanged. The streams, vertex format, texture and states chosen
    // for the sprite are relied on for this draw too.
    BindPixelShader(font);
    Ctx()->Draw(4, 0);
    m_pDisplay->Present();
    EXPECT_EQ(0xFF000000u, m_pDisplay->m_pSwapChain->GetFrameImage()[10 * 64 + 5]);
    for (Gpu::IBuffer* b : bufs)
        b->Release();
    srv->Release();
    tex->Release();
}

// Stencil marks the left half (D5, reference 1); a full-screen flat draw with the stencil test (D7,
// reference 1) then colours only the marked half.
TEST_F(ShaderProgramTest, StencilMarksAndTestsTheDRows)
{
    VertexShaderRecord* vs2d = StubVs("2DShader");
    ASSERT_EQ(1, SetVertexFormat(0xA01, vs2d));
    VertexShaderRecord* flatVs = StubVs("FlatShader");
    PixelShaderRecord* flatPs = StubPs("FlatShader");
    STextureBitmapDesc dd;
    dd.m_nFormat = 22;
    dd.m_nWidth = 64;
    dd.m_nHeight = 48;
    STargetViews views;
    STargetShaderViews shaderViews;
    ASSERT_TRUE(CreateTargetTexture(&views, nullptr, &shaderViews, dd));
    // Depth 1 is the farthest value and stencil 0 differs from the reference 1, so after pass 1
    // only the drawn half holds a 1.
    m_pDisplay->ClearDepthStencil(views.m_pDepth, Gpu::e_ClearDepth | Gpu::e_ClearStencil, 1.0f, 0);
    const float black[4] = {0, 0, 0, 1};
    m_pDisplay->ClearRenderTarget(nullptr, black);
    SetDepthTarget(views.m_pDepth);
    BindVertexShader(flatVs);
    BindPixelShader(flatPs);
    // Pass 1: left half, no colour (B0), stencil := 1.
    const float half[16] = {-1, 1, 0.5f, 1, 0, 1, 0.5f, 1, -1, -1, 0.5f, 1, 0, -1, 0.5f, 1};
    Gpu::IBuffer* vb = VertexBuffer(Dev(), half, sizeof half);
    SVertexStreamRecord s{};
    s.m_nCount = 1;
    s.m_apBuffers[0] = vb;
    s.m_aStrides[0] = 16;
    SetVertexStreams(&s);
    SetBlendState(GetBlendRow(0));
    SetDepthStencilState(GetDepthStencilRow(5), 1);
    SetRasterizerState(GetRasterizerRow(1));
    // Pass 1 draws directly on the context, so blend, depth-stencil, rasterizer and target
    // settings are each sent beforehand. Without ApplyRenderTargets the depth target chosen above
    // would not be bound for the draw.
    ApplyBlendState(false);
    ApplyDepthStencilState();
    ApplyRasterizerState();
    ApplyRenderTargets();
    SetTopology(3);
    Ctx()->Draw(4, 0);
    // Pass 2: the whole screen in green where the stencil equals 1.
    const float green[4] = {0, 1, 0, 1};
    SetPixelShaderConstants(0, green);
    SetBlendState(GetBlendRow(1));
    SetDepthStencilState(GetDepthStencilRow(6), 1);
    DrawFullScreenQuad(false);
    m_pDisplay->Present();
    // This is a reference to the swap chain's image and not a copy. The red check after the second
    // Present reads through it and depends on seeing the new frame.
    const std::vector<uint32_t>& frame = m_pDisplay->m_pSwapChain->GetFrameImage();
    EXPECT_EQ(0xFF00FF00u, frame[20 * 64 + 10]);
    EXPECT_EQ(0xFF000000u, frame[20 * 64 + 50]);
    // The depth of pass 1 was written (D5 writes depth): a draw behind it fails the D1 test there.
    SetDepthStencilState(GetDepthStencilRow(1), -1);
    ApplyDepthStencilState();
    const float red[4] = {1, 0, 0, 1};
    SetPixelShaderConstants(0, red);
    DrawFullScreenQuad(false); // z = 0 passes everywhere (less-equal against 0.5 and 1)
    m_pDisplay->Present();
    EXPECT_EQ(0xFF0000FFu, frame[20 * 64 + 10]);
    // The views belong to the test once CreateTargetTexture returns them, so each one is released
    // here, the read-only depth view and the stencil view included.
    vb->Release();
    views.m_pDepth->Release();
    views.m_pDepthReadOnly->Release();
    shaderViews.m_pColourOrDepth->Release();
    shaderViews.m_pStencil->Release();
}

TEST_F(ShaderProgramTest, EngineModulesBuildTheRendererTables)
{
    // Emptying the state tables first gives the non-null checks below their meaning: the objects
    // they find must have been made by InitEngineModules.
    ReleaseAllStateObjects();
    InstallRenderEngineModules();
    SEngineSizeTable sizes;
    sizes.m_nLevelArenaSize = 1u << 20;
    sizes.m_nMainArenaSize = 8u << 20;
    sizes.m_nFrameArenaSize = 1u << 20;
    ASSERT_TRUE(InitEngineModules(&sizes));
    EXPECT_EQ(kGeometryRecords, GetGeometryTableSize());
    EXPECT_NE(nullptr, GetBlendRow(11)->m_pObject);
    EXPECT_NE(nullptr, GetRasterizerRow(3)->m_pObject);
    EXPECT_STREQ("S3", GetSamplerRow(3)->m_pObject->GetDebugName());
    // The hooks are shared by the whole process. Resetting them keeps the renderer modules from
    // staying installed for later tests.
    GetEngineModuleHooks() = SEngineModuleHooks();
}

} // namespace

#include <random>

namespace
{

// Random listings: the parsers stop at the end of the file without reading past their line buffer.
TEST_F(ShaderProgramTest, RandomListingsEndCleanly)
{
    // The fixed seed gives the same listings on every run, so a failing case can be repeated.
    std::mt19937 rng(99);
    // The fragments mix valid lines with awkward ones: a number too large for 32 bits, lone CR and
    // LF characters, and text without a line end that joins on to whatever follows.
    const char* pieces[] = {"// cbuffer X\r\n", "// {\r\n", "//\r\n", "// }\r\n", "// Input signature:\r\n",
                            kSigHeader, "//   float4 a; // Offset: 0 Size: 16\r\n", " [unused]\r\n",
                            "// POSITION 0\r\n", "// TEXCOORD 9999999999999\r\n", "-", " ", "\n", "\r"};
    for (int i = 0; i < 200; ++i)
    {
        std::string text;
        const int n = int(rng() % 20);
        for (int k = 0; k < n; ++k)
            text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        // About a quarter of the texts end in up to 2999 copies of one digit with no line end,
        // which tests both the line length and the reading of numbers.
        if (rng() % 4 == 0)
            text += std::string(rng() % 3000, char('0' + rng() % 10));
        WriteFile("random.lst", text);
        MorvaEngine::CFile f;
        ASSERT_TRUE(f.Open(Path("random.lst").c_str(), MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false));
        // Both parsers read from the same open file, the constant-buffer one first, because the
        // block comes before the signature in a listing.
        ParseListingConstantSize(&f); // any size; CreateConstantBuffer refuses one below 1
        ParseListingInputSignature(&f);
    }
}

// Mutated listings beside a good vertex and pixel shader (bytes changed, numbers replaced by extreme ones,
// cut short, lines repeated, noise inserted): each load either fails with the device's error or gives a
// constant buffer the device can hold (a multiple of 16 bytes, at most 65536) and an input layout of the
// vertex element table's rows that the shader binds and draws with.
TEST_F(ShaderProgramTest, MutatedListingsGiveBuffersAndLayoutsTheDeviceHolds)
{
    ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), "2DShader", true));
    ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.c_str(), "FontAlphaShader", false));
    // The good listings are read into strings before the loop, since every case overwrites the
    // files. Each mutation therefore starts from the original text and not from the previous
    // case's result.
    std::ifstream vin(Path("2DShader_v.lst"), std::ios::binary), pin(Path("FontAlphaShader_p.lst"), std::ios::binary);
    const std::string sVertex((std::istreambuf_iterator<char>(vin)), std::istreambuf_iterator<char>());
    const std::string sPixel((std::istreambuf_iterator<char>(pin)), std::istreambuf_iterator<char>());
    // If the stub listing had no constant buffer, the size checks below would have little to
    // examine.
    ASSERT_NE(sVertex.find("// cbuffer"), std::string::npos);
    testsupport::CByteMutator mutator(0x15Au);
    int nLoaded = 0;
    for (int nCase = 0; nCase < 210; ++nCase)
    {
        SCOPED_TRACE("case " + std::to_string(nCase) + " (" + testsupport::CByteMutator::TextKindName(nCase) + ")");
        WriteFile("2DShader_v.lst", mutator.MutateText(sVertex, nCase));
        // The case number is shifted by 3 for the pixel listing, so the two files of one case do
        // not get the same mutation number.
        WriteFile("FontAlphaShader_p.lst", mutator.MutateText(sPixel, nCase + 3));
        uint64_t mask = 0;
        VertexShaderRecord* vs = nullptr;
        PixelShaderRecord* ps = nullptr;
        const int32_t nVs = LoadVs("2DShader_v.bin", &mask, &vs);
        const int32_t nPs = LoadPs("FontAlphaShader_p.bin", &ps);
        // The buffer rules are checked before failed loads are skipped, because a load that
        // reports an error may still have created a buffer. Either record may be null.
        for (Gpu::IBuffer* pBuffer : {vs ? vs->m_pConstantBuffer : nullptr, ps ? ps->m_pConstantBuffer : nullptr})
        {
            if (pBuffer)
            {
                EXPECT_LE(pBuffer->GetDesc().m_nByteWidth, 65536u);
                EXPECT_EQ(pBuffer->GetDesc().m_nByteWidth % 16u, 0u);
            }
        }
        if (nVs != 0 || nPs != 0)
            continue;
        ++nLoaded;
        ASSERT_NE(mask, 0u);
        // All ones means that no signature was found in the listing. Any other mask may only have
        // bits for rows of the element table: 0xA01 shifted right by 20 leaves 0.
        if (mask != uint64_t(-1))
        {
            EXPECT_EQ(mask >> kVertexElementRows, 0u) << std::hex << mask;
        }
        BindVertexShader(vs);
        BindPixelShader(ps);
        // The result is not checked: a mutated listing can name elements that the compiled shader
        // does not declare, and a refused layout is an acceptable outcome.
        SetVertexFormat(uint32_t(mask), vs);
        BindVertexShader(nullptr);
        BindPixelShader(nullptr);
    }
    // Guards against a run in which every load fails and the binding steps above are never
    // reached.
    EXPECT_GT(nLoaded, 0);
}

} // namespace

namespace
{

// Flat colour into targets of each colour code, read back through a staging copy as a bitmap lock does.
TEST_F(ShaderProgramTest, FlatColourIntoEachTargetFormat)
{
    VertexShaderRecord* vs2d = StubVs("2DShader");
    ASSERT_EQ(1, SetVertexFormat(0xA01, vs2d));
    BindVertexShader(StubVs("FlatShader"));
    BindPixelShader(StubPs("FlatShader"));
    // The channels differ, so swapped channels are noticed. The values are exact in half and full
    // floats; in 8 bits 0.5 falls between 127 and 128, hence the tolerance of 1/255.
    const float colour[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    SetPixelShaderConstants(0, colour);
    struct SCase
    {
        int32_t code;
        int channels;
        float tolerance;
    };
    // Codes 2 and 7 are read back as 8-bit channels, 13 and 15 as half floats, and 18 as a full
    // float that has to match exactly.
    for (const SCase& c : {SCase{2, 4, 1 / 255.0f}, SCase{7, 1, 1 / 255.0f}, SCase{13, 1, 1e-3f}, SCase{15, 4, 1e-3f},
                           SCase{18, 1, 0.0f}})
    {
        STextureBitmapDesc d;
        d.m_nFormat = c.code;
        d.m_nWidth = 8;
        d.m_nHeight = 8;
        STargetViews views;
        STargetShaderViews shaderViews;
        Gpu::ITexture2D* target = nullptr;
        ASSERT_TRUE(CreateTargetTexture(&views, &target, &shaderViews, d)) << c.code;
        Gpu::ITexture2D* staging = nullptr;
        // The target is read through a staging texture made from the same description, which the
        // copy fills and the CPU can then map.
        ASSERT_TRUE(CreateStagingTexture(&staging, d)) << c.code;
        SetRenderTarget(views.m_pRenderTarget, 0);
        SetViewport(0, 0, 8, 8);
        // The blend row is chosen again in each round because the isolated quad puts it back to
        // row 0, and row 0 writes no colour.
        SetBlendState(GetBlendRow(1));
        DrawFullScreenQuad(true);
        // 8 x 8 pixels. There is no Present in this loop, so the draw is the last trace record and
        // not the one before it.
        EXPECT_EQ(64u, Dev()->GetTrace().back().m_nPixels) << c.code;
        Ctx()->CopyResource(staging, target);
        Gpu::SMapped m;
        ASSERT_EQ(Gpu::e_Ok, Ctx()->Map(staging, 0, Gpu::e_MapRead, 0, &m)) << c.code;
        // A mapped row may be longer than 8 texels, so the offset uses the reported pitch: row 7
        // starts at 7 * pitch.
        const uint8_t* p = static_cast<const uint8_t*>(m.m_pData) + m.m_nRowPitch * 7; // last row
        float got[4] = {};
        switch (c.code)
        {
        case 2: for (int i = 0; i < 4; ++i) got[i] = p[i] / 255.0f; break;
        case 7: got[0] = p[0] / 255.0f; break;
        case 18: std::memcpy(got, p, 4); break;
        default: { // half floats
            for (int i = 0; i < c.channels; ++i)
            {
                uint16_t h;
                std::memcpy(&h, p + 2 * i, 2);
                // Bits 10 to 14 are the exponent with a bias of 15, the low ten bits the fraction.
                // 0.75 is stored as 0x3A00: e = 14 and man = 512 give 1.5 * 2^-1. An exponent of 0
                // has no implied leading 1 and uses 2^-14. The sign bit is ignored because the
                // test colours are positive.
                const int e = (h >> 10) & 31, man = h & 1023;
                got[i] = e ? std::ldexp(1.0f + man / 1024.0f, e - 15) : std::ldexp(man / 1024.0f, -14);
            }
        }
        }
        for (int i = 0; i < c.channels; ++i)
            EXPECT_NEAR(colour[i], got[i], c.tolerance) << "code " << c.code << " channel " << i;
        Ctx()->Unmap(staging, 0);
        // The target is deselected before its view and texture are released, so the render state
        // does not keep pointing at them.
        SetRenderTarget(nullptr, 0);
        staging->Release();
        target->Release();
        views.m_pRenderTarget->Release();
        shaderViews.m_pColourOrDepth->Release();
    }
}

} // namespace
