#pragma once
// The drawing the quest briefing (25) and the quest results (26) share: the main panel with its boxes and
// header bars, the description run, the objective lines by kind and the experience lines. Main thread only.
#include <cstdint>
#include <functional>

#include "engine/foundation/text/GlyphText.h"

struct SQuestRecord;
struct SQuestObjective;
class CEIHM_ButtonMatrix;
class CButtonListInventory;
class CButtonSprite;

namespace QuestPanel
{
constexpr float kPanelX = 500.0f, kPanelY = 150.0f, kPanelWidth = 925.0f, kPanelHeight = 850.0f;
constexpr float kBoxX = 520.0f, kBoxWidth = 885.0f;
constexpr float kDescriptionY = 160.0f, kObjectivesY = 390.0f, kRewardsY = 620.0f;
constexpr float kHeaderHeight = 30.0f, kBoxHeight = 180.0f, kRewardsBoxHeight = 255.0f;
constexpr int32_t kTextDescription = 0x1023F57, kTextObjectives = 0x1023F58, kTextMain = 0x1023F59;
constexpr int32_t kTextSecondary = 0x1023F5A, kTextRewards = 0x1023F5B;

// The description's and the objectives' boxes scroll inside these rectangles (design units), each through a
// button-less matrix of its screen.
constexpr float kScrollLeft = 520.0f, kScrollRight = 1400.0f;
constexpr float kDescriptionTop = 200.0f, kDescriptionBottom = 380.0f;
constexpr float kObjectivesTop = 430.0f, kObjectivesBottom = 610.0f;
constexpr float kScrollWheelSpeed = 6000.0f, kScrollDragSpeed = 100.0f, kScrollStickSpeed = 1200.0f;
enum EPanelScroll : int32_t
{
    e_PanelScroll_Description = 0,
    e_PanelScroll_Objectives = 1,
};
// Gives the matrix a scroll view over the box's rectangle (through a process-wide clip zone of the box)
// with the content's bottom at fContentBottom; the scroll is kept within the new content. Nothing for null.
void SetScrollView(CEIHM_ButtonMatrix* pMatrix, int32_t eBox, float fContentBottom);

// The panel and the three header bars with their boxes (the rewards box fWidth wide).
void DrawFrame(float fAlpha, float fRewardsWidth);
// The description run from the summary text id, nLines lines 27.5 apart in its box; with a matrix, clipped
// to its zone, moved by its scroll and its content bottom set to the box top + 5 + 27.5 x the lines drawn.
void DrawDescription(int32_t nSummaryTextId, int32_t nLines, float fAlpha, CEIHM_ButtonMatrix* pScroll = nullptr);
// One objective's lines at (x, y); returns the y that follows. nState -1 draws no status icon, else the
// icon of a completed (2) or other objective; aHeld are a Possess objective's held counts, one byte per
// item entry as the quest tracker counts them (its progress counters; may be null).
float DrawObjectiveLine(const SQuestObjective& objective, float x, float y, float fAlpha, int32_t nState,
                        const uint8_t* aHeld);
// The first item entries of a Possess objective the panel lists.
constexpr int32_t kPossessListedItems = 5;
// The objectives box's lines from y: the "main" heading and the main objectives, then the secondary ones
// under their own heading when one of them is listed. An objective is listed when it is not hidden and
// isListed(i) says so; drawLine(i, y) draws objective i at y and returns the y that follows. With a matrix,
// the lines are clipped to its zone and moved by its scroll, and its content bottom becomes the box top + 15
// + (the y after the last line, plus 20 without secondary lines, - the heading's y).
void DrawObjectives(const SQuestRecord& quest, int32_t nObjectives, float y, float fAlpha,
                    const std::function<bool(int32_t)>& isListed, const std::function<float(int32_t, float)>& drawLine,
                    CEIHM_ButtonMatrix* pScroll = nullptr);
// A label text followed by a formatted value, at (x, y) in the panel's text.
void DrawValueLine(float x, float y, int32_t nLabel, const char* pValue, float fAlpha);
// The reward list of the briefing and the results: matrix pList's entries (kRewardEntries) at (980, 660 +
// 85 k) in a clip zone (980, 660)-(1400, 915); the quest selection's detail panel gives its own layout.
// Entry k shows reward k ("<count>x <name>" and the item's icon) when isShown(k) says so and is hidden
// otherwise; the content counts every reward of the quest and the list scrolls back to its top. A null
// quest hides every entry.
constexpr int32_t kRewardEntries = 10;
constexpr float kRewardListX = 980.0f, kRewardListY = 660.0f, kRewardListBottom = 915.0f;
constexpr float kRewardWidth = 420.0f, kRewardHeight = 80.0f, kRewardStep = 85.0f;
struct SRewardListLayout
{
    float fX, fY;                     // entry k at (fX, fY + fStep k)
    float fWidth, fHeight, fStep;
    float fZoneLeft, fZoneRight, fZoneBottom; // the list's clip zone, from fY down
    float fWheelSpeed, fDragSpeed, fStickSpeed; // 0: the matrix's own
    int32_t nZoneSlot;                // which of the lists' clip zones it keeps (0, 1)
};
constexpr SRewardListLayout kBriefingRewardList = {kRewardListX, kRewardListY, kRewardWidth, kRewardHeight, kRewardStep,
                                                   kRewardListX, kRewardListX + kRewardWidth, kRewardListBottom,
                                                   0.0f, 0.0f, 0.0f, 0};
void FillRewardList(const SQuestRecord* pQuest, CButtonListInventory* const (&apEntries)[kRewardEntries],
                    GlyphCode (&aLabels)[kRewardEntries][64], CEIHM_ButtonMatrix* pList,
                    const std::function<bool(int32_t)>& isShown,
                    const SRewardListLayout& layout = kBriefingRewardList);
// The list's entries, made for matrix n of the screen with the code (hidden, not draggable).
CButtonListInventory* MakeRewardEntry(int32_t k, const SRewardListLayout& layout = kBriefingRewardList);
// The Elite badge (128 x 128, texture 0x103E7) with its explanation 0x10231FD beside it; hidden.
constexpr float kEliteSize = 128.0f, kEliteMargin = 148.0f;
constexpr int32_t kEliteTexture = 0x103E7, kEliteText = 0x10231FD;
CButtonSprite* MakeEliteBadge();
// The badge moves to the rewards box's bottom-right corner less 148 (the box fRewardsWidth wide).
void PlaceEliteBadge(CButtonSprite* pBadge, float fRewardsWidth);

} // namespace QuestPanel
