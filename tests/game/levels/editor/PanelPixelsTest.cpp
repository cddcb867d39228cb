// The editor's panels as the OpenGL device draws them, read back from PNG screenshots of the presented frame:
// the background fills each panel's rectangle in its grey and nothing beside it, the frame's white lines stand at
// its edges and under its title row; an items group's variant thumbnail, lit as the level's meshes are,
// stands in its cell of the panel (and only while the group has the variant), the group's other cells
// showing the background.
//
// The OpenGL device runs headless (EGL surfaceless, llvmpipe without a GPU). Where no context can be made
// the test fails with the reason; set ROOKFIELD_SKIP_GL_TESTS=1 to skip it instead on such a machine.
#include "tests/engine/render/LitLevelScene.h"

#include "game/levels/level/DebugDraw.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/editor/DisplayList.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/scene/texture/ResourceTextureUpload.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The panel's camera: from above the menu level's floor, looking away from its room (nothing of the scene
// behind the panel), a 60-degree view out to 1,000 units as the panels need (their background stands 200
// units in front of the eye). The panels build their axes as right = up x forward; the view-projection
// is made from those same axes, so that a panel point lands on the pixel the panel computed.
const SVec3 kPanelPixelsEye{0.0f, 6.0f, -13.0f}, kPanelPixelsTarget{0.0f, 6.0f, -113.0f};

void PanelViewProjection(float* pOut)
{
    float afRows[9];
    GetPanelViewRotation(afRows); // right, up, forward
    const SVec3 right{afRows[0], afRows[1], afRows[2]}, up{afRows[3], afRows[4], afRows[5]};
    const SVec3 back{-afRows[6], -afRows[7], -afRows[8]};
    auto dot = [](const SVec3& a, const SVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float view[16] = {right.x, right.y, right.z, -dot(right, kPanelPixelsEye), up.x,   up.y,   up.z,   -dot(up, kPanelPixelsEye),
                            back.x,  back.y,  back.z,  -dot(back, kPanelPixelsEye),  0.0f,   0.0f,   0.0f,   1.0f};
    const float fNear = 0.5f, fFar = 1000.0f, fAspect = 4.0f / 3.0f;
    const float h = 1.0f / std::tan(1.0471976f * 0.5f), q = fFar / (fNear - fFar);
    const float proj[16] = {h / fAspect, 0, 0, 0, 0, h, 0, 0, 0, 0, q, q * fNear, 0, 0, -1, 0};
    LitScene::Multiply(proj, view, pOut);
}

class PanelPixelsTest : public ::testing::Test
{
protected:
    LitScene::CLitLevelScene m_Scene;
    std::filesystem::path m_Png;
    bool m_bLines = false;

    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        std::string sWhy;
        if (!m_Scene.Start(Gpu::e_DeviceOpenGL, &sWhy))
        {
            m_Scene.Stop();
            if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
                GTEST_SKIP() << "no OpenGL device: " << sWhy;
            FAIL() << "the scene cannot be made on the OpenGL device: " << sWhy;
        }
        // The language bank's interface textures on the device, as start-up makes them: the 2D lines sample
        // its plain white texture.
        InstallResourceTextureUploader();
        InitResourceBanks();
        RegisterStandardResourceHandlers(0);
        ASSERT_TRUE(LoadResourceFile((std::string(szData) + "/Layer1/Local_PC").c_str(), ".eng",
                                     int32_t(1u << e_ResourceTexture), -1));
        m_Scene.SetSun(0.0f, -0.894427f, -0.447214f);
        m_Scene.m_bSubmitCrate = false;
        SetPanelView(kPanelPixelsEye, kPanelPixelsTarget, 60.0f);
        PanelViewProjection(LitScene::g_aViewProjection);
        CMorvaInstanceTable::Create().Init();
        InstallSpriteBatchEffects();
        m_bLines = AreDebugLinesEnabled();
        EnableDebugLines(true);
        m_Png = std::filesystem::temp_directory_path() / ("panelpixels_" + std::to_string(::getpid()) + ".png");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove(m_Png, ec);
        m_Scene.m_fnSubmitMore = nullptr;
        ClearDebugLineBuffers();
        EnableDebugLines(m_bLines);
        CEditorItemsGroup::ReleasePlaceholder();
        CMorvaInstanceTable::Destroy();
        RemoveSpriteBatchEffects();
        SetPanelView(SVec3(0.0f, 12000.0f, -12000.0f), SVec3(), 40.0f); // the panels' own default view
        UnloadResourceTypes(0, ~0u); // its device textures go before the device
        InitResourceBanks();
        RemoveResourceTextureUploader();
        m_Scene.Stop();
    }

    // The frame with the panel drawn into it, saved as a PNG and read back (RGBA bytes).
    std::vector<uint8_t> Screenshot(CDisplayList& panel)
    {
        m_Scene.m_fnSubmitMore = [&panel] {
            ClearDebugLineBuffers();
            panel.Draw();
        };
        m_Scene.DrawFrame();
        for (const Gpu::SDeviceMessage& m : m_Scene.m_pDisplay->m_pDevice->GetMessages())
            EXPECT_NE(m.m_nSeverity, Gpu::e_MessageError) << m.m_sText;
        EXPECT_TRUE(m_Scene.m_pDisplay->m_pSwapChain->SaveFramePng(m_Png.string().c_str()));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> pixels;
        if (!png_image_begin_read_from_file(&image, m_Png.string().c_str()))
            return pixels;
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            pixels.clear();
        EXPECT_EQ(int(image.width), m_Scene.m_nWidth);
        EXPECT_EQ(int(image.height), m_Scene.m_nHeight);
        return pixels;
    }
    // The screenshot's pixel under a point of the 640 x 480 virtual screen.
    std::array<int, 3> At(const std::vector<uint8_t>& png, float fVirtualX, float fVirtualY) const
    {
        return Pixel(png, int(fVirtualX * float(m_Scene.m_nWidth) / kPanelVirtualWidth),
                     int(fVirtualY * float(m_Scene.m_nHeight) / kPanelVirtualHeight));
    }
    // The screenshot's pixel at a point of the frame (clamped into it).
    std::array<int, 3> Pixel(const std::vector<uint8_t>& png, int x, int y) const
    {
        x = std::clamp(x, 0, m_Scene.m_nWidth - 1);
        y = std::clamp(y, 0, m_Scene.m_nHeight - 1);
        const size_t at = (size_t(y) * size_t(m_Scene.m_nWidth) + size_t(x)) * 4;
        return {png[at], png[at + 1], png[at + 2]};
    }
    // The panels' background grey (0x303030), within a step of rounding.
    static bool IsBackground(const std::array<int, 3>& c)
    {
        const int g = int((kPanelBackground >> 8) & 0xFF);
        return std::abs(c[0] - g) <= 2 && std::abs(c[1] - g) <= 2 && std::abs(c[2] - g) <= 2;
    }
    // A frame line: white. The lines are 2D draws, whose white the 2D program takes times the texel of the
    // plain white interface texture.
    static bool IsLine(const std::array<int, 3>& c) { return c[0] >= 0xF0 && c[1] >= 0xF0 && c[2] >= 0xF0; }
    // Whether one of the pixels from (x0, y0) to (x1, y1) (a short run across where a line should be) is
    // a frame line.
    bool LineCrosses(const std::vector<uint8_t>& png, int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (IsLine(Pixel(png, x, y)))
                    return true;
        return false;
    }
};
} // namespace

TEST_F(PanelPixelsTest, AVariantsThumbnailShowsInItsCellOfTheScreenshot)
{
    // A panel over the right 40 % of the screen showing an items group with the sample crate as its one
    // variant: cell 0 (the crate) centred at (448, 150.4) on the virtual screen.
    CEditorItemsGroup group;
    auto pVariant = std::make_unique<CEditorItem>();
    ASSERT_TRUE(pVariant->LoadMesh((std::string(LitScene::kCrateFolder) + "crate.cmh").c_str(), 0, 0, false));
    group.AddChild(std::move(pVariant));
    group.SelectVariant(0);
    CDisplayList panel(2);
    panel.SetRect(0.6f, 0.0f, 1.0f, 1.0f);
    panel.AddElement(&group, false);
    ASSERT_TRUE(panel.SelectByName(group.GetElementName()));

    const std::vector<uint8_t> shot = Screenshot(panel);
    ASSERT_EQ(shot.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight) * 4);
    const float fCellX = 0.6f * kPanelVirtualWidth + 0.4f * kPanelVirtualWidth * 0.25f;
    const float fCellY = 0.1f * kPanelVirtualHeight + 0.4f * kPanelVirtualWidth * 0.4f;
    auto sum = [](const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; };
    // The crate's brown, lit by the sun, where its cell stands.
    const auto cell = At(shot, fCellX, fCellY);
    EXPECT_GT(sum(cell), 30) << cell[0] << "," << cell[1] << "," << cell[2];
    EXPECT_GT(cell[0], cell[2] + 5) << "brown: " << cell[0] << "," << cell[1] << "," << cell[2];
    EXPECT_FALSE(IsBackground(cell)) << "the crate drawn over the panel's background";
    // The panel's background in the right-hand cell of the row (the group's "hidden" cross is a 3D line
    // across its middle, not at this point), and the frame's clear colour beside the panel, where the camera
    // looks away from the level.
    EXPECT_TRUE(IsBackground(At(shot, fCellX + 0.2f * kPanelVirtualWidth, fCellY + 20.0f)));
    EXPECT_EQ(sum(At(shot, 160.0f, 240.0f)), 0);

    // The same panel without the variant: no crate in the cell any more, whose place the "hidden" cell
    // takes (its black cross crossing there) over the background.
    group.DeleteChildren();
    const std::vector<uint8_t> empty = Screenshot(panel);
    ASSERT_EQ(empty.size(), shot.size());
    const auto emptyCell = At(empty, fCellX, fCellY);
    EXPECT_LE(emptyCell[0], emptyCell[2] + 2) << emptyCell[0] << "," << emptyCell[1] << "," << emptyCell[2];
    EXPECT_TRUE(IsBackground(At(empty, fCellX, fCellY + 20.0f)));
}


TEST_F(PanelPixelsTest, TheBackgroundFillsEachPanelUnderItsFrame)
{
    // The main panel's and the options panel's rectangles (screen fractions), each drawn alone.
    struct SLayout
    {
        float m_fLeft, m_fTop, m_fRight, m_fBottom;
    };
    const SLayout kLayouts[] = {{0.8f, 0.0f, 1.0f, 1.0f}, {0.6f, 0.75f, 0.8f, 1.0f}, {0.6f, 0.0f, 1.0f, 1.0f}};
    const int W = m_Scene.m_nWidth, H = m_Scene.m_nHeight;
    for (const SLayout& l : kLayouts)
    {
        SCOPED_TRACE(testing::Message() << "panel " << l.m_fLeft << "," << l.m_fTop << " - " << l.m_fRight << ","
                                        << l.m_fBottom);
        CDisplayList panel(2);
        panel.SetRect(l.m_fLeft, l.m_fTop, l.m_fRight, l.m_fBottom);
        const std::vector<uint8_t> shot = Screenshot(panel);
        ASSERT_EQ(shot.size(), size_t(W) * size_t(H) * 4);
        const int x0 = int(l.m_fLeft * float(W)), x1 = int(l.m_fRight * float(W)) - 1;
        const int y0 = int(l.m_fTop * float(H)), y1 = int(l.m_fBottom * float(H)) - 1;
        const int xMid = (x0 + x1) / 2, yBody = y0 + (y1 - y0) * 2 / 3;
        // The background inside the frame, near each corner of the body and in its middle.
        for (auto [x, y] : {std::pair{x0 + 4, y1 - 4}, std::pair{x1 - 4, y1 - 4}, std::pair{xMid, yBody},
                            std::pair{x0 + 4, y0 + (y1 - y0) / 8 + 4}, std::pair{x1 - 4, y0 + 4}})
        {
            const auto c = Pixel(shot, x, y);
            EXPECT_TRUE(IsBackground(c)) << "(" << x << ", " << y << "): " << c[0] << "," << c[1] << "," << c[2];
        }
        // Nothing beside the panel: the clear colour a few pixels left of it and above it.
        const auto left = Pixel(shot, x0 - 4, yBody);
        EXPECT_EQ(left[0] + left[1] + left[2], 0) << left[0] << "," << left[1] << "," << left[2];
        if (y0 >= 4)
        {
            const auto above = Pixel(shot, xMid, y0 - 4);
            EXPECT_EQ(above[0] + above[1] + above[2], 0) << above[0] << "," << above[1] << "," << above[2];
        }
        // The frame: its left and right edges across the body's row, its top edge and the title row's
        // line (a tenth of the panel down) across the middle column.
        EXPECT_TRUE(LineCrosses(shot, x0 - 2, yBody, x0 + 1, yBody)) << "left edge";
        EXPECT_TRUE(LineCrosses(shot, x1 - 1, yBody, x1 + 2, yBody)) << "right edge";
        EXPECT_TRUE(LineCrosses(shot, xMid, y0 - 2, xMid, y0 + 1)) << "top edge";
        const int yTitle = int((l.m_fTop + 0.1f * (l.m_fBottom - l.m_fTop)) * float(H));
        EXPECT_TRUE(LineCrosses(shot, xMid, yTitle - 2, xMid, yTitle + 1)) << "title row";
        // Thin lines: the background a few pixels inside each.
        EXPECT_TRUE(IsBackground(Pixel(shot, x0 + 4, yBody)));
        EXPECT_TRUE(IsBackground(Pixel(shot, xMid, yTitle + 4)));
    }
}
