#pragma once
// The replicated state blocks of the NPC behaviours. A block travels as a record (SetNetworkRecord): its
// fields are written and read one by one, little-endian, through the bounded reader, never as the struct's
// bytes. A block is a struct with kBytes, ReadFields(LittleEndian::CReader&), Write(std::vector<uint8_t>&)
// and IsValid(); its Read takes the fields into a copy and keeps them only when the reader had them all and
// they hold values the sending peer could have sent (a state of the behaviour's own, finite times). A block
// that fails either is refused whole with a log line and the half keeps the block it held.
#include <cmath>
#include <cstdint>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "game/entities/network/EventRecord.h"

namespace NpcStateBlock
{

inline bool IsFinite(float f)
{
    return std::isfinite(f);
}
template <size_t N> bool AreFinite(const float (&a)[N])
{
    for (float f : a)
        if (!std::isfinite(f))
            return false;
    return true;
}

// Reads block's fields from in; false (logged under pName) when they are short or out of range, the block
// then as it was.
template <class TBlock> bool ReadChecked(LittleEndian::CReader& in, TBlock& block, const char* pName)
{
    TBlock read = block;
    const size_t nStart = in.Pos();
    read.ReadFields(in);
    if (in.Short() || in.Pos() - nStart != size_t(TBlock::kBytes))
    {
        LogPrintf("%s: a state block short of its %d bytes refused\n", pName, int32_t(TBlock::kBytes));
        return false;
    }
    if (!read.IsValid())
    {
        LogPrintf("%s: a state block with values out of range refused\n", pName);
        return false;
    }
    block = read;
    return true;
}

} // namespace NpcStateBlock
