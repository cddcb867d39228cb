/*
 * Turns the elements of a raid description into level content in two stages. While the elements
 * are read, time, weather, sound, water, groups and designer buildings take effect at once, but
 * spawn entries and door shares are only stored. SpawnAll then applies the doors, sorts the grid's
 * blocks by spawn point type and heat, and lets the entries claim slots one by one until their
 * numbers or slots run out. A slot's m_nState is the shared sign that it is taken. Resources and
 * destructibles get their entities at the very end, from the queued slots.
 */
#include "game/levels/level/RaidLoader.h"

// [Sections] helpers - readers - doors - spawn points and passes - slot callbacks - entities of the output

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/Crc32.h"
#include "engine/foundation/math/Random.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/PackList.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GroundHeight.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/RaidInfo.h"

// ---- helpers ----

namespace
{
// Before the shell installs its services (the tools, a loader on its own): no NPC types, groups or waves
// are known, nothing is spawned, placed or set, and containers keep no slots.
class CNoRaidServices final : public IRaidLoaderServices
{
public:
    // With -1 ReadNpc refuses its element and reports the type as not loaded.
    int32_t FindNpcEntityType(const char*) override { return -1; }
    int32_t FindNpcGroupIndex(const char*) override { return -1; }
    int32_t FindNpcWaveIndex(const char*) override { return -1; }
    void SpawnNpcGroup(const SRaidNpcGroup&) override {}
    void StartAutoSpawn(int32_t, float, float, float) override {}
    void SetDayTime(int32_t, bool, float) override {}
    void SetWeather(int32_t, bool) override {}
    void SetFog(float, float, float, int32_t) override {}
    int32_t ChooseDefaultSoundEnvironment(const char*) override { return -1; }
    // True, because ReadWaterLevels reports a false answer as an error in the file.
    bool SetWaterLevel(int32_t, float) override { return true; }
    void PlaceContainer(CGameEntity*, const SVec3&, const float*, int32_t) override {}
    void PlaceWorldItem(CGameEntity*, int32_t, int32_t, const SVec3&, const float*, int32_t, int32_t) override {}
    void BeginRaid() override {}
    void LayGroundObject(int32_t, int32_t, const SVec3&, float) override {}
    // The null array and the count of 0 both make AddContainerSpawnPoints pass over the container.
    int32_t GetContainerSlots(CGameEntity*, SContainerSlot** ppSlots) override
    {
        *ppSlots = nullptr;
        return 0;
    }
};
CNoRaidServices s_BaseServices;
// Never null: SetRaidLoaderServices puts the base services in place of a null pointer, so the
// readers call through it unchecked.
IRaidLoaderServices* s_pServices = &s_BaseServices; // main thread

// Places on each ring around an NPC slot, 60 in all. The radius grows by kRingStep a ring and the
// places by 6, which keeps neighbours about 105 units apart on every ring: 2 pi x 100 / 6 on the
// first, 2 pi x 400 / 24 on the last.
constexpr int32_t kRingSizes[4] = {6, 12, 18, 24};
constexpr float kRingStep = 100.0f;
constexpr float kRingLift = 100.0f;
constexpr float kContainerLift = 100.0f;
constexpr int32_t kMaxBuildingSpots = 768;

// A random integer in a..b (b >= a).
int32_t RandomBetween(int32_t a, int32_t b)
{
    // Both ends can be drawn, hence the + 1. An empty or reversed range gives a without a draw.
    return b <= a ? a : a + RandomInt(b - a + 1);
}

// A decimal text attribute; false when absent or not a whole number in 0..65535.
bool ReadText16(const tinyxml2::XMLElement* pElement, const char* pName, uint16_t* pOut)
{
    const char* pText = pElement->Attribute(pName);
    if (!pText || !*pText)
        return false;
    char* pEnd = nullptr;
    const long nValue = std::strtol(pText, &pEnd, 10);
    // The end check refuses text with anything after the digits, such as "12x", and the range
    // check refuses 70000, which would otherwise become 4464 in 16 bits.
    if (*pEnd != '\0' || nValue < 0 || nValue > 0xFFFF)
        return false;
    *pOut = static_cast<uint16_t>(nValue);
    return true;
}

int32_t NameHash(const char* pName)
{
    // The hash covers the characters without the terminator. Containers carry it as the id of
    // their alarm wave.
    return static_cast<int32_t>(HashName(pName, static_cast<int32_t>(std::strlen(pName))));
}

// The spawn slots of that type in the block's item tree (the block included, hidden items left out).
int32_t GatherSlots(CBlock* pBlock, int32_t nType, CGameplaySurface** ppOut, int32_t nCapacity)
{
    // The search is bounded by this array as well as by the caller's capacity. Items of the type
    // that are not gameplay surfaces are dropped, so the count can be lower than what was found.
    CEditorItem* apItems[CRaidLoader::kMaxSlotsPerBlock];
    const int32_t nFound = pBlock->FindItemsById(
        nType, apItems, std::min(nCapacity, CRaidLoader::kMaxSlotsPerBlock), true, false);
    int32_t nSlots = 0;
    for (int32_t i = 0; i < nFound; ++i)
        if (auto* pSurface = dynamic_cast<CGameplaySurface*>(apItems[i]))
            ppOut[nSlots++] = pSurface;
    return nSlots;
}

CGameEntity* TakeEntity(int32_t nType)
{
    // Null stands for both no pool and no entity left of that type; every caller has to handle it.
    CEntityPool* pPool = CEntityPool::Get();
    return pPool ? pPool->TakeEntity(nType) : nullptr;
}

// The door event record: two 32-bit values and two bytes, in that order on the wire.
// Takes one of the candidates at random out of the list (its last entry moves into its place).
CGameEntity* PickCandidate(std::vector<CGameEntity*>& candidates)
{
    // The list must not be empty; both loops in ApplyDoorsConfig check that first. Removing the
    // pick keeps a door from being drawn twice.
    const size_t n = static_cast<size_t>(RandomInt(static_cast<int32_t>(candidates.size())));
    CGameEntity* pDoor = candidates[n];
    candidates[n] = candidates.back();
    candidates.pop_back();
    return pDoor;
}
} // namespace

int32_t RaidWeatherFromName(const char* pName)
{
    // The position in this table is the number given to SetWeather, so the order must not change:
    // "WEATHER_TYPE_RAIN" gives 3. A null or unknown name gives sun.
    static const char* const kNames[] = {"WEATHER_TYPE_SUN",   "WEATHER_TYPE_SOFT_SUN",  "WEATHER_TYPE_CLOUDS",
                                         "WEATHER_TYPE_RAIN",  "WEATHER_TYPE_WET_STORM", "WEATHER_TYPE_DRY_STORM"};
    for (int32_t i = 0; pName && i < static_cast<int32_t>(std::size(kNames)); ++i)
        if (std::strcmp(pName, kNames[i]) == 0)
            return i;
    return e_RaidWeatherSun;
}

void SetRaidLoaderServices(IRaidLoaderServices* pServices)
{
    // The services are not owned here and must outlive their use; pass null before they go away.
    s_pServices = pServices ? pServices : &s_BaseServices;
}

IRaidLoaderServices& GetRaidLoaderServices()
{
    return *s_pServices;
}

void SRaidSpawnEntry::AddType(const char* pName, uint16_t nChance)
{
    // A type left out adds nothing to the sum either. nChanceSum has to match the chances in the
    // list, because ChooseSpawnPointType draws against it.
    if (static_cast<int32_t>(types.size()) >= kMaxTypes)
    {
        LogPrintf("Raid loader: more than %d spawn point types in one entry, %s left out\n", kMaxTypes, pName);
        return;
    }
    types.push_back({pName, nChance});
    nChanceSum = static_cast<uint16_t>(nChanceSum + nChance);
}

// The pointers are kept, not owned, and may be null. Without heat maps every block counts as heat
// 1, without a grid no spawn point is found, and without a level sound environments are only
// checked by name.
CRaidLoader::CRaidLoader(const CHeatMaps* pHeatMaps, const CBlockGrid* pGrid, CGameLevel* pLevel,
                         int32_t nProfileLevel)
    : m_pHeatMaps(pHeatMaps), m_pGrid(pGrid), m_pLevel(pLevel), m_nProfileLevel(nProfileLevel)
{
}

// Defined where CBlock is complete, as the unique pointers in m_ContainerBlocks need that to
// delete their blocks.
CRaidLoader::~CRaidLoader() = default;

// ---- readers ----

bool CRaidLoader::ReadElement(const tinyxml2::XMLElement* pElement)
{
    using FReader = bool (CRaidLoader::*)(const tinyxml2::XMLElement*);
    // Names are compared exactly, case included. The reader's answer is passed on: false means the
    // element, or part of it, was refused, and true also covers elements that were deliberately
    // left without effect.
    static const struct
    {
        const char* pName;
        FReader pfnRead;
    } kReaders[] = {
        {"Resources", &CRaidLoader::ReadResources},
        {"Npc", &CRaidLoader::ReadNpc},
        {"SearchObject", &CRaidLoader::ReadSearchObject},
        {"DestructibleObject", &CRaidLoader::ReadDestructible},
        {"DoorsConfig", &CRaidLoader::ReadDoorsConfig},
        {"NpcGroup", &CRaidLoader::ReadNpcGroup},
        {"InitialTime", &CRaidLoader::ReadInitialTime},
        {"InitialWeather", &CRaidLoader::ReadInitialWeather},
        {"sound_environment", &CRaidLoader::ReadSoundEnvironment},
        {"AutoSpawn", &CRaidLoader::ReadAutoSpawn},
        {"DesignerBuilding", &CRaidLoader::ReadDesignerBuilding},
        {"WaterLevels", &CRaidLoader::ReadWaterLevels},
        {"GroundObject", &CRaidLoader::ReadGroundObject},
    };
    for (const auto& reader : kReaders)
        if (std::strcmp(pElement->Name(), reader.pName) == 0)
            return (this->*reader.pfnRead)(pElement);
    return true; // the header's elements and any other: not raid content
}

bool CRaidLoader::ReadSpawnEntry(const tinyxml2::XMLElement* pElement, const char* pKind, SRaidSpawnEntry* pEntry,
                                 int32_t* pHeatMap)
{
    // This part is common to the four kinds of spawn entry: number, heat map and spawn point
    // types. On false the entry may be half filled, and the callers drop it.
    if (!ReadText16(pElement, "TotalNumber", &pEntry->nRemaining))
    {
        MessageBoxPrintf("Raid loader : %s without a valid TotalNumber is skipped.", pKind);
        return false;
    }
    // A zero has to be stopped here: SpawnRound places one before it looks at the number, and the
    // 16-bit count would go from 0 to 65535.
    if (pEntry->nRemaining == 0)
    {
        LogPrintf("Raid loader: %s with a TotalNumber of 0 spawns nothing\n", pKind);
        return false;
    }
    *pHeatMap = pElement->IntAttribute("HeatMap", -1);
    // The value kNoHeatMapList itself passes and means the same as a negative or absent one: the
    // list without a heat map.
    if (*pHeatMap > kNoHeatMapList)
    {
        MessageBoxPrintf("Raid loader : %s with HeatMap %d (at most %d) is skipped.", pKind, *pHeatMap,
                         kNoHeatMapList);
        return false;
    }
    // One faulty type refuses the whole entry. An entry with no types at all is accepted, but its
    // chance sum stays 0 and SpawnRound drops it at its first turn.
    for (const tinyxml2::XMLElement* pType = pElement->FirstChildElement("SpawnPointTypeList"); pType;
         pType = pType->NextSiblingElement("SpawnPointTypeList"))
    {
        uint16_t nChance = 0;
        const char* pName = pType->Attribute("CompatibleSpawnPoints");
        if (!pName || !ReadText16(pType, "PercentageOfChance", &nChance))
        {
            MessageBoxPrintf("Raid loader : %s has a spawn point type without CompatibleSpawnPoints or "
                             "PercentageOfChance; the entry is skipped.",
                             pKind);
            return false;
        }
        pEntry->AddType(pName, nChance);
    }
    return true;
}

bool CRaidLoader::PassesLevelFilter(const tinyxml2::XMLElement* pElement) const
{
    const int32_t nMin = pElement->IntAttribute("RaidMinLevel", 0);
    const int32_t nMax = pElement->IntAttribute("RaidMaxLevel", 0);
    // A bound of 0 is open and both bounds are inclusive. With 10 and 20 a profile level of 20
    // passes and 21 does not; with 10 and 0 every level from 10 up passes.
    return (nMin == 0 || nMin <= m_nProfileLevel) && (nMax == 0 || nMax >= m_nProfileLevel);
}

bool CRaidLoader::ReadResources(const tinyxml2::XMLElement* pElement)
{
    SRaidSpawnEntry entry;
    entry.nKind = e_RaidEntryResources;
    int32_t nHeatMap = -1;
    if (!ReadText16(pElement, "MinStack", &entry.nMinStack) || !ReadText16(pElement, "MaxStack", &entry.nMaxStack))
    {
        MessageBoxPrintf("Raid loader : Resources without a valid MinStack or MaxStack is skipped.");
        return false;
    }
    if (!ReadSpawnEntry(pElement, "Resources", &entry, &nHeatMap))
        return false;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    for (const tinyxml2::XMLElement* pItem = pElement->FirstChildElement("RessourceIDList"); pItem;
         pItem = pItem->NextSiblingElement("RessourceIDList"))
    {
        // A missing text is looked up as an empty name and then reported like any unknown item. An
        // unknown item costs only itself; the entry goes on with the others.
        const char* pName = pItem->GetText() ? pItem->GetText() : "";
        const uint32_t nId = HashStringId(pName);
        const int32_t nIndex = pGameData ? pGameData->FindObjectIndexById(nId) : -1;
        if (nIndex < 0)
        {
            MessageBoxPrintf("Cannot find item '%s' as a resource in raid info.", pName);
            continue;
        }
        if (static_cast<int32_t>(entry.resources.size()) >= SRaidSpawnEntry::kMaxResources)
        {
            LogPrintf("Raid loader: more than %d resources in one entry, %s left out\n", SRaidSpawnEntry::kMaxResources,
                      pName);
            continue;
        }
        // Both numbers are needed later: the id tells whether two stacks are of the same resource
        // and is what the placed item is made from, while the index is kept in the slot.
        entry.resources.push_back({nIndex, static_cast<int32_t>(nId)});
    }
    AddEntry(entry, nHeatMap);
    return true;
}

bool CRaidLoader::ReadNpc(const tinyxml2::XMLElement* pElement)
{
    const char* pType = pElement->Attribute("NpcType");
    if (!pType)
    {
        MessageBoxPrintf("Raid loader : Npc without NpcType is skipped.");
        return false;
    }
    SRaidSpawnEntry entry;
    entry.nKind = e_RaidEntryNpcs;
    // The type is resolved while the file is read, so the services must know their NPC types
    // before the raid is loaded.
    entry.nEntityType = s_pServices->FindNpcEntityType(pType);
    if (entry.nEntityType < 0)
    {
        MessageBoxPrintf("The enemy %s is not loaded in the NPC description and will not be spawned", pType);
        return false;
    }
    int32_t nHeatMap = -1;
    if (!ReadSpawnEntry(pElement, "Npc", &entry, &nHeatMap))
        return false;
    AddEntry(entry, nHeatMap);
    return true;
}

bool CRaidLoader::ReadSearchObject(const tinyxml2::XMLElement* pElement)
{
    return ReadObjectEntry(pElement, e_RaidEntryContainers, "SearchObject");
}

bool CRaidLoader::ReadDestructible(const tinyxml2::XMLElement* pElement)
{
    return ReadObjectEntry(pElement, e_RaidEntryDestructibles, "DestructibleObject");
}

bool CRaidLoader::ReadObjectEntry(const tinyxml2::XMLElement* pElement, int32_t nKind, const char* pKind)
{
    // An entry outside the profile's level range is not an error, so the answer is true and
    // nothing is stored.
    if (!PassesLevelFilter(pElement))
        return true;
    SRaidSpawnEntry entry;
    entry.nKind = nKind;
    int32_t nHeatMap = -1;
    if (!ReadSpawnEntry(pElement, pKind, &entry, &nHeatMap))
        return false;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    int32_t nObjects = 0;
    for (const tinyxml2::XMLElement* pObject = pElement->FirstChildElement("ObjectIDList"); pObject;
         pObject = pObject->NextSiblingElement("ObjectIDList"))
    {
        // Objects the game data lacks are left out silently.
        const int32_t nIndex = pGameData ? pGameData->FindObjectIndexByName(pObject->GetText()) : -1;
        if (nIndex < 0 || nObjects >= SRaidSpawnEntry::kMaxObjects)
            continue;
        // Counts the objects the game data knows, of whichever kind this entry holds. Those past
        // kMaxObjects are skipped like unknown ones, without a message.
        ++nObjects;
        if (nKind == e_RaidEntryDestructibles)
        {
            entry.destructibles.push_back(nIndex);
            continue;
        }
        SRaidContainerObject object;
        object.nSearchObject = nIndex;
        object.bLocked = pObject->BoolAttribute("IsLocked", false);
        // Has an effect only together with IsLocked: SpawnContainerAt sends the multiplier for
        // locked containers alone.
        object.fPickLockMultiplier = pObject->FloatAttribute("PickLockMultiplier", 1.0f);
        if (const char* pWave = pObject->Attribute("AlarmWaveID"))
            object.nAlarmWave = NameHash(pWave);
        entry.containers.push_back(object);
    }
    // Without a known object the entry is not stored, as SpawnContainerAt and SpawnDestructibleAt
    // would refuse every slot for it.
    if (nObjects > 0)
        AddEntry(entry, nHeatMap);
    return true;
}

bool CRaidLoader::ReadDoorsConfig(const tinyxml2::XMLElement* pElement)
{
    // m_anDoors holds locked, unlocked, open and closed, in the order ApplyDoorsConfig takes them.
    // A missing State or Lock element leaves its pair as it was, and no door changes before
    // SpawnAll.
    if (const tinyxml2::XMLElement* pState = pElement->FirstChildElement("State"))
    {
        m_anDoors[2] = static_cast<uint16_t>(pState->IntAttribute("Open", 0));
        m_anDoors[3] = static_cast<uint16_t>(pState->IntAttribute("Closed", 0));
    }
    if (const tinyxml2::XMLElement* pLock = pElement->FirstChildElement("Lock"))
    {
        m_anDoors[0] = static_cast<uint16_t>(pLock->IntAttribute("Locked", 0));
        m_anDoors[1] = static_cast<uint16_t>(pLock->IntAttribute("Unlocked", 0));
    }
    CGameEntity* apDoors[kMaxDoors];
    CollectDoors(apDoors); // reports the limit now, as the file is read
    return true;
}

bool CRaidLoader::ReadNpcGroup(const tinyxml2::XMLElement* pElement)
{
    const char* pGroup = pElement->Attribute("GroupID");
    if (!pGroup)
    {
        MessageBoxPrintf("Raid loader : NpcGroup without GroupID is skipped.");
        return false;
    }
    SRaidNpcGroup group;
    // Unlike the spawn entries, a group does not go through the lists and slots here. It is
    // described in full and handed to the services as soon as its element is read.
    group.nGroupIndex = s_pServices->FindNpcGroupIndex(pGroup);
    // The unknown name is only reported; the group still goes to the services, with a negative
    // index.
    if (group.nGroupIndex < 0)
        MessageBoxPrintf("RaidInfos.xml : NpcGroup : nom du groupe pas trouvé : %s", pGroup);
    group.nTotal = pElement->IntAttribute("TotalNumber", 0);
    group.nHeatMap = pElement->IntAttribute("HeatMap", -1);
    group.fRepopWait = pElement->FloatAttribute("WaitTimeBeforeRepopAfterEscape", 0.0f);
    for (const tinyxml2::XMLElement* pType = pElement->FirstChildElement("SpawnPointTypeList"); pType;
         pType = pType->NextSiblingElement("SpawnPointTypeList"))
    {
        const char* pName = pType->Attribute("CompatibleSpawnPoints");
        if (!pName)
        {
            LogPrintf("Raid loader: NpcGroup %s has a spawn point type without a name, left out\n", pGroup);
            continue;
        }
        // Types beyond the limit are left out without a message. The chances are fractions here,
        // while the spawn entries take whole numbers only.
        if (static_cast<int32_t>(group.types.size()) < SRaidNpcGroup::kMaxTypes)
            group.types.emplace_back(pName, pType->FloatAttribute("PercentageOfChance", 0.0f));
    }
    if (const tinyxml2::XMLElement* pList = pElement->FirstChildElement("InterestPointsList"))
    {
        // Without an InterestPointsList these three distances keep the group's own starting
        // values; with one, an absent attribute sets 0.
        group.fMaxDistanceFromSpawn = pList->FloatAttribute("MaxDistanceFromSpawn", 0.0f);
        group.fNextInterestMinDist = pList->FloatAttribute("NextInterestMinDist", 0.0f);
        group.fNextInterestMaxDist = pList->FloatAttribute("NextInterestMaxDist", 0.0f);
        for (const tinyxml2::XMLElement* pPoint = pList->FirstChildElement("InterestPoint"); pPoint;
             pPoint = pPoint->NextSiblingElement("InterestPoint"))
        {
            if (static_cast<int32_t>(group.interestPoints.size()) >= SRaidNpcGroup::kMaxInterestPoints)
            {
                LogPrintf("Raid loader: NpcGroup %s has more than %d interest points, the rest are left out\n", pGroup,
                          SRaidNpcGroup::kMaxInterestPoints);
                break;
            }
            SRaidInterestPoint point;
            point.sName = pPoint->Attribute("name") ? pPoint->Attribute("name") : "";
            // An interest point without hours is open from 0 to 24, and one without durations
            // lasts 10 to 20.
            point.fHourMin = pPoint->FloatAttribute("HourMin", 0.0f);
            point.fHourMax = pPoint->FloatAttribute("HourMax", 24.0f);
            point.fDurationMin = pPoint->FloatAttribute("DurationMin", 10.0f);
            point.fDurationMax = pPoint->FloatAttribute("DurationMax", 20.0f);
            group.interestPoints.push_back(point);
        }
    }
    s_pServices->SpawnNpcGroup(group);
    return true;
}

bool CRaidLoader::ReadInitialTime(const tinyxml2::XMLElement* pElement)
{
    const char* pTime = pElement->Attribute("InitialTime");
    int nHours = 0, nMinutes = 0;
    // Both numbers must be read and lie within a day, so "24:00" and "18" are refused and the
    // clock is not touched.
    if (!pTime || std::sscanf(pTime, "%d:%d", &nHours, &nMinutes) != 2 || nHours < 0 || nHours > 23 || nMinutes < 0 ||
        nMinutes > 59)
    {
        MessageBoxPrintf("Raid loader : InitialTime '%s' is not a time of day (hh:mm); the clock is left as it is.",
                         pTime ? pTime : "");
        return false;
    }
    // The time is packed as hours times 100 plus minutes and not as minutes since midnight: "7:30"
    // gives 730 and "18:05" gives 1805.
    s_pServices->SetDayTime(nHours * 100 + nMinutes, pElement->BoolAttribute("CyclingTime", false),
                            pElement->FloatAttribute("CyclingSpeedMultiplier", 1.0f));
    return true;
}

bool CRaidLoader::ReadInitialWeather(const tinyxml2::XMLElement* pElement)
{
    const char* pWeather = pElement->Attribute("InitialWeather");
    // Without the InitialWeather attribute the fog is left alone too, even if the element carries
    // fog values.
    if (!pWeather)
        return true;
    s_pServices->SetWeather(RaidWeatherFromName(pWeather), pElement->BoolAttribute("DynamicWeather", false));
    // The fog is set along with every weather: absent attributes overwrite it with opacity 0,
    // altitude 0, height 300 and colour 255.
    s_pServices->SetFog(pElement->FloatAttribute("FogOpacity", 0.0f), pElement->FloatAttribute("FogAltitude", 0.0f),
                        pElement->FloatAttribute("FogHeight", 300.0f), pElement->IntAttribute("FogColor", 255));
    return true;
}

bool CRaidLoader::ReadSoundEnvironment(const tinyxml2::XMLElement* pElement)
{
    const char* pName = pElement->Attribute("name");
    if (!pName)
        return true;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const int32_t nIndex = pGameData ? pGameData->FindSoundEnvironmentIndex(pName) : -1;
    if (nIndex < 0)
    {
        MessageBoxPrintf("RaidLoader : Couldn't retreive the sound environment with the given name!\nPlease check "
                         "the name in the RaidInfo.xml.");
        return false;
    }
    const int32_t nHeatMap = pElement->IntAttribute("heatmap", -1);
    if (m_pLevel)
    {
        m_pLevel->AddSoundEnvironmentZone(nIndex, nHeatMap);
        // A zone without a heat map, written as -1 or left out, also becomes the level's default.
        // With several of them the last one read wins.
        if (nHeatMap == -1)
            m_pLevel->SetDefaultSoundEnvironment(nIndex);
    }
    return true;
}

bool CRaidLoader::ReadAutoSpawn(const tinyxml2::XMLElement* pElement)
{
    const char* pWave = pElement->Attribute("wave");
    if (!pWave)
        return true;
    // The wave index is passed on as the services answer it, also when the name is unknown. Absent
    // times fall back to very large values.
    s_pServices->StartAutoSpawn(s_pServices->FindNpcWaveIndex(pWave), pElement->FloatAttribute("firstTime", 1e8f),
                                pElement->FloatAttribute("minTimeInterval", 1e8f),
                                pElement->FloatAttribute("maxTimeInterval", 100001000.0f));
    return true;
}

bool CRaidLoader::ReadDesignerBuilding(const tinyxml2::XMLElement* pElement)
{
    const char* pSpot = pElement->Attribute("SpawnPoint");
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const int32_t nBuilding = pGameData ? pGameData->FindObjectIndexByName(pElement->Attribute("Building")) : -1;
    const SBuildingRecord* pRecord = pGameData ? pGameData->GetBuilding(nBuilding) : nullptr;
    // A missing spawn point is reported before the building is checked, so the message comes even
    // where the building is unknown.
    if (!pSpot)
    {
        MessageBoxPrintf("Raid loader : DesignerBuilding without SpawnPoint is skipped.");
        return false;
    }
    if (!pRecord || !m_pGrid)
        return true; // building ids the game data lacks pass silently
    CEditorItem* apSpots[kMaxBuildingSpots];
    int32_t nSpots = 0;
    const int32_t nType = static_cast<int32_t>(HashStringId(pSpot));
    // Gathers the matching items of every block into one array; each search gets only the room
    // that is left. Once the array is full, further blocks are passed over, so the draw below
    // covers at most kMaxBuildingSpots items.
    for (int32_t c = 0; c < m_pGrid->GetSide(); ++c)
        for (int32_t r = 0; r < m_pGrid->GetSide(); ++r)
            if (CBlock* pBlock = m_pGrid->GetCell(c, r); pBlock && nSpots < kMaxBuildingSpots)
                nSpots += pBlock->FindItemsById(nType, apSpots + nSpots,
                                                                                kMaxBuildingSpots - nSpots, true, false);
    if (nSpots == 0)
        return true;
    // The entity is taken only after a spot has been found, so a level without one does not use up
    // the pool.
    CGameEntity* pEntity = TakeEntity(kEntityTypeSpecialBuilding);
    if (!pEntity)
        return true; // an empty pool of designer buildings passes silently
    const CEditorItem* pSpotItem = apSpots[RandomInt(nSpots)];
    const SVec3 vAt = pSpotItem->GetWorldPosition();
    float aRotation[9];
    pSpotItem->GetWorldRotation(aRotation);
    SRaidBuildingPlacement placement{};
    placement.afPosition[0] = vAt.x;
    placement.afPosition[1] = vAt.y;
    placement.afPosition[2] = vAt.z;
    // The yaw of the item's forward row (third row) about the vertical axis.
    placement.fYaw = std::atan2(aRotation[6], aRotation[8]);
    placement.nOne = 1;
    placement.nBuildingId = static_cast<int32_t>(pRecord->nId);
    placement.nRequiredQuestId = static_cast<int32_t>(pRecord->nRequiredQuestOver);
    placement.bOne = 1;
    // The placement goes first, then the activation, then the building id once more in a message
    // of its own.
    pEntity->SendGameplayMessage(e_RaidMsg_BuildingPlace, &placement, sizeof(placement));
    pEntity->SendGameplayMessage(e_RaidMsg_BuildingActivate, nullptr, 0);
    int32_t nId = placement.nBuildingId;
    pEntity->SendGameplayMessage(e_RaidMsg_BuildingId, &nId, sizeof(nId));
    return true;
}

bool CRaidLoader::ReadWaterLevels(const tinyxml2::XMLElement* pElement)
{
    bool bAll = true;
    for (const tinyxml2::XMLElement* pLevel = pElement->FirstChildElement("level"); pLevel;
         pLevel = pLevel->NextSiblingElement("level"))
    {
        int nIndex = 0;
        float fHeight = 0.0f;
        // The Query calls fail on an absent attribute, where IntAttribute would give a default; a
        // level without a height is thus skipped and not set to 0.
        if (pLevel->QueryIntAttribute("index", &nIndex) != tinyxml2::XML_SUCCESS ||
            pLevel->QueryFloatAttribute("height", &fHeight) != tinyxml2::XML_SUCCESS)
        {
            MessageBoxPrintf("Raid loader : WaterLevels, a level without index or height is skipped.");
            bAll = false;
            continue;
        }
        // The index is checked first, so the services see only 0 to kWaterLevels - 1. A level that
        // fails makes the answer false but does not keep the following ones from being set.
        if (nIndex < 0 || nIndex >= kWaterLevels || !s_pServices->SetWaterLevel(nIndex, fHeight))
        {
            MessageBoxPrintf("Raid loader : WaterLevels, error in setting water level index=%d, height=%f", nIndex,
                             static_cast<double>(fHeight));
            bAll = false;
        }
    }
    return bAll;
}

bool CRaidLoader::ReadGroundObject(const tinyxml2::XMLElement* pElement)
{
    const char* pId = pElement->Attribute("ID");
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const int32_t nDefinition = pGameData && pId ? pGameData->FindObjectIndexById(HashStringId(pId)) : -1;
    if (nDefinition < 0)
    {
        LogPrintf("Raid loader: GroundObject %s is not in the game data, skipped\n", pId ? pId : "without ID");
        return false;
    }
    float aAt[3] = {0.0f, 0.0f, 0.0f};
    float fAngle = 0.0f;
    // An absent or unreadable count becomes 1; a readable 0 or negative one is refused below.
    const int nCount = pElement->IntAttribute("Count", 1);
    static const char* const s_apAxes[3] = {"X", "Y", "Z"};
    // The angle may be absent and is then 0; only text that is no number is refused. The three
    // coordinates are required. The finite checks keep infinities and not-a-number values out of
    // the placement.
    bool bValid = nCount >= 1 && pElement->QueryFloatAttribute("Angle", &fAngle) != tinyxml2::XML_WRONG_ATTRIBUTE_TYPE &&
                  std::isfinite(fAngle);
    for (int32_t i = 0; i < 3; ++i)
        bValid = bValid && pElement->QueryFloatAttribute(s_apAxes[i], &aAt[i]) == tinyxml2::XML_SUCCESS &&
                 std::isfinite(aAt[i]);
    if (!bValid)
    {
        LogPrintf("Raid loader: GroundObject %s needs a count of 1 or more and a finite X, Y, Z and Angle, skipped\n",
                  pId);
        return false;
    }
    // Laid at the given point while the file is read, without any spawn point or heat map.
    s_pServices->LayGroundObject(nDefinition, nCount, SVec3(aAt[0], aAt[1], aAt[2]), fAngle);
    return true;
}

void CRaidLoader::AddEntry(const SRaidSpawnEntry& entry, int32_t nHeatMap)
{
    // Negative and too large numbers fall into the list without a heat map, which SpawnAll works
    // through last.
    const int32_t nList = nHeatMap < 0 || nHeatMap >= kNoHeatMapList ? kNoHeatMapList : nHeatMap;
    const int32_t nKind = std::clamp(entry.nKind, 1, 4);
    // The lists are chosen by kind less one, then by heat map. The entry is copied, so the passes
    // can wear down its number and chances.
    m_aLists[nKind - 1][nList].push_back(entry);
}

// ---- doors ----

int32_t CRaidLoader::CollectDoors(CGameEntity** ppOut) const
{
    const CEntityGrid* pGrid = CEntityGrid::Get();
    const int32_t nDoors = pGrid ? pGrid->FindAllOfType(kEntityTypeDoor, ppOut, kMaxDoors) : 0;
    // The search stops at the capacity, so a full array is the only sign that there may be more
    // doors. ppOut must have room for kMaxDoors.
    if (nDoors == kMaxDoors)
        MessageBoxPrintf("The limit of doors count in the raid loader's doors config has been reached (%d).",
                         kMaxDoors);
    return nDoors;
}

void CRaidLoader::ApplyDoorsConfig(uint16_t nLocked, uint16_t nUnlocked, uint16_t nOpen, uint16_t nClosed)
{
    // Shares are per cent of the doors that are not open yet. The opening shares are met first,
    // then what no share claims is settled by a random number, and the doors not drawn for opening
    // are the ones locked from. All shares at 0 therefore do not mean no change: everything is
    // then left to chance.
    std::vector<CGameEntity*> doors(kMaxDoors);
    doors.resize(static_cast<size_t>(CollectDoors(doors.data())));
    std::vector<CGameEntity*> candidates;
    int32_t k = 0; // doors that are open already
    for (CGameEntity* pDoor : doors)
    {
        int32_t nReply = -1;
        pDoor->SendGameplayMessage(e_RaidMsg_DoorState, &nReply, sizeof(nReply));
        // A door that answers 0 takes no part. One that leaves the -1 untouched does, and counts
        // as not open.
        if (nReply == 0)
            continue;
        if (nReply == 1)
            ++k;
        candidates.push_back(pDoor);
    }
    const int32_t m = static_cast<int32_t>(candidates.size()) - k;

    // Opening.
    const int32_t nOpenBase = std::max(100, nOpen + nClosed);
    const int32_t nOpened = m * nOpen / nOpenBase;
    const int32_t nShut = m * nClosed / nOpenBase;
    const int32_t nRest = m - nShut - nOpened;
    // The free part: doors no share claims, plus as many as already stood open. Example: 24
    // candidates, 4 of them open, so m = 20; with 30 open and 50 closed, 6 are opened and 10 shut,
    // 4 remain, and f lies in 0..8. At most 14 are drawn, which leaves the 10 shut ones.
    const int32_t f = RandomBetween(0, k + nRest);
    STwoIntTwoFlagEvent open;
    open.nValue = -1;
    open.bFlag = 0;
    open.bFlag2 = 1;
    for (int32_t i = 0; i < nOpened + f; ++i)
    {
        if (candidates.empty())
            return;
        CGameEntity* pDoor = PickCandidate(candidates);
        CGameEntity::SendNetworkEvent(pDoor->GetNetworkId(), e_RaidEvent_DoorOpen, &open.list, true, false);
    }

    // Locking, among the doors left closed; it stops when none is left.
    const int32_t c = static_cast<int32_t>(candidates.size());
    if (c == 0)
        return;
    const int32_t nLockBase = std::max(100, nLocked + nUnlocked);
    const int32_t nLock = c * nLocked / nLockBase;
    // What remains of the free part after f. Going on with f = 5: 11 doors were drawn and c = 13;
    // with 40 locked and 40 unlocked, nLock = 13 x 40 / 100 = 5, g = 8 - 5 = 3, and t lies in 0..3
    // + 13 - 5 - 5 = 6. So 5 to 11 doors get locked.
    const int32_t g = k + nRest - std::max(nRest, f);
    const int32_t t = RandomBetween(0, std::max(0, g + c - c * nUnlocked / nLockBase - nLock));
    for (int32_t i = 0; i < nLock + t && !candidates.empty(); ++i)
    {
        CGameEntity* pDoor = PickCandidate(candidates);
        CGameEntity::SendNetworkEvent(pDoor->GetNetworkId(), e_RaidEvent_DoorLock, nullptr, true, false);
    }
}

// ---- spawn points and passes ----

void CRaidLoader::CollectCandidates()
{
    // Lists once the blocks that hold any named item; IndexSpawnPoints then sorts this same list
    // anew for each heat map and need not walk the grid again.
    m_Candidates.clear();
    if (!m_pGrid)
        return;
    int32_t nSide = m_pGrid->GetSide();
    // The smaller of both sides is used, so no cell is asked for that the heat map does not have.
    if (m_pHeatMaps && m_pHeatMaps->GetSize() < nSide)
        nSide = m_pHeatMaps->GetSize();
    for (int32_t nColumn = 0; nColumn < nSide; ++nColumn)
        for (int32_t nRow = 0; nRow < nSide; ++nRow)
        {
            CBlock* pBlock = m_pGrid->GetCell(nColumn, nRow);
            // The same two flags go to CollectIds and to the slot search, so all three agree on
            // which items count.
            if (!pBlock || pBlock->CountNamedChildren(true, false) == 0)
                continue;
            if (static_cast<int32_t>(m_Candidates.size()) >= kMaxCandidateBlocks)
            {
                LogPrintf("Raid loader: more than %d blocks hold spawn points, the rest are left out\n",
                          kMaxCandidateBlocks);
                return;
            }
            m_Candidates.push_back({pBlock, nColumn, nRow});
        }
}

void CRaidLoader::IndexSpawnPoints(int32_t nHeatMap)
{
    // Only the block lists are emptied; the types stay as keys. A type known from an earlier heat
    // map can therefore be chosen although it has no block now. SpawnEntryOnce then fails and
    // SpawnRound strikes the type out.
    for (auto& [nType, lists] : m_Index)
        for (std::vector<CBlock*>& list : lists)
            list.clear();
    bool bReported = false;
    for (const SCandidate& candidate : m_Candidates)
    {
        // The list without a heat map, and a loader without heat maps, treat every block as heat
        // 1, so all blocks have the same chance.
        const int32_t nHeat = nHeatMap < kNoHeatMapList && m_pHeatMaps
                                  ? m_pHeatMaps->GetValue(nHeatMap, candidate.nColumn, candidate.nRow)
                                  : 1;
        if (nHeat >= kHeatValues && !bReported)
        {
            MessageBoxPrintf("Raid loader : heat map %d holds a heat of %d (at most 7); its cell is left out.",
                             nHeatMap, nHeat);
            bReported = true;
        }
        int32_t anTypes[kMaxTypesPerBlock];
        int32_t nTypes = 0;
        candidate.pBlock->CollectIds(anTypes, kMaxTypesPerBlock, &nTypes, true,
                                                                         false);
        for (int32_t i = 0; i < nTypes; ++i)
        {
            SIndexEntry& entry = m_Index[anTypes[i]];
            // A block goes under each of its types at its heat. Heat 0 is filed too, but
            // SpawnEntryOnce stops at 1, so a cell of heat 0 gets nothing. The type's key is made
            // even when the heat is out of range.
            if (nHeat >= 0 && nHeat < kHeatValues)
                entry[nHeat].push_back(candidate.pBlock);
        }
    }
}

int32_t CRaidLoader::ChooseSpawnPointType(SRaidSpawnEntry& entry)
{
    while (entry.nChanceSum != 0)
    {
        // Types without chance are never drawn (a draw of 0 would otherwise stop at the first of them).
        int32_t r = RandomBetween(0, entry.nChanceSum);
        int32_t nChosen = -1;
        for (int32_t i = 0; i < static_cast<int32_t>(entry.types.size()) && nChosen < 0; ++i)
            if (entry.types[i].nChance)
            {
                r -= entry.types[i].nChance;
                if (r <= 0)
                    nChosen = i;
            }
        if (nChosen < 0)
            return -1; // the chances no longer add up to the sum
        SSpawnPointType& type = entry.types[static_cast<size_t>(nChosen)];
        // A type no block has is struck out, its chance taken from the sum, and the draw repeated.
        // The sum shrinks each time, so the loop ends.
        if (m_Index.count(static_cast<int32_t>(HashStringId(type.sName.c_str()))))
            return nChosen;
        entry.nChanceSum = static_cast<uint16_t>(entry.nChanceSum - type.nChance);
        type.nChance = 0;
    }
    return -1;
}

bool CRaidLoader::SpawnEntryOnce(SRaidSpawnEntry& entry, int32_t nType)
{
    if (nType < 0 || nType >= static_cast<int32_t>(entry.types.size()))
        return false;
    const auto found = m_Index.find(static_cast<int32_t>(HashStringId(entry.types[static_cast<size_t>(nType)].sName.c_str())));
    if (found == m_Index.end())
        return false;
    const int32_t nTypeId = found->first;
    // The hottest blocks come first: a lower heat is tried only when every slot of this type at
    // the higher heats has refused the entry.
    for (int32_t nHeat = kHeatValues - 1; nHeat >= 1; --nHeat)
    {
        // A copy, because blocks are struck from it as they fail, while the index must stay whole
        // for the next entry.
        std::vector<CBlock*> blocks = found->second[nHeat];
        while (!blocks.empty())
        {
            const size_t nBlock = static_cast<size_t>(RandomInt(static_cast<int32_t>(blocks.size())));
            CGameplaySurface* apSlots[kMaxSlotsPerBlock];
            int32_t nSlots = GatherSlots(blocks[nBlock], nTypeId, apSlots, kMaxSlotsPerBlock);
            // Tries the block's slots in random order, each once: a refused slot is replaced by
            // the last one. The first slot to accept ends the search, so one call places one
            // object or one stack.
            while (nSlots > 0)
            {
                const int32_t nSlot = RandomInt(nSlots);
                if (OfferSlot(entry, *apSlots[nSlot]))
                    return true;
                apSlots[nSlot] = apSlots[--nSlots];
            }
            blocks[nBlock] = blocks.back();
            blocks.pop_back();
        }
    }
    return false;
}

void CRaidLoader::SpawnRound(std::vector<SRaidSpawnEntry>& entries)
{
    // Each entry gets one placement a round, so entries share the good slots instead of the first
    // one taking them all. With 3 left in one entry and 1 in another, the first round serves both,
    // the second and third only the first.
    for (size_t i = 0; i < entries.size();)
    {
        SRaidSpawnEntry& entry = entries[i];
        bool bSpawned = false;
        for (;;)
        {
            const int32_t nType = ChooseSpawnPointType(entry);
            if (nType < 0)
                break;
            if (SpawnEntryOnce(entry, nType))
            {
                bSpawned = true;
                break;
            }
            // Every slot of the type refused. No slot becomes free during the passes, so the type
            // is struck out for this entry and another one is drawn.
            SSpawnPointType& type = entry.types[static_cast<size_t>(nType)];
            entry.nChanceSum = static_cast<uint16_t>(entry.nChanceSum - type.nChance);
            type.nChance = 0;
        }
        if (bSpawned && entry.nRemaining != 0)
            ++i;
        else
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Call it once, after all elements have been read: the passes empty the lists.
void CRaidLoader::SpawnAll()
{
    // Without any pool (a load outside a game session) there is no tracker to take; a session whose pool
    // has none left (or no maker) plays the level without quests, logged.
    if (CEntityPool::Get() && !TakeEntity(kEntityTypeQuestTracker))
        LogPrintf("Raid loader : Cannot create the quest tracker.\n");
    // The last two arguments are the open and closed shares, although opening is done first
    // inside.
    ApplyDoorsConfig(m_anDoors[0], m_anDoors[1], m_anDoors[2], m_anDoors[3]);
    CollectCandidates();
    // Slots claimed under an earlier heat map stay claimed for later ones, because the state lives
    // in the slot and not in the index. The list without a heat map comes last and gets what is
    // left.
    for (int32_t nHeatMap = 0; nHeatMap < kHeatLists; ++nHeatMap)
    {
        IndexSpawnPoints(nHeatMap);
        // Containers must come before resources, which can then go into their slots. The order
        // also settles who gets a spawn point that several kinds accept.
        for (int32_t nKind : {e_RaidEntryContainers, e_RaidEntryNpcs, e_RaidEntryDestructibles, e_RaidEntryResources})
        {
            // Before the resources, the containers placed so far offer their item slots.
            if (nKind == e_RaidEntryResources)
                AddContainerSpawnPoints(nHeatMap);
            std::vector<SRaidSpawnEntry>& list = m_aLists[nKind - 1][nHeatMap];
            while (!list.empty())
                SpawnRound(list);
        }
        // The slots' spawn points leave the index; what their slots hold stays in the containers.
        for (auto& [nType, lists] : m_Index)
            for (std::vector<CBlock*>& list : lists)
                list.clear();
    }
    // Last, because SpawnResourceAt can still add to a stack after its slot was queued; placing
    // earlier would fix a stack size too soon.
    PlaceOutputEntities();
}

int32_t CRaidLoader::HeatAt(int32_t nHeatMap, const SVec3& vAt) const
{
    // Tested before the position: without a heat map even a point off the grid gets heat 1.
    if (nHeatMap >= kNoHeatMapList || !m_pHeatMaps)
        return 1;
    const int32_t nSide = m_pGrid ? m_pGrid->GetSide() : 0;
    // The grid's cells are 2,000 units wide and centred on the world's origin.
    const float fColumn = (vAt.x + float(nSide) * CBlockGrid::kBlockSize * 0.5f) / CBlockGrid::kBlockSize;
    const float fRow = (vAt.z + float(nSide) * CBlockGrid::kBlockSize * 0.5f) / CBlockGrid::kBlockSize;
    // Compared before the cast, which would round -0.5 up to column 0. Written as a negated test
    // so that a not-a-number position also counts as outside.
    if (!(fColumn >= 0.0f && fRow >= 0.0f && fColumn < float(nSide) && fRow < float(nSide)))
        return -1;
    return m_pHeatMaps->GetValue(nHeatMap, static_cast<int32_t>(fColumn), static_cast<int32_t>(fRow));
}

void CRaidLoader::AddContainerSpawnPoints(int32_t nHeatMap)
{
    // At most one made-up block for each heat, created when the first container needs it. They let
    // a container's slots be found through the index like those of the grid's blocks.
    CBlock* apBlocks[kHeatValues] = {};
    // Goes through all containers placed so far, also those from earlier heat maps, and gives them
    // new surfaces with the heat of the current map.
    for (const SPlacedContainer& placed : m_PlacedContainers)
    {
        SContainerSlot* pSlots = nullptr;
        const int32_t nSlots = s_pServices->GetContainerSlots(placed.pEntity, &pSlots);
        const int32_t nHeat = HeatAt(nHeatMap, placed.vAt);
        if (nSlots <= 0 || !pSlots || nHeat < 0 || nHeat >= kHeatValues)
            continue;
        if (!apBlocks[nHeat])
        {
            // m_ContainerBlocks keeps the blocks until the loader ends, since the output queue and
            // m_ContainerSlotRecords point at surfaces inside them.
            m_ContainerBlocks.push_back(std::make_unique<CBlock>());
            apBlocks[nHeat] = m_ContainerBlocks.back().get();
        }
        for (int32_t i = 0; i < nSlots; ++i)
        {
            SContainerSlot& record = pSlots[i];
            auto pSurface = std::make_unique<CGameplaySurface>();
            if (!pSurface->SetGameplayName(record.szTypeName))
                continue; // a name the table refuses (reported there)
            pSurface->SetPosition(placed.vAt);
            pSurface->m_nContainerEntityId = placed.pEntity->GetNetworkId();
            pSurface->m_nContainerSlot = record.nSlot;
            // The state and content come from the container's record, so a slot filled under an
            // earlier heat map is not taken for a free one.
            pSurface->m_nState = record.nState;
            pSurface->m_anRaidValues[0] = record.nValue;
            pSurface->m_anRaidValues[1] = record.nSpawnedId;
            pSurface->m_nResource = record.nResource;
            pSurface->m_nStack = record.nStack;
            pSurface->m_nEnemyCount = record.nEnemyCount;
            // The surface's address stays the same when its ownership moves into the group. The
            // record is held by address as well: the services' slot array must not move before
            // SpawnAll is done.
            m_ContainerSlotRecords[pSurface.get()] = &record;
            auto pGroup = std::make_unique<CItemsGroup>();
            pGroup->AddChild(std::move(pSurface));
            apBlocks[nHeat]->AddChild(std::move(pGroup));
            SIndexEntry& entry = m_Index[static_cast<int32_t>(HashStringId(record.szTypeName))];
            // A block is listed once for each type. Listed once a slot, it would be drawn more
            // often and its slots tried again after they had all refused.
            if (std::find(entry[nHeat].begin(), entry[nHeat].end(), apBlocks[nHeat]) == entry[nHeat].end())
                entry[nHeat].push_back(apBlocks[nHeat]);
        }
    }
}

// ---- slot callbacks ----

bool CRaidLoader::OfferSlot(SRaidSpawnEntry& entry, CGameplaySurface& slot)
{
    // True means that the slot was claimed or added to and the entry's number went down. On false
    // neither has changed, so the caller can go on to the next slot.
    bool bAccepted = false;
    switch (entry.nKind)
    {
    case e_RaidEntryNpcs:
        bAccepted = SpawnNpcAt(entry, slot);
        break;
    case e_RaidEntryContainers:
        bAccepted = SpawnContainerAt(entry, slot);
        break;
    case e_RaidEntryDestructibles:
        bAccepted = SpawnDestructibleAt(entry, slot);
        break;
    default:
        bAccepted = SpawnResourceAt(entry, slot);
        break;
    }
    // A container's slot keeps what it holds in the container's own record.
    if (const auto found = m_ContainerSlotRecords.find(&slot); bAccepted && found != m_ContainerSlotRecords.end())
    {
        // Written back so that the next AddContainerSpawnPoints, which makes new surfaces, starts
        // from what the slot holds now.
        SContainerSlot& record = *found->second;
        record.nState = slot.m_nState;
        record.nValue = slot.m_anRaidValues[0];
        record.nSpawnedId = slot.m_anRaidValues[1];
        record.nResource = slot.m_nResource;
        record.nStack = slot.m_nStack;
        record.nEnemyCount = slot.m_nEnemyCount;
    }
    return bAccepted;
}

bool CRaidLoader::SpawnResourceAt(SRaidSpawnEntry& entry, CGameplaySurface& slot)
{
    // A free slot takes the first resource drawn. On an occupied one the others are tried in
    // random order until one matches what lies there; without a match the slot refuses.
    std::vector<SRaidResource> untried = entry.resources;
    while (!untried.empty())
    {
        const size_t nPick = static_cast<size_t>(RandomInt(static_cast<int32_t>(untried.size())));
        const SRaidResource resource = untried[nPick];
        untried[nPick] = untried.back();
        untried.pop_back();
        // The upper limit follows what is left but never drops below MinStack. With 5 to 20 and 12
        // left the stack is 5 to 12; with 3 left it is 5, so the last stack can exceed the total.
        const int32_t nUpper = std::max<int32_t>(entry.nMinStack, std::min<int32_t>(entry.nRemaining, entry.nMaxStack));
        const int32_t nStack = RandomBetween(entry.nMinStack, nUpper);
        if (slot.m_nState == e_RaidSlotFree)
        {
            slot.m_nState = e_RaidSlotResource;
            slot.m_anRaidValues[0] = resource.nId;
            slot.m_nResource = resource.nIndex;
            slot.m_nStack = static_cast<uint16_t>(nStack);
            m_ObjectOutput.push_back(&slot);
            // Stops at 0 where a last stack is larger than what is left, as the 16-bit number
            // would wrap.
            entry.nRemaining = nStack >= entry.nRemaining ? 0 : static_cast<uint16_t>(entry.nRemaining - nStack);
            return true;
        }
        if (slot.m_nState == e_RaidSlotResource && slot.m_anRaidValues[0] == resource.nId &&
            slot.m_nStack < entry.nMaxStack)
        {
            // Fills up to MaxStack at most: 15 in the slot, a limit of 20 and a draw of 8 add 5,
            // and only those 5 are taken from the number. The slot is already queued and must not
            // be queued again, or it would give two items.
            const int32_t nAdded = std::min<int32_t>(entry.nMaxStack - slot.m_nStack, nStack);
            slot.m_nStack = static_cast<uint16_t>(slot.m_nStack + nAdded);
            entry.nRemaining = nAdded >= entry.nRemaining ? 0 : static_cast<uint16_t>(entry.nRemaining - nAdded);
            return true;
        }
    }
    return false;
}

bool CRaidLoader::SpawnNpcAt(SRaidSpawnEntry& entry, CGameplaySurface& slot)
{
    SVec3 vAt = slot.GetWorldPosition();
    // The first NPC stands on the slot itself and the following ones on the rings around it. The
    // count before it is raised is the ring place: the second NPC gets place 1.
    if (slot.m_nState == e_RaidSlotFree)
    {
        slot.m_nState = e_RaidSlotNpcs;
        slot.m_nEnemyCount = 1;
    }
    else if (slot.m_nState == e_RaidSlotNpcs && slot.m_nEnemyCount <= kMaxRingPlaces)
    {
        vAt = NpcRingPosition(vAt, slot.m_nEnemyCount);
        ++slot.m_nEnemyCount;
    }
    else
        return false; // another kind's slot, or every ring place taken
    CGameEntity* pEntity = TakeEntity(entry.nEntityType);
    // The cast gives null both for an empty pool and for an entity that is no character.
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity))
    {
        float aRotation[9];
        slot.GetWorldRotation(aRotation);
        const float aPosition[3] = {vAt.x, vAt.y, vAt.z};
        pCharacter->SetPosition(aPosition, true);
        pCharacter->SetDirection(aRotation);
    }
    else
        MessageBoxPrintf("Not enough entities of wanted type ( %d )", entry.nEntityType);
    // Counted even when no entity was found: the number must go down for SpawnRound to finish with
    // the entry.
    --entry.nRemaining;
    return true;
}

bool CRaidLoader::SpawnContainerAt(SRaidSpawnEntry& entry, CGameplaySurface& slot)
{
    // Unlike NPCs and resources, containers do not share a slot.
    if (slot.m_nState != e_RaidSlotFree || entry.containers.empty())
        return false;
    // The objects are alternatives, drawn anew for each container, so the same one can come up
    // repeatedly.
    const SRaidContainerObject& object =
        entry.containers[static_cast<size_t>(RandomInt(static_cast<int32_t>(entry.containers.size())))];
    slot.m_nState = e_RaidSlotContainer;
    slot.m_anRaidValues[0] = object.nSearchObject;
    if (CGameEntity* pEntity = TakeEntity(kEntityTypeContainer))
    {
        // The network id goes into the second value; the first holds the search object's index in
        // the game data.
        slot.m_anRaidValues[1] = pEntity->GetNetworkId();
        // Raised, then dropped to the ground under it.
        SVec3 vAt = slot.GetWorldPosition();
        vAt.y += kContainerLift;
        FindGroundHeightUnder(vAt, &vAt.y);
        float aRotation[9];
        slot.GetWorldRotation(aRotation);
        s_pServices->PlaceContainer(pEntity, vAt, aRotation, object.nSearchObject);
        // AddContainerSpawnPoints finds the container here, with its position on the ground, and
        // offers its slots to the resources.
        m_PlacedContainers.push_back({pEntity, vAt});
        if (object.bLocked)
        {
            float fMultiplier = object.fPickLockMultiplier;
            pEntity->SendGameplayMessage(e_RaidMsg_ContainerLock, &fMultiplier, sizeof(fMultiplier));
        }
        const CGameDataXML* pGameData = CGameDataXML::Get();
        const SSearchObjectRecord* pRecord = pGameData ? pGameData->GetSearchObject(object.nSearchObject) : nullptr;
        // The container gets the search object's id, not its index, or -1 without a record,
        // together with the hash of its alarm wave's name.
        int32_t anIds[2] = {pRecord ? static_cast<int32_t>(pRecord->nId) : -1, object.nAlarmWave};
        pEntity->SendGameplayMessage(e_RaidMsg_ContainerIds, anIds, sizeof(anIds));
        m_ContainerOutput.push_back(&slot);
    }
    else
        MessageBoxPrintf("Not enough items container entities");
    --entry.nRemaining;
    return true;
}

bool CRaidLoader::SpawnDestructibleAt(SRaidSpawnEntry& entry, CGameplaySurface& slot)
{
    if (slot.m_nState != e_RaidSlotFree || entry.destructibles.empty())
        return false;
    // Only claims the slot; the entity is taken in PlaceOutputEntities. The first value is an
    // index into the game data here, whereas a resource slot keeps an id there.
    slot.m_nState = e_RaidSlotDestructible;
    slot.m_anRaidValues[0] =
        entry.destructibles[static_cast<size_t>(RandomInt(static_cast<int32_t>(entry.destructibles.size())))];
    m_ObjectOutput.push_back(&slot);
    --entry.nRemaining;
    return true;
}

SVec3 CRaidLoader::NpcRingPosition(const SVec3& vSlot, int32_t n)
{
    int32_t nRing = 0;
    int32_t nEnd = 0;
    // Finds the ring of place n, which counts from 1; nEnd becomes the number of places on the
    // rings inside it. For n = 7 the first ring's 6 are passed and the second ring is used.
    while (nRing < 4 && n > nEnd + kRingSizes[nRing])
        nEnd += kRingSizes[nRing++];
    // Past the 60th place, or below 1, the slot's own position is the answer.
    if (nRing == 4 || n < 1)
        return vSlot;
    const int32_t nPlaces = kRingSizes[nRing];
    // The place n = 1 gives 0 + 6 - 1 = 5, an angle of 300 degrees at radius 100; n = 6 gives 0
    // degrees; n = 7 gives 6 + 12 - 7 = 11, an angle of 330 degrees at radius 200.
    const int32_t nPlace = nEnd + nPlaces - n; // counted from the ring's last place
    const float fRadius = kRingStep * float(nRing + 1);
    const float fAngle = float(nPlace) * 6.28318530718f / float(nPlaces);
    SVec3 vAt(vSlot.x + std::cos(fAngle) * fRadius, vSlot.y + kRingLift, vSlot.z + std::sin(fAngle) * fRadius);
    FindGroundHeightUnder(vAt, &vAt.y); // dropped to the ground; without one it stays raised
    return vAt;
}

// ---- entities of the output ----

void CRaidLoader::PlaceOutputEntities()
{
    const CGameDataXML* pGameData = CGameDataXML::Get();
    // Works in the order in which the slots were claimed, so when a pool runs short it is the
    // later slots that go without.
    for (CGameplaySurface* pSlot : m_ObjectOutput)
    {
        const SVec3 vAt = pSlot->GetWorldPosition();
        float aRotation[9];
        pSlot->GetWorldRotation(aRotation);
        if (pSlot->m_nState == e_RaidSlotResource && pSlot->m_anRaidValues[0] != -1)
        {
            // Without an entity the stack is skipped with no message. The container's id and slot
            // number go along so that the services can tell an item in a container from one on the
            // ground.
            if (CGameEntity* pEntity = TakeEntity(kEntityTypeWorldItem))
                s_pServices->PlaceWorldItem(pEntity, pSlot->m_anRaidValues[0], pSlot->m_nStack, vAt, aRotation,
                                            pSlot->m_nContainerEntityId, pSlot->m_nContainerSlot);
        }
        else if (pSlot->m_nState == e_RaidSlotDestructible)
        {
            CGameEntity* pEntity = TakeEntity(kEntityTypeDestructible);
            if (!pEntity)
            {
                MessageBoxPrintf("Not enough destructible objects entities");
                continue;
            }
            // Without a record the destructible is still placed, with an id of -1 and a life of 0.
            const SDestructibleRecord* pRecord = pGameData ? pGameData->GetDestructible(pSlot->m_anRaidValues[0]) : nullptr;
            SRaidDestructiblePlacement placement{};
            const SVec3 vScale = pSlot->GetWorldScale();
            for (int32_t i = 0; i < 3; ++i)
            {
                placement.afPosition[i] = vAt[i];
                placement.afScale[i] = vScale[i];
            }
            // Copies nine floats, so the placement's rotation must stay a 3 x 3 matrix in the same
            // order.
            std::memcpy(placement.afRotation, aRotation, sizeof(aRotation));
            placement.nDestructibleId = pRecord ? static_cast<int32_t>(pRecord->nId) : -1;
            placement.bAimLock = pRecord && pRecord->bAimLock ? 1 : 0;
            pEntity->SendGameplayMessage(e_RaidMsg_DestructiblePlace, &placement, sizeof(placement));
            struct
            {
                float fLife;
                uint8_t bOne;
            } life{};
            // The base health is scaled by the curve's value at the profile level: a factor of 1.5
            // and a health of 200 give a life of 300.
            const float fFactor = pGameData ? pGameData->GetCurve(e_CurveBreakableObjectsLifeFactor).Evaluate(m_nProfileLevel)
                                            : 1.0f;
            life.fLife = fFactor * (pRecord ? pRecord->fBaseHealth : 0.0f);
            life.bOne = 1;
            pEntity->SendGameplayMessage(e_RaidMsg_Life, &life, sizeof(life));
        }
    }
}

// ---- the file's writer ----

namespace
{
void WriteSpawnTypes(tinyxml2::XMLElement* pEntry, const SRaidSpawnData& spawn)
{
    // Writes the two attributes ReadSpawnEntry requires. It refuses the whole entry when one is
    // missing, so both are written for every type.
    for (const auto& [sName, nChance] : spawn.types)
    {
        tinyxml2::XMLElement* pType = pEntry->InsertNewChildElement("SpawnPointTypeList");
        pType->SetAttribute("PercentageOfChance", nChance);
        pType->SetAttribute("CompatibleSpawnPoints", sName.c_str());
    }
}

void WriteSpawn(tinyxml2::XMLElement* pRoot, const SRaidSpawnData& spawn)
{
    // Indexed by the kind less one, so the order must follow the entry kinds, and the names must
    // match the table in ReadElement.
    static const char* const kElements[] = {"Resources", "Npc", "SearchObject", "DestructibleObject"};
    const int32_t nKind = std::clamp(spawn.nKind, 1, 4);
    tinyxml2::XMLElement* pEntry = pRoot->InsertNewChildElement(kElements[nKind - 1]);
    pEntry->SetAttribute("TotalNumber", spawn.nTotal);
    // A negative heat map is left out, and the reader takes the absent attribute as -1, which is
    // the same.
    if (spawn.nHeatMap >= 0)
        pEntry->SetAttribute("HeatMap", spawn.nHeatMap);
    if (nKind == e_RaidEntryResources)
    {
        pEntry->SetAttribute("MinStack", spawn.nMinStack);
        pEntry->SetAttribute("MaxStack", spawn.nMaxStack);
    }
    else if (nKind == e_RaidEntryNpcs)
        pEntry->SetAttribute("NpcType", spawn.sNpcType.c_str());
    else
    {
        // Written for containers and destructibles only, the two kinds whose reader applies the
        // level filter.
        pEntry->SetAttribute("RaidMinLevel", spawn.nRaidMinLevel);
        pEntry->SetAttribute("RaidMaxLevel", spawn.nRaidMaxLevel);
    }
    WriteSpawnTypes(pEntry, spawn);
    // The spelling "RessourceIDList" is the one ReadResources looks for; changing it here alone
    // would lose the items.
    const char* pIdElement = nKind == e_RaidEntryResources ? "RessourceIDList" : "ObjectIDList";
    if (nKind != e_RaidEntryNpcs)
        for (const std::string& sId : spawn.ids)
        {
            tinyxml2::XMLElement* pId = pEntry->InsertNewChildElement(pIdElement);
            pId->SetText(sId.c_str());
            // The lock and the alarm wave are held once for the entry and repeated on every id,
            // while the reader takes them from each object. The multiplier is written only with
            // the lock, as it has no effect otherwise.
            if (nKind == e_RaidEntryContainers && spawn.bLocked)
            {
                pId->SetAttribute("IsLocked", true);
                pId->SetAttribute("PickLockMultiplier", spawn.fPickLockMultiplier);
            }
            if (nKind == e_RaidEntryContainers && !spawn.sAlarmWave.empty())
                pId->SetAttribute("AlarmWaveID", spawn.sAlarmWave.c_str());
        }
}
} // namespace

bool WriteRaidInfos(const char* pPath, const SRaidRecord& header, const SRaidContentData& content)
{
    tinyxml2::XMLDocument doc;
    // The root comes with the header elements already in it; the content is added after them.
    // ReadElement ignores the header, so both can share one root.
    tinyxml2::XMLElement* pRoot = NewRaidHeader(doc, header);
    // An empty text leaves the element out, and a raid read from the file then does not touch the
    // clock.
    if (!content.sInitialTime.empty())
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("InitialTime");
        p->SetAttribute("InitialTime", content.sInitialTime.c_str());
        p->SetAttribute("CyclingTime", content.bCyclingTime);
        p->SetAttribute("CyclingSpeedMultiplier", content.fCyclingSpeed);
    }
    if (!content.sWeather.empty())
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("InitialWeather");
        p->SetAttribute("InitialWeather", content.sWeather.c_str());
        p->SetAttribute("DynamicWeather", content.bDynamicWeather);
        p->SetAttribute("FogOpacity", content.fFogOpacity);
        p->SetAttribute("FogAltitude", content.fFogAltitude);
        p->SetAttribute("FogHeight", content.fFogHeight);
        p->SetAttribute("FogColor", content.nFogColour);
    }
    for (const auto& [sName, nHeatMap] : content.soundEnvironments)
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("sound_environment");
        p->SetAttribute("name", sName.c_str());
        // Always written, since -1 carries a meaning: the reader makes that environment the
        // level's default.
        p->SetAttribute("heatmap", nHeatMap);
    }
    if (content.bDoors)
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("DoorsConfig");
        tinyxml2::XMLElement* pState = p->InsertNewChildElement("State");
        pState->SetAttribute("Open", content.nOpen);
        pState->SetAttribute("Closed", content.nClosed);
        tinyxml2::XMLElement* pLock = p->InsertNewChildElement("Lock");
        pLock->SetAttribute("Locked", content.nLocked);
        pLock->SetAttribute("Unlocked", content.nUnlocked);
    }
    for (const SRaidSpawnData& spawn : content.spawns)
        WriteSpawn(pRoot, spawn);
    for (const SRaidContentData::SGroup& group : content.groups)
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("NpcGroup");
        p->SetAttribute("GroupID", group.sGroupId.c_str());
        p->SetAttribute("TotalNumber", group.nTotal);
        p->SetAttribute("HeatMap", group.nHeatMap);
        for (const auto& [sName, fChance] : group.types)
        {
            tinyxml2::XMLElement* pType = p->InsertNewChildElement("SpawnPointTypeList");
            pType->SetAttribute("CompatibleSpawnPoints", sName.c_str());
            pType->SetAttribute("PercentageOfChance", fChance);
        }
        // Written even without any interest point, because the three distances are attributes of
        // this element.
        tinyxml2::XMLElement* pList = p->InsertNewChildElement("InterestPointsList");
        pList->SetAttribute("MaxDistanceFromSpawn", group.fMaxDistanceFromSpawn);
        pList->SetAttribute("NextInterestMinDist", group.fNextInterestMinDist);
        pList->SetAttribute("NextInterestMaxDist", group.fNextInterestMaxDist);
        for (const SRaidInterestPoint& point : group.interestPoints)
        {
            tinyxml2::XMLElement* pPoint = pList->InsertNewChildElement("InterestPoint");
            pPoint->SetAttribute("name", point.sName.c_str());
            pPoint->SetAttribute("HourMin", point.fHourMin);
            pPoint->SetAttribute("HourMax", point.fHourMax);
            pPoint->SetAttribute("DurationMin", point.fDurationMin);
            pPoint->SetAttribute("DurationMax", point.fDurationMax);
        }
    }
    for (const SRaidContentData::SAutoSpawn& spawn : content.autoSpawns)
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("AutoSpawn");
        p->SetAttribute("wave", spawn.sWave.c_str());
        p->SetAttribute("firstTime", spawn.fFirst);
        p->SetAttribute("minTimeInterval", spawn.fMinInterval);
        p->SetAttribute("maxTimeInterval", spawn.fMaxInterval);
    }
    // Each pair is the building's name, then its spawn point.
    for (const auto& [sBuilding, sSpot] : content.buildings)
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("DesignerBuilding");
        p->SetAttribute("Building", sBuilding.c_str());
        p->SetAttribute("SpawnPoint", sSpot.c_str());
    }
    for (const SRaidContentData::SGroundObject& object : content.groundObjects)
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("GroundObject");
        p->SetAttribute("ID", object.sId.c_str());
        // A count of 1 and an angle of 0 are what the reader assumes, so they are left out. The
        // coordinates are always written, as the reader refuses an object without them.
        if (object.nCount != 1)
            p->SetAttribute("Count", object.nCount);
        p->SetAttribute("X", object.aAt[0]);
        p->SetAttribute("Y", object.aAt[1]);
        p->SetAttribute("Z", object.aAt[2]);
        if (object.fAngle != 0.0f)
            p->SetAttribute("Angle", object.fAngle);
    }
    // One element holds all the levels. Both attributes are written for each, as the reader skips
    // a level that lacks one.
    if (!content.waterLevels.empty())
    {
        tinyxml2::XMLElement* p = pRoot->InsertNewChildElement("WaterLevels");
        for (const auto& [nIndex, fHeight] : content.waterLevels)
        {
            tinyxml2::XMLElement* pLevel = p->InsertNewChildElement("level");
            pLevel->SetAttribute("index", nIndex);
            pLevel->SetAttribute("height", fHeight);
        }
    }
    return pPath && SaveCipheredXML(pPath, doc);
}
