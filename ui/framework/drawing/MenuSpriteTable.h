#pragma once
// The menus' sprite table: 235 sprite records that screens, buttons and the pointer drawing name by index.
// Entry 0 is the blank sprite (one texel of the plain white texture 0x10000, so it measures 1 x 1 design
// unit and a scale of (w, h) draws a w x h box); the others cut pieces of the menu atlas. The table is the
// one source of the atlas layout: the sample-data writer paints the atlas from it.
#include <cstdint>

#include "engine/render/frame/draw/SpriteBatch.h"

namespace MenuSprites
{
constexpr int32_t kCount = 235;
constexpr int32_t kBlank = 0;
constexpr uint32_t kBlankTexture = 0x10000u;
constexpr uint32_t kAtlasTexture = 0x10440u; // the menu atlas
constexpr int32_t kAtlasSize = 512;          // texels a side
constexpr int32_t kPointer = 17;             // the menu pointer
constexpr int32_t kWaitPointer = 129;        // the busy pointer
constexpr int32_t kSliderFill = 136;         // a slider's filled part: 1 unit wide, stretched along the bar
constexpr int32_t kSliderFillHeight = 20;    // its height, the sliders' bar height
constexpr int32_t kKeyCapFirst = 137;        // three key caps of growing width, then the mouse's
constexpr int32_t kGlowFirst = 159;          // their four glows
constexpr int32_t kFramePanel = 163;         // eight pieces: the pop-up panel's frame
constexpr int32_t kFrameInner = 171;         // eight pieces: the inner panel's frame
constexpr int32_t kFramePopUp = 179;         // eight pieces: the game pop-ups' frame
constexpr int32_t kFrameButton = 187;        // eight pieces: the game buttons' frame
constexpr int32_t kPromptBar = 204;          // the plain prompt bar
constexpr int32_t kPromptBarLeft = 205;      // the prompt bar's three parts
constexpr int32_t kPromptBarMiddle = 206;
constexpr int32_t kPromptBarRight = 207;
// The level map's icons: the first player's arrow (pointing up), the other players (up, down, down or dead),
// an NPC offering a quest, the lit mark of a bunker button.
constexpr int32_t kMapFirstPlayer = 54;
constexpr int32_t kMapPlayer = 55;
constexpr int32_t kMapPlayerDown = 56;
constexpr int32_t kMapPlayerDownOrDead = 57;
constexpr int32_t kMapQuestAvailable = 59;
constexpr int32_t kMapLit = 61;
// The HUD's markers of the other players: standing (an arrow pointing right), down, dying or dead, and
// speaking through the chat wheel.
constexpr int32_t kMateUp = 62;
constexpr int32_t kMateDown = 63;
constexpr int32_t kMateDead = 64;
constexpr int32_t kMateChat = 65;
// The quick-chat wheel: the disc behind its centre and the dot that marks each phrase's direction.
constexpr int32_t kChatWheelBackground = 152;
constexpr int32_t kChatWheelDot = 153;
// Its header's icons: one per category (145-149 the chat categories, 151 the companions' orders) and, at 150,
// the icon beside the option (who hears the phrase, or which companions the order reaches).
constexpr int32_t kChatIconFirst = 145;
constexpr int32_t kChatOptionIcon = 150;
constexpr int32_t kChatIconLast = 151;
// The pad's confirm and back buttons beside the labels that name what they do (the dialogue's next and skip).
constexpr int32_t kPadConfirm = 100;
constexpr int32_t kPadBack = 102;
// The quest panels' objective status: done, and not done yet.
constexpr int32_t kObjectiveDone = 229;
constexpr int32_t kObjectiveNotDone = 230;
// The mark laid over an item the player cannot use now (the HUD's quick inventory).
constexpr int32_t kUnavailable = 66;
// The HUD's gauges, each an icon and its critical overlay: hunger, thirst, encumbrance.
constexpr int32_t kGaugeHunger = 72;
constexpr int32_t kGaugeHungerOverlay = 73;
constexpr int32_t kGaugeThirst = 74;
constexpr int32_t kGaugeThirstOverlay = 75;
constexpr int32_t kGaugeEncumbrance = 76;
constexpr int32_t kGaugeEncumbranceOverlay = 77;
// The equipment screen's two survival gauges (hunger, thirst), drawn beside their percentages.
constexpr int32_t kStatusHunger = 117;
constexpr int32_t kStatusThirst = 120;
// The previous and next arrows (pointing left and right); the keyboard's pair of the category bar and the
// building placement.
constexpr int32_t kArrowPreviousKeys = 30;
constexpr int32_t kArrowNextKeys = 31;
// The category bar's pair for a player on a pad (the pad's shoulder buttons).
constexpr int32_t kArrowPreviousPad = 109;
constexpr int32_t kArrowNextPad = 111;
constexpr int32_t kArrowPrevious = 134;
constexpr int32_t kArrowNext = 135;
// The chat poll display's pieces: the column's background (its opaque side first, drawn mirrored against
// the screen's right edge), the result banner's left cap, its middle (stretched along the text), its right
// cap and the spacing piece whose width places the banner's text.
constexpr int32_t kPollColumn = 222;
constexpr int32_t kPollBannerLeft = 223;
constexpr int32_t kPollBannerMiddle = 224;
constexpr int32_t kPollBannerRight = 225;
constexpr int32_t kPollBannerSpacing = 226;
constexpr int32_t kPollBannerHeight = 56;
// The game-over screen's corner shade (its dark corner at the cell's top left, mirrored into the other
// corners), the customisation screen's preview stage and the combo list's run and rush badges.
constexpr int32_t kCornerShade = 41;
constexpr int32_t kPreviewStage = 203;
constexpr int32_t kRunBadge = 227;
constexpr int32_t kRushBadge = 228;
// The start and local screens' entry icons, each entry's plain one then its lit one: options 80-81, Twitch
// 82-83, credits 86-87, quit 88-89, continue 90-91, new game 92-93 (84-85 unused; the first three entries
// show the gauges' 72-77); and the buy icon of the skills' rows and the level-up button.
constexpr int32_t kEntryIconFirst = 80;
constexpr int32_t kEntryIconLast = 93;
constexpr int32_t kBuyIcon = 220;
// The entry icons' order in the atlas (-1: not an entry icon).
constexpr int32_t EntryIconSlot(int32_t n)
{
    if (n == kBuyIcon)
        return 12;
    if (n < kEntryIconFirst || n > kEntryIconLast || n == 84 || n == 85)
        return -1;
    return n < 84 ? n - kEntryIconFirst : n - kEntryIconFirst - 2;
}

// Where an entry lies in the atlas, in texels; width 0 for entries without a picture.
struct SAtlasCell
{
    int32_t nX = 0, nY = 0, nWidth = 0, nHeight = 0;
};
SAtlasCell GetAtlasCell(int32_t nEntry);
} // namespace MenuSprites

// The table entry (the blank sprite for an index outside the table); its texture is -1 when the entry
// holds no picture.
const SSpriteRecord& GetMenuSprite(int32_t nEntry);
