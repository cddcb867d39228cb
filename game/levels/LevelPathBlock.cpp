/*
 * Owns the single path block: repeated creation returns the existing one with its contents kept,
 * and destroying it invalidates pointers and references handed out earlier.
 */
#include "game/levels/LevelPathBlock.h"

#include "platform/CallTrace.h"

#include <memory>

namespace
{
std::unique_ptr<SLevelPathBlock> s_pBlock; // main thread
} // namespace

SLevelPathBlock* GetLevelPathBlock()
{
    return s_pBlock.get();
}

SLevelPathBlock& CreateLevelPathBlock()
{
    if (!s_pBlock)
    {
        TraceCall("CreateLevelPathBlock");
        s_pBlock = std::make_unique<SLevelPathBlock>();
    }
    return *s_pBlock;
}

void DestroyLevelPathBlock()
{
    s_pBlock.reset();
}
