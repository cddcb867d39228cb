// The editor's map-picture export: the conditions that gate it, the layer drawn into its target, the file.
#include "../../../engine/render/FrameFixture.h"

#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "game/levels/map/LevelMapPicture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// The view bound to slot 0 when the callback last ran, and how often it ran. They are file-scope
// because the draw callback is a plain function pointer with no object behind it, so SetUp has to
// reset them for the next test.
void* s_pSeenTarget = nullptr;
int s_nSeen = 0;
int SeeTarget(SDrawCallbackContext*)
{
    s_pSeenTarget = GetBoundRenderTargetView(0);
    ++s_nSeen;
    return -1;
}

class LevelMapPictureTest : public FrameFixture
{
protected:
    RenderTargetPoolEntry m_Target;
    LevelMapPicture m_Picture;
    std::filesystem::path m_File;

    void SetUp() override
    {
        FrameFixture::SetUp();
        // The tables come before the target, which receives its bitmap index from Create; the
        // assertion on m_nBitmap below depends on that order.
        ASSERT_TRUE(InitBitmapTable(32));
        ASSERT_TRUE(InitTextureHandleTable(32));
        // A base of 0 or more means an earlier test in this process has already registered the
        // semantics, so they are not registered twice.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        RenderTargetDesc d;
        d.m_nWidth = d.m_nHeight = 16;
        d.m_bInUse = 1;
        d.Create(&m_Target);
        ASSERT_GE(m_Target.m_nBitmap, 0);
        // The process id keeps test processes that run at the same time from writing and deleting
        // one another's file.
        m_File = std::filesystem::path(::testing::TempDir()) / ("map_" + std::to_string(::getpid()) + ".bmp");
        s_nSeen = 0;
        s_pSeenTarget = nullptr;
    }
    void TearDown() override
    {
        // The picture is a member of the fixture, so the global pointer must be dropped before the
        // fixture is destroyed.
        SetLevelMapPicture(nullptr);
        // The error_code overload does not throw, and a test that wrote no file has nothing to
        // remove.
        std::error_code ec;
        std::filesystem::remove(m_File, ec);
        FrameFixture::TearDown();
    }
    // Queues one command on layer 30 whose callback is SeeTarget, so s_nSeen counts the times the
    // layer is drawn. It returns void because ASSERT_NE needs that.
    static void Layer30()
    {
        DrawCommand* c = NewDrawCommand(1, e_DrawLayers, 30);
        ASSERT_NE(c, nullptr);
        static_cast<DynamicDraw*>(c->m_pPayload)->m_pfnCallback = &SeeTarget;
    }
};

// The draws leave out one condition after another: first everything, then the target, then the
// layer's commands, and at last the file name while target and commands are both there.
TEST_F(LevelMapPictureTest, NothingWithoutTargetNameOrLayerCommands)
{
    m_Picture.Draw(); // nothing set
    ASSERT_TRUE(m_Picture.SetFileName(m_File.string().c_str()));
    m_Picture.Draw(); // no target
    m_Picture.m_pTarget = &m_Target;
    m_Picture.Draw(); // layer 30 empty
    EXPECT_EQ(m_Picture.GetExportCount(), 0);
    Layer30();
    ASSERT_TRUE(m_Picture.SetFileName(""));
    m_Picture.Draw(); // no file asked for
    EXPECT_EQ(m_Picture.GetExportCount(), 0);
    EXPECT_EQ(s_nSeen, 0);
    EXPECT_FALSE(std::filesystem::exists(m_File));
}

TEST_F(LevelMapPictureTest, FrameStepDrawsLayerIntoTheTargetAndWritesTheFile)
{
    m_Picture.m_pTarget = &m_Target;
    ASSERT_TRUE(m_Picture.SetFileName(m_File.string().c_str()));
    SetLevelMapPicture(&m_Picture);
    EXPECT_EQ(GetLevelMapPicture(), &m_Picture);
    Layer30();
    MainSceneFlush(SnapshotRenderFrame()); // between levels: no frame targets, the map step still runs
    EXPECT_EQ(s_nSeen, 1);
    // Binding the same bitmap to slot 7 makes its view readable there, so it can be compared with
    // the view the callback saw in slot 0.
    BitmapBindRenderTarget(m_Target.m_nBitmap, 7);
    EXPECT_EQ(s_pSeenTarget, GetBoundRenderTargetView(7));
    EXPECT_EQ(m_Picture.GetExportCount(), 1);
    EXPECT_EQ(std::string(m_Picture.GetLastWrittenFile()), m_File.string());
    // A 24-bit BMP of the target's size: 54-byte header and 16 rows of 48 bytes.
    EXPECT_EQ(std::filesystem::file_size(m_File), 54u + 16u * 48u);
    std::ifstream in(m_File, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST_F(LevelMapPictureTest, OverlongNameAndUnwritableFileAreRefused)
{
    // A name of kFileNameCapacity characters leaves no room for the terminating zero; it is
    // refused whole, not cut, and the stored name stays empty.
    EXPECT_FALSE(m_Picture.SetFileName(std::string(LevelMapPicture::kFileNameCapacity, 'a').c_str()));
    EXPECT_STREQ(m_Picture.GetFileName(), "");
    m_Picture.m_pTarget = &m_Target;
    ASSERT_TRUE(m_Picture.SetFileName("/nonexistent-folder/x/map.bmp"));
    Layer30();
    m_Picture.Draw();
    // A failed write goes to its own counter and does not count as an export.
    EXPECT_EQ(m_Picture.GetExportCount(), 0);
    EXPECT_EQ(m_Picture.GetWriteFailures(), 1);
}
} // namespace
