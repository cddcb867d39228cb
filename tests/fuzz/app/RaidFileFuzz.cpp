// A raid's "raidinfos.xml" (its plain text, enciphered under the file's name as the game finds it), loaded
// as a level load loads it, with the game's raid services installed: the resources, containers and
// destructibles go to a level of eight spawn points over two heat maps, the time of day to the level's
// clock, the weather and its fog to the level's weather and fog layer. After the load the hour is one of the
// day, the weather's levels within 0..1, and every spawn point in a known state; a few frames then run.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainGame.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/level/RaidLoader.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_raid_file
{
constexpr int32_t kSlots = 8;
constexpr uint32_t kSeed = 20261217;
constexpr float kFrame = 0.5f;

// What the level load has made before the raid file is read: the game data (items, a search object, a
// destructible, a sound environment), the level's clock and weather, the game's raid services.
struct SLevelServices
{
    SLevelServices()
    {
        SWorldDescriptionData world;
        world.items = {SItemData("WOOD"), SItemData("STONE")};
        world.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", "", "", 1.0f, -1, -1, {}}};
        world.searchObjects = {SWorldObjectData("CHEST_A")};
        world.destructibles = {SWorldObjectData("BARREL_A")};
        const std::string sWorld = fuzzsupport::FuzzFolder() + "WDM2_Raid.xml";
        WriteWorldDescription(sWorld.c_str(), world);
        pData = std::make_unique<CGameDataXML>();
        pData->LoadWorldDescription(sWorld.c_str());
        InstallRaidLoaderServices();
    }
    std::unique_ptr<CGameDataXML> pData;
};

SLevelServices& Services()
{
    static SLevelServices* s_pServices = new SLevelServices(); // for the process's life
    return *s_pServices;
}

// A level of a 2 x 2 grid with eight spawn points, alternately of two types.
struct SRaidLevel
{
    SRaidLevel()
    {
        auto pGrid = std::make_unique<CBlockGrid>(2);
        pGrid->BuildEmpty(1.0f);
        for (int32_t i = 0; i < kSlots; ++i)
        {
            auto pSurface = std::make_unique<CGameplaySurface>();
            pSurface->SetGameplayName(i % 2 ? "SP_PILE" : "SP_HEAP");
            pSurface->SetPosition(SVec3(float(i) * 100.0f, 0.0f, float(i % 3) * 50.0f));
            slots.push_back(pSurface.get());
            pGrid->GetCell(i % 2, (i / 2) % 2)->AddChild(std::move(pSurface));
        }
        level.SetBlockGrid(std::move(pGrid));
        maps.Resize(2);
        CDayNightCycle::Create();
        CFX_Meteo::Create()->Reset();
    }
    ~SRaidLevel()
    {
        level.Clear();
        CFX_Meteo::Destroy();
        CDayNightCycle::Destroy();
        ResetEffectEnvironment();
    }
    CGameLevel level;
    CHeatMaps maps{2};
    std::vector<CGameplaySurface*> slots;
};

bool InUnit(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}

// What the level shows of the raid: an hour of the day, the weather in range, spawn points in known states.
void Check(const SRaidLevel& raid)
{
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    const float fHour = pCycle ? pCycle->GetHour() : 0.0f;
    if (!std::isfinite(fHour) || fHour < 0.0f || fHour > 24.0f)
        std::abort();
    if (const CFX_Meteo* pMeteo = CFX_Meteo::Get())
    {
        for (float f : {pMeteo->m_fRainLevel, pMeteo->m_fLuminosityLevel, pMeteo->m_fCloudsLevel,
                        pMeteo->m_fRainLevelReturnValue, pMeteo->m_fCloudsReturnValue,
                        pMeteo->m_fLuminosityLevelReturnValue})
            if (!InUnit(f))
                std::abort();
        if (pMeteo->m_eStatus < 0 || pMeteo->m_eStatus >= CFX_Meteo::e_StatusCount)
            std::abort();
    }
    for (const CGameplaySurface* p : raid.slots)
        if (p->m_nState < e_RaidSlotFree || p->m_nState > e_RaidSlotDestructible)
            std::abort();
}

// The plain text of a raid file its writer wrote.
std::vector<uint8_t> Written(const SRaidContentData& content)
{
    SRaidRecord header;
    header.sRaidId = "RAID_FUZZ";
    header.sTitleName = "TITLE_FUZZ";
    header.nLevelMin = 1;
    header.nLevelMax = 20;
    const std::string sPath = fuzzsupport::FuzzFolder() + "raidinfos.xml";
    if (!WriteRaidInfos(sPath.c_str(), header, content))
        return {};
    size_t nLength = 0;
    const auto pText = ReadCipheredFile(sPath.c_str(), &nLength);
    return pText ? std::vector<uint8_t>(pText.get(), pText.get() + nLength) : std::vector<uint8_t>();
}

// The plain text of a raid file of the sample data.
std::vector<uint8_t> SampleRaid(const char* pRelative)
{
    const std::string sPath = std::string(ROOKFIELD_FUZZ_DATA) + "/" + pRelative;
    size_t nLength = 0;
    const auto pText = ReadCipheredFile(sPath.c_str(), &nLength);
    return pText ? std::vector<uint8_t>(pText.get(), pText.get() + nLength) : std::vector<uint8_t>();
}
} // namespace fuzz_raid_file

ROOKFIELD_FUZZ_SEEDS(RaidFile)
{
    using namespace fuzz_raid_file;
    fuzzsupport::FuzzSeeds seeds;
    // A raid of every kind of entry and setting, as the tools write it.
    SRaidContentData content;
    SRaidSpawnData resources;
    resources.nTotal = 9;
    resources.nMinStack = 1;
    resources.nMaxStack = 3;
    resources.nHeatMap = 1;
    resources.types = {{"SP_PILE", 2}, {"SP_HEAP", 1}};
    resources.ids = {"WOOD", "STONE"};
    content.spawns.push_back(resources);
    SRaidSpawnData chests;
    chests.nKind = e_RaidEntryContainers;
    chests.nRaidMaxLevel = 30;
    chests.types = {{"SP_HEAP", 1}};
    chests.ids = {"CHEST_A"};
    chests.bLocked = true;
    chests.fPickLockMultiplier = 2.0f;
    chests.sAlarmWave = "WAVE_NIGHT";
    content.spawns.push_back(chests);
    SRaidSpawnData barrels = chests;
    barrels.nKind = e_RaidEntryDestructibles;
    barrels.ids = {"BARREL_A"};
    content.spawns.push_back(barrels);
    SRaidSpawnData npcs;
    npcs.nKind = e_RaidEntryNpcs;
    npcs.sNpcType = "NPC_WALKER";
    npcs.types = {{"SP_PILE", 1}};
    content.spawns.push_back(npcs);
    content.sInitialTime = "21:30";
    content.bCyclingTime = true;
    content.fCyclingSpeed = 2.0f;
    content.sWeather = "WEATHER_TYPE_RAIN";
    content.bDynamicWeather = true;
    content.fFogOpacity = 25.0f;
    content.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", -1}, {"SOUND_ENVIRONMENT_CAMP", 1}};
    content.bDoors = true;
    content.nOpen = 50;
    content.nLocked = 20;
    content.waterLevels = {{1, 12.5f}};
    content.groundObjects = {{"STONE", 2, {10.0f, 0.0f, -20.0f}, 90.0f}};
    SRaidContentData::SGroup pack;
    pack.sGroupId = "GROUP_PACK";
    pack.nTotal = 2;
    pack.nHeatMap = 0;
    pack.types = {{"SP_HEAP", 100.0f}};
    pack.interestPoints = {{"IP_WELL", 6.0f, 18.0f, 1.0f, 2.0f}};
    content.groups.push_back(pack);
    content.autoSpawns = {{"WAVE_NIGHT", 10.0f, 20.0f, 40.0f}};
    content.buildings = {{"BUILDING_TOWER", "SP_HEAP"}};
    seeds.push_back(Written(content));
    // A quiet raid: a storm at dawn, no entries.
    SRaidContentData quiet;
    quiet.sInitialTime = "05:45";
    quiet.sWeather = "WEATHER_TYPE_DRY_STORM";
    seeds.push_back(Written(quiet));
    // The sample camp's raid files.
    for (const char* pFile : {"Raids/Camp/Camp/raidinfos.xml", "Raids/Camp/Camp/raidinfos_storm.xml"})
    {
        std::vector<uint8_t> sample = SampleRaid(pFile);
        if (!sample.empty())
            seeds.push_back(std::move(sample));
    }
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(RaidFile)
{
    using namespace fuzz_raid_file;
    Services();
    const std::string sPath = fuzzsupport::FuzzFolder() + "raidinfos.xml";
    WriteCipheredFile(sPath.c_str(), pData, nSize);
    SRaidLevel raid;
    RandomSeed(kSeed);
    CRaidInfo::Get().Load(sPath.c_str(), &raid.maps, &raid.level);
    Check(raid);
    CFxManager::Get().SetFrameTime(kFrame, false);
    for (int i = 0; i < 3; ++i)
    {
        CDayNightCycle::Get()->Step(kFrame);
        CFX_Meteo::Get()->Update();
        Check(raid);
    }
    CFxManager::Get().SetFrameTime(0.0f, false);
    return 0;
}
