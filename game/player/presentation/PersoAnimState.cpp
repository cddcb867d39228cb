/*
 * Packs what an animation player plays into a small record and replays such a record on another
 * one. Pack writes the header, then the entries row by row, and fills in the mask last; a reader
 * must call RecordLength first, since Apply trusts the mask to tell how many entries follow.
 * ReadEntry mirrors PutEntry field by field, so the two must change together.
 */
#include "game/player/presentation/PersoAnimState.h"

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/scene/anim/AnimPlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kSwitchWeaponRow = 2;
constexpr float kSwitchWeaponFade = 0.1f;

int16_t ToInt16(float f)
{
    return int16_t(std::clamp(f, -32768.0f, 32767.0f));
}

void PutEntry(LittleEndian::CFixedWriter& out, const AnimSlot& slot)
{
    out.PutU16(uint16_t(int16_t(slot.m_nAnim)));
    out.PutU8(slot.m_bLoop ? 1 : 0);
    // The fraction is cut off: a weight of 0.5 becomes 127 and reads back as about 0.498.
    out.PutU8(uint8_t(std::clamp(slot.m_fWeight, 0.0f, 1.0f) * 255.0f));
    out.PutU16(uint16_t(ToInt16(slot.m_fSpeed * 10000.0f)));
    out.PutU16(uint16_t(int16_t(slot.m_nMaskNode)));
}

struct SEntry
{
    int32_t nAnim = -1;
    bool bLoop = false;
    float fWeight = 0.0f;
    float fSpeed = 0.0f;
    int32_t nFlags = 0;
};
SEntry ReadEntry(LittleEndian::CReader& in)
{
    uint16_t nAnim = 0xFFFF, nSpeed = 0, nFlags = 0;
    uint8_t nLoop = 0, nWeight = 0;
    in.ReadU16(nAnim);
    in.ReadU8(nLoop);
    in.ReadU8(nWeight);
    in.ReadU16(nSpeed);
    in.ReadU16(nFlags);
    // The casts through int16 bring the sign back: 0xFFFF becomes animation -1, and a negative
    // speed stays negative.
    return {int16_t(nAnim), nLoop != 0, float(nWeight) / 255.0f, float(int16_t(nSpeed)) / 10000.0f,
            int16_t(nFlags)};
}

uint16_t ReadMask(const uint8_t* pRecord)
{
    LittleEndian::CReader in(pRecord, PersoAnimState::kHeaderBytes);
    uint16_t nMask = 0;
    in.Skip(2);
    in.ReadU16(nMask);
    return nMask;
}

bool InSets(const CAnimPlayer& anims, int32_t nAnim)
{
    int32_t nBase = 0;
    return nAnim >= 0 && anims.FindAnimSet(nAnim, &nBase) != nullptr;
}

int32_t CountBits(uint16_t n)
{
    int32_t c = 0;
    // Clearing the lowest set bit on each pass makes one pass per set bit: binary 1011 takes
    // three.
    for (; n; n &= uint16_t(n - 1))
        ++c;
    return c;
}
} // namespace

namespace PersoAnimState
{
int32_t Pack(const SPersoAnimHeader& header, const CAnimPlayer* pAnims, uint8_t* pOut)
{
    LittleEndian::CFixedWriter out(pOut, size_t(kMaxBytes));
    out.PutU8(header.nActionState);
    out.PutU8(header.nSpeedPercent);
    out.PutU16(0); // the mask, written once the rows are known
    out.PutU8(uint8_t(header.nHeading));
    out.PutU8(header.bSprint);
    out.PutU32(uint32_t(header.nPrivateChest));
    uint16_t nMask = 0;
    const int32_t nRows = pAnims ? std::min(pAnims->GetRowCount(), kMaxRows) : 0;
    for (int32_t i = 0; i < nRows; ++i)
    {
        const AnimSlot* pCurrent = pAnims->GetCurrentSlot(i);
        // Skipping the whole row also skips its queue, which is why a queue bit without its row
        // bit can be refused on reading.
        if (!pCurrent || pCurrent->m_nAnim < 0)
            continue;
        PutEntry(out, *pCurrent);
        nMask = uint16_t(nMask | (1u << i));
        const AnimSlot* pNext = pAnims->GetNextSlot(i);
        if (pNext && pNext->m_nAnim >= 0)
        {
            PutEntry(out, *pNext);
            // Row 1 uses bit 1 for its current entry and bit 11 for its queued one.
            nMask = uint16_t(nMask | (1u << (kQueueBit - i)));
        }
    }
    // Taken before the seek, which moves the position back to the mask.
    const size_t nLength = out.Pos();
    out.Seek(2);
    out.PutU16(nMask);
    return int32_t(nLength);
}

SPersoAnimHeader ReadHeader(const uint8_t* p)
{
    SPersoAnimHeader h;
    LittleEndian::CReader in(p, size_t(kHeaderBytes));
    uint8_t nHeading = 0;
    uint32_t nChest = uint32_t(h.nPrivateChest);
    in.ReadU8(h.nActionState);
    in.ReadU8(h.nSpeedPercent);
    in.Skip(2);
    in.ReadU8(nHeading);
    in.ReadU8(h.bSprint);
    in.ReadU32(nChest);
    h.nHeading = int8_t(nHeading);
    h.nPrivateChest = int32_t(nChest);
    return h;
}

int32_t RecordLength(const uint8_t* pRecord, int32_t nAvailable)
{
    if (!pRecord || nAvailable < kHeaderBytes)
        return -1;
    const uint16_t nMask = ReadMask(pRecord);
    uint16_t nAllowed = 0;
    for (int32_t i = 0; i < kMaxRows; ++i)
    {
        // Rows 0 to 5 allow bits 0 to 5 and 7 to 12, so bit 6 and bits 13 to 15 make the record
        // invalid.
        nAllowed = uint16_t(nAllowed | (1u << i) | (1u << (kQueueBit - i)));
        if ((nMask & (1u << (kQueueBit - i))) && !(nMask & (1u << i)))
            return -1; // a queue without its row
    }
    if (nMask & ~nAllowed)
        return -1;
    // Two rows with one queue between them set three bits: 10 + 3 x 8 = 34 bytes.
    const int32_t nLength = kHeaderBytes + kEntryBytes * CountBits(nMask);
    return nLength <= nAvailable ? nLength : -1;
}

void Apply(CAnimPlayer& anims, const uint8_t* pRecord, bool bRestart, bool bSwitchWeapon)
{
    const uint16_t nMask = ReadMask(pRecord);
    // The record passed RecordLength: its entries follow the header, one per set bit.
    LittleEndian::CReader in(pRecord + kHeaderBytes, size_t(kEntryBytes * CountBits(nMask)));
    // If this player has fewer rows than the record, the surplus entries lie at the end and are
    // simply left unread.
    const int32_t nRows = std::min(anims.GetRowCount(), kMaxRows);
    for (int32_t i = 0; i < nRows; ++i)
    {
        if (!(nMask & (1u << i)))
        {
            anims.StopRow(i);
            continue;
        }
        // Read before the animation is tested, so that the reader moves past the entry even when
        // it is not used.
        const SEntry e = ReadEntry(in);
        if (!InSets(anims, e.nAnim))
            anims.StopRow(i);
        else
        {
            // An animation already on the row is not started again, so repeated records only
            // refresh its speed and weight.
            if (e.nAnim != anims.GetCurrentAnim(i))
            {
                if (e.bLoop)
                    anims.PlayLoop(e.nAnim, e.fSpeed, i, e.nFlags, e.fWeight);
                else
                    anims.Play(e.nAnim, e.fSpeed, i, e.nFlags, e.fWeight);
            }
            anims.SetSpeed(e.fSpeed, i);
            anims.SetRowWeight(e.fWeight, i, true);
            if (i == 0 && bRestart)
                anims.SetTime(0.0f, 0);
        }
        if (!(nMask & (1u << (kQueueBit - i))))
            continue;
        // As with the current entry, it must be consumed even if its animation is unknown, or the
        // next row would read the wrong bytes.
        const SEntry q = ReadEntry(in);
        if (!InSets(anims, q.nAnim))
            anims.ClearQueue(i);
        else if (q.nAnim != anims.GetNextAnim(i))
        {
            if (q.bLoop)
                anims.QueueAnimLoop(q.nAnim, q.fSpeed, i, q.nFlags, q.fWeight);
            else
                anims.QueueAnim(q.nAnim, q.fSpeed, i, q.nFlags, q.fWeight);
        }
    }
    if (bSwitchWeapon && nRows > kSwitchWeaponRow)
        anims.SetFadeTimes(kSwitchWeaponRow, kSwitchWeaponFade, kSwitchWeaponFade);
}
} // namespace PersoAnimState
