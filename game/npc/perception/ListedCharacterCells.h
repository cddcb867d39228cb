#pragma once
// CListedCharacterCells: the characters of the frame's living list (CCharacterMessage::GetListedCharacter)
// sorted into square cells of the ground plane, for the neighbour searches of the NPCs (a hit NPC's team
// alert), so that a search looks at the characters around a point instead of the whole list. The cells are
// built from the list the first time a search follows a change of the list (the frame's swap, a reset, a
// character listed during the frame), at the positions of that moment; a search takes every cell within
// the radius plus a margin for the moves made since, and the caller tests each character where it stands
// now. Fixed storage, nothing allocated; main thread only, as the lists.
#include <cstdint>

class CListedCharacterCells
{
public:
    static constexpr float kCellSize = 200.0f;
    // How far a listed character may have moved since the cells were built and still be found: more than
    // a character's move in one frame.
    static constexpr float kMoveMargin = 150.0f;

    // The list indexes, in ascending order, of the listed characters whose cell lies within the radius plus
    // the margin of the centre on the ground plane (x, z); at most nMax; the count written. Every listed
    // character within the radius of the centre (3D) that moved less than the margin since the cells were
    // built is among them.
    static int32_t FindNear(const float* pCentre3, float fRadius, int32_t* pOut, int32_t nMax);
    // Builds the cells again at the next search (tests that move characters past the margin).
    static void Invalidate();
};
