/*
 * Traces the steps of the message lists. Only the swap leaves state behind: a file-level count
 * that GetSwapCount reads and that LevelReset and LevelRelease leave alone.
 */
#include "game/entities/CharacterMessage.h"

#include "platform/CallTrace.h"

namespace
{
int32_t s_nSwaps = 0; // main thread
} // namespace

void CCharacterMessage::SwapFrameLists()
{
    TraceCall("CCharacterMessage::SwapFrameLists");
    ++s_nSwaps;
}

void CCharacterMessage::EndFrame()
{
    TraceCall("CCharacterMessage::EndFrame");
}

void CCharacterMessage::LevelReset()
{
    TraceCall("CCharacterMessage::LevelReset");
}

void CCharacterMessage::LevelRelease()
{
    TraceCall("CCharacterMessage::LevelRelease");
}

int32_t CCharacterMessage::GetSwapCount()
{
    return s_nSwaps;
}
