// The enciphered data sets read by their own tables: finish moves, melee combos, weapon animation sets and
// achievements. The first byte chooses the set, the rest is its plain text; every query of the loaded table
// is then asked.
#include "game/data/combat/FinishMoves.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/data/quests/AchievementsInfo.h"
#include "tests/fuzz/game/GameDataFuzz.h"

namespace fuzz_datasets
{
// Each value is at once the first byte of a seed, an index into kNames and a case of the target's
// switch, so the enumerators and kNames must keep the same order. A set inserted in the middle
// would send existing inputs to another table.
enum ESet : uint8_t
{
    e_FinishMoves,
    e_MeleeCombos,
    e_WeaponAnimSets,
    e_Achievements,
    e_SetCount
};
const char* const kNames[e_SetCount] = {CFinishMovesXML::kFileName, "MeleeCombos.xml", "WeaponAnimSets.xml",
                                        CAchievementsInfoXML::kFileName};

void ReadFinishMoves(const std::string& sPath)
{
    CFinishMovesXML moves;
    moves.Load(sPath.c_str());
    // The sides and sets asked for are fixed, whatever the file holds. A negative pick counts as
    // no move, so only an index of zero or more is looked up.
    for (int32_t nSide = 0; nSide <= 3; ++nSide)
        for (int32_t nSet : {-1, 0, 1, 7})
            if (const int32_t n = moves.PickFinishMove(nSide, nSet, -1); n >= 0)
                (void)moves.GetFinishMove(n);
}

void ReadMeleeCombos(const std::string& sPath)
{
    CMeleeCombosXML combos;
    combos.Load(sPath.c_str());
    for (int32_t nSet = 0; nSet < combos.GetComboSetCount(); ++nSet)
    {
        const int32_t nAttacks = combos.GetComboAttackCount(nSet);
        // One entry more than the set has attacks, so data() points at a real element even for an
        // empty set. The query gets a bare pointer and no size, and the same buffer serves all six
        // pairs of press and follow kind.
        std::vector<int32_t> results(size_t(nAttacks) + 1, -1);
        int32_t nFound = -1;
        for (int32_t nPress : {e_ShortPress, e_LongPress, e_ShortLongPress})
            for (int32_t nKind : {e_FollowAnimation, e_FollowAttackType})
            {
                SComboQuery query;
                query.nComboSet = nSet;
                query.pResults = results.data();
                query.pResultCount = &nFound;
                query.nPressType = nPress;
                query.nFollowKind = nKind;
                // An empty set has no attack 0 to take an animation from, so -1 is passed instead.
                query.nCurrentAnim = nAttacks > 0 ? combos.GetComboAttack(nSet, 0).nAnim : -1;
                query.fCurrentAnimTime = 0.5f;
                combos.FindMatchingAttacks(query);
            }
    }
    combos.FindComboSetIndex("NO_SUCH_SET");
}

void ReadWeaponAnimSets(const std::string& sPath)
{
    CWeaponAnimSetsXML sets;
    sets.Load(sPath.c_str());
    for (int32_t i = 0; i < sets.GetCount(); ++i)
        if (const SWeaponAnimSet* pSet = sets.GetAnimSet(i); pSet && pSet->bNamed)
            sets.FindAnimSetIndex(pSet->sName.c_str());
}

void ReadAchievements(const std::string& sPath)
{
    CAchievementsInfoXML achievements;
    achievements.Load(sPath.c_str());
    // The loop runs to the fixed kCount and not to a number read, so achievements the file leaves
    // out are asked for too.
    for (int32_t n = 0; n < CAchievementsInfoXML::kCount; ++n)
        (void)achievements.GetAchievementInfo(n);
    achievements.CheckRequirements();
}
} // namespace fuzz_datasets

ROOKFIELD_FUZZ_SEEDS(DataSets)
{
    fuzzsupport::FuzzSeeds seeds;
    for (uint8_t nSet = 0; nSet < fuzz_datasets::e_SetCount; ++nSet)
    {
        std::vector<uint8_t> seed = {nSet};
        const std::vector<uint8_t> text = fuzzgame::DocumentSeed(fuzz_datasets::kNames[nSet]);
        // An unreadable document drops the selector byte as well, and the insert below then adds
        // nothing. The seed stays in the list but empty, which the target returns from at once.
        if (text.empty())
            seed.clear();
        seed.insert(seed.end(), text.begin(), text.end());
        seeds.push_back(seed);
    }
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(DataSets)
{
    if (nSize == 0)
        return 0;
    using namespace fuzz_datasets;
    // The remainder lets every byte value reach a table: 6 % 4 is 2, the weapon animation sets. A
    // lone selector byte is valid and places an empty file.
    const uint8_t nSet = uint8_t(pData[0] % e_SetCount);
    const std::string sPath = fuzzgame::PlaceDataFile(kNames[nSet], pData + 1, nSize - 1);
    switch (nSet)
    {
    case e_FinishMoves: ReadFinishMoves(sPath); break;
    case e_MeleeCombos: ReadMeleeCombos(sPath); break;
    case e_WeaponAnimSets: ReadWeaponAnimSets(sPath); break;
    // With nSet below e_SetCount, only e_Achievements is left for the default.
    default: ReadAchievements(sPath); break;
    }
    return 0;
}
