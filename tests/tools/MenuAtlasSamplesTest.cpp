// The sample menu atlas: every picture of the menus' sprite table lies inside the atlas, apart from the
// others, and is painted; the pieces screens draw (the poll display's, the game-over corner shade, the
// customisation stage, the combo badges, the chat wheel's disc, dot and header icons, the pad's confirm and
// back buttons, the objectives' status) among them.
#include "tools/resource_samples/ResourceSamples.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MenuAtlasSamples, EachPictureLiesApartInsideTheAtlasAndIsPainted)
{
    using namespace MenuSprites;
    const std::vector<uint32_t> texels = MakeMenuAtlasTexels();
    ASSERT_EQ(texels.size(), size_t(kAtlasSize) * size_t(kAtlasSize));
    for (int32_t n : {kPollColumn, kPollBannerLeft, kPollBannerMiddle, kPollBannerRight, kPollBannerSpacing,
                      kCornerShade, kPreviewStage, kRunBadge, kRushBadge, kChatWheelBackground, kChatWheelDot,
                      kPadConfirm, kPadBack, kObjectiveDone, kObjectiveNotDone})
        EXPECT_GT(GetAtlasCell(n).nWidth, 0) << "entry " << n << " has a picture";
    for (int32_t n = kChatIconFirst; n <= kChatIconLast; ++n)
        EXPECT_GT(GetAtlasCell(n).nWidth, 0) << "the chat wheel's icon " << n << " has a picture";
    for (int32_t n = 1; n < kCount; ++n)
    {
        const SAtlasCell c = GetAtlasCell(n);
        if (c.nWidth <= 0)
            continue;
        ASSERT_TRUE(c.nX >= 0 && c.nY >= 0 && c.nX + c.nWidth <= kAtlasSize && c.nY + c.nHeight <= kAtlasSize)
            << "entry " << n;
        EXPECT_EQ(GetMenuSprite(n).m_nResourceId, int32_t(kAtlasTexture));
        for (int32_t m = n + 1; m < kCount; ++m)
        {
            const SAtlasCell o = GetAtlasCell(m);
            const bool bApart = o.nWidth <= 0 || o.nX >= c.nX + c.nWidth || o.nX + o.nWidth <= c.nX ||
                                o.nY >= c.nY + c.nHeight || o.nY + o.nHeight <= c.nY;
            EXPECT_TRUE(bApart) << "entries " << n << " and " << m << " overlap";
        }
        int32_t nPainted = 0;
        for (int32_t y = c.nY; y < c.nY + c.nHeight; ++y)
            for (int32_t x = c.nX; x < c.nX + c.nWidth; ++x)
                nPainted += (texels[size_t(y) * size_t(kAtlasSize) + size_t(x)] >> 24) != 0 ? 1 : 0;
        EXPECT_GT(nPainted, 0) << "entry " << n << " is clear";
    }
}
