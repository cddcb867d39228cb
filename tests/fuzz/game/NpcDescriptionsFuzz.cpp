// The NPC descriptions ("NpcDescription.xml", plain text as input) built into their table and entities as a
// session builds them, then every description, group and wave asked for.
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntity.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "tests/fuzz/game/GameDataFuzz.h"

ROOKFIELD_FUZZ_SEEDS(NpcDescriptions)
{
    return {fuzzgame::DocumentSeed(CNpcDescriptionTable::kFileName)};
}

ROOKFIELD_FUZZ_TARGET(NpcDescriptions)
{
    const std::string sPath = fuzzgame::PlaceDataFile(CNpcDescriptionTable::kFileName, pData, nSize);
    {
        CEntityPool pool;
        CNpcDescriptionTable table(nullptr);
        table.LoadFile(sPath.c_str());
        for (int32_t i = 0; i < table.GetDescriptionCount(); ++i)
        {
            CGameEntity_Character* apOut[4] = {};
            int32_t nCopied = 0;
            table.GetInstances(i, apOut, 4, &nCopied);
        }
        for (int32_t g = 0; g < table.GetGroupCount(); ++g)
            (void)table.GetGroup(g)->entries.size();
        for (int32_t w = 0; w < table.GetWaveCount(); ++w)
            if (const SNpcWave* pWave = table.GetWave(w))
                CNpcDescriptionTable::GetWaveDuration(pWave);
    }
    // The characters took places in the entity registry for good: they go back once none is registered.
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity::GetRegistered(i))
            return 0;
    CGameEntity::DestroyRegistry();
    return 0;
}
