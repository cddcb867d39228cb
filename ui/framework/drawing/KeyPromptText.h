#pragma once
// The inline key prompts as texts embed them: a binding row's prompt is the fonts' escape code followed by
// the prompt's tag name (the banks' block 0x10258C3 + row); the keyboard bindings screen registers the tags and
// draws the caps. The prompt-highlight flag makes the caps drawn while it is set glow; the screen or the
// player that shows a prompt sets it around the drawing and clears it after. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

namespace KeyPromptText
{
constexpr uint32_t kTagRowKeyFirst = 0x10258C3u; // + binding row
constexpr int32_t kAttackRow = 5;                 // the attack's binding row (fire and melee; its tag the sixth)

// The prompt text of a binding row into pOut (at most nCapacity - 1 codes and the end); the number of codes,
// 0 (an empty text) when the tags are off or the row's tag name is missing.
int32_t MakeRowPrompt(int32_t nRow, GlyphCode* pOut, int32_t nCapacity);

void SetHighlight(bool bOn);
bool IsHighlight();
} // namespace KeyPromptText
