// The memory render device: creation rules, validation of descriptions and calls, drawing, deferred
// contexts, queries and presented frames.
#include "platform/window/WindowPC.h"
#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <gtest/gtest.h>
#include "support/RunFolder.h"
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Gpu;

namespace
{

// Fixture around one device, its immediate context and a 64 by 32 swap chain. A test issues calls
// through ctx, then judges them by the messages and trace records the device gathered, or by
// copying a result into a staging resource and mapping it. The three pointers each own a reference
// that TearDown gives back; whatever else a test creates it must release itself.
struct GpuDeviceTest : ::testing::Test
{
    IDevice* dev = nullptr;
    IContext* ctx = nullptr;
    ISwapChain* chain = nullptr;

    void SetUp() override
    {
        // The hooks are global state that also steers device creation, such as refusing a driver
        // type or capping the feature level, so they go back to their defaults before the device
        // is made.
        ResetDeviceTestHooks();
        SSwapChainDesc d;
        d.m_nWidth = 64;
        d.m_nHeight = 32;
        // Level 11 is asked for by name because some tests depend on it: a read-only depth view is
        // refused at level 10.0.
        const uint32_t levels[] = {e_FeatureLevel11_0};
        ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverHardware, 0, levels, 1, &d, &chain, &dev, nullptr, &ctx));
        // Tracing is off on a new device. Without this line the tests that read GetTrace().back()
        // would look into an empty list.
        dev->SetTraceEnabled(true);
    }
    void TearDown() override
    {
        SafeRelease(chain);
        SafeRelease(ctx);
        SafeRelease(dev);
        // Several tests leave failure hooks switched on when they end; resetting here keeps them
        // from reaching tests that do not use this fixture.
        ResetDeviceTestHooks();
    }
    // Looks for a piece of text in the messages gathered so far, whichever call caused them. A
    // test that must tie a message to one particular call clears the list first, as
    // OutputBindingUnbindsInput does.
    bool HasMessage(const char* part)
    {
        for (const SDeviceMessage& m : dev->GetMessages())
            if (m.m_sText.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Writes a container with the given program name and a single POSITION input, then creates the
    // shader from it. The vertex flag has to agree with T: a container marked as a vertex program
    // is refused by CreatePixelShader. The caller owns the returned reference.
    template <class T> T* Shader(const char* name, bool vertex)
    {
        SShaderBlobInfo info;
        info.m_bVertex = vertex;
        info.m_sProgram = name;
        SSignatureElement pos;
        pos.m_sName = "POSITION";
        info.m_aInputs.push_back(pos);
        std::vector<uint8_t> blob = WriteShaderBlob(info);
        T* s = nullptr;
        // The choice must be made at compile time: &s has type T**, so the branch for the other
        // shader type would not compile as an ordinary if.
        if constexpr (std::is_same_v<T, IVertexShader>)
            EXPECT_EQ(e_Ok, dev->CreateVertexShader(blob.data(), blob.size(), &s));
        else
            EXPECT_EQ(e_Ok, dev->CreatePixelShader(blob.data(), blob.size(), &s));
        return s;
    }
    // Makes a texture usable both as render target and as shader input, with a view of it in rtv;
    // the caller releases both. The debug name is what trace records show in m_aTargets. Checks
    // here are EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    ITexture2D* Target(uint32_t w, uint32_t h, uint32_t format, IRenderTargetView** rtv, const char* name)
    {
        STexture2DDesc t;
        t.m_nWidth = w;
        t.m_nHeight = h;
        t.m_nFormat = format;
        t.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        ITexture2D* tex = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateTexture2D(t, nullptr, &tex));
        tex->SetDebugName(name);
        EXPECT_EQ(e_Ok, dev->CreateRenderTargetView(tex, nullptr, rtv));
        return tex;
    }
    // Binds "CopyShader"/"FlatShader"-style programs with a POSITION-only layout over a clip-space buffer.
    void DrawClipTriangles(const std::vector<float>& xyzw, const char* psName, uint32_t topology)
    {
        IVertexShader* vs = Shader<IVertexShader>("CopyShader", true);
        IPixelShader* ps = Shader<IPixelShader>(psName, false);
        // The layout is checked against a shader signature, so a second container is written with
        // the same lone POSITION input that Shader() gives its programs.
        SShaderBlobInfo info;
        info.m_bVertex = true;
        info.m_aInputs.resize(1);
        info.m_aInputs[0].m_sName = "POSITION";
        std::vector<uint8_t> blob = WriteShaderBlob(info);
        SInputElementDesc el{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0, e_PerVertex, 0};
        IInputLayout* layout = nullptr;
        // A failing ASSERT in this helper returns from the helper only; the calling test carries
        // on, which is why callers check messages and trace afterwards.
        ASSERT_EQ(e_Ok, dev->CreateInputLayout(&el, 1, blob.data(), blob.size(), &layout));
        SBufferDesc bd;
        // Four bytes per float: three vertices are 12 floats, so 48 bytes, and the draw below asks
        // for 12 / 4 = 3 vertices.
        bd.m_nByteWidth = uint32_t(xyzw.size() * 4);
        bd.m_nBindFlags = e_BindVertexBuffer;
        SSubresourceData init{xyzw.data(), 0, 0};
        IBuffer* vb = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateBuffer(bd, &init, &vb));
        // One vertex is four floats, 16 bytes, matching the single R32G32B32A32 element at offset
        // 0.
        const uint32_t stride = 16, offset = 0;
        ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ctx->IASetInputLayout(layout);
        ctx->IASetPrimitiveTopology(topology);
        ctx->VSSetShader(vs);
        ctx->PSSetShader(ps);
        ctx->Draw(uint32_t(xyzw.size() / 4), 0);
        // Only the local references go here; the bindings stay on the context.
        // FetchesPastBuffersReadZeroAndStatisticsCount draws again with them after this helper has
        // returned, so the context has to keep bound objects alive by itself.
        vs->Release();
        ps->Release();
        layout->Release();
        vb->Release();
    }
};

TEST(GpuDeviceCreate, DriverRefusalAndFeatureLevelCap)
{
    ResetDeviceTestHooks();
    // The mask has one bit per driver type. Only the hardware bit is set, so the WARP request
    // further down succeeds while the mask is still in force.
    DeviceTestHooks().m_nRefusedDriverMask = 1u << e_DriverHardware;
    IDevice* dev = nullptr;
    uint32_t level = 0;
    EXPECT_EQ(e_Unsupported, CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, nullptr, nullptr, &dev, &level, nullptr));
    EXPECT_EQ(nullptr, dev);
    // No list of levels is passed, so the cap alone decides the outcome: both the level output and
    // GetFeatureLevel must report 10.1.
    DeviceTestHooks().m_nMaxFeatureLevel = e_FeatureLevel10_1;
    ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverWarp, 0, nullptr, 0, nullptr, nullptr, &dev, &level, nullptr));
    EXPECT_EQ(uint32_t(e_FeatureLevel10_1), level);
    EXPECT_EQ(uint32_t(e_FeatureLevel10_1), dev->GetFeatureLevel());
    dev->Release();
    // The software driver type is an invalid argument rather than an unsupported one, unlike the
    // hardware type refused by the hook above.
    EXPECT_EQ(e_InvalidArg, CreateDeviceAndSwapChain(e_DriverSoftware, 0, nullptr, 0, nullptr, nullptr, &dev, &level, nullptr));
    ResetDeviceTestHooks();
}

TEST_F(GpuDeviceTest, RefusesBadDescriptions)
{
    struct SCase
    {
        const char* what;
        STexture2DDesc desc;
    };
    // Builds a description of height 4 with one mip level unless told otherwise. A 4 by 4 texture
    // has at most three levels (4, 2, 1), so the 9 in the mip case is out of range.
    auto tex = [](uint32_t w, uint32_t fmt, uint32_t usage, uint32_t bind, uint32_t cpu, uint32_t mips = 1) {
        STexture2DDesc d;
        d.m_nWidth = w;
        d.m_nHeight = 4;
        d.m_nFormat = fmt;
        d.m_nUsage = usage;
        d.m_nBindFlags = bind;
        d.m_nCpuAccess = cpu;
        d.m_nMipLevels = mips;
        return d;
    };
    const SCase cases[] = {
        {"zero width", tex(0, e_FormatR8G8B8A8Unorm, e_UsageDefault, e_BindShaderResource, 0)},
        {"unknown format", tex(4, 999, e_UsageDefault, e_BindShaderResource, 0)},
        {"too many mips", tex(4, e_FormatR8G8B8A8Unorm, e_UsageDefault, e_BindShaderResource, 0, 9)},
        {"staging with bind", tex(4, e_FormatR8G8B8A8Unorm, e_UsageStaging, e_BindShaderResource, e_CpuAccessRead)},
        {"dynamic with read", tex(4, e_FormatR8G8B8A8Unorm, e_UsageDynamic, e_BindShaderResource, e_CpuAccessRead)},
        {"default with cpu", tex(4, e_FormatR8G8B8A8Unorm, e_UsageDefault, e_BindShaderResource, e_CpuAccessWrite)},
        {"immutable without data", tex(4, e_FormatR8G8B8A8Unorm, e_UsageImmutable, e_BindShaderResource, 0)},
        {"depth bind on colour", tex(4, e_FormatR8G8B8A8Unorm, e_UsageDefault, e_BindDepthStencil, 0)},
        {"render target on typeless depth", tex(4, e_FormatR24G8Typeless, e_UsageDefault, e_BindRenderTarget, 0)},
        {"target and depth", tex(4, e_FormatR32Typeless, e_UsageDefault, e_BindRenderTarget | e_BindDepthStencil, 0)},
    };
    for (const SCase& c : cases)
    {
        // The pointer starts as a non-null dummy that is not dereferenced, so finding null
        // afterwards proves that the refused call wrote its output instead of leaving it alone.
        ITexture2D* t = reinterpret_cast<ITexture2D*>(1);
        EXPECT_EQ(e_InvalidArg, dev->CreateTexture2D(c.desc, nullptr, &t)) << c.what;
        EXPECT_EQ(nullptr, t) << c.what;
    }
    SBufferDesc cb;
    // Direct3D 11 wants constant buffer sizes in multiples of 16 bytes; 20 is not one, and the
    // device must apply the same rule.
    cb.m_nByteWidth = 20;
    cb.m_nBindFlags = e_BindConstantBuffer;
    IBuffer* b = nullptr;
    EXPECT_EQ(e_InvalidArg, dev->CreateBuffer(cb, nullptr, &b));
    EXPECT_FALSE(dev->GetMessages().empty());

    // Views: format families and bind flags.
    STexture2DDesc depth = tex(4, e_FormatR24G8Typeless, e_UsageDefault, e_BindDepthStencil | e_BindShaderResource, 0);
    ITexture2D* dt = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateTexture2D(depth, nullptr, &dt));
    IShaderResourceView* srv = nullptr;
    // R32Float is 32 bits wide like the texture's texels, but belongs to another format family
    // than R24G8. Equal size is not enough for a view; the R24UnormX8 view below is in the family
    // and is accepted.
    SSrvDesc wrongFamily{e_FormatR32Float};
    EXPECT_EQ(e_InvalidArg, dev->CreateShaderResourceView(dt, &wrongFamily, &srv));
    SSrvDesc right{e_FormatR24UnormX8Typeless};
    EXPECT_EQ(e_Ok, dev->CreateShaderResourceView(dt, &right, &srv));
    SafeRelease(srv);
    IRenderTargetView* rtv = nullptr;
    // The texture was created with the depth and shader bind flags only, so a render target view
    // of it has to be refused.
    EXPECT_EQ(e_InvalidArg, dev->CreateRenderTargetView(dt, nullptr, &rtv));
    IDepthStencilView* dsv = nullptr;
    SDsvDesc ro{e_FormatD24UnormS8Uint, e_DsvReadOnlyDepth};
    EXPECT_EQ(e_Ok, dev->CreateDepthStencilView(dt, &ro, &dsv));
    SafeRelease(dsv);
    dt->Release();
}

TEST(GpuDeviceCreate, ReadOnlyDepthViewNeedsLevel11)
{
    ResetDeviceTestHooks();
    // The cap has to be set before the device is created. The two views tried below differ only in
    // the read-only flag, so the level is what makes the first one fail.
    DeviceTestHooks().m_nMaxFeatureLevel = e_FeatureLevel10_0;
    IDevice* dev = nullptr;
    ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, nullptr, nullptr, &dev, nullptr, nullptr));
    STexture2DDesc d;
    d.m_nWidth = d.m_nHeight = 4;
    d.m_nFormat = e_FormatR32Typeless;
    d.m_nBindFlags = e_BindDepthStencil;
    ITexture2D* t = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateTexture2D(d, nullptr, &t));
    IDepthStencilView* v = nullptr;
    SDsvDesc ro{e_FormatD32Float, e_DsvReadOnlyDepth};
    EXPECT_EQ(e_InvalidArg, dev->CreateDepthStencilView(t, &ro, &v));
    SDsvDesc plain{e_FormatD32Float, 0};
    EXPECT_EQ(e_Ok, dev->CreateDepthStencilView(t, &plain, &v));
    v->Release();
    t->Release();
    dev->Release();
    ResetDeviceTestHooks();
}

// A depth clear writes the bits its flags name and keeps the others, over the whole view.
TEST_F(GpuDeviceTest, DepthClearKeepsTheBitsItsFlagsLeave)
{
    struct SCase
    {
        const char* what;
        uint32_t typeless, view, flags;
        uint32_t expected; // every texel after a 0xA5A5A5A5 fill, then depth 0.5 and stencil 0x3C
    };
    // In numbers: 0.5 x 16777215 is 8388607.5, which rounds up to 8388608, or 0x800000.
    const uint32_t half24 = 0x800000u; // round(0.5 x (2^24 - 1))
    float half = 0.5f;
    uint32_t halfBits;
    // Copying the bytes gives the bit pattern of the float, 0x3F000000 for 0.5, without reading it
    // through a pointer of another type.
    std::memcpy(&halfBits, &half, 4);
    // In the 24/8 format stencil takes the top byte and depth the lower 24 bits. Clearing depth
    // alone therefore turns 0xA5A5A5A5 into 0xA5800000, and clearing stencil alone gives
    // 0x3CA5A5A5. The float format has no stencil bits, so a stencil clear must leave its texels
    // untouched.
    const SCase cases[] = {
        {"depth and stencil", e_FormatR24G8Typeless, e_FormatD24UnormS8Uint, e_ClearDepth | e_ClearStencil,
         0x3C000000u | half24},
        {"depth only", e_FormatR24G8Typeless, e_FormatD24UnormS8Uint, e_ClearDepth, 0xA5000000u | half24},
        {"stencil only", e_FormatR24G8Typeless, e_FormatD24UnormS8Uint, e_ClearStencil, 0x3CA5A5A5u},
        {"float depth", e_FormatR32Typeless, e_FormatD32Float, e_ClearDepth, halfBits},
        {"float depth, stencil flag only", e_FormatR32Typeless, e_FormatD32Float, e_ClearStencil, 0xA5A5A5A5u},
    };
    for (const SCase& c : cases)
    {
        STexture2DDesc d;
        d.m_nWidth = 7; // odd sizes: the last run of the fill is a partial one
        d.m_nHeight = 5;
        d.m_nFormat = c.typeless;
        d.m_nBindFlags = e_BindDepthStencil;
        // 35 texels are the 7 by 5 texture, in rows of 28 bytes. The pattern is non-zero in each
        // byte, so bits that should have been kept but were cleared show up.
        const std::vector<uint32_t> fill(35, 0xA5A5A5A5u);
        SSubresourceData init{fill.data(), 7 * 4, 0};
        ITexture2D* t = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(d, &init, &t)) << c.what;
        IDepthStencilView* dsv = nullptr;
        SDsvDesc vd{c.view, 0};
        ASSERT_EQ(e_Ok, dev->CreateDepthStencilView(t, &vd, &dsv)) << c.what;
        ctx->ClearDepthStencilView(dsv, c.flags, 0.5f, 0x3C);
        // The depth texture cannot be mapped, so its contents are read through a staging twin of
        // the same size and format. Bind flags must be dropped, as staging usage does not allow
        // them.
        STexture2DDesc sd = d;
        sd.m_nUsage = e_UsageStaging;
        sd.m_nBindFlags = 0;
        sd.m_nCpuAccess = e_CpuAccessRead;
        ITexture2D* staging = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(sd, nullptr, &staging)) << c.what;
        ctx->CopyResource(staging, t);
        SMapped m;
        ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m)) << c.what;
        int wrong = 0;
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x)
            {
                uint32_t texel;
                // Rows are stepped by the pitch that Map reports, not by an assumed 28 bytes.
                // Mismatches are only counted, so a bad case gives one failure instead of up to
                // 35.
                std::memcpy(&texel, static_cast<const uint8_t*>(m.m_pData) + y * m.m_nRowPitch + x * 4, 4);
                wrong += texel != c.expected;
            }
        EXPECT_EQ(0, wrong) << c.what;
        ctx->Unmap(staging, 0);
        staging->Release();
        dsv->Release();
        t->Release();
    }
}

TEST_F(GpuDeviceTest, ShaderContainersAreChecked)
{
    SShaderBlobInfo info;
    info.m_bVertex = true;
    info.m_sProgram = "2DShader";
    std::vector<uint8_t> good = WriteShaderBlob(info);
    IVertexShader* vs = nullptr;
    IPixelShader* ps = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateVertexShader(good.data(), good.size(), &vs));
    // The program name stored in the container comes back as the shader's debug name.
    EXPECT_STREQ("2DShader", vs->GetDebugName());
    vs->Release();
    EXPECT_EQ(e_InvalidArg, dev->CreatePixelShader(good.data(), good.size(), &ps)); // a vertex program
    struct SCorrupt
    {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cut;
    };
    // Each case overwrites one byte at an offset of the good container; a non-zero cut then
    // shortens it to that many bytes, while 0 keeps the full length.
    const SCorrupt cases[] = {
        {"magic", 0, 'X', 0},          {"total size", 24, 0xFF, 0},   {"chunk count", 28, 200, 0},
        {"chunk offset", 32, 0xF0, 0}, {"truncated", 0, 'D', 10},     {"cut tail", 0, 'D', good.size() - 3},
    };
    for (const SCorrupt& c : cases)
    {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        if (c.cut)
            bad.resize(c.cut);
        EXPECT_EQ(e_InvalidArg, dev->CreateVertexShader(bad.data(), bad.size(), &vs)) << c.what;
        // Before the first case vs still holds the address of the shader released above, so null
        // here shows that a refused call resets its output.
        EXPECT_EQ(nullptr, vs);
    }
    EXPECT_EQ(e_InvalidArg, dev->CreateVertexShader(nullptr, 0, &vs));
}

TEST_F(GpuDeviceTest, LayoutMustGiveEveryShaderInput)
{
    SShaderBlobInfo info;
    info.m_bVertex = true;
    info.m_aInputs.resize(2);
    info.m_aInputs[0].m_sName = "POSITION";
    info.m_aInputs[1].m_sName = "TEXCOORD";
    info.m_aInputs[1].m_nRegister = 1;
    std::vector<uint8_t> blob = WriteShaderBlob(info);
    // Describes the first of the two inputs the signature asks for. The missing TEXCOORD makes the
    // layout invalid; adding it, even from another input slot, is enough to have it accepted.
    SInputElementDesc only{"POSITION", 0, e_FormatR32G32B32A32Float, 0, 0, e_PerVertex, 0};
    IInputLayout* layout = nullptr;
    EXPECT_EQ(e_InvalidArg, dev->CreateInputLayout(&only, 1, blob.data(), blob.size(), &layout));
    SInputElementDesc both[2] = {only, {"TEXCOORD", 0, e_FormatR32G32B32Float, 1, 0, e_PerVertex, 0}};
    ASSERT_EQ(e_Ok, dev->CreateInputLayout(both, 2, blob.data(), blob.size(), &layout));
    layout->Release();
    // The same arguments that just succeeded now return e_Fail instead of e_InvalidArg, so callers
    // can tell a forced failure from a bad description.
    DeviceTestHooks().m_bFailInputLayouts = true;
    EXPECT_EQ(e_Fail, dev->CreateInputLayout(both, 2, blob.data(), blob.size(), &layout));
}

TEST_F(GpuDeviceTest, MapRules)
{
    // Makes a 64-byte buffer with the given usage, bind flags and CPU access. The caller releases
    // it.
    auto buffer = [&](uint32_t usage, uint32_t bind, uint32_t cpu) {
        SBufferDesc d;
        d.m_nByteWidth = 64;
        d.m_nUsage = usage;
        d.m_nBindFlags = bind;
        d.m_nCpuAccess = cpu;
        std::vector<uint8_t> zeros(64);
        SSubresourceData init{zeros.data(), 0, 0};
        IBuffer* b = nullptr;
        EXPECT_EQ(e_Ok, dev->CreateBuffer(d, usage == e_UsageImmutable ? &init : nullptr, &b));
        return b;
    };
    IBuffer* dyn = buffer(e_UsageDynamic, e_BindVertexBuffer, e_CpuAccessWrite);
    IBuffer* def = buffer(e_UsageDefault, e_BindVertexBuffer, 0);
    IBuffer* stage = buffer(e_UsageStaging, 0, e_CpuAccessRead);
    struct SCase
    {
        IBuffer* b;
        uint32_t type;
        HResult expected;
    };
    // Which maps are allowed follows from usage and CPU access: a dynamic buffer takes the two
    // write modes but no read, a default buffer cannot be mapped, and a staging buffer made for
    // reading refuses a write.
    const SCase cases[] = {
        {dyn, e_MapWriteDiscard, e_Ok},      {dyn, e_MapWriteNoOverwrite, e_Ok}, {dyn, e_MapRead, e_InvalidArg},
        {def, e_MapWriteDiscard, e_InvalidArg}, {stage, e_MapRead, e_Ok},        {stage, e_MapWrite, e_InvalidArg},
    };
    for (const SCase& c : cases)
    {
        SMapped m;
        EXPECT_EQ(c.expected, ctx->Map(c.b, 0, c.type, 0, &m)) << c.type;
        if (c.expected == e_Ok)
        {
            EXPECT_NE(nullptr, m.m_pData);
            SMapped again;
            EXPECT_EQ(e_InvalidArg, ctx->Map(c.b, 0, c.type, 0, &again)); // no double map
            // The dynamic buffer serves three cases in a row. If it stayed mapped, the next one
            // would be refused for a double map instead of being judged by its map type.
            ctx->Unmap(c.b, 0);
        }
    }
    dyn->Release();
    def->Release();
    stage->Release();
}

TEST_F(GpuDeviceTest, ClearPresentAndPngScreenshot)
{
    ITexture2D* back = nullptr;
    ASSERT_EQ(e_Ok, chain->GetBuffer(0, &back));
    IRenderTargetView* rtv = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateRenderTargetView(back, nullptr, &rtv));
    // Effects may leave an alpha below one in the frame: the saved picture is opaque all the same.
    const float colour[4] = {0.0f, 0.125f, 0.3f, 0.25f};
    // Channels are scaled by 255 and rounded: 0.125 gives 31.875 and so 32, 0.3 gives 76.5 and so
    // 77, 0.25 gives 63.75 and so 64.
    ctx->ClearRenderTargetView(rtv, colour);
    ASSERT_EQ(e_Ok, chain->Present(1, 0));
    EXPECT_EQ(1u, chain->GetPresentCount());
    // Red is the lowest byte and alpha the highest, so the texel is 0x404D2000.
    const uint32_t expected = 0u | 32u << 8 | 77u << 16 | 64u << 24;
    EXPECT_EQ(expected, chain->GetFrameImage()[0]);

    const testsupport::CTempRunFolder folder;
    const std::string path = folder.File("gpu_frame.png");
    ASSERT_TRUE(chain->SaveFramePng(path.c_str()));
    png_image image;
    // libpng's simplified reader requires the structure to be zeroed and its version field filled
    // in before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // The format is set after the header has been read and before the buffer is sized:
    // PNG_IMAGE_SIZE depends on it, and png_image_finish_read converts the picture to it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(64u, image.width);
    EXPECT_EQ(32u, image.height);
    EXPECT_EQ(0, px[0]);
    EXPECT_EQ(32, px[1]);
    EXPECT_EQ(77, px[2]);
    // The frame itself holds alpha 64, as checked above; the saved file must hold 255.
    EXPECT_EQ(255, px[3]);
    EXPECT_FALSE(chain->SaveFramePng("/nonexistent-dir/x.png"));
    rtv->Release();
    back->Release();
}

// A device traces nothing until asked: the game's frames build no trace records; a test turns it on.
TEST_F(GpuDeviceTest, TraceIsKeptOnlyWhileTurnedOn)
{
    IRenderTargetView* rtv = nullptr;
    ITexture2D* traced = Target(8, 8, e_FormatR8G8B8A8Unorm, &rtv, "Traced");
    const float zero[4] = {0, 0, 0, 0};
    // Off comes first because SetUp has already turned tracing on, so this also proves that it can
    // be turned off again.
    for (bool bOn : {false, true})
    {
        dev->SetTraceEnabled(bOn);
        dev->ClearTrace();
        ctx->BeginEvent("A pass label long enough not to fit in a short string");
        ctx->ClearRenderTargetView(rtv, zero);
        ctx->EndEvent();
        const std::vector<STraceRecord> trace = dev->GetTrace();
        // Only the clear makes a record. The surrounding event makes none of its own and appears
        // as the label text on that record.
        ASSERT_EQ(trace.size(), bOn ? 1u : 0u);
        if (bOn)
        {
            EXPECT_EQ("Traced", trace[0].m_aTargets[0]);
            EXPECT_EQ("A pass label long enough not to fit in a short string", trace[0].m_sLabels);
        }
    }
    // A second device on which SetTraceEnabled is not called shows the default; the fixture's own
    // device cannot, as SetUp changes it.
    IDevice* fresh = nullptr;
    ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, nullptr, nullptr, &fresh, nullptr, nullptr));
    IContext* freshCtx = nullptr;
    fresh->GetImmediateContext(&freshCtx);
    STexture2DDesc d;
    d.m_nWidth = d.m_nHeight = 4;
    d.m_nFormat = e_FormatR8G8B8A8Unorm;
    d.m_nBindFlags = e_BindRenderTarget;
    ITexture2D* tex = nullptr;
    ASSERT_EQ(e_Ok, fresh->CreateTexture2D(d, nullptr, &tex));
    IRenderTargetView* freshRtv = nullptr;
    ASSERT_EQ(e_Ok, fresh->CreateRenderTargetView(tex, nullptr, &freshRtv));
    freshCtx->ClearRenderTargetView(freshRtv, zero);
    EXPECT_TRUE(fresh->GetTrace().empty()) << "off unless turned on";
    SafeRelease(freshRtv);
    SafeRelease(tex);
    SafeRelease(freshCtx);
    SafeRelease(fresh);
    SafeRelease(rtv);
    SafeRelease(traced);
}

TEST_F(GpuDeviceTest, FlatTrianglesCoverSharedEdgeOnce)
{
    IRenderTargetView* rtv = nullptr;
    ITexture2D* t = Target(16, 16, e_FormatR32Float, &rtv, "Accum");
    const float zero[4] = {0, 0, 0, 0};
    ctx->ClearRenderTargetView(rtv, zero);
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    SViewport vp;
    // With a 16-pixel viewport clip x lands at (x + 1) x 8, so -0.9375 becomes 0.5 and 0.5625
    // becomes 12.5. The quad's edges run exactly through pixel centres, where the rule for shared
    // and outer edges decides coverage.
    vp.m_fWidth = vp.m_fHeight = 16;
    ctx->RSSetViewports(1, &vp);
    SRasterizerDesc rs;
    rs.m_nCull = e_CullNone;
    IRasterizerState* rss = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateRasterizerState(rs, &rss));
    ctx->RSSetState(rss);
    SBlendDesc bd;
    bd.m_aTargets[0].m_bEnable = true;
    // Source and destination are simply added. A centre drawn by both triangles would hold 2,
    // which the float target can store without clamping.
    bd.m_aTargets[0].m_nSrc = bd.m_aTargets[0].m_nDest = e_BlendOne;
    IBlendState* add = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBlendState(bd, &add));
    ctx->OMSetBlendState(add, nullptr, 0xFFFFFFFF);
    // A quad split along its diagonal, with edges on pixel centres; additive white counts coverage.
    DrawClipTriangles({-0.9375f, 0.9375f, 0, 1, 0.5625f, 0.9375f, 0, 1, -0.9375f, -0.5625f, 0, 1,
                       0.5625f, 0.9375f, 0, 1, 0.5625f, -0.5625f, 0, 1, -0.9375f, -0.5625f, 0, 1},
                      "FlatShader", e_TopologyTriangleList);
    ASSERT_FALSE(HasMessage("refused"));
    const std::vector<STraceRecord> trace = dev->GetTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ("Draw", trace.back().m_sCall);
    EXPECT_EQ("Accum", trace.back().m_aTargets[0]);
    // Covered: centres with 0.5 <= x < 12.5 → 12 columns, 12 rows; each exactly once.
    EXPECT_EQ(144u, trace.back().m_nPixels);
    ITexture2D* staging = nullptr;
    STexture2DDesc sd = t->GetDesc();
    sd.m_nUsage = e_UsageStaging;
    sd.m_nBindFlags = 0;
    sd.m_nCpuAccess = e_CpuAccessRead;
    ASSERT_EQ(e_Ok, dev->CreateTexture2D(sd, nullptr, &staging));
    ctx->CopyResource(staging, t);
    SMapped m;
    ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m));
    const float* px = static_cast<const float*>(m.m_pData);
    float maxv = 0;
    for (int i = 0; i < 256; ++i)
        maxv = std::max(maxv, px[i]);
    // The count of 144 could also come from one centre missed and another hit twice. A maximum of
    // 1 rules out the double hit, so together the two checks prove single coverage.
    EXPECT_EQ(1.0f, maxv);
    ctx->Unmap(staging, 0);
    staging->Release();
    add->Release();
    rss->Release();
    rtv->Release();
    t->Release();
}

TEST_F(GpuDeviceTest, DrawWithoutShadersOrBuffersIsRefused)
{
    // Each draw below supplies what the one before lacked, so the messages also show the order of
    // the checks: shaders, then the input layout, then the vertex buffer of each slot the layout
    // reads.
    ctx->IASetPrimitiveTopology(e_TopologyTriangleList);
    ctx->Draw(3, 0);
    EXPECT_TRUE(HasMessage("no vertex shader"));
    IVertexShader* vs = Shader<IVertexShader>("CopyShader", true);
    IPixelShader* ps = Shader<IPixelShader>("CopyShader", false);
    ctx->VSSetShader(vs);
    ctx->PSSetShader(ps);
    ctx->Draw(3, 0);
    EXPECT_TRUE(HasMessage("no input layout"));
    SShaderBlobInfo info;
    info.m_bVertex = true;
    info.m_aInputs.resize(1);
    info.m_aInputs[0].m_sName = "POSITION";
    std::vector<uint8_t> blob = WriteShaderBlob(info);
    // The element reads from slot 2, where no buffer is bound, so the message has to name that
    // slot and not just slot 0.
    SInputElementDesc el{"POSITION", 0, e_FormatR32G32B32A32Float, 2, 0, e_PerVertex, 0};
    IInputLayout* layout = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateInputLayout(&el, 1, blob.data(), blob.size(), &layout));
    ctx->IASetInputLayout(layout);
    ctx->Draw(3, 0);
    EXPECT_TRUE(HasMessage("input slot 2"));
    // A refused draw still leaves a trace record, marked as refused. Code that looks at the last
    // record must check this flag before trusting that something was drawn.
    EXPECT_TRUE(dev->GetTrace().back().m_bRefused);
    layout->Release();
    vs->Release();
    ps->Release();
}

TEST_F(GpuDeviceTest, OutputBindingUnbindsInput)
{
    IRenderTargetView* rtv = nullptr;
    ITexture2D* t = Target(4, 4, e_FormatR8G8B8A8Unorm, &rtv, "Shared");
    IShaderResourceView* srv = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateShaderResourceView(t, nullptr, &srv));
    ctx->PSSetShaderResources(0, 1, &srv);
    // The texture is already bound as a shader input. Binding it as an output wins: the input
    // binding is removed and a message says so.
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    EXPECT_TRUE(HasMessage("input is unbound"));
    // Clearing the list makes sure the next check is met by the second binding attempt, not by
    // text left from the first.
    dev->ClearMessages();
    ctx->PSSetShaderResources(0, 1, &srv);
    EXPECT_TRUE(HasMessage("bound as an output"));
    srv->Release();
    rtv->Release();
    t->Release();
}

TEST_F(GpuDeviceTest, DeferredContextRecordsAndReplays)
{
    IContext* def = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateDeferredContext(0, &def));
    EXPECT_EQ(uint32_t(e_ContextDeferred), def->GetKind());
    IRenderTargetView* rtv = nullptr;
    ITexture2D* t = Target(4, 4, e_FormatR8G8B8A8Unorm, &rtv, "Deferred");
    const float red[4] = {1, 0, 0, 1};
    def->BeginEvent("Load");
    def->ClearRenderTargetView(rtv, red);
    def->EndEvent();
    EXPECT_TRUE(dev->GetTrace().empty()); // nothing ran yet
    ICommandList* list = nullptr;
    ASSERT_EQ(e_Ok, def->FinishCommandList(false, &list));
    // Only now do the recorded calls run on the device. The event label was recorded along with
    // the clear, so it appears on the replayed record, whose 16 pixels are the whole 4 by 4
    // target.
    ctx->ExecuteCommandList(list, true);
    list->Release();
    const std::vector<STraceRecord> trace = dev->GetTrace();
    ASSERT_EQ(1u, trace.size());
    EXPECT_EQ("Load", trace[0].m_sLabels);
    EXPECT_EQ("ClearRenderTargetView", trace[0].m_sCall);
    EXPECT_EQ(16u, trace[0].m_nPixels);

    // list still holds the address of the list released above, so the null check after the failed
    // call shows that the output was reset.
    DeviceTestHooks().m_bFailFinishCommandList = true;
    EXPECT_EQ(e_Fail, def->FinishCommandList(false, &list));
    EXPECT_EQ(nullptr, list);
    DeviceTestHooks().m_bFailDeferredContexts = true;
    IContext* other = nullptr;
    EXPECT_EQ(e_Fail, dev->CreateDeferredContext(0, &other));
    def->Release();
    rtv->Release();
    t->Release();
}

TEST_F(GpuDeviceTest, QueryDataHeldBackThenReady)
{
    // A finished query answers e_False for this many polls before its data is ready, which is why
    // two e_False results are expected below and then e_Ok. The earlier poll of the unissued query
    // fails outright and uses up neither of them.
    DeviceTestHooks().m_nQueryHoldPolls = 2;
    IQuery* disjoint = nullptr;
    IQuery* stamp = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateQuery({e_QueryTimestampDisjoint, 0}, &disjoint));
    ASSERT_EQ(e_Ok, dev->CreateQuery({e_QueryTimestamp, 0}, &stamp));
    SQueryDataDisjoint d{};
    EXPECT_EQ(e_Fail, ctx->GetData(disjoint, &d, sizeof d, 0)); // never issued
    ctx->Begin(disjoint);
    // A timestamp query has no Begin; End alone takes the stamp. It is taken inside the disjoint
    // query, whose result tells how to read it.
    ctx->End(stamp);
    ctx->End(disjoint);
    EXPECT_EQ(e_False, ctx->GetData(disjoint, &d, sizeof d, 0));
    EXPECT_EQ(e_False, ctx->GetData(disjoint, &d, sizeof d, 0));
    ASSERT_EQ(e_Ok, ctx->GetData(disjoint, &d, sizeof d, 0));
    // A frequency of 1000000000 ticks per second means that timestamps count nanoseconds.
    EXPECT_EQ(1000000000ull, d.m_nFrequency);
    EXPECT_EQ(0, d.m_bDisjoint);
    uint64_t ts = 0;
    // The data is a 64-bit value, so a size of 4 is an invalid argument; it is not reported as
    // data that is not ready yet.
    EXPECT_EQ(e_InvalidArg, ctx->GetData(stamp, &ts, 4, 0)); // wrong size
    disjoint->Release();
    stamp->Release();
}

} // namespace

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

// Thread A is held inside a call of the immediate context while thread B calls it: B's call is dropped
// with an error message and A's completes.
struct SHandshake
{
    // Guards aInside and bDone, which cv announces. armed is atomic because it is tested before
    // the lock is taken.
    std::mutex m;
    std::condition_variable cv;
    bool aInside = false, bDone = false;
    std::atomic<bool> armed{true};
};

// Runs inside a context call through the device hook and blocks there until bDone is set. exchange
// returns the old value, so exactly one caller sees true and waits while later callers return at
// once. Were the second thread held here too, nobody would be left to set bDone.
void HoldFirstCall(void* user)
{
    auto* h = static_cast<SHandshake*>(user);
    if (!h->armed.exchange(false))
        return;
    std::unique_lock<std::mutex> lock(h->m);
    h->aInside = true;
    h->cv.notify_all();
    // The predicate form copes with spurious wake-ups and with bDone having been set before the
    // wait begins.
    h->cv.wait(lock, [h] { return h->bDone; });
}

TEST_F(GpuDeviceTest, TwoThreadsInOneContextIsAnError)
{
    SHandshake h;
    // Hook and user pointer are set before thread A starts, since A's very first context call must
    // be the one that is held.
    DeviceTestHooks().m_pfnInsideCall = &HoldFirstCall;
    DeviceTestHooks().m_pInsideCallUser = &h;
    std::thread a([&] { ctx->IASetPrimitiveTopology(e_TopologyTriangleList); });
    {
        std::unique_lock<std::mutex> lock(h.m);
        // Waiting until A reports itself inside the call makes the overlap certain; without it
        // this thread's call might come first and nothing would be refused.
        h.cv.wait(lock, [&] { return h.aInside; });
    }
    ctx->IASetPrimitiveTopology(e_TopologyTriangleStrip); // this thread arrives second
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.bDone = true;
    }
    h.cv.notify_all();
    // Joining before the checks means A's call has finished and h is no longer in use. The hook is
    // then cleared because h is a local that dies with this test.
    a.join();
    DeviceTestHooks().m_pfnInsideCall = nullptr;
    EXPECT_TRUE(HasMessage("in use by another thread"));
    // One counted call is thread A's; the dropped call from this thread must not be counted.
    EXPECT_EQ(1u, ctx->GetCallCount(e_CallIASetPrimitiveTopology));
}

// Present listener that appends two numbers per frame, the first texel and the texel count. Two
// presents therefore give four entries, with the count of the first frame, 64 x 32 = 2048, at
// index 1.
void CountFrames(void* user, const uint32_t* texels, uint32_t w, uint32_t h)
{
    auto* seen = static_cast<std::vector<uint32_t>*>(user);
    seen->push_back(texels[0]);
    seen->push_back(w * h);
}

TEST_F(GpuDeviceTest, PresentListenerSeesEachFrame)
{
    std::vector<uint32_t> seen;
    // The chain is handed the address of a local vector, so seen has to outlive each present made
    // with this listener.
    chain->SetPresentListener(&CountFrames, &seen);
    chain->Present(0, 0);
    chain->Present(0, 0);
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(64u * 32u, seen[1]);
    EXPECT_EQ(2u, chain->GetPresentCount());
}

} // namespace

#include <SDL.h>

namespace
{

TEST(GpuWindowPresent, FrameShownInAnSdlWindow)
{
    SWindowDesc desc;
    desc.pTitle = "frame";
    desc.nWidth = 32;
    desc.nHeight = 16;
    CWindowPC* pWindow = CWindowPC::Create(desc);
    ASSERT_NE(nullptr, pWindow);
    SDL_Window* window = static_cast<SDL_Window*>(pWindow->GetNativeHandle());
    ResetDeviceTestHooks();
    SSwapChainDesc d;
    // The back buffer has the window's size, so the frame arrives unscaled and a single pixel can
    // be compared directly.
    d.m_nWidth = 32;
    d.m_nHeight = 16;
    d.m_pWindow = window;
    ISwapChain* chain = nullptr;
    IDevice* dev = nullptr;
    IContext* ctx = nullptr;
    ASSERT_EQ(e_Ok, CreateDeviceAndSwapChain(e_DriverHardware, 0, nullptr, 0, &d, &chain, &dev, nullptr, &ctx));
    ITexture2D* back = nullptr;
    chain->GetBuffer(0, &back);
    IRenderTargetView* rtv = nullptr;
    dev->CreateRenderTargetView(back, nullptr, &rtv);
    const float green[4] = {0, 1, 0, 1};
    ctx->ClearRenderTargetView(rtv, green);
    EXPECT_EQ(e_Ok, chain->Present(0, 0));
    // An empty list matters because Present returning e_Ok alone does not prove that the frame
    // reached the window; trouble in showing it is reported as a message.
    EXPECT_TRUE(dev->GetMessages().empty());
    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(nullptr, s);
    uint32_t pixel = 0;
    SDL_LockSurface(s);
    // Reads the pixel at column 4, row 4. The surface's format and pitch are SDL's choice, so the
    // offset uses both, and SDL_GetRGB turns the raw value into channels.
    std::memcpy(&pixel, static_cast<uint8_t*>(s->pixels) + 4 * s->pitch + 4 * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    uint8_t r, g, b;
    SDL_GetRGB(pixel, s->format, &r, &g, &b);
    EXPECT_EQ(0, r);
    EXPECT_EQ(255, g);
    EXPECT_EQ(0, b);
    rtv->Release();
    back->Release();
    ctx->Release();
    chain->Release();
    dev->Release();
    // The window goes last, after the swap chain that was given its native handle.
    CWindowPC::Destroy(pWindow);
}

} // namespace

namespace
{

// Vertex and index fetches past their buffers read zero: no crash, the pipeline statistics count the
// work, and the zero positions (w = 0) are clipped away.
TEST_F(GpuDeviceTest, FetchesPastBuffersReadZeroAndStatisticsCount)
{
    IRenderTargetView* rtv = nullptr;
    ITexture2D* t = Target(8, 8, e_FormatR8G8B8A8Unorm, &rtv, "Small");
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    SViewport vp;
    vp.m_fWidth = vp.m_fHeight = 8;
    ctx->RSSetViewports(1, &vp);
    const uint16_t indices[3] = {0, 1, 500}; // 500 is past the vertex buffer
    SBufferDesc ib;
    ib.m_nByteWidth = sizeof indices;
    ib.m_nBindFlags = e_BindIndexBuffer;
    SSubresourceData init{indices, 0, 0};
    IBuffer* ibuf = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(ib, &init, &ibuf));
    IQuery* stats = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateQuery({e_QueryPipelineStatistics, 0}, &stats));
    ctx->Begin(stats);
    // Draw does not use the index buffer; it is bound here already so that the later DrawIndexed
    // finds it on the context.
    ctx->IASetIndexBuffer(ibuf, e_FormatR16Uint, 0);
    // One triangle from the three vertices given; DrawIndexed then reads 6 indices of a 3-index buffer.
    DrawClipTriangles({-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1}, "FlatShader", e_TopologyTriangleList);
    ctx->End(stats);
    SQueryDataPipelineStatistics s{};
    ASSERT_EQ(e_Ok, ctx->GetData(stats, &s, sizeof s, 0));
    EXPECT_EQ(3u, s.m_nIAVertices);
    EXPECT_EQ(1u, s.m_nIAPrimitives);
    // On an 8 by 8 target the centres strictly above and left of the diagonal number 7 + 6 + 5 + 4
    // + 3 + 2 + 1 = 28.
    EXPECT_EQ(28u, s.m_nPSInvocations); // below the diagonal: its 8 centres lie on a right edge
    // Starting the query again begins a new count: the next result is 6 vertices, not 3 + 6 = 9.
    ctx->Begin(stats);
    // The context still holds the shaders and layout. Indices 3-5 lie past the index buffer (index 0) and
    // index 500 past the vertex buffer (a zero vertex, clipped): only the first triangle's pixels remain.
    ctx->DrawIndexed(6, 0, 0);
    ctx->End(stats);
    ASSERT_EQ(e_Ok, ctx->GetData(stats, &s, sizeof s, 0));
    EXPECT_EQ(6u, s.m_nIAVertices);
    // Nothing is shaded. The first triangle is indices 0, 1, 500; its third vertex is all zero, so
    // each interior point projects onto the edge between the other two and no area is left. The
    // second is index 0 three times, which has no area either.
    EXPECT_EQ(0u, s.m_nPSInvocations);
    // Reading past a buffer is not an error of the draw call: it runs and is recorded as an
    // ordinary draw.
    EXPECT_FALSE(dev->GetTrace().back().m_bRefused);
    stats->Release();
    ibuf->Release();
    rtv->Release();
    t->Release();
}

} // namespace

namespace
{

TEST_F(GpuDeviceTest, WireframeDrawsTheEdgesOnly)
{
    IRenderTargetView* rtv = nullptr;
    ITexture2D* t = Target(16, 16, e_FormatR8G8B8A8Unorm, &rtv, "Wire");
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    SViewport vp;
    vp.m_fWidth = vp.m_fHeight = 16;
    ctx->RSSetViewports(1, &vp);
    SRasterizerDesc rs;
    rs.m_nFill = e_FillWireframe;
    rs.m_nCull = e_CullNone;
    IRasterizerState* wire = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateRasterizerState(rs, &wire));
    ctx->RSSetState(wire);
    DrawClipTriangles({-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1}, "FlatShader", e_TopologyTriangleList);
    const uint64_t pixels = dev->GetTrace().back().m_nPixels;
    // The count is bounded loosely instead of fixed: three edges of about 16 pixels make some 48,
    // and shared corners and the line rule shift that a little.
    EXPECT_GT(pixels, 30u);
    EXPECT_LT(pixels, 60u); // three edges of about 16 pixels, not the 120 of the filled triangle
    wire->Release();
    rtv->Release();
    t->Release();
}

} // namespace

namespace
{

TEST_F(GpuDeviceTest, DeferredDiscardMapReachesTheBufferOnExecute)
{
    SBufferDesc d;
    d.m_nByteWidth = 16;
    d.m_nUsage = e_UsageDynamic;
    d.m_nBindFlags = e_BindVertexBuffer;
    d.m_nCpuAccess = e_CpuAccessWrite;
    IBuffer* dyn = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(d, nullptr, &dyn));
    // The staging twin stands in for the dynamic buffer when reading, since a dynamic buffer
    // refuses a read map.
    SBufferDesc sd = d;
    sd.m_nUsage = e_UsageStaging;
    sd.m_nBindFlags = 0;
    sd.m_nCpuAccess = e_CpuAccessRead;
    IBuffer* staging = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateBuffer(sd, nullptr, &staging));
    IContext* def = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateDeferredContext(0, &def));
    SMapped m;
    // On the immediate context this same map type is accepted for a dynamic buffer; on a deferred
    // context it must be refused.
    EXPECT_EQ(e_InvalidArg, def->Map(dyn, 0, e_MapWriteNoOverwrite, 0, &m)); // discard only
    ASSERT_EQ(e_Ok, def->Map(dyn, 0, e_MapWriteDiscard, 0, &m));
    std::memset(m.m_pData, 0x5A, 16);
    def->Unmap(dyn, 0);
    // Recorded after the map, so on replay the buffer first receives the written bytes and only
    // then is copied. The staging buffer thus shows both whether the list ran and in which order.
    def->CopyResource(staging, dyn);
    ICommandList* list = nullptr;
    ASSERT_EQ(e_Ok, def->FinishCommandList(false, &list));
    ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m));
    EXPECT_EQ(0, static_cast<uint8_t*>(m.m_pData)[0]); // not executed yet
    // The staging buffer must be unmapped before the list runs, because the replayed copy writes
    // into it.
    ctx->Unmap(staging, 0);
    ctx->ExecuteCommandList(list, false);
    ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m));
    // Checks the last of the 16 bytes, so an update that covered only the start of the buffer
    // would be noticed.
    EXPECT_EQ(0x5A, static_cast<uint8_t*>(m.m_pData)[15]);
    ctx->Unmap(staging, 0);
    list->Release();
    def->Release();
    dyn->Release();
    staging->Release();
}

} // namespace

#include <random>

namespace
{

// Mutated and truncated containers never read outside their bytes (run under the address sanitizer).
TEST(GpuShaderBlob, MutatedContainersAreRefusedOrReadSafely)
{
    SShaderBlobInfo info;
    info.m_bVertex = true;
    info.m_sProgram = "2DShader";
    for (const char* n : {"POSITION", "TEXCOORD", "COLOR"})
    {
        SSignatureElement e;
        e.m_sName = n;
        e.m_nRegister = uint32_t(info.m_aInputs.size());
        info.m_aInputs.push_back(e);
    }
    const std::vector<uint8_t> good = WriteShaderBlob(info);
    SShaderBlobInfo back;
    std::string err;
    // The unchanged container must parse first, with names in order; otherwise the loop below
    // would only be exercising rejections.
    ASSERT_TRUE(ParseShaderBlob(good.data(), good.size(), &back, &err)) << err;
    ASSERT_EQ(3u, back.m_aInputs.size());
    EXPECT_EQ("COLOR", back.m_aInputs[2].m_sName);
    // A fixed seed makes each run try the same 3000 mutations, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<uint8_t> bad = good;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e)
            bad[rng() % bad.size()] = uint8_t(rng());
        // About one container in three is also cut to a random length from zero up to one byte
        // short of the full size.
        if (rng() % 3 == 0)
            bad.resize(rng() % bad.size());
        // Exact copies on the heap, so the sanitizer sees any read past the end.
        std::unique_ptr<uint8_t[]> heap(new uint8_t[bad.size() + 1]);
        std::memcpy(heap.get(), bad.data(), bad.size());
        // The result is ignored on purpose: an edit may hit a byte that does not matter or write
        // back the same value, so both outcomes are valid. What is tested is which bytes the
        // parser touches.
        ParseShaderBlob(heap.get(), bad.size(), &back, &err);
    }
}

} // namespace

// A full-screen quad of the copy programs (as the final copy draws it) gives what the same copy drawn as a
// general triangle list gives, texel for texel: the whole-target copy that moves rows (or converts bytes
// between 8-bit formats) changes no pixel, and a draw it does not fit (a source of another size, a blend)
// still draws through the general path.
TEST_F(GpuDeviceTest, WholeTargetCopyMatchesTheGeneralDraw)
{
    struct SCase
    {
        const char* what;
        uint32_t from, to;
        uint32_t srcW, srcH; // the target is 13 x 7
        uint32_t filter;
        bool blend;
    };
    const SCase cases[] = {
        {"rgba8 point", e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, 13, 7, e_FilterMinMagMipPoint, false},
        {"rgba8 linear", e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, 13, 7, e_FilterMinMagMipLinear, false},
        {"rgba8 to bgra8", e_FormatR8G8B8A8Unorm, e_FormatB8G8R8A8Unorm, 13, 7, e_FilterMinMagMipLinear, false},
        {"bgra8 to rgba8", e_FormatB8G8R8A8Unorm, e_FormatR8G8B8A8Unorm, 13, 7, e_FilterMinMagMipLinear, false},
        {"rgba8 to r8", e_FormatR8G8B8A8Unorm, e_FormatR8Unorm, 13, 7, e_FilterMinMagMipLinear, false},
        {"r8 to rgba8", e_FormatR8Unorm, e_FormatR8G8B8A8Unorm, 13, 7, e_FilterMinMagMipLinear, false},
        {"rg8 to bgra8", e_FormatR8G8Unorm, e_FormatB8G8R8A8Unorm, 13, 7, e_FilterMinMagMipPoint, false},
        {"r32f", e_FormatR32Float, e_FormatR32Float, 13, 7, e_FilterMinMagMipPoint, false},
        {"rgba16f", e_FormatR16G16B16A16Float, e_FormatR16G16B16A16Float, 13, 7, e_FilterMinMagMipPoint, false},
        {"r16f to rgba8", e_FormatR16Float, e_FormatR8G8B8A8Unorm, 13, 7, e_FilterMinMagMipPoint, false},
        {"half-size source", e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, 7, 4, e_FilterMinMagMipLinear, false},
        {"blended", e_FormatR8G8B8A8Unorm, e_FormatR8G8B8A8Unorm, 13, 7, e_FilterMinMagMipPoint, true},
    };
    constexpr uint32_t kW = 13, kH = 7;
    SRasterizerDesc rs;
    // Both quads list their corners counter-clockwise on screen, from top left to bottom left to
    // top right. With culling off the winding cannot decide whether they are drawn.
    rs.m_nCull = e_CullNone;
    IRasterizerState* rss = nullptr;
    ASSERT_EQ(e_Ok, dev->CreateRasterizerState(rs, &rss));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The source: bytes of a pattern (half floats kept finite by a clear high bit of each pair).
        STexture2DDesc sd;
        sd.m_nWidth = c.srcW;
        sd.m_nHeight = c.srcH;
        sd.m_nFormat = c.from;
        sd.m_nBindFlags = e_BindShaderResource;
        // Rows are packed without padding: 13 texels of a 4-byte format give 52 bytes. The
        // comparison with the source bytes at the end relies on this.
        const uint32_t pitch = c.srcW * FormatBytes(c.from);
        std::vector<uint8_t> bytes(size_t(pitch) * c.srcH);
        // Even bytes take the full pattern and odd ones lose their top two bits: 11, 48, 85, 58
        // and so on. In a little-endian half or 32-bit float that clears the sign and the highest
        // exponent bit, so no value is infinite or not a number.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t((i * 37 + 11) & (i % 2 ? 0x3F : 0xFF));
        SSubresourceData init{bytes.data(), pitch, 0};
        ITexture2D* src = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateTexture2D(sd, &init, &src));
        IShaderResourceView* srv = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateShaderResourceView(src, nullptr, &srv));
        SSamplerDesc smp;
        smp.m_nFilter = c.filter;
        ISamplerState* sampler = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateSamplerState(smp, &sampler));
        SBlendDesc bd;
        // The factors are set in each case but matter only where blending is enabled, which is the
        // case that adds the source to the grey already in the target.
        bd.m_aTargets[0].m_bEnable = c.blend;
        bd.m_aTargets[0].m_nSrc = bd.m_aTargets[0].m_nDest = e_BlendOne;
        IBlendState* blend = nullptr;
        ASSERT_EQ(e_Ok, dev->CreateBlendState(bd, &blend));
        std::vector<uint8_t> drawn[2];
        // Pass 0 draws the quad as a four-vertex strip, the shape the whole-target copy takes, and
        // pass 1 as six separate list vertices. State and source are the same in both, so any
        // difference comes from the path taken.
        for (int general = 0; general < 2; ++general)
        {
            IRenderTargetView* rtv = nullptr;
            ITexture2D* t = Target(kW, kH, c.to, &rtv, "Copy");
            // Clearing to a colour other than black makes a texel the draw skipped stand out, and
            // gives the blended case something to add to.
            const float grey[4] = {0.25f, 0.5f, 0.75f, 1.0f};
            ctx->ClearRenderTargetView(rtv, grey);
            ctx->OMSetRenderTargets(1, &rtv, nullptr);
            SViewport vp;
            vp.m_fWidth = kW;
            vp.m_fHeight = kH;
            ctx->RSSetViewports(1, &vp);
            ctx->RSSetState(rss);
            ctx->OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
            ctx->PSSetShaderResources(0, 1, &srv);
            ctx->PSSetSamplers(0, 1, &sampler);
            // Only this pass's records may remain, so that the last one is this draw. It must
            // report 13 x 7 = 91 pixels whichever path it took.
            dev->ClearTrace();
            if (general)
                DrawClipTriangles({-1, 1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1},
                                  "CopyShader", e_TopologyTriangleList);
            else
                DrawClipTriangles({-1, 1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1}, "CopyShader",
                                  e_TopologyTriangleStrip);
            EXPECT_FALSE(HasMessage("refused"));
            const std::vector<STraceRecord> trace = dev->GetTrace();
            ASSERT_FALSE(trace.empty());
            EXPECT_EQ(uint64_t(kW) * kH, trace.back().m_nPixels);
            STexture2DDesc rd = t->GetDesc();
            rd.m_nUsage = e_UsageStaging;
            rd.m_nBindFlags = 0;
            rd.m_nCpuAccess = e_CpuAccessRead;
            ITexture2D* staging = nullptr;
            ASSERT_EQ(e_Ok, dev->CreateTexture2D(rd, nullptr, &staging));
            ctx->CopyResource(staging, t);
            SMapped m;
            ASSERT_EQ(e_Ok, ctx->Map(staging, 0, e_MapRead, 0, &m));
            const uint8_t* p = static_cast<const uint8_t*>(m.m_pData);
            // Takes whole rows as mapped, pitch included. Both passes use the same staging
            // description, so the two byte vectors can be compared directly.
            drawn[general].assign(p, p + size_t(m.m_nRowPitch) * kH);
            ctx->Unmap(staging, 0);
            staging->Release();
            // The target is unbound before its references are released, so the context does not
            // carry this pass's view into the next one.
            ctx->OMSetRenderTargets(0, nullptr, nullptr);
            rtv->Release();
            t->Release();
        }
        EXPECT_TRUE(drawn[0] == drawn[1]);
        // With equal formats, equal size and no blend the result must be the source itself. This
        // holds for the linear filter too, because at equal size each sample falls on a texel
        // centre.
        if (c.from == c.to && c.srcW == kW && !c.blend)
        {
            EXPECT_TRUE(drawn[0] == bytes); // a plain copy: the source's bytes
        }
        blend->Release();
        sampler->Release();
        srv->Release();
        src->Release();
    }
    rss->Release();
}
