/*
 * Loads the finish moves into one list and picks a random one that fits a side and an animation
 * set. Load resolves combo names at once through CMeleeCombosXML::Get, so the combo data should
 * exist first, whereas the names of finish move sets are kept as hashes. PickFinishMove returns an
 * index, which GetFinishMove turns into the record. The last object constructed is the one Get
 * returns.
 */
#include "game/data/combat/FinishMoves.h"

#include "engine/foundation/math/Random.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/StringId.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
CFinishMovesXML* s_pFinishMoves = nullptr; // main thread
} // namespace

int32_t ParseFinishSide(const char* pText)
{
    // Gives 1 for back, 2 for left and 3 for right; a null or different text falls through to
    // e_FinishSideOther without a message.
    static constexpr const char* kSides[] = {"back", "left", "right"};
    for (int32_t i = 0; pText && i < 3; ++i)
        if (!std::strcmp(pText, kSides[i]))
            return i + 1;
    return e_FinishSideOther;
}

CFinishMovesXML::CFinishMovesXML(const char* pPath)
{
    TraceCall("CFinishMovesXML::CFinishMovesXML");
    // Set before Load, so the object is registered even when its file cannot be read.
    s_pFinishMoves = this;
    if (pPath)
        Load(pPath);
}

CFinishMovesXML::~CFinishMovesXML()
{
    // Leaves the pointer alone when a newer object has taken it over.
    if (s_pFinishMoves == this)
        s_pFinishMoves = nullptr;
}

CFinishMovesXML* CFinishMovesXML::Get()
{
    return s_pFinishMoves;
}

bool CFinishMovesXML::Load(const char* pPath)
{
    // Cleared before the file is opened, so a failed load leaves an empty list, and pointers
    // obtained from GetFinishMove are no longer valid.
    m_Moves.clear();
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Finish moves %s could not be read\n", pPath ? pPath : "(null)");
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement("FinishMoves");
    if (!pRoot)
    {
        LogPrintf("Finish moves %s: no FinishMoves root\n", pPath);
        return false;
    }
    const CMeleeCombosXML* pCombos = CMeleeCombosXML::Get();
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement("finishMove"); p; p = p->NextSiblingElement("finishMove"))
    {
        const char* pSide = p->Attribute("side");
        if (!pSide)
        {
            DataMessage("FinishMoves : finishMove without side, ignored");
            continue;
        }
        // The move joins the list before its numbers are read; an attribute that is missing or
        // unreadable leaves the field at its initial value.
        SFinishMove& move = m_Moves.emplace_back();
        move.nSide = ParseFinishSide(pSide);
        p->QueryIntAttribute("animPerso", &move.nAnimPerso);
        p->QueryIntAttribute("animMoverPerso", &move.nAnimMoverPerso);
        p->QueryIntAttribute("animZombie", &move.nAnimZombie);
        p->QueryIntAttribute("animMoverZombie", &move.nAnimMoverZombie);
        p->QueryIntAttribute("animWeapon", &move.nAnimWeapon);
        p->QueryFloatAttribute("startDist", &move.fStartDist);
        p->QueryFloatAttribute("endDist", &move.fEndDist);
        p->QueryFloatAttribute("interpolTime", &move.fInterpolTime);
        if (const char* pCombo = p->Attribute("MeleeComboAnimSet"))
        {
            if (pCombos)
                move.nComboSet = pCombos->FindComboSetIndex(pCombo);
            else
            {
                DataMessage("MeleeCombos : TypeCombo non reconnu %s", pCombo);
                // Without combo data the move goes into set 0, where a pick for combo set 0 can
                // still find it.
                move.nComboSet = 0;
            }
        }
        // Stored as a signed cast of the hash, so a caller of PickFinishMove must pass its set in
        // the same form.
        if (const char* pSet = p->Attribute("FinishMoveAnimSet"))
            move.nFinishMoveSet = static_cast<int32_t>(HashStringId(pSet));
    }
    return true;
}

const SFinishMove* CFinishMovesXML::GetFinishMove(int32_t nIndex) const
{
    // The pointer leads into the vector and holds only until the next Load.
    return nIndex >= 0 && nIndex < GetCount() ? &m_Moves[static_cast<size_t>(nIndex)] : nullptr;
}

int32_t CFinishMovesXML::PickFinishMove(int32_t nSide, int32_t nComboSet, int32_t nFinishMoveSet) const
{
    std::vector<int32_t> candidates;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        const SFinishMove& move = m_Moves[static_cast<size_t>(i)];
        // A set of -1 selects by combo set; any other value selects by finish move set and ignores
        // the combo set altogether.
        const bool bSet = nFinishMoveSet == -1 ? move.nComboSet == nComboSet : move.nFinishMoveSet == nFinishMoveSet;
        if (move.nSide != nSide || !bSet)
            continue;
        // Once the limit is reached the scan ends, so moves later in the file cannot be drawn and
        // the message appears once per call.
        if (static_cast<int>(candidates.size()) >= kMaxCandidates)
        {
            DataMessage("FinishMoves : more than %d moves qualify, the others are left out", kMaxCandidates);
            break;
        }
        candidates.push_back(i);
    }
    // Must come before the draw, which needs at least one candidate.
    if (candidates.empty())
        return -1;
    // The draw gives a position among the candidates, which is mapped back to an index into
    // m_Moves: with candidates 2, 5 and 7, position 1 returns 5.
    return candidates[static_cast<size_t>(RandomInt(static_cast<int>(candidates.size())))];
}
