#pragma once
// Finish moves: the paired kills a player performs on a stunned or weakened NPC, each tied to the side from
// which the NPC is approached and to the melee combo set or finish-move animation set of the weapon, read
// from "FinishMoves.xml". The start-up object is the process's table; read-only once loaded. Main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

enum EFinishSide : int32_t
{
    e_FinishSideOther = 0,
    e_FinishSideBack = 1,
    e_FinishSideLeft = 2,
    e_FinishSideRight = 3,
};

struct SFinishMove
{
    int32_t nSide = e_FinishSideOther;
    int32_t nAnimPerso = 0;
    int32_t nAnimMoverPerso = 0;
    int32_t nAnimZombie = 0;
    int32_t nAnimMoverZombie = 0;
    int32_t nAnimWeapon = -1;
    float fStartDist = 100.0f;
    float fEndDist = 100.0f;
    float fInterpolTime = 0.0f;
    int32_t nComboSet = -1;       // melee combo set index
    int32_t nFinishMoveSet = -1;  // HashStringId of the finish-move animation set
};

class CFinishMovesXML
{
public:
    static constexpr const char* kFileName = "FinishMoves.xml";
    static constexpr int kMaxCandidates = 5000; // moves gathered for one pick

    // Becomes the process's table and reads the file at that path (none for a null path).
    explicit CFinishMovesXML(const char* pPath = nullptr);
    ~CFinishMovesXML();
    CFinishMovesXML(const CFinishMovesXML&) = delete;
    CFinishMovesXML& operator=(const CFinishMovesXML&) = delete;
    static CFinishMovesXML* Get();

    // Reads the "finishMove" children of the root "FinishMoves"; without the file or the root the table
    // stays empty (false). A move without "side" is left out with a message.
    bool Load(const char* pPath);
    const SFinishMove* GetFinishMove(int32_t nIndex) const; // null outside the table
    int32_t GetCount() const { return static_cast<int32_t>(m_Moves.size()); }
    // One of the moves of that side whose combo set is the given one (when nFinishMoveSet is -1) or whose
    // finish-move animation set is the given one, drawn with RandomInt; -1 when none qualifies. At most
    // 5000 candidates are gathered; further ones are left out with a message.
    int32_t PickFinishMove(int32_t nSide, int32_t nComboSet, int32_t nFinishMoveSet) const;

private:
    std::vector<SFinishMove> m_Moves;
};

// "back" 1, "left" 2, "right" 3, any other text 0.
int32_t ParseFinishSide(const char* pText);
