// The sample resource files: bitmap font, code pages, screen texts, language banks with the menus'
// textures, atlas and effect sounds, logo and debug banks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/resource_samples/ResourceSamples.h"
#include "tools/resource_samples/EffectSounds.h"
#include "tools/resource_samples/EffectTextures.h"

#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/scene/texture/DdsWriter.h"
#include "platform/dialog/DialogFontPC.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

namespace
{
constexpr uint32_t kPage = 256;   // texels
constexpr uint32_t kCell = 16;    // texels per glyph cell
constexpr unsigned kLetterWidth = 10, kLetterHeight = 14; // texels a bitmap letter covers in its cell: 2 a dot
// Texels a glyph's quad shows: the letter and one blank texel either side, so the letter fills its drawn
// width and the 3 stems of "m" and "w" stay apart at a small frame.
constexpr unsigned kGlyphTexelWidth = kLetterWidth + 2;
constexpr unsigned kDescenderDrop = 2; // texels a letter with a descender hangs below the others (cell 16 high)
constexpr uint16_t kEscapeCode = 3500;

// Glyph code of a Latin-1 byte: glyph b of the font, code b + 1.
uint16_t CodeOf(unsigned b)
{
    return uint16_t(b + 1);
}

// A tag's name as the banks hold it: a 0-terminated glyph string.
std::vector<uint16_t> NameGlyphs(const std::string& sName)
{
    std::vector<uint16_t> name;
    for (char c : sName)
        name.push_back(CodeOf(static_cast<unsigned char>(c)));
    name.push_back(0);
    return name;
}

SFontElementDesc MakeBoxFont()
{
    SFontElementDesc font;
    font.m_nPageSize = kPage;
    font.m_fCellHeight = 16.0f;
    font.m_fDescent = 3.0f;
    std::vector<uint32_t> page(size_t(kPage) * kPage, 0x00FFFFFFu);
    for (unsigned b = 0; b < 256; ++b)
    {
        SGlyphRecord g{};
        const bool bBlank = b <= 32 || b == 127 || b == 160;
        g.m_fAdvance = bBlank ? 6.0f : 10.0f;
        g.m_fDrawnWidth = bBlank ? 0.0f : 10.0f;
        g.m_nTexelX = uint16_t(b % 16 * kCell);
        g.m_nTexelY = uint16_t(b / 16 * kCell);
        g.m_nTexelWidth = uint16_t(kGlyphTexelWidth);
        g.m_nTexelHeight = uint16_t(kCell);
        font.m_aGlyphs.push_back(g);
        if (bBlank)
            continue;
        // Pages are stored from their bottom row up (the glyphs' texel rows count from the top of the picture).
        const auto set = [&](unsigned x, unsigned y) {
            page[(kPage - 1 - (g.m_nTexelY + y)) * kPage + g.m_nTexelX + x] = 0xFFFFFFFFu;
        };
        if (b < 127)
        {
            // Printable ASCII: the 5 x 7 bitmap letter, 10 texels wide and 14 high, standing on the baseline;
            // the letters with a descender hang theirs below it (their bowl at the other small letters' height),
            // so "g" is no "9" and "q" no "a".
            const uint8_t* pRows = GetDialogGlyph(char(b));
            const unsigned nDrop = std::strchr("gjpqy", int(b)) ? kDescenderDrop : 0;
            for (unsigned y = 0; y < kLetterHeight; ++y)
                for (unsigned x = 0; x < kLetterWidth; ++x)
                    if (pRows[y * kDialogGlyphHeight / kLetterHeight] &
                        (0x10u >> (x * kDialogGlyphWidth / kLetterWidth)))
                        set(x + 1, y + nDrop);
            continue;
        }
        // Other Latin-1 letters: a box outline inside the cell, one texel thick.
        for (unsigned y = 5; y < 13; ++y)
            for (unsigned x = 2; x < 11; ++x)
                if (y == 5 || y == 12 || x == 2 || x == 10)
                    set(x, y);
    }
    font.m_aPages.push_back(page);
    return font;
}

// Byte 0xA4 of a text opens an inline tag: the page gives it the escape code, so the game's texts that
// embed a tag name after that byte (the weight icon, key prompts) meet the tag table.
constexpr unsigned kInlineTagByte = 0xA4;

std::vector<uint16_t> EightBitPage()
{
    std::vector<uint16_t> t(256);
    for (unsigned b = 0; b < 256; ++b)
        t[b] = b < 32 ? CodeOf('_') : b == kInlineTagByte ? kEscapeCode : CodeOf(b);
    return t;
}

void AddCodeBlocks(CResourceFileWriter& w)
{
    w.AddDataBlock("sample", 7);          // 0: text table
    w.AddGlyphTable(EightBitPage());      // 1: 8-bit code page
    for (unsigned lead = 0xC2; lead <= 0xC5; ++lead)
    {
        std::vector<uint16_t> t(64);
        for (unsigned k = 0; k < 64; ++k)
        {
            const unsigned cp = (lead - 0xC2) * 64 + 0x80 + k;
            t[k] = cp < 256 ? CodeOf(cp) : CodeOf('_');
        }
        w.AddGlyphTable(t);               // 2-5: UTF-8 second-byte tables
    }
    w.AddDataBlock("", 1);                // 6, 7: not used by the foundation
    w.AddDataBlock("", 1);
    std::vector<uint16_t> digits;
    for (unsigned d = 0; d < 10; ++d)
        digits.push_back(CodeOf('0' + d));
    w.AddGlyphTable(digits);              // 8: digit glyphs
    w.AddGlyphTable({kEscapeCode, 0});    // 9: inline-tag escape
    // 10-19: the inline tags' names: two colours, four interface icons, four pad buttons. The texts name
    // the weight icon "WEIGHT_W" after a number (the item tooltip) and "WEIGHT" before one (the inventory
    // rows); tags match in table order, so the longer name comes first. The pad buttons A, B, X and Y are
    // named by the codes the game's texts embed: "ba" the use button (A), "bs" and "bt" the chat wheel's
    // category and option buttons (X and Y); "bb" the back button (B).
    const char* const apNames[] = {"green", "darkgreen", "WEIGHT_W", "WEIGHT", "icon3",
                                   "icon4", "ba",        "bb",       "bs",     "bt"};
    for (const char* pName : apNames)
        w.AddGlyphTable(NameGlyphs(pName));
}

// The key prompts that texts embed, at the blocks the keyboard-bindings screen names them by
// (ui/frontend/controls/MenuControlsKeyboardConfig.h): "PC_CONFIG_01" to "PC_CONFIG_23" for its rows' keys at
// data index 0x58C3 + row, the rows counted from 1 as the game's texts name them ("\xA4PC_CONFIG_06" the
// attack's, row 5 of the screen; "\xA4PC_CONFIG_09" the use key's, row 8; "\xA4PC_CONFIG_20" the quick item's,
// row 19), "keyEnter" at 0x15 and "keyEscape" at 0x59FF. The bank keeps no index table, so the indexes between
// are empty blocks of 8 bytes each.
constexpr uint32_t kSampleKeyPromptRowFirst = 0x58C3;
constexpr int kSampleKeyPromptRows = 23;
constexpr uint32_t kSampleKeyPromptEnter = 0x15;
constexpr uint32_t kSampleKeyPromptEscape = 0x59FF;
// One nested-text tag, "game", standing for the language bank's title text (TXT_LOCAL_TITLE).
constexpr uint32_t kSampleNestedTagName = 0x5A10;

// The data index of the first sample text: after the tag names in the common bank, after the language
// suffix in a language bank.
constexpr int kSampleCommonTextIndex = 0x5A11;
constexpr int kSampleLocalTextIndex = 1;

// The blocks after the code blocks up to the sample texts, in index order: the nested-text list, the key
// prompts' names, the screens' texts at their ids and the nested tag's name.
bool AddTagNameBlocks(CResourceFileWriter& w)
{
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    const auto glyphBytes = [](const std::vector<uint16_t>& codes) {
        std::vector<uint8_t> bytes;
        for (uint16_t c : codes)
        {
            bytes.push_back(uint8_t(c & 0xFF));
            bytes.push_back(uint8_t(c >> 8));
        }
        return bytes;
    };
    std::vector<uint8_t> list;
    for (uint32_t nId : {PackResourceId(1, e_ResourceData, int(kSampleNestedTagName)),
                         PackResourceId(0, e_ResourceData, kSampleLocalTextIndex)})
        for (int b = 0; b < 4; ++b)
            list.push_back(uint8_t(nId >> (8 * b)));
    blocks[kInlineTagNestedList & 0xFFFF] = list;
    blocks[kSampleKeyPromptEnter] = glyphBytes(NameGlyphs("keyEnter"));
    for (int nRow = 0; nRow < kSampleKeyPromptRows; ++nRow)
    {
        char aName[16];
        std::snprintf(aName, sizeof(aName), "PC_CONFIG_%02d", nRow + 1);
        blocks[kSampleKeyPromptRowFirst + uint32_t(nRow)] = glyphBytes(NameGlyphs(aName));
    }
    blocks[kSampleKeyPromptEscape] = glyphBytes(NameGlyphs("keyEscape"));
    blocks[kSampleNestedTagName] = glyphBytes(NameGlyphs("game"));
    bool bOk = true;
    using STexts = std::span<const SSampleTextAt>;
    for (const STexts texts : {STexts(kSampleScreenTexts), STexts(kSampleTutorialTexts)})
        for (const SSampleTextAt& t : texts)
        {
            const uint32_t nIndex = t.nId & 0xFFFF;
            bOk = bOk && (t.nId >> 16) == 0x102u && !blocks.count(nIndex);
            blocks[nIndex] = std::vector<uint8_t>(t.pText, t.pText + std::strlen(t.pText) + 1);
        }
    for (const auto& [nIndex, bytes] : blocks)
        bOk = w.AddDataBlockAt(nIndex, bytes.data(), uint32_t(bytes.size())) && bOk;
    return bOk && w.GetCount(e_ResourceData) == kSampleCommonTextIndex;
}

template <size_t N>
void AddSampleTexts(CResourceFileWriter& w, const SSampleText (&texts)[N])
{
    for (const SSampleText& t : texts)
        w.AddDataBlock(t.pText, uint32_t(std::strlen(t.pText) + 1));
}

// Colours of the menu atlas's art, 0xAARRGGBB as the raw textures hold them.
constexpr uint32_t kAtlasGold = 0xFFF2CF39u;
constexpr uint32_t kAtlasWhite = 0xFFFFFFFFu;
constexpr uint32_t kAtlasBlack = 0xFF000000u;
constexpr uint32_t kAtlasKeyCap = 0xFF606060u;
constexpr uint32_t kAtlasBar = 0xC0101010u;

// Whether texel (x, y) of a 16-texel frame piece is on the band, 4 texels wide, that runs round the panel:
// the edges' band touches the panel's side; the corners' is moved in by the 5-unit inset the screens draw
// their frames with, so it meets the edges' band.
bool OnFrameBand(int32_t nPiece, int32_t x, int32_t y)
{
    const auto in = [](int32_t v, int32_t a) { return v >= a && v < a + 4; };
    switch (nPiece)
    {
    case 0: return (in(y, 7) && x >= 7) || (in(x, 7) && y >= 7);
    case 1: return y >= 12;
    case 2: return (in(y, 7) && x <= 8) || (in(x, 5) && y >= 7);
    case 3: return x < 4;
    case 4: return (in(y, 5) && x <= 8) || (in(x, 5) && y <= 8);
    case 5: return y < 4;
    case 6: return (in(y, 5) && x >= 7) || (in(x, 7) && y <= 8);
    default: return x >= 12;
    }
}

uint32_t AtlasTexel(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h);

// The equipment screen's gauge icons: the HUD's bowl (hunger) and drop (thirst), drawn larger.
uint32_t StatusGaugeTexel(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h)
{
    constexpr int32_t kHudCell = 32;
    const int32_t nHud = n == MenuSprites::kStatusHunger ? MenuSprites::kGaugeHunger : MenuSprites::kGaugeThirst;
    return AtlasTexel(nHud, x * kHudCell / w, y * kHudCell / h, kHudCell, kHudCell);
}

// The texel of entry n at (x, y) of its cell (w x h texels).
uint32_t AtlasTexel(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h)
{
    using namespace MenuSprites;
    if (n == kStatusHunger || n == kStatusThirst)
        return StatusGaugeTexel(n, x, y, w, h);
    if (n >= kFramePanel && n < kFramePanel + 32)
        return OnFrameBand((n - kFramePanel) % 8, x, y) ? kAtlasGold : 0u;
    if (n == kPointer)
    {
        // An arrow pointing up-left, its tip at the cell's centre (the pointer is drawn centred on the
        // mouse), white inside a black edge.
        const int32_t px = x - w / 2, py = y - h / 2;
        const bool bInside = px >= 0 && py >= 0 && py < 14 && px * 2 <= py;
        const bool bCore = px > 0 && py < 12 && px * 2 + 2 <= py;
        return bInside ? (bCore ? kAtlasWhite : kAtlasBlack) : 0u;
    }
    const int32_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h; // twice the offset from the centre
    const int32_t r2 = dx * dx + dy * dy;
    if (n == kSliderFill) // a plain gold bar
        return kAtlasGold;
    if (n == kWaitPointer) // a ring
        return r2 <= 28 * 28 && r2 >= 18 * 18 ? kAtlasWhite : 0u;
    if (n >= kKeyCapFirst && n < kKeyCapFirst + 4) // a grey cap with a light rim
        return x < 2 || y < 2 || x >= w - 2 || y >= h - 2 ? kAtlasWhite : kAtlasKeyCap;
    if (n >= kGlowFirst && n < kGlowFirst + 4) // a gold glow fading out from the centre
    {
        const int32_t nAlpha = std::max(0, 255 - r2 * 255 / (w * w));
        return (uint32_t(nAlpha) << 24) | (kAtlasGold & 0xFFFFFFu);
    }
    if (n == kMapFirstPlayer)
    {
        // An arrow pointing up, white inside a black edge, its tip 2 texels under the cell's top.
        const int32_t nHalf = (y - 2) / 2; // half-width at this row
        const int32_t px = std::abs(2 * x + 1 - w) / 2;
        const bool bInside = y >= 2 && y < h - 2 && px <= nHalf;
        const bool bCore = y >= 5 && y < h - 4 && px + 2 <= nHalf;
        return bInside ? (bCore ? kAtlasWhite : kAtlasBlack) : 0u;
    }
    if (n >= kMapPlayer && n <= kMapPlayerDownOrDead) // discs: green up, orange down, red down or dead
    {
        constexpr uint32_t kDisc[3] = {0xFF30D040u, 0xFFF09020u, 0xFFE02020u};
        return r2 <= 24 * 24 ? (r2 >= 20 * 20 ? kAtlasBlack : kDisc[n - kMapPlayer]) : 0u;
    }
    if (n == kMapQuestAvailable) // a gold disc with a dark bar
        return r2 <= 24 * 24 ? (std::abs(dx) <= 4 && dy < 12 ? kAtlasBlack : kAtlasGold) : 0u;
    if (n == kMapLit) // a gold ring
        return r2 <= 30 * 30 && r2 >= 24 * 24 ? kAtlasGold : 0u;
    if (n == kUnavailable) // a red cross over a dark veil
        return std::abs(dx - dy) <= 8 || std::abs(dx + dy) <= 8 ? 0xFFE02020u : 0xA0000000u;
    if (n == kMateUp)
    {
        // A green arrow pointing right inside a black edge (the marker turns it towards the player).
        const int32_t nDepth = w - 3 - x; // from the tip
        const int32_t py = std::abs(2 * y + 1 - h) / 2;
        const bool bInside = x >= 3 && nDepth >= 0 && py <= nDepth / 2;
        const bool bCore = x >= 5 && nDepth >= 3 && py + 2 <= nDepth / 2;
        return bInside ? (bCore ? 0xFF30D040u : kAtlasBlack) : 0u;
    }
    if (n >= kMateDown && n <= kMateChat) // discs: orange down, red dying or dead, a white speech disc
    {
        constexpr uint32_t kDisc[3] = {0xFFF09020u, 0xFFE02020u, kAtlasWhite};
        const bool bTail = n == kMateChat && dy > 16 && std::abs(dx + 12) < (h - 2 * y + 1) + 4;
        return r2 <= 24 * 24 || bTail ? (r2 >= 20 * 20 && !bTail ? kAtlasBlack : kDisc[n - kMateDown]) : 0u;
    }
    if (n == kGaugeHunger) // a white bowl: a half disc under a rim
        return (dy >= -4 && r2 <= 26 * 26) || (std::abs(dy + 6) <= 2 && std::abs(dx) <= 28) ? kAtlasWhite : 0u;
    if (n == kGaugeThirst) // a white drop: a disc under a point
        return (dy >= 0 && r2 <= 20 * 20) || (dy < 0 && dy >= -26 && std::abs(dx) * 26 <= (dy + 26) * 20) ? kAtlasWhite : 0u;
    if (n == kGaugeEncumbrance) // a white weight: a trapezoid under a handle ring
        return (dy >= -8 && dy <= 24 && std::abs(dx) <= 16 + (dy + 8) / 4) ||
                       (dy < -8 && dx * dx + (dy + 16) * (dy + 16) <= 12 * 12 && dx * dx + (dy + 16) * (dy + 16) >= 6 * 6)
                   ? kAtlasWhite
                   : 0u;
    if (n == kGaugeHungerOverlay || n == kGaugeThirstOverlay || n == kGaugeEncumbranceOverlay)
        return r2 <= 30 * 30 && r2 >= 22 * 22 ? kAtlasWhite : 0u; // a ring round the icon
    if (n == kArrowPreviousPad || n == kArrowNextPad)
    {
        // A pad's shoulder button: the arrow on a grey key with a black edge.
        const uint32_t nArrow = AtlasTexel(n == kArrowPreviousPad ? kArrowPrevious : kArrowNext, x, y, w, h);
        if (nArrow != 0u)
            return nArrow;
        const bool bKey = y >= 2 && y < h - 2 && x >= 1 && x < w - 1;
        const bool bKeyEdge = bKey && (y == 2 || y == h - 3 || x == 1 || x == w - 2);
        return bKey ? (bKeyEdge ? kAtlasBlack : 0xFF606060u) : 0u;
    }
    if (n == kArrowPrevious || n == kArrowNext || n == kArrowPreviousKeys || n == kArrowNextKeys)
    {
        // A white triangle pointing left (previous) or right (next) inside a black edge.
        const bool bPrevious = n == kArrowPrevious || n == kArrowPreviousKeys;
        const int32_t nDepth = bPrevious ? x - 4 : w - 5 - x; // from the tip
        const int32_t py = std::abs(2 * y + 1 - h) / 2;
        const bool bInside = nDepth >= 0 && x >= 4 && x < w - 4 && py <= nDepth / 2;
        const bool bCore = nDepth >= 3 && py + 2 <= nDepth / 2 && x >= 5 && x < w - 5;
        return bInside ? (bCore ? kAtlasWhite : kAtlasBlack) : 0u;
    }
    if (n == kCornerShade)
    {
        // Black, opaque in the corner and clear a cell's width away from it.
        const int32_t d2 = x * x + y * y;
        return d2 >= w * w ? 0u : uint32_t(255 - 255 * d2 / (w * w)) << 24;
    }
    if (n == kChatWheelBackground)
    {
        // A dark disc fading out towards a light rim.
        if (r2 > w * w)
            return 0u;
        return r2 >= (w - 6) * (w - 6) ? 0xFFD0D0D0u : (uint32_t(160 + 95 * r2 / (w * w)) << 24) | 0x101010u;
    }
    if (n == kChatWheelDot) // a white disc inside a black edge (the wheel tints it)
        return r2 <= 24 * 24 ? (r2 >= 19 * 19 ? kAtlasBlack : kAtlasWhite) : 0u;
    if (n == kPreviewStage)
    {
        // A flat disc seen from the front: an ellipse of dark floor with a gold rim.
        const int32_t ey = dy * w / h; // the ellipse stretched into a circle
        const int32_t e2 = dx * dx + ey * ey;
        return e2 > w * w ? 0u : e2 >= (w - 8) * (w - 8) ? kAtlasGold : 0x90181410u;
    }
    if (n == kPadConfirm || n == kPadBack)
    {
        // A pad's face button: a disc inside a black edge, green for confirm and red for back, with a light
        // dot at its top left.
        const uint32_t nDisc = n == kPadConfirm ? 0xFF30B040u : 0xFFD03030u;
        const int32_t ex = dx + 10, ey = dy + 10;
        return r2 > 30 * 30 ? 0u : r2 >= 25 * 25 ? kAtlasBlack : ex * ex + ey * ey <= 6 * 6 ? kAtlasWhite : nDisc;
    }
    if (n == kObjectiveDone || n == kObjectiveNotDone)
    {
        // A light box; the done one holds a green tick.
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        const bool bFrame = std::max(ax, ay) <= 26 && std::max(ax, ay) >= 21;
        const bool bTick = n == kObjectiveDone && ((dx >= -16 && dx <= -2 && std::abs(dy - (dx + 16) - 2) <= 4) ||
                                                   (dx >= -2 && dx <= 18 && std::abs(dy - (12 - (dx + 2))) <= 4));
        return bTick ? 0xFF30D040u : bFrame ? 0xFFD0D0D0u : 0u;
    }
    if (n >= kChatIconFirst && n <= kChatIconLast)
    {
        // A light ring round a figure: an arrow (orders), an exclamation mark (warnings), three lines (talk),
        // a plus (help), a cross (refusals), three heads (those the phrase reaches) and one person (a
        // companion).
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        bool bFigure = false;
        switch (n)
        {
        case 146: bFigure = dx >= -16 && dx <= 18 && 5 * ay <= 3 * (18 - dx); break;
        case 145: bFigure = ax <= 4 && ((dy >= -22 && dy <= 6) || (dy >= 12 && dy <= 20)); break;
        case 149: bFigure = ax <= 18 && (ay <= 3 || std::abs(ay - 12) <= 3); break;
        case 147: bFigure = (ax <= 4 && ay <= 20) || (ay <= 4 && ax <= 20); break;
        case 148: bFigure = (std::abs(dx - dy) <= 5 || std::abs(dx + dy) <= 5) && r2 <= 22 * 22; break;
        case kChatOptionIcon:
            for (const int32_t cx : {-16, 0, 16})
                bFigure = bFigure || (dx - cx) * (dx - cx) + dy * dy <= 6 * 6 || (ax <= 24 && dy >= 10 && dy <= 16);
            break;
        default: // the companion: a head over shoulders
            bFigure = dx * dx + (dy + 10) * (dy + 10) <= 8 * 8 || (dy >= 2 && dy <= 20 && ax <= 8 + (dy - 2));
            break;
        }
        return bFigure || (r2 <= 34 * 34 && r2 >= 29 * 29) ? 0xFFD0D0D0u : 0u;
    }
    if (const int32_t k = EntryIconSlot(n); k >= 0)
    {
        // A ring round a figure, light grey (gold when lit, and the buy icon): a dot for the options,
        // a screen for Twitch, three lines for the credits, a cross to quit, a triangle to continue and a
        // plus for a new game or a purchase.
        const uint32_t nInk = k == 12 || k % 2 == 1 ? kAtlasGold : 0xFFD0D0D0u;
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        bool bFigure = false;
        switch (k == 12 ? 5 : k / 2)
        {
        case 0: bFigure = r2 <= 10 * 10; break;
        case 1: bFigure = ax <= 14 && dy >= -12 && dy <= 6; break;
        case 2: bFigure = ax <= 16 && (ay <= 2 || std::abs(ay - 10) <= 2); break;
        case 3: bFigure = (std::abs(dx - dy) <= 4 || std::abs(dx + dy) <= 4) && r2 <= 18 * 18; break;
        case 4: bFigure = dx >= -12 && dx <= 14 && 5 * ay <= 3 * (14 - dx); break;
        default: bFigure = (ax <= 3 && ay <= 16) || (ay <= 3 && ax <= 16); break;
        }
        return bFigure || (r2 <= 30 * 30 && r2 >= 25 * 25) ? nInk : 0u;
    }
    if (n == kRunBadge || n == kRushBadge)
    {
        // A disc (green for running, orange for the rush) with a white bar across its middle.
        const uint32_t nDisc = n == kRunBadge ? 0xFF30B040u : 0xFFE07020u;
        return r2 > 30 * 30 ? 0u : std::abs(dy) <= 5 && std::abs(dx) <= 20 ? kAtlasWhite : nDisc;
    }
    if (n == kPollColumn)
    {
        // A dark band, nearly opaque at its first texel column and fading out along the width, with a gold
        // line along its foot (at half intensity: the display draws it in white, which doubles it).
        const uint32_t nAlpha = uint32_t(224 - 224 * x / w);
        return y >= h - 4 ? (nAlpha << 24) | 0x796010u : (nAlpha << 24) | 0x100C08u;
    }
    if (n >= kPollBannerLeft && n <= kPollBannerSpacing)
    {
        // A dark plate between gold lines; the caps round its ends with a gold edge.
        const bool bLeft = n == kPollBannerLeft, bRight = n == kPollBannerRight;
        const int32_t nEdge = bLeft ? x : bRight ? w - 1 - x : w;       // texels from the plate's end
        const int32_t nCorner = std::min(y, h - 1 - y);                  // texels from the top or foot
        if (nEdge + nCorner < 8)
            return 0u; // the cut corners
        if (y < 3 || y >= h - 3 || nEdge < 3 || nEdge + nCorner < 11)
            return kAtlasGold;
        return kAtlasBar;
    }
    // The prompt bar and its parts: a dark bar between gold lines.
    return y < 2 || y >= h - 2 ? kAtlasGold : kAtlasBar;
}

bool Write(const CResourceFileWriter& w, const std::filesystem::path& path)
{
    if (!w.WriteFile(path.string()))
    {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("%s\n", path.string().c_str());
    return true;
}
} // namespace


constexpr int32_t kLocalTextures = 32;
constexpr int32_t kCommonFonts = 3;

bool WriteResourceSamples(const std::string& sDataFolder, const std::vector<std::string>& suffixes)
{
    const std::filesystem::path folder = std::filesystem::path(sDataFolder) / "Layer1";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    CResourceFileWriter common(1);
    AddCodeBlocks(common);
    if (!AddTagNameBlocks(common))
    {
        std::fprintf(stderr, "the common bank's tag names are out of order\n");
        return false;
    }
    AddSampleTexts(common, kSampleCommonTexts);
    // Fonts 0x1030000 (the interface font), 0x1030001 and 0x1030002 (the title and button font): the
    // same bitmap glyphs each.
    for (int32_t nFont = 0; nFont < kCommonFonts; ++nFont)
        common.AddFont(MakeBoxFont());
    // Texture 0x1010000: the interface page the inline icons cut.
    common.AddTexture(int16_t(kInlineTagPageSize), int16_t(kInlineTagPageSize), 0, MakeInterfacePageTexels());
    bool bOk = Write(common, folder / "Common_PC.rck");

    std::vector<std::string> languages = suffixes;
    if (languages.empty())
        languages.push_back(".eng");
    for (const std::string& s : languages)
    {
        if (!IsLanguageSuffix(s))
        {
            std::fprintf(stderr, "a language suffix is a dot and three letters: %s\n", s.c_str());
            return false;
        }
        CResourceFileWriter local(0);
        local.AddDataBlock(s.c_str(), uint32_t(s.size() + 1));
        AddSampleTexts(local, kSampleLocalTexts);
        // Interface textures 0-31: 0 plain white (what debug drawing samples), 31 the level map's texture,
        // which the level's map picture replaces, the effects' and the loading overlay's among them; the
        // others transparent.
        // The menus' textures at their ids among them and after them, then the atlas (the highest id); the
        // indexes between are empty.
        const auto addMenuTexture = [&local](const SSampleTexture& t) {
            return local.AddTextureAt(t.nId & 0xFFFF, t.nWidth, t.nHeight, 0,
                                      std::vector<uint32_t>(size_t(t.nWidth) * size_t(t.nHeight), t.nTexel));
        };
        const std::vector<SEffectTexture> interfaceEffects = MakeInterfaceEffectTextures();
        for (int32_t i = 0; i < kLocalTextures; ++i)
        {
            const auto pMenu = std::find_if(std::begin(kSampleMenuTextures), std::end(kSampleMenuTextures),
                                            [i](const SSampleTexture& t) { return (t.nId & 0xFFFF) == uint32_t(i); });
            const auto pEffect = std::find_if(interfaceEffects.begin(), interfaceEffects.end(),
                                              [i](const SEffectTexture& t) { return t.nIndex == uint32_t(i); });
            if (pMenu != std::end(kSampleMenuTextures))
                bOk = addMenuTexture(*pMenu) && bOk;
            else if (pEffect != interfaceEffects.end())
                local.AddTexture(pEffect->nSize, pEffect->nSize, 0, pEffect->texels);
            else
                local.AddTexture(2, 2, 0, std::vector<uint32_t>(4, 0u));
        }
        // Past the interface textures, by increasing index: the menus' textures, the effect textures and
        // the atlas.
        struct SLaterTexture
        {
            uint32_t nIndex;
            int16_t nWidth, nHeight;
            std::vector<uint32_t> texels;
            std::vector<uint8_t> dds = {}; // a DDS image in place of the raw texels, when not empty
        };
        std::vector<SLaterTexture> later;
        for (const SSampleTexture& t : kSampleMenuTextures)
            if ((t.nId & 0xFFFF) >= uint32_t(kLocalTextures))
                later.push_back({t.nId & 0xFFFF, t.nWidth, t.nHeight,
                                 std::vector<uint32_t>(size_t(t.nWidth) * size_t(t.nHeight), t.nTexel)});
        for (const SSampleTexture& t : kSampleQuestStatusIcons)
            later.push_back({t.nId & 0xFFFF, t.nWidth, t.nHeight,
                             std::vector<uint32_t>(size_t(t.nWidth) * size_t(t.nHeight), t.nTexel)});
        later.push_back({kSampleLogoTexture & 0xFFFF, kSampleLogoWidth, kSampleLogoHeight, MakeLogoTexels()});
        later.push_back({kSampleCreditsTexture & 0xFFFF, kSampleCreditsWidth, kSampleCreditsHeight, {},
                         BuildDdsImageBc1(uint32_t(kSampleCreditsWidth), uint32_t(kSampleCreditsHeight),
                                          MakeCreditsBackgroundBlocks())});
        for (SEffectTexture& t : MakeEffectTextures())
            later.push_back({t.nIndex, t.nSize, t.nSize, std::move(t.texels)});
        for (const SSamplePollIcon& icon : kSamplePollIcons)
            later.push_back({icon.nId & 0xFFFF, kSamplePollIconSize, kSamplePollIconSize, MakePollIconTexels(icon.nRgb)});
        later.push_back({kSamplePortraitTexture & 0xFFFF, kSamplePortraitSize, kSamplePortraitSize, MakePortraitTexels()});
        for (const SSamplePollIcon& icon : kSampleItemIcons)
            later.push_back({icon.nId & 0xFFFF, kSampleItemIconSize, kSampleItemIconSize, MakeItemIconTexels(icon.nRgb)});
        for (const SSamplePollIcon& icon : kSampleMapIcons)
            later.push_back({icon.nId & 0xFFFF, kSamplePollIconSize, kSamplePollIconSize, MakePollIconTexels(icon.nRgb)});
        later.push_back({MenuSprites::kAtlasTexture & 0xFFFF, int16_t(MenuSprites::kAtlasSize),
                         int16_t(MenuSprites::kAtlasSize), MakeMenuAtlasTexels()});
        std::sort(later.begin(), later.end(),
                  [](const SLaterTexture& a, const SLaterTexture& b) { return a.nIndex < b.nIndex; });
        for (const SLaterTexture& t : later)
            bOk = (t.dds.empty() ? local.AddTextureAt(t.nIndex, t.nWidth, t.nHeight, 0, t.texels)
                                 : local.AddDdsTextureAt(t.nIndex, t.nWidth, t.nHeight, 0, t.dds)) && bOk;
        // The effect sounds at the indexes the effects play (the indexes between are empty).
        for (const SEffectSound& e : MakeEffectSounds())
            bOk = local.AddSoundAt(e.nIndex, e.record) && bOk;
        bOk = Write(local, folder / ("Local_PC" + s)) && bOk;
    }

    CResourceFileWriter logo(15);
    for (const SLogoTexture& t : MakeLogoTextures())
    {
        // The logo sequence's animation sheet is stored as a DDS image, the others as raw texels.
        if (t.nIndex == kSampleLogoDdsTexture)
            bOk = logo.AddDdsTextureAt(t.nIndex, t.nWidth, t.nHeight, 0,
                                       BuildDdsImage32(uint32_t(t.nWidth), uint32_t(t.nHeight), t.texels)) && bOk;
        else
            bOk = logo.AddTextureAt(t.nIndex, t.nWidth, t.nHeight, 0, t.texels) && bOk;
    }
    for (const SEffectSound& e : MakeLogoSounds())
        bOk = logo.AddSoundAt(e.nIndex, e.record) && bOk;
    bOk = Write(logo, folder / "Logo_PC.rck") && bOk;

    CResourceFileWriter debug(4);
    debug.AddDataBlock("debug", 6);
    debug.AddGlyphTable(EightBitPage());
    debug.AddFont(MakeBoxFont());
    bOk = Write(debug, folder / "DebugRes.rck") && bOk;
    return bOk;
}

std::vector<uint32_t> MakeLogoTexels()
{
    const int32_t w = kSampleLogoWidth, h = kSampleLogoHeight;
    std::vector<uint32_t> texels(size_t(w) * size_t(h), 0u);
    // One band: its rows [nTop, nTop + nHeight) hold a bar of the colour with nine dark blocks inside.
    const auto band = [&](int32_t nTop, int32_t nHeight, uint32_t nBar, uint32_t nBlock) {
        constexpr int32_t kBlocks = 9;
        const int32_t nLeft = 8, nRight = int32_t(0.7476f * float(w)) - 8;
        const int32_t nStep = (nRight - nLeft) / kBlocks;
        for (int32_t y = nTop; y < nTop + nHeight && y < h; ++y)
            for (int32_t x = nLeft; x < nRight; ++x)
            {
                const int32_t nIn = (x - nLeft) % nStep;
                const bool bBlock = nIn >= nStep / 5 && nIn < nStep - nStep / 5 && y >= nTop + nHeight / 4 &&
                                    y < nTop + nHeight - nHeight / 4;
                texels[size_t(y) * size_t(w) + size_t(x)] = bBlock ? nBlock : nBar;
            }
    };
    band(2, int32_t(0.39f * float(h)) - 4, 0xFFE0B040u, 0xFF302010u);
    band(int32_t(0.41f * float(h)) + 2, int32_t(0.40f * float(h)) - 4, 0xC0202020u, 0xC0101010u);
    return texels;
}

std::vector<uint32_t> MakeCreditsBackgroundBlocks()
{
    const int32_t w = kSampleCreditsWidth / 4, h = kSampleCreditsHeight / 4;
    std::vector<uint32_t> blocks(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // Lighter in the middle, a quarter darker at the corners; every ninth row a faint fibre.
            const float dx = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f, dy = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
            float f = 1.0f - 0.125f * (dx * dx + dy * dy);
            if (y % 9 == 4)
                f -= 0.04f;
            const auto channel = [f](uint32_t c) { return uint32_t(float(c) * f + 0.5f); };
            blocks[size_t(y) * size_t(w) + size_t(x)] = channel(0xD8) << 16 | channel(0xC8) << 8 | channel(0xA0);
        }
    return blocks;
}

std::vector<uint32_t> MakePollIconTexels(uint32_t nRgb)
{
    const int32_t n = kSamplePollIconSize;
    std::vector<uint32_t> texels(size_t(n) * size_t(n), 0u);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            const int32_t dx = 2 * x + 1 - n, dy = 2 * y + 1 - n; // twice the offset from the centre
            const int32_t r2 = dx * dx + dy * dy;
            uint32_t t = 0u;
            if (r2 <= 62 * 62)
                t = r2 >= 56 * 56 ? 0xFFD8D0C0u : 0xE0181410u;
            // The figure: a head over a body.
            const int32_t hx = dx, hy = dy + 22;
            if (hx * hx + hy * hy <= 14 * 14 || (std::abs(dx) <= 16 && dy >= -6 && dy <= 36))
                t = 0xFF000000u | (nRgb & 0xFFFFFFu);
            texels[size_t(y) * size_t(n) + size_t(x)] = t;
        }
    return texels;
}

std::vector<uint32_t> MakeItemIconTexels(uint32_t nRgb)
{
    const int32_t n = kSampleItemIconSize;
    std::vector<uint32_t> texels(size_t(n) * size_t(n), 0u);
    const uint32_t nFill = 0xFF000000u | (nRgb & 0xFFFFFFu);
    for (int32_t y = 6; y < n - 6; ++y)
        for (int32_t x = 6; x < n - 6; ++x)
        {
            const bool bEdge = x < 10 || y < 10 || x >= n - 10 || y >= n - 10;
            const bool bBand = y >= n / 2 - 5 && y < n / 2 + 5;
            texels[size_t(y) * size_t(n) + size_t(x)] = bEdge || bBand ? 0xFF302418u : nFill;
        }
    return texels;
}

std::vector<uint32_t> MakePortraitTexels()
{
    const int32_t n = kSamplePortraitSize;
    std::vector<uint32_t> texels(size_t(n) * size_t(n), 0xFFE0B060u);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            uint32_t& t = texels[size_t(y) * size_t(n) + size_t(x)];
            const int32_t hx = x - n / 2, hy = y - 34; // from the head's centre
            const int32_t sx = x - n / 2, sy = y - 96; // from the shoulders' centre, below the frame
            if (hx * hx + hy * hy <= 15 * 15)
                t = 0xFFF0D0A8u; // the face
            else if (y >= 52 && sx * sx * 4 + sy * sy * 9 <= 44 * 44 * 9)
                t = 0xFF3858A8u; // the shirt
            if (x < 3 || y < 3 || x >= n - 3 || y >= n - 3)
                t = 0xFF403020u; // the rim
        }
    return texels;
}

std::vector<uint32_t> MakeInterfacePageTexels()
{
    const int32_t nSize = kInlineTagPageSize;
    std::vector<uint32_t> texels(size_t(nSize) * size_t(nSize), 0u);
    // The last column's first two cells (the tags "WEIGHT_W" and "WEIGHT"): the weight of the HUD's
    // encumbrance gauge, white, grown to the cell.
    const int32_t nCell = int32_t(kInlineTagCellSize), nLeft = nSize - nCell;
    constexpr int32_t kHudCell = 32;
    for (int32_t nRow = 0; nRow < 2; ++nRow)
        for (int32_t y = 0; y < nCell; ++y)
            for (int32_t x = 0; x < nCell; ++x)
                texels[size_t(nRow * nCell + y) * size_t(nSize) + size_t(nLeft + x)] =
                    AtlasTexel(MenuSprites::kGaugeEncumbrance, x * kHudCell / nCell, y * kHudCell / nCell, kHudCell,
                               kHudCell);
    // The next four cells (the pad buttons A, B, X and Y): a button's face in its usual colour (green, red,
    // blue, yellow) inside a light rim.
    constexpr uint32_t kPadFaces[4] = {0xFF30A040u, 0xFFC03030u, 0xFF3060D0u, 0xFFD0B020u};
    for (int32_t nButton = 0; nButton < 4; ++nButton)
        for (int32_t y = 0; y < nCell; ++y)
            for (int32_t x = 0; x < nCell; ++x)
            {
                const int32_t dx = 2 * x + 1 - nCell, dy = 2 * y + 1 - nCell; // twice the offset from the centre
                const int32_t r2 = dx * dx + dy * dy, rOuter = nCell - 8, rInner = nCell - 24;
                const uint32_t t = r2 > rOuter * rOuter ? 0u : r2 > rInner * rInner ? 0xFFE8E8E8u : kPadFaces[nButton];
                texels[size_t((4 + nButton) * nCell + y) * size_t(nSize) + size_t(nLeft + x)] = t;
            }
    return texels;
}

std::vector<uint32_t> MakeMenuAtlasTexels()
{
    const int32_t nSize = MenuSprites::kAtlasSize;
    std::vector<uint32_t> texels(size_t(nSize) * size_t(nSize), 0u);
    for (int32_t n = 1; n < MenuSprites::kCount; ++n)
    {
        const MenuSprites::SAtlasCell c = MenuSprites::GetAtlasCell(n);
        if (c.nWidth <= 0 || c.nHeight <= 0 || c.nX + c.nWidth > nSize || c.nY + c.nHeight > nSize)
            continue;
        for (int32_t y = 0; y < c.nHeight; ++y)
            for (int32_t x = 0; x < c.nWidth; ++x)
                texels[size_t(c.nY + y) * size_t(nSize) + size_t(c.nX + x)] = AtlasTexel(n, x, y, c.nWidth, c.nHeight);
        // The slider's fill is stretched from one texel: its colour also goes round it, so that the filtered
        // edges stay that colour.
        if (n == MenuSprites::kSliderFill)
            for (int32_t y = c.nY - 1; y <= c.nY + c.nHeight; ++y)
                for (int32_t x = c.nX - 1; x <= c.nX + c.nWidth; ++x)
                    texels[size_t(y) * size_t(nSize) + size_t(x)] = AtlasTexel(n, 0, 0, c.nWidth, c.nHeight);
        // The banner's middle is stretched along its text: its rows go on a texel beyond each side.
        if (n == MenuSprites::kPollBannerMiddle)
            for (int32_t y = 0; y < c.nHeight; ++y)
            {
                texels[size_t(c.nY + y) * size_t(nSize) + size_t(c.nX - 1)] = AtlasTexel(n, 0, y, c.nWidth, c.nHeight);
                texels[size_t(c.nY + y) * size_t(nSize) + size_t(c.nX + c.nWidth)] =
                    AtlasTexel(n, c.nWidth - 1, y, c.nWidth, c.nHeight);
            }
    }
    return texels;
}

std::vector<std::pair<std::string, int32_t>> SampleTextIds(bool bCommon)
{
    std::vector<std::pair<std::string, int32_t>> ids;
    int nIndex = bCommon ? kSampleCommonTextIndex : kSampleLocalTextIndex;
    for (const SSampleText& t : bCommon ? std::span<const SSampleText>(kSampleCommonTexts)
                                        : std::span<const SSampleText>(kSampleLocalTexts))
        ids.emplace_back(t.pName, int32_t(PackResourceId(bCommon ? 1 : 0, e_ResourceData, nIndex++)));
    return ids;
}

bool IsLanguageSuffix(const std::string& s)
{
    return s.size() == 4 && s[0] == '.';
}
