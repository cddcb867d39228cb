// Texture creation by engine format code, and the geometry record table.
#include "tests/engine/render/RenderTestFixture.h"

#include "engine/render/device/GeometryRecords.h"
#include "engine/render/device/TextureCreation.h"

namespace
{

// Checks which GPU textures and views come out of an engine format code through the staging,
// dynamic and target creators, then how the geometry table hands out and takes back its slots. In
// the texture tests a small description goes to a creator and the result is read back through
// GetDesc and GetFormat; the caller owns what it receives and releases it. One test lowers the
// device's feature level through shared hooks, so it builds its own display instead of using the
// fixture's. The geometry tests create no display, only the two arenas and then the table, before
// a record is taken.
class TextureTest : public RenderFixture
{
};

// Sets only flags, format and an 8 by 4 size; a test needing another value changes the returned
// copy, as the zero-width case does.
STextureBitmapDesc Desc(int32_t code, uint32_t flags = 0)
{
    STextureBitmapDesc d;
    d.m_nFlags = flags;
    d.m_nFormat = code;
    d.m_nWidth = 8;
    d.m_nHeight = 4;
    return d;
}

TEST_F(TextureTest, FormatTable)
{
    struct SCase
    {
        int32_t code;
        uint32_t staging, dynamic, target; // 0: fails; staging 1: success without a texture
    };
    using namespace Gpu;
    // One code can map to a different format for each use: code 21 gives R24UnormX8Typeless for
    // staging, is refused as dynamic, and gives R32Typeless as a target.
    const SCase cases[] = {
        {1, 1, 0, 0},
        {2, e_FormatR8G8B8A8Typeless, e_FormatB8G8R8A8Unorm, e_FormatR8G8B8A8Unorm},
        {7, e_FormatR8Unorm, e_FormatR8Unorm, e_FormatR8Unorm},
        {8, e_FormatR8G8Unorm, e_FormatR8G8Unorm, 0},
        {9, e_FormatR8G8B8G8Unorm, e_FormatR8G8B8G8Unorm, 0},
        {10, e_FormatR16G16Unorm, e_FormatR16G16Unorm, 0},
        {13, e_FormatR16Float, e_FormatR16Float, e_FormatR16Float},
        {14, e_FormatR16G16Float, e_FormatR16G16Float, 0},
        {15, e_FormatR16G16B16A16Float, e_FormatR16G16B16A16Float, e_FormatR16G16B16A16Float},
        {18, e_FormatR32Float, e_FormatR32Float, e_FormatR32Float},
        {19, e_FormatR32G32Float, e_FormatR32G32Float, 0},
        {20, e_FormatR32G32B32A32Float, e_FormatR32G32B32A32Float, 0},
        {21, e_FormatR24UnormX8Typeless, 0, e_FormatR32Typeless},
        {22, e_FormatD24UnormS8Uint, 0, e_FormatR24G8Typeless},
        {3, 0, 0, 0},
        {99, 0, 0, 0},
    };
    for (const SCase& c : cases)
    {
        ITexture2D* tex = nullptr;
        EXPECT_EQ(c.staging != 0, CreateStagingTexture(&tex, Desc(c.code))) << c.code;
        // Code 1 has to return true and still leave the pointer null, so the result and the
        // texture are checked separately.
        if (c.staging > 1)
        {
            ASSERT_NE(nullptr, tex) << c.code;
            EXPECT_EQ(c.staging, tex->GetDesc().m_nFormat) << c.code;
            EXPECT_EQ(uint32_t(e_UsageStaging), tex->GetDesc().m_nUsage);
            EXPECT_EQ(uint32_t(e_CpuAccessRead | e_CpuAccessWrite), tex->GetDesc().m_nCpuAccess);
        }
        else
            EXPECT_EQ(nullptr, tex) << c.code;
        SafeRelease(tex);
        IShaderResourceView* view = nullptr;
        EXPECT_EQ(c.dynamic != 0, CreateDynamicTexture(&tex, &view, Desc(c.code))) << c.code;
        if (c.dynamic)
        {
            EXPECT_EQ(c.dynamic, tex->GetDesc().m_nFormat);
            EXPECT_EQ(c.dynamic, view->GetFormat());
        }
        SafeRelease(view);
        SafeRelease(tex);
        STargetViews views;
        STargetShaderViews shaderViews;
        EXPECT_EQ(c.target != 0, CreateTargetTexture(&views, &tex, &shaderViews, Desc(c.code))) << c.code;
        if (c.target)
        {
            EXPECT_EQ(c.target, tex->GetDesc().m_nFormat) << c.code;
        }
        SafeRelease(tex);
        // Which views get filled depends on the code, so each goes through SafeRelease instead of
        // a direct Release.
        SafeRelease(views.m_pRenderTarget);
        SafeRelease(views.m_pDepth);
        SafeRelease(views.m_pDepthReadOnly);
        SafeRelease(shaderViews.m_pColourOrDepth);
        SafeRelease(shaderViews.m_pStencil);
    }
}

TEST_F(TextureTest, DepthStencilTargetHasAllItsViews)
{
    STargetViews v;
    STargetShaderViews s;
    // The texture pointer may be null when the caller wants only the views.
    ASSERT_TRUE(CreateTargetTexture(&v, nullptr, &s, Desc(22)));
    ASSERT_NE(nullptr, v.m_pDepth);
    // The format table shows a typeless R24G8 texture for code 22, so each view picks its own
    // typed reading of the same bits: D24S8 for depth testing, one format for sampling depth and
    // one for stencil.
    EXPECT_EQ(uint32_t(Gpu::e_FormatD24UnormS8Uint), v.m_pDepth->GetFormat());
    ASSERT_NE(nullptr, v.m_pDepthReadOnly);
    // Compared for equality, so the view must be read-only for depth alone, with no stencil flag
    // beside it.
    EXPECT_EQ(uint32_t(Gpu::e_DsvReadOnlyDepth), v.m_pDepthReadOnly->GetFlags());
    EXPECT_EQ(uint32_t(Gpu::e_FormatR24UnormX8Typeless), s.m_pColourOrDepth->GetFormat());
    EXPECT_EQ(uint32_t(Gpu::e_FormatX24TypelessG8Uint), s.m_pStencil->GetFormat());
    EXPECT_EQ(nullptr, v.m_pRenderTarget);
    for (Gpu::IObject* o : std::initializer_list<Gpu::IObject*>{v.m_pDepth, v.m_pDepthReadOnly, s.m_pColourOrDepth, s.m_pStencil})
        o->Release();
}

TEST(TextureLevel10, NoReadOnlyDepthViewBelow11)
{
    Gpu::ResetDeviceTestHooks();
    // Has to come before Create, since a device's feature level is settled when it is created.
    Gpu::DeviceTestHooks().m_nMaxFeatureLevel = Gpu::e_FeatureLevel10_0;
    {
        // The inner scope destroys the display before the hooks are reset.
        CDisplay display;
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = p.m_Desc.m_nHeight = 8;
        ASSERT_EQ(0, display.Create(p));
        STargetViews v;
        STargetShaderViews s;
        // R32Typeless, the target format of code 21, has no stencil bits, so the missing stencil
        // view follows from the format and not from the lowered level.
        ASSERT_TRUE(CreateTargetTexture(&v, nullptr, &s, Desc(21)));
        EXPECT_NE(nullptr, v.m_pDepth);
        EXPECT_EQ(nullptr, v.m_pDepthReadOnly);
        EXPECT_EQ(nullptr, s.m_pStencil);
        v.m_pDepth->Release();
        s.m_pColourOrDepth->Release();
    }
    Gpu::ResetDeviceTestHooks();
}

TEST_F(TextureTest, CubeAndSixSliceFlags)
{
    Gpu::ITexture2D* tex = nullptr;
    // Flags value 3 makes a cube: even the staging creator then gives default usage without CPU
    // access. Value 4 below also gives six slices but stays a staging texture.
    ASSERT_TRUE(CreateStagingTexture(&tex, Desc(2, 3)));
    EXPECT_EQ(6u, tex->GetDesc().m_nArraySize);
    EXPECT_EQ(uint32_t(Gpu::e_MiscTextureCube), tex->GetDesc().m_nMiscFlags);
    EXPECT_EQ(uint32_t(Gpu::e_UsageDefault), tex->GetDesc().m_nUsage);
    EXPECT_EQ(0u, tex->GetDesc().m_nCpuAccess);
    tex->Release();
    ASSERT_TRUE(CreateStagingTexture(&tex, Desc(2, 4)));
    EXPECT_EQ(6u, tex->GetDesc().m_nArraySize);
    EXPECT_EQ(uint32_t(Gpu::e_UsageStaging), tex->GetDesc().m_nUsage);
    tex->Release();
    // Six dynamic slices: accepted with a warning (a strict driver takes one).
    ASSERT_TRUE(CreateDynamicTexture(&tex, nullptr, Desc(2, 4)));
    EXPECT_EQ(6u, tex->GetDesc().m_nArraySize);
    EXPECT_EQ(uint32_t(Gpu::e_UsageDynamic), tex->GetDesc().m_nUsage);
    EXPECT_TRUE(DeviceSaid("dynamic texture of 1 mips and 6 slices"));
    tex->Release();
    STextureBitmapDesc bad = Desc(2);
    bad.m_nWidth = 0;
    EXPECT_FALSE(CreateStagingTexture(&tex, bad));
    // The variable still held the address released above, so this shows that a refused call clears
    // the output pointer itself.
    EXPECT_EQ(nullptr, tex);
}

class GeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT ends the set-up at the first failure, so the table is not attempted without both
        // arenas (4 MiB and 1 MiB).
        ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
        ASSERT_TRUE(MorvaEngine::CreateFrameArena(1u << 20, 1));
        ASSERT_TRUE(CreateGeometryTable(kGeometryRecords));
    }
};

TEST_F(GeometryTest, RecordsAreTakenAndFreedInOrder)
{
    // The index count follows from the second argument and the primitive kind: 2 primitives with
    // flags 0 give 2 * 3 = 6, and 1 with flags 1 gives 1 * 2 = 2.
    EXPECT_EQ(0, AllocGeometryRecord(4, 2, 0));
    EXPECT_EQ(1, AllocGeometryRecord(2, 1, 1));
    const GeometryRecord* lines = GetGeometryRecord(1);
    EXPECT_EQ(2, lines->m_nIndexCount); // lines: two indices a primitive
    EXPECT_EQ(6, GetGeometryRecord(0)->m_nIndexCount);
    // A record requested with flags 0 holds the in-use mark and nothing else.
    EXPECT_EQ(kGeometryInUse, GetGeometryRecord(0)->m_nFlags);
    ASSERT_EQ(2, AllocGeometryRecord(1, 1, 0xFFFFFFFFu));
    EXPECT_EQ(0x3FFFFu | kGeometryInUse, GetGeometryRecord(2)->m_nFlags); // flags kept to their low 18 bits
    void* a = GetGeometryStreamA(0);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
    EXPECT_EQ(a, GetGeometryStreamA(0)); // made once
    EXPECT_NE(nullptr, GetGeometryIndices(0));
    int frameValue = 0;
    SetGeometryPositions(0, &frameValue);
    EXPECT_TRUE(GetGeometryRecord(0)->m_nFlags & kGeometryExternalPositions);
    SetGeometryUserValue(0, 42);
    EXPECT_EQ(42, GetGeometryRecord(0)->m_nUserValue);
    ReleaseGeometryRecord(GetGeometryRecord(0));
    // The slot is already free but its record can still be read.
    EXPECT_EQ(1, GetGeometryRecord(0)->m_nUserInt);
    EXPECT_FALSE(GetGeometryRecord(0)->m_pCallback(GetGeometryRecord(0)));
    // Slots 0 to 2 had been taken, so a plain next-unused search would have given 3.
    EXPECT_EQ(0, AllocGeometryRecord(3, 1, 0)); // the freed record comes back first
    // Valid indices end at kGeometryRecords - 1; one past that gives null.
    EXPECT_EQ(nullptr, GetGeometryRecord(kGeometryRecords));
    // A zero first count is refused with -1 even though slots are free.
    EXPECT_EQ(-1, AllocGeometryRecord(0, 1, 0));
}

TEST_F(GeometryTest, FullTableRefuses)
{
    // A fresh table hands out indices in rising order from 0, with no gaps.
    for (int i = 0; i < kGeometryRecords; ++i)
        ASSERT_EQ(i, AllocGeometryRecord(1, 1, 0));
    EXPECT_EQ(-1, AllocGeometryRecord(1, 1, 0));
    // With all other slots taken, the next request can only succeed by finding this one in the
    // middle of the table.
    ReleaseGeometryRecord(GetGeometryRecord(1234));
    EXPECT_EQ(1234, AllocGeometryRecord(1, 1, 0));
}

} // namespace
