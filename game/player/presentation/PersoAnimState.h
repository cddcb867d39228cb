#pragma once
// The replicated animation state of a player (SPersoAnimState): what the owner's animation player plays
// on each row, with a few small values, packed little-endian so that remote copies play the same:
//
//   0  action state (byte)            1  speed ratio in percent 0..100
//   2  row mask (16 bits): bit i row i plays, bit 12 - i row i also has a queued animation
//   4  last-stand heading (signed byte, heading / 6.29 x 127)
//   5  sprint flag                    6  private chest network id (32 bits, -1 none)
//  10  entries of 8 bytes, one per set bit: animation (int16), loop flag, weight x 255, speed x 10,000
//      (int16), play flags (int16); per row its current entry, then its queued one.
//
// Rows 0..5 travel (bit 12 - i of a seventh row would be its own bit): at most 106 bytes. Speeds travel
// with four decimals in an int16, so only speeds within +-3.2767 arrive unchanged. Nothing here allocates.
#include <cstdint>

class CAnimPlayer;

struct SPersoAnimHeader
{
    uint8_t nActionState = 0;
    uint8_t nSpeedPercent = 0;
    int8_t nHeading = 0;
    uint8_t bSprint = 0;
    int32_t nPrivateChest = -1;
};

namespace PersoAnimState
{
constexpr int32_t kHeaderBytes = 10;
constexpr int32_t kEntryBytes = 8;
constexpr int32_t kMaxRows = 6;
constexpr int32_t kMaxBytes = kHeaderBytes + 2 * kMaxRows * kEntryBytes; // 106
constexpr int32_t kQueueBit = 12;                                        // bit 12 - i: row i's queue
constexpr float kHeadingScale = 6.29f;

// Writes the header and the rows of the animation player (null: none) into pOut (kMaxBytes); the length.
int32_t Pack(const SPersoAnimHeader& header, const CAnimPlayer* pAnims, uint8_t* pOut);
// The header of a record of at least kHeaderBytes.
SPersoAnimHeader ReadHeader(const uint8_t* pRecord);
// The length the record's mask asks for (10 + 8 x set bits); -1 for a mask that no owner writes (a queue
// bit without its row, a bit beyond the rows) or a length beyond nAvailable.
int32_t RecordLength(const uint8_t* pRecord, int32_t nAvailable);
// Plays the record's rows on the animation player: an animation of the player's sets that differs from the
// row's plays (looping by its flag) with the entry's speed, flags and weight; one of no set stops the row
// (its queue is cleared likewise); rows without their bit stop. bRestart puts row 0 back at its start;
// bSwitchWeapon gives row 2 fade times of 0.1 s. The record must have passed RecordLength.
void Apply(CAnimPlayer& anims, const uint8_t* pRecord, bool bRestart, bool bSwitchWeapon);
} // namespace PersoAnimState
