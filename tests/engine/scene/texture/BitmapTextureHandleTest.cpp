/*
 * Checks how bitmaps and texture handles are given out, found, bound and released. A texture
 * handle names a bitmap and carries sampling settings, so binding the handle ends at that bitmap's
 * shader view. Both tables look for a free slot onward from the last one given, and a level mark
 * lets what was made after it be released together. The tables, the default and refresh bitmaps
 * and the device are shared state, which is why tests remake tables or put settings back at their
 * end.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/scene/assets/AssetTables.h"
#include "engine/scene/texture/BitmapDevice.h"
#include "engine/scene/world/Rasterizer.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

namespace
{
using BitmapTableTest = AssetTablesTest;

bool s_bCallbackAnswer = false;
// Counts over the whole program run. Its address also serves as a recognisable shader view, which
// the tests compare but do not read through.
int s_nCallbackCalls = 0;
bool Callback(BitmapHandle)
{
    ++s_nCallbackCalls;
    return s_bCallbackAnswer;
}
} // namespace

TEST_F(BitmapTableTest, HandlesRotateAndRefuseWhenFull)
{
    // Replaces the fixture's 64 slots with four, few enough to fill.
    ASSERT_TRUE(InitBitmapTable(4));
    EXPECT_EQ(BitmapCreate("a"), 0);
    EXPECT_EQ(BitmapCreate(nullptr), 1);
    BitmapRelease(0);
    // Slot 0 is found again only after wrapping past the last slot.
    EXPECT_EQ(BitmapCreate("c"), 2);
    EXPECT_EQ(BitmapCreate("d"), 3);
    EXPECT_EQ(BitmapCreate("e"), 0);
    EXPECT_EQ(BitmapCreate("f"), -1);
    EXPECT_EQ(BitmapGetUsedCount(), 4);
    EXPECT_EQ(BitmapGetMaxId(), 4);
    EXPECT_EQ(BitmapGet(4), nullptr);
    EXPECT_EQ(BitmapGet(-2), nullptr);
    BitmapRelease(17); // nothing
}

TEST_F(BitmapTableTest, NamesAreFoundInAnyCase)
{
    const BitmapHandle h = BitmapCreate("Textures/Rock_Diffuse.DDS");
    ASSERT_GE(h, 0);
    EXPECT_STREQ(BitmapGet(h)->m_sName, "textures/rock_diffuse.dds");
    EXPECT_EQ(BitmapFindByName("TEXTURES/rock_DIFFUSE.dds"), h);
    EXPECT_EQ(BitmapFindByName("textures/rock.dds"), -1);
    // Names beyond the limits are refused rather than cut.
    EXPECT_EQ(BitmapFindByName(std::string(512, 'a').c_str()), -1);
    EXPECT_EQ(BitmapCreate(std::string(1024, 'b').c_str()), -1);
    EXPECT_GE(BitmapCreate(std::string(1023, 'b').c_str()), 0);
    // These 511 characters begin the 1023-character name just stored, and a beginning alone is no
    // match.
    EXPECT_EQ(BitmapFindByName(std::string(511, 'b').c_str()), -1);
}

TEST_F(BitmapTableTest, BindingAndLevelSizes)
{
    const BitmapHandle hDefault = BitmapCreate("default");
    BitmapSetShaderView(hDefault, &s_nCallbackCalls);
    SetDefaultBitmap(hDefault);
    BitmapSetUpdateCallback(hDefault, &Callback);
    s_bCallbackAnswer = true;
    // Handle -1 falls back to the default bitmap. Its callback answers true, which makes the bind
    // return false, yet the view is in slot 2 afterwards.
    EXPECT_FALSE(BitmapBindTexture(-1, 2));
    EXPECT_EQ(GetBoundTextureView(2), &s_nCallbackCalls);
    EXPECT_EQ(s_nCallbackCalls, 1);

    BitmapDesc colour;
    colour.m_nHandle = BitmapCreate("target");
    colour.m_nFlags = 0x2;
    colour.m_nWidth = colour.m_nHeight = 8;
    ASSERT_TRUE(colour.CreateGpuObjects());
    BitmapBindDepthTarget(colour.m_nHandle); // a colour target is no depth target
    EXPECT_EQ(GetBoundDepthView(), nullptr);
    BitmapBindRenderTarget(colour.m_nHandle, 0);
    EXPECT_NE(GetBoundRenderTargetView(0), nullptr);
    int32_t aViewport[4];
    GetBoundViewport(aViewport);
    EXPECT_EQ(aViewport[2], 8);
    // Copies size and flags, so the format alone makes this one a depth target.
    BitmapDesc depth = colour;
    depth.m_nHandle = BitmapCreate("depth");
    depth.m_nFormat = 21;
    ASSERT_TRUE(depth.CreateGpuObjects());
    BitmapBindDepthTarget(depth.m_nHandle);
    void* pDepth = GetBoundDepthView();
    EXPECT_NE(pDepth, nullptr);
    BitmapBindDepthTargetReadOnly(depth.m_nHandle);
    // The read-only bind uses a view of its own for the same bitmap.
    EXPECT_NE(GetBoundDepthView(), pDepth);
    BitmapBindDepthTarget(-1);
    EXPECT_EQ(GetBoundDepthView(), nullptr);
    // A texture made without flag 0x1 or 0x2 cannot be locked.
    BitmapDesc plain = colour;
    plain.m_nHandle = BitmapCreate("plain");
    plain.m_nFlags = 0;
    ASSERT_TRUE(plain.CreateGpuObjects());
    EXPECT_EQ(BitmapLock(plain.m_nHandle, 0, 0), nullptr);
    EXPECT_NE(BitmapLock(colour.m_nHandle, 0, 0), nullptr);

    CBitmap sizes;
    sizes.m_Desc.m_nWidth = sizes.m_Desc.m_nHeight = 256;
    sizes.m_Desc.m_nFormat = 5;
    // Level 2 of 256 is 256 >> 2 = 64, and 64 x 64 at one byte a texel is 4096.
    EXPECT_EQ(sizes.GetLevelSize(2), 4096u);
    sizes.m_Desc.m_nWidth = sizes.m_Desc.m_nHeight = 1;
    sizes.m_Desc.m_nFormat = 2;
    // 1 >> 3 would be 0; the level keeps at least one texel, here of 4 bytes.
    EXPECT_EQ(sizes.GetLevelSize(3), 4u);
}

namespace
{
// A device whose targets read back as their handle's byte in every texel.
class CPatternDevice : public IBitmapDevice
{
public:
    bool CreateTarget(int32_t nHandle, int32_t, int32_t, int32_t, SBitmapTargetViews* pOut) override
    {
        // The view handed out points at this byte, which is how ReadTarget knows the handle. Eight
        // slots are reused in turn, so a ninth target would overwrite the first one's byte.
        m_aHandles[m_nTargets % 8] = static_cast<uint8_t>(nHandle);
        pOut->m_pRenderTargetView = pOut->m_pShaderView = &m_aHandles[m_nTargets++ % 8];
        return true;
    }
    // CPU-written textures are refused: these tests read targets only.
    bool CreateTexture(int32_t, int32_t, int32_t, int32_t, SBitmapTargetViews*) override { return false; }
    void ReleaseTarget(SBitmapTargetViews*) override {}
    bool ReadTarget(const SBitmapTargetViews& v, void* pOut, uint32_t nPitch, int32_t nRows) override
    {
        ++m_nReads;
        std::memset(pOut, *static_cast<const uint8_t*>(v.m_pRenderTargetView), size_t(nPitch) * size_t(nRows));
        return true;
    }
    void WriteTarget(const SBitmapTargetViews&, const void*, uint32_t) override {}
    void BindTexture(void*, int) override {}
    void BindRenderTarget(void*, int, int32_t, int32_t) override {}
    void BindDepthTarget(void*) override {}
    void Unbind(void*) override {}

    uint8_t m_aHandles[8] = {};
    int m_nTargets = 0;
    int m_nReads = 0;
};
} // namespace

// A device target keeps no CPU copy of its texels until it is locked; a lock reads the target into a copy
// of the target's current size.
TEST_F(BitmapTableTest, DeviceTargetTexelsAreMadeByTheFirstLock)
{
    CPatternDevice device;
    // The device setting is program-wide and the device here lives on the stack, so the old one
    // has to be back before the test returns.
    IBitmapDevice* pBefore = GetBitmapDevice();
    SetBitmapDevice(&device);
    BitmapDesc target;
    target.m_nHandle = BitmapCreate("device target");
    target.m_nFlags = 0x2;
    target.m_nWidth = target.m_nHeight = 8;
    ASSERT_TRUE(target.CreateGpuObjects());
    EXPECT_TRUE(BitmapGet(target.m_nHandle)->m_aTexels.empty()) << "no copy before a lock";
    uint32_t nPitch = 0;
    auto* pTexels = static_cast<const uint8_t*>(BitmapLock(target.m_nHandle, 0, 0, &nPitch));
    ASSERT_NE(pTexels, nullptr);
    EXPECT_EQ(device.m_nReads, 1);
    // Eight texels of 4 bytes make a row of 32, so byte 31 of row 7 is the last.
    EXPECT_EQ(pTexels[nPitch * 7 + 31], static_cast<uint8_t>(target.m_nHandle)) << "the last texel read back";
    BitmapUnlock(target.m_nHandle, 0);

    // Made again larger: the old copy goes, and the next lock covers every row of the new size.
    target.m_nWidth = target.m_nHeight = 64;
    ASSERT_TRUE(target.CreateGpuObjects());
    EXPECT_TRUE(BitmapGet(target.m_nHandle)->m_aTexels.empty());
    pTexels = static_cast<const uint8_t*>(BitmapLock(target.m_nHandle, 0, 0, &nPitch));
    ASSERT_NE(pTexels, nullptr);
    EXPECT_EQ(device.m_nReads, 2);
    EXPECT_EQ(BitmapGet(target.m_nHandle)->m_aTexels.size(), size_t(nPitch) * 64u);
    EXPECT_EQ(pTexels[nPitch * 63 + 255], static_cast<uint8_t>(target.m_nHandle));
    BitmapUnlock(target.m_nHandle, 0);
    // Released while the device that made the target is still installed.
    BitmapRelease(target.m_nHandle);
    SetBitmapDevice(pBefore);
}

TEST_F(BitmapTableTest, RefreshBitmapBindsItselfOncePerFrame)
{
    const BitmapHandle h = BitmapCreate("refresh");
    BitmapSetShaderView(h, &s_nCallbackCalls);
    BitmapBindTexture(-1, 0); // nothing bound yet
    EXPECT_TRUE(BitmapBindTexture(h, 3)); // not the refresh bitmap: the default callback answers false
    SetRefreshBitmap(h);
    EXPECT_FALSE(BitmapBindTexture(h, 3));
    // The bind asked for slot 3, but the refresh puts the view in slot 0.
    EXPECT_EQ(GetBoundTextureView(0), &s_nCallbackCalls);
    EXPECT_TRUE(BitmapBindTexture(h, 3)); // the same frame: once only
    // The setting is global; left in place it could affect the binds of later tests.
    SetRefreshBitmap(-1);
}

// The drawing side binds while the game thread builds the next frame: the refresh follows the drawn frame
// (the hand-off's copy of the frame counter), however far the game's own counter has moved meanwhile.
TEST_F(BitmapTableTest, RefreshBitmapFollowsTheDrawnFrameNotTheGamesCounter)
{
    // The drawn frame has to come from the rasterizer made next, so none may be left over.
    ASSERT_EQ(g_pRasterizer, nullptr);
    CRasterizer rasterizer(4);
    const BitmapHandle h = BitmapCreate("refresh");
    BitmapSetShaderView(h, &s_nCallbackCalls);
    SetRefreshBitmap(h);
    rasterizer.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    rasterizer.SnapshotDrawnFrame(); // frame 1 handed off
    EXPECT_FALSE(BitmapBindTexture(h, 3)) << "refreshed once in the drawn frame";
    rasterizer.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f); // the game goes on with frame 2
    EXPECT_TRUE(BitmapBindTexture(h, 3)) << "still frame 1 on the drawing side: not again";
    rasterizer.SnapshotDrawnFrame(); // frame 2 handed off
    // The drawn counter has gone from 1 to 2, which allows one more refresh.
    EXPECT_FALSE(BitmapBindTexture(h, 3));
    SetRefreshBitmap(-1);
}

TEST_F(BitmapTableTest, LevelReleaseKeepsWhatCameBefore)
{
    ASSERT_TRUE(InitBitmapTable(8));
    ASSERT_TRUE(InitTextureHandleTable(8));
    const BitmapHandle hKeep = BitmapCreate("keep");
    const int32_t tKeep = AllocTextureHandle(hKeep);
    // What is made after these two marks belongs to the level; "keep" and its texture handle lie
    // before them.
    RecordBitmapLevelStart();
    TextureHandleBeginLevel();
    const BitmapHandle hLevel = BitmapCreate("level");
    const int32_t tLevel = AllocTextureHandle(hLevel);
    AllocTextureHandle(hLevel);
    ReleaseLevelBitmaps();
    ReleaseLevelTextureHandles();
    EXPECT_EQ(BitmapFindByName("keep"), hKeep);
    EXPECT_EQ(BitmapFindByName("level"), -1);
    EXPECT_EQ(GetTextureHandleCount(), tKeep + 1);
    // Releasing a level also moves the search back to the mark; plain rotation would hand out the
    // slot after hLevel.
    EXPECT_EQ(BitmapCreate("next"), hLevel);
    EXPECT_EQ(AllocTextureHandle(hLevel), tLevel);
}

TEST_F(BitmapTableTest, TextureHandlesAllocateInRotation)
{
    ASSERT_TRUE(InitTextureHandleTable(4));
    EXPECT_EQ(AllocTextureHandle(10), 0);
    EXPECT_EQ(AllocTextureHandle(11), 1);
    EXPECT_EQ(AllocTextureHandle(10), 2);
    ReleaseTextureHandle(1);
    // Slot 1 is free, but the search goes on from 2 and takes 3 first.
    EXPECT_EQ(AllocTextureHandle(12), 3);
    EXPECT_EQ(AllocTextureHandle(13), 1);
    // Full: refused, the live handles keep their bitmaps.
    EXPECT_EQ(AllocTextureHandle(14), -1);
    EXPECT_EQ(GetTextureHandleBitmap(1), 13);
    // Handles 0 and 2 both name bitmap 10; the lower is returned.
    EXPECT_EQ(FindTextureHandleByBitmap(10), 0);
    EXPECT_EQ(FindTextureHandleByBitmap(99), -1);
    // Out of range gives -1, unlike the empty slot below, which reads as bitmap 0.
    EXPECT_EQ(GetTextureHandleBitmap(4), -1);
    EXPECT_EQ(GetTextureHandleBitmap(-3), -1);
    ReleaseTextureHandle(2);
    EXPECT_EQ(GetTextureHandleBitmap(2), 0); // an empty slot gets a default entry
}

TEST_F(BitmapTableTest, TextureHandleSettings)
{
    const int32_t h = AllocTextureHandle(0);
    int32_t modes[3];
    ASSERT_TRUE(SetTextureHandleAddressModes(h, 2, 3, 3));
    ASSERT_TRUE(GetTextureHandleAddressModes(h, modes));
    EXPECT_EQ(modes[0], 2);
    EXPECT_EQ(modes[1], 2);
    EXPECT_EQ(modes[2], 2);
    ASSERT_TRUE(SetTextureHandleFilter(h, 3, 0, 7));
    // Points at the live entry, so the second filter call further down shows through it without
    // another look-up.
    const TextureHandleEntry* p = GetTextureHandleEntry(h);
    EXPECT_EQ(p->m_aFilter[0], 3);
    EXPECT_EQ(p->m_aFilter[1], 0);
    EXPECT_EQ(p->m_aFilter[2], 0);
    // Bit 0 follows the filter: set after 3, 0, 7 and clear after 1, 2, 4.
    EXPECT_EQ(p->m_nFlags & 1u, 1u);
    ASSERT_TRUE(SetTextureHandleFilter(h, 1, 2, 4));
    EXPECT_EQ(p->m_nFlags & 1u, 0u);
    EXPECT_FALSE(SetTextureHandleAnisotropy(-1, 2.0f));

    const BitmapHandle hBitmap = BitmapCreate("bound");
    BitmapSetShaderView(hBitmap, &modes);
    SetDefaultTextureHandle(AllocTextureHandle(hBitmap));
    // -1 falls back to the default texture handle, and through it to the bitmap's view.
    BindTextureHandle(-1, 5);
    EXPECT_EQ(GetBoundTextureView(5), &modes);
}

TEST_F(BitmapTableTest, LevelSwitchAndCloseReleaseTheLevelsAssets)
{
    // With the hooks in place the mode switch below sets the level marks that
    // LevelReleaseKeepsWhatCameBefore sets by hand.
    InstallAssetTableHooks();
    InstallAssetTableHooks(); // once only
    const BitmapHandle hKeep = BitmapCreate("persistent");
    AllocTextureHandle(hKeep);
    SMeshRecordDesc desc;
    const MeshHandle hMesh = MeshAddRecord(desc);
    SetLevelResourceMode(true);
    const BitmapHandle hLevel = BitmapCreate("level");
    const int32_t tLevel = AllocTextureHandle(hLevel);
    const MeshHandle hLevelMesh = TakeNextMeshId();
    MeshSetName(hLevelMesh, "level mesh");
    const float f = 1;
    AddGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes), &f);
    ReleaseLevelAssetTables();
    EXPECT_EQ(BitmapFindByName("level"), -1);
    EXPECT_EQ(BitmapFindByName("persistent"), hKeep);
    // The count is one past the last kept handle, which is where the level's first one was.
    EXPECT_EQ(GetTextureHandleCount(), tLevel);
    EXPECT_EQ(MeshGetName(hLevelMesh), nullptr);
    EXPECT_NE(MeshGetRecord(hMesh), nullptr);
    // The mesh number taken for the level is free to be given again.
    EXPECT_EQ(GetNextMeshId(), hLevelMesh);
    EXPECT_EQ(GetGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes)), nullptr);
}
