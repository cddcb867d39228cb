#pragma once
// The renderer's side of text drawing: the font draw target (engine/foundation/text/FontDrawTarget.h) over the
// display. It keeps the frame's text commands and their vertices, with positions mapped from the 640 x 480
// virtual screen through CDisplay::MapVirtualRect and divided by the back-buffer size. The 2D sprite batch
// takes the recorded commands: CSpriteBatch::QueueText on the loading screen, SubmitTextDrawList for a game
// frame.
//
// Placed text: a screen that draws over another marks its place in the frame's 2D list when its drawing
// ends (after its boxes, before the next screen's). The text it recorded meanwhile is filled in at that mark
// when the frame is handed off, so a screen covers the text beneath it as it covers its boxes, and its own
// text stays over its own boxes. Text recorded outside a screen's drawing follows every 2D draw of the frame.
// Text commands write their vertices into the frame's dynamic buffer only at the hand-off.
//
// Used by the thread that builds the frame; the owner clears it at the start of each frame.
#include <cstddef>
#include <vector>

#include "engine/foundation/text/FontDrawTarget.h"

struct DrawCommand;

class CTextDrawList : public CFontDrawRecorder
{
public:
    explicit CTextDrawList(uint32_t nVertexCapacity = 65536) : CFontDrawRecorder(nVertexCapacity) {}

    // The display's back buffer; the recorder's own size while there is no display.
    int32_t GetDisplayWidth() const override;
    int32_t GetDisplayHeight() const override;
    void MapVirtualPoint(float* pX, float* pY, int32_t nLayoutMode) const override;
    // A new frame: no commands and no placed runs.
    void Clear() override;

    // A screen's drawing begins: the text recorded from here on is its own.
    void BeginPlacedText();
    // The screen's drawing ends: when it recorded text of the 2D list, a mark joins that list after the
    // 2D draws already there, and its text is filled in there at the hand-off. Without the draw lists, or
    // when they refuse the mark, its text follows every 2D draw of the frame, as unplaced text does.
    void EndPlacedText();

    // A run of commands [m_nFirst, m_nEnd) filled in at a mark.
    struct SPlacedRun
    {
        DrawCommand* m_pMark = nullptr;
        size_t m_nFirst = 0;
        size_t m_nEnd = 0;
    };
    const std::vector<SPlacedRun>& PlacedRuns() const { return m_aRuns; }
    // Forgets the runs (their marks belong to the frame handed off); the commands stay.
    void ClearPlacedRuns();

private:
    std::vector<SPlacedRun> m_aRuns;  // in command order, not overlapping
    size_t m_nRunFirst = 0;           // the command the current screen's run begins at
    bool m_bInScreen = false;
};

// Makes the list the fonts' draw target (null: fonts draw nothing).
void InstallTextDrawList(CTextDrawList* pList);
// Begin and EndPlacedText of the installed list, while it is the fonts' target (a target swapped in for a
// while, a test's recorder or the loading screen's, keeps its text as it records it). Main thread.
void BeginInstalledPlacedText();
void EndInstalledPlacedText();

// The frame's text onto its draw lists, at the hand-off: each placed run at its mark (its commands of the
// mark's layer; any other in its bucket or layer after the draws there), then the unplaced commands after
// every draw, in the order recorded. The placed runs are used up; the commands stay. The number of commands submitted.
int32_t SubmitTextDrawList(CTextDrawList& text);
