#pragma once
// The renderer's side of text drawing: the font draw target (engine/foundation/text/FontDrawTarget.h) over the
// display. It keeps the frame's text commands and their vertices, with positions mapped from the 640 x 480
// virtual screen through CDisplay::MapVirtualRect and divided by the back-buffer size. The 2D sprite batch
// takes the recorded commands: CSpriteBatch::QueueText on the loading screen, SubmitTextToDrawLists for a
// game frame (engine/render/frame/draw/SpriteBatch.h).
//
// Used by the thread that builds the frame; the owner clears it at the start of each frame.
#include "engine/foundation/text/FontDrawTarget.h"

class CTextDrawList : public CFontDrawRecorder
{
public:
    explicit CTextDrawList(uint32_t nVertexCapacity = 65536) : CFontDrawRecorder(nVertexCapacity) {}

    // The display's back buffer; the recorder's own size while there is no display.
    int32_t GetDisplayWidth() const override;
    int32_t GetDisplayHeight() const override;
    void MapVirtualPoint(float* pX, float* pY, int32_t nLayoutMode) const override;
};

// Makes the list the fonts' draw target (null: fonts draw nothing).
void InstallTextDrawList(CTextDrawList* pList);
