#include "ui/framework/drawing/MenuSpriteTable.h"

#include <array>

namespace
{
constexpr int32_t kFramePiece = 16; // texels of one frame piece
// The key caps and their glows fill the atlas's right half.
constexpr MenuSprites::SAtlasCell kKeyCapCells[3] = {{256, 0, 64, 64}, {320, 0, 96, 64}, {256, 64, 160, 64}};
constexpr MenuSprites::SAtlasCell kGlowCells[3] = {{256, 128, 64, 64}, {320, 128, 96, 64}, {256, 192, 160, 64}};

// The atlas cell of every entry that has a picture.
constexpr MenuSprites::SAtlasCell AtlasCellOf(int32_t n)
{
    using namespace MenuSprites;
    // Four eight-piece frames, one row of the atlas each.
    for (int32_t f = 0; f < 4; ++f)
    {
        const int32_t nFirst = kFramePanel + 8 * f;
        if (n >= nFirst && n < nFirst + 8)
            return {(n - nFirst) * kFramePiece, f * kFramePiece, kFramePiece, kFramePiece};
    }
    if (n == kPromptBar)
        return {0, 64, 128, 64};
    if (n == kPromptBarLeft)
        return {128, 64, 16, 64};
    if (n == kPromptBarMiddle)
        return {144, 64, 16, 64};
    if (n == kPromptBarRight)
        return {160, 64, 16, 64};
    if (n == kPointer)
        return {0, 128, 32, 32};
    if (n == kWaitPointer)
        return {32, 128, 32, 32};
    // One texel wide, clear of its neighbours by a texel on each side so that filtering keeps its colour.
    if (n == kSliderFill)
        return {432, 2, 1, kSliderFillHeight};
    // The three key caps grow in width (small, medium, large), one height; their glows match them. The
    // mouse cap and its glow are square.
    if (n >= kKeyCapFirst && n < kKeyCapFirst + 3)
        return kKeyCapCells[n - kKeyCapFirst];
    if (n == kKeyCapFirst + 3)
        return {160, 128, 32, 32};
    if (n >= kGlowFirst && n < kGlowFirst + 3)
        return kGlowCells[n - kGlowFirst];
    if (n == kGlowFirst + 3)
        return {96, 160, 32, 32};
    if (n >= kMapFirstPlayer && n <= kMapPlayerDownOrDead)
        return {128 + (n - kMapFirstPlayer) * 32, 160, 32, 32};
    if (n == kMapQuestAvailable)
        return {0, 192, 32, 32};
    if (n == kMapLit)
        return {32, 192, 32, 32};
    if (n == kUnavailable)
        return {0, 256, 64, 64};
    // The HUD's teammate markers and its gauges, two rows right of the map's markers.
    if (n >= kMateUp && n <= kMateChat)
        return {64 + (n - kMateUp) * 32, 192, 32, 32};
    if (n >= kGaugeHunger && n <= kGaugeEncumbranceOverlay)
        return {64 + (n - kGaugeHunger) * 32, 224, 32, 32};
    if (n == kArrowPrevious || n == kArrowNext)
        return {64 + (n - kArrowPrevious) * 32, 256, 32, 32};
    if (n == kArrowPreviousKeys || n == kArrowNextKeys)
        return {448 + (n - kArrowPreviousKeys) * 32, 32, 32, 32};
    if (n == kArrowPreviousPad || n == kArrowNextPad)
        return {448 + (n == kArrowNextPad ? 32 : 0), 64, 32, 32};
    // The equipment screen's gauges, right of the arrows.
    if (n == kStatusHunger || n == kStatusThirst)
        return {n == kStatusHunger ? 128 : 176, 256, 48, 48};
    // The poll display's pieces under the atlas's left half; the banner's middle is stretched, so it keeps
    // a texel of its own colours on each side.
    if (n == kPollColumn)
        return {0, 320, 384, 64};
    if (n == kPollBannerLeft)
        return {0, 400, 24, kPollBannerHeight};
    if (n == kPollBannerMiddle)
        return {32, 400, 8, kPollBannerHeight};
    if (n == kPollBannerRight)
        return {48, 400, 24, kPollBannerHeight};
    if (n == kPollBannerSpacing)
        return {80, 400, 40, kPollBannerHeight};
    if (n == kCornerShade)
        return {384, 288, 128, 128};
    if (n == kPreviewStage)
        return {0, 464, 256, 48};
    // The chat wheel's disc under the poll banner's pieces' right, its dot in the top row.
    if (n == kChatWheelBackground)
        return {264, 400, 112, 112};
    if (n == kChatWheelDot)
        return {136, 0, 32, 32};
    // The wheel's header icons: two columns right of the glows, a texel clear of each other.
    if (n >= kChatIconFirst && n <= kChatIconLast)
        return {433 + 38 * ((n - kChatIconFirst) % 2), 113 + 38 * ((n - kChatIconFirst) / 2), 36, 36};
    // The pad's buttons and the objectives' status, a column right of the dot.
    if (n == kPadConfirm || n == kPadBack)
        return {200, 2 + 34 * (n == kPadBack ? 1 : 0), 32, 32};
    if (n == kObjectiveDone || n == kObjectiveNotDone)
        return {200, 70 + 34 * (n == kObjectiveNotDone ? 1 : 0), 32, 32};
    if (n == kRunBadge || n == kRushBadge)
        return {416 + (n - kRunBadge) * 32, 420, 32, 32};
    // The entry icons: ten right of the equipment's gauges, the rest beside the poll banner's pieces.
    if (const int32_t k = EntryIconSlot(n); k >= 0)
        return k < 10 ? SAtlasCell{224 + 32 * (k % 5), 256 + 32 * (k / 5), 32, 32} : SAtlasCell{128 + 32 * (k - 10), 408, 32, 32};
    return {};
}

std::array<SSpriteRecord, MenuSprites::kCount> MakeMenuSpriteTable()
{
    std::array<SSpriteRecord, MenuSprites::kCount> table{};
    // One texel of the 16 x 16 white texture.
    table[0] = {int32_t(MenuSprites::kBlankTexture), 0.03125f, 0.03125f, 0.09375f, 0.09375f};
    const float fSize = float(MenuSprites::kAtlasSize);
    for (int32_t n = 1; n < MenuSprites::kCount; ++n)
    {
        const MenuSprites::SAtlasCell c = AtlasCellOf(n);
        if (c.nWidth <= 0)
            continue; // no picture: texture -1
        table[size_t(n)] = {int32_t(MenuSprites::kAtlasTexture), float(c.nX) / fSize, float(c.nY) / fSize,
                            float(c.nX + c.nWidth) / fSize, float(c.nY + c.nHeight) / fSize};
    }
    return table;
}

const std::array<SSpriteRecord, MenuSprites::kCount> kMenuSpriteTable = MakeMenuSpriteTable();
} // namespace

MenuSprites::SAtlasCell MenuSprites::GetAtlasCell(int32_t nEntry)
{
    return nEntry > 0 && nEntry < kCount ? AtlasCellOf(nEntry) : SAtlasCell{};
}

const SSpriteRecord& GetMenuSprite(int32_t nEntry)
{
    return kMenuSpriteTable[nEntry >= 0 && nEntry < MenuSprites::kCount ? size_t(nEntry) : 0];
}
