// The game database: the world description (its plain text is the input) read with the sample quests list,
// then every table's records looked up as the game does.
#include "game/data/database/GameDataXML.h"
#include "tests/fuzz/game/GameDataFuzz.h"

// DocumentSeed gives no bytes when the sample file cannot be read, so the list then holds one
// empty seed.
ROOKFIELD_FUZZ_SEEDS(GameDatabase)
{
    return {fuzzgame::DocumentSeed(CGameDataXML::kWorldDescriptionFile)};
}

ROOKFIELD_FUZZ_TARGET(GameDatabase)
{
    // The quests file is deciphered and placed once, on the first input, and later inputs reuse
    // it. s_quests must stay declared before s_sQuests, which is built from its bytes.
    static const std::vector<uint8_t> s_quests = fuzzgame::DocumentSeed(CGameDataXML::kQuestsFile);
    static const std::string s_sQuests =
        fuzzgame::PlaceDataFile(CGameDataXML::kQuestsFile, s_quests.data(), s_quests.size());
    const std::string sPath = fuzzgame::PlaceDataFile(CGameDataXML::kWorldDescriptionFile, pData, nSize);
    // A new database for each input keeps records of one input out of the next.
    CGameDataXML data;
    data.LoadWorldDescription(sPath.c_str());
    data.LoadQuests(s_sQuests.c_str());
    data.CheckBuildingItems();
    for (int32_t i = 0; i < data.GetObjectCount(); ++i)
        (void)data.GetObjectRecord(i);
    for (int32_t i = 0; i < data.GetBuildingCount(); ++i)
    {
        std::vector<int32_t> recipes;
        // A building without a record is asked for under id 0.
        data.GetWorkshopRecipes(data.GetBuilding(i) ? data.GetBuilding(i)->nId : 0u, recipes);
    }
    for (int32_t i = 0; i < data.GetLootListCount(); ++i)
        (void)data.GetLootList(i);
    for (int32_t i = 0; i < data.GetAttackWaveCount(); ++i)
        (void)data.GetAttackWave(i);
    // These ids do not come from the input: the two lowest and the highest 32-bit value.
    for (uint32_t nNpc : {0u, 1u, 0xFFFFFFFFu})
    {
        SQuestRange range;
        data.GetGiverQuests(range, nNpc);
    }
    for (int32_t i = 0; i < data.GetIntraCampQuestCount(); ++i)
        (void)data.GetIntraCampQuest(i);
    return 0;
}
