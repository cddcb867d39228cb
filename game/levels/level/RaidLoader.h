#pragma once
// The raid loader: what a raid's "raidinfos.xml" populates its level with when the level loads.
//
// Resource stacks, NPCs, searchable containers and destructible objects are spawn entries spread over the
// level's spawn points (gameplay surfaces, whose type is the id of their gameplay name) by weighted chances
// and heat maps: an entry draws one of its spawn point types by chance, then a block of the level's grid
// holding that type, the hottest cells first (heat 7 down to 1; 0 never), then a slot of that type in the
// block. Entries spawn in turn, one object per entry per turn, until their "TotalNumber" is used up or no
// type is left. The file also sets the doors' open and lock proportions, hands NPC groups and automatic
// waves to the NPC side, sets the start time, the weather, the fog and the water levels, gives the level
// its sound environment zones, places the designer's buildings and names the objects lying on its ground.
//
// Every random draw comes from the process-wide sequence, so one seed gives one level on every peer.
// Main thread, during the level load.
//
// [Sections] spawn entries and records - services of the layers above - the loader - the file's writer
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/entity/ContainerSlot.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/PackList.h"

namespace tinyxml2
{
class XMLElement;
}

class CBlock;
class CBlockGrid;
class CGameEntity;
class CGameLevel;
class CGameplaySurface;
class CHeatMaps;
struct SRaidRecord;

// ---- spawn entries and records ----

// Spawn slot states (a gameplay surface's m_nState).
enum ERaidSlotState : int32_t
{
    e_RaidSlotFree = 0,
    e_RaidSlotResource = 1,
    e_RaidSlotNpcs = 2,
    e_RaidSlotContainer = 3,
    e_RaidSlotDestructible = 4,
};

// Entry kinds, which are also the order of their lists' callbacks.
enum ERaidEntryKind : int32_t
{
    e_RaidEntryResources = 1,
    e_RaidEntryNpcs = 2,
    e_RaidEntryContainers = 3,
    e_RaidEntryDestructibles = 4,
};

// Weather types of "InitialWeather"; any other name is the sun.
enum ERaidWeather : int32_t
{
    e_RaidWeatherSun = 0,
    e_RaidWeatherSoftSun = 1,
    e_RaidWeatherClouds = 2,
    e_RaidWeatherRain = 3,
    e_RaidWeatherWetStorm = 4,
    e_RaidWeatherDryStorm = 5,
};
int32_t RaidWeatherFromName(const char* pName);

// Gameplay messages and network events the loader sends.
enum ERaidMessage : int32_t
{
    e_RaidMsg_Life = 28,               // {life (float), byte 1}
    e_RaidMsg_BuildingActivate = 83,   // no payload
    e_RaidMsg_ContainerIds = 84,       // {search object id, alarm wave id}
    e_RaidMsg_ContainerLock = 89,      // pick-lock multiplier (float)
    e_RaidMsg_BuildingPlace = 91,      // SRaidBuildingPlacement
    e_RaidMsg_DoorState = 96,          // 32-bit reply: 0 leave alone, 1 open already, other: candidate
    e_RaidMsg_BuildingId = 98,         // building id (32-bit)
    e_RaidMsg_DestructiblePlace = 101, // SRaidDestructiblePlacement
    e_RaidEvent_DoorOpen = 264,        // door event record
    e_RaidEvent_DoorLock = 265,        // no payload
};

struct SSpawnPointType
{
    std::string sName; // "CompatibleSpawnPoints"
    uint16_t nChance = 0;
};

struct SRaidResource
{
    int32_t nIndex = -1; // index in the game database
    int32_t nId = -1;    // HashStringId of the item's ID
};

struct SRaidContainerObject
{
    int32_t nSearchObject = -1; // search object index in the game database
    bool bLocked = false;
    float fPickLockMultiplier = 1.0f;
    int32_t nAlarmWave = -1; // HashName of "AlarmWaveID"
};

struct SRaidSpawnEntry
{
    static constexpr int32_t kMaxTypes = 50;
    static constexpr int32_t kMaxResources = 50;
    static constexpr int32_t kMaxObjects = 10;

    int32_t nKind = e_RaidEntryResources;
    std::vector<SSpawnPointType> types; // at most kMaxTypes
    uint16_t nChanceSum = 0;
    uint16_t nRemaining = 0; // "TotalNumber", less what was spawned
    uint16_t nMinStack = 0;
    uint16_t nMaxStack = 0;
    std::vector<SRaidResource> resources;          // resource entries, at most kMaxResources
    int32_t nEntityType = -1;                      // NPC entries: 1000 + description index
    std::vector<SRaidContainerObject> containers;  // container entries, at most kMaxObjects
    std::vector<int32_t> destructibles;            // destructible entries: indices, at most kMaxObjects

    // Appends the type and adds its chance to the sum; a type past the 50th is left out (logged).
    void AddType(const char* pName, uint16_t nChance);
};

struct SRaidInterestPoint
{
    std::string sName;
    float fHourMin = 0.0f;
    float fHourMax = 24.0f;
    float fDurationMin = 10.0f;
    float fDurationMax = 20.0f;
};

// An "NpcGroup" as the NPC group spawner takes it.
struct SRaidNpcGroup
{
    static constexpr int32_t kMaxTypes = 1536;
    static constexpr int32_t kMaxInterestPoints = 1024;

    int32_t nGroupIndex = -1; // -1 when the NPC descriptions lack the group
    int32_t nTotal = 0;
    std::vector<std::pair<std::string, float>> types; // spawn point type name, chance
    int32_t nHeatMap = -1;
    float fRepopWait = 0.0f; // "WaitTimeBeforeRepopAfterEscape"
    float fMaxDistanceFromSpawn = 0.0f;
    float fNextInterestMinDist = 0.0f;
    float fNextInterestMaxDist = 0.0f;
    std::vector<SRaidInterestPoint> interestPoints;
};

// The door and container event record (264 and 263), 10 bytes: two ints and two flags, in this order
// (the first int first on the wire). Its pack list stands for the record, for the senders that take one.
struct STwoIntTwoFlagEvent
{
    static constexpr uint16_t kId = 264;
    static constexpr int32_t kBytes = 10;
    static constexpr const char* kName = "Two ints, two flags";
    Network::PackList list;
    int32_t nValue = 0;
    int32_t nValue2 = 0;
    uint8_t bFlag = 0;
    uint8_t bFlag2 = 0;

    STwoIntTwoFlagEvent() { NetworkRecord::Bind(list, *this); }
    STwoIntTwoFlagEvent(const STwoIntTwoFlagEvent&) = delete;
    STwoIntTwoFlagEvent& operator=(const STwoIntTwoFlagEvent&) = delete;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, nValue), NetworkRecord::Get(in, nValue2);
        NetworkRecord::Get(in, bFlag), NetworkRecord::Get(in, bFlag2);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nValue), NetworkRecord::Put(out, nValue2);
        NetworkRecord::Put(out, bFlag), NetworkRecord::Put(out, bFlag2);
    }
};

// The placement a designer building receives with message 91 (48 bytes).
struct SRaidBuildingPlacement
{
    float afPosition[3];
    float fYaw;
    uint16_t nOne;
    int32_t nBuildingId;
    int32_t nRequiredQuestId;
    uint64_t nZero;
    uint8_t bOne;
};
static_assert(sizeof(SRaidBuildingPlacement) == 48, "the building's placement record is 48 bytes");

// The placement a destructible receives with message 101.
struct SRaidDestructiblePlacement
{
    float afPosition[3];
    float afScale[3];
    float afRotation[9];
    int32_t nDestructibleId;
    uint8_t bAimLock;
};

// ---- services of the layers above ----

// What the loader asks of the NPC, weather, clock and camp sides, which install their answers at start-up.
// The base answers "none" and sets nothing, so a level loads without them.
class IRaidLoaderServices
{
public:
    virtual ~IRaidLoaderServices() = default;
    // The entity type (1000 + description index) of the NPC description of that name; -1 when none.
    virtual int32_t FindNpcEntityType(const char*) = 0;
    // Indices of the NPC group and wave of that name; -1 when none.
    virtual int32_t FindNpcGroupIndex(const char*) = 0;
    virtual int32_t FindNpcWaveIndex(const char*) = 0;
    // Hands the group to the NPC group spawner.
    virtual void SpawnNpcGroup(const SRaidNpcGroup&) = 0;
    // The wave spawner's automatic wave (its gameplay message 193).
    virtual void StartAutoSpawn(int32_t nWave, float fFirst, float fMinInterval, float fMaxInterval) = 0;
    // The day clock: the time as hours x 100 + minutes, whether it keeps cycling, its speed multiplier.
    virtual void SetDayTime(int32_t nHoursMinutes, bool bCycling, float fSpeed) = 0;
    virtual void SetWeather(int32_t nType, bool bDynamic) = 0;
    // Opacity in percent.
    virtual void SetFog(float fOpacity, float fAltitude, float fHeight, int32_t nColour) = 0;
    // The level's default sound environment by the name of its assets list (a database index, -1 none).
    virtual int32_t ChooseDefaultSoundEnvironment(const char* pAssetsFile) = 0;
    // Water level 0..7; false when it cannot be set.
    virtual bool SetWaterLevel(int32_t nIndex, float fHeight) = 0;
    // The container and world item components of entities the loader took from the pools.
    virtual void PlaceContainer(CGameEntity*, const SVec3& vAt, const float* pRotation9, int32_t nSearchObject) = 0;
    // A world item lying in a container's slot carries the container's entity id and the slot's number
    // (-1 and -1 for one lying on the level's own spawn point).
    virtual void PlaceWorldItem(CGameEntity*, int32_t nItemId, int32_t nCount, const SVec3& vAt,
                                const float* pRotation9, int32_t nContainerId, int32_t nContainerSlot) = 0;
    // A raid description is about to be read: what an earlier read left to place is forgotten.
    virtual void BeginRaid() = 0;
    // An object of the game database (its index) to lie on the level's ground from the level's start: the
    // world item manager of the session host lays it, with its ground effect allowed.
    virtual void LayGroundObject(int32_t nDefinition, int32_t nCount, const SVec3& vAt, float fAngle) = 0;
    // The item slots of a container entity the loader placed; 0 (and null) when it has none.
    virtual int32_t GetContainerSlots(CGameEntity*, SContainerSlot** ppSlots) = 0;
};
// Installs the services (not owned); null puts the base back.
void SetRaidLoaderServices(IRaidLoaderServices* pServices);
IRaidLoaderServices& GetRaidLoaderServices();

// ---- the loader ----

class CRaidLoader
{
public:
    static constexpr int32_t kHeatLists = 21; // heat maps 0..19, then the entries without one
    static constexpr int32_t kNoHeatMapList = kHeatLists - 1;
    static constexpr int32_t kHeatValues = 8;
    static constexpr int32_t kMaxCandidateBlocks = 1024;
    static constexpr int32_t kMaxTypesPerBlock = 256;
    static constexpr int32_t kMaxSlotsPerBlock = 768;
    static constexpr int32_t kMaxRingPlaces = 60;
    static constexpr int32_t kMaxDoors = 2048;
    static constexpr int32_t kWaterLevels = 8;

    // None is owned; each may be null (no map: heat 1 everywhere; no grid: no spawn point; no level: the
    // sound environments go nowhere). The profile level filters the search objects and destructibles.
    CRaidLoader(const CHeatMaps* pHeatMaps, const CBlockGrid* pGrid, CGameLevel* pLevel, int32_t nProfileLevel);
    ~CRaidLoader();
    CRaidLoader(const CRaidLoader&) = delete;
    CRaidLoader& operator=(const CRaidLoader&) = delete;

    // One child of the file's root, dispatched by its name; other names are ignored. False (reported)
    // when the element is skipped.
    bool ReadElement(const tinyxml2::XMLElement* pElement);
    // An entry made by its reader or by a test, onto the list of its kind and heat map (negative: none).
    void AddEntry(const SRaidSpawnEntry& entry, int32_t nHeatMap);

    // After the file: the quest tracker, the doors, then the spawn passes over the heat maps 0..20
    // (containers, NPCs, destructibles, resources) and the entities of the spawned objects.
    void SpawnAll();

    // One weighted draw among the entry's types that the index knows: the position of the chosen type, -1
    // when no type is left (a type the index lacks loses its chance on the way).
    int32_t ChooseSpawnPointType(SRaidSpawnEntry& entry);
    // One spawn of the entry with that type; false when no block of heat 7 to 1 took it.
    bool SpawnEntryOnce(SRaidSpawnEntry& entry, int32_t nType);
    // One turn over a list: every entry spawns once; entries that are used up or have no type left leave.
    void SpawnRound(std::vector<SRaidSpawnEntry>& entries);
    // The doors of the entity grid opened and locked in those proportions (percentages).
    void ApplyDoorsConfig(uint16_t nLocked, uint16_t nUnlocked, uint16_t nOpen, uint16_t nClosed);
    // The place of the n-th extra NPC (1..60) around a spawn point: rings of 6, 12, 18 and 24 places at
    // 100, 200, 300 and 400 units, each ring filled from its last place, 100 units up and dropped to the
    // ground under it (left raised without a world or a floor there).
    static SVec3 NpcRingPosition(const SVec3& vSlot, int32_t n);

    // Slots of resources and destructibles in the order they were filled; slots of containers. A slot may
    // be one of a container's item slots: those spawn points live as long as the loader.
    const std::vector<CGameplaySurface*>& GetObjectOutput() const { return m_ObjectOutput; }
    const std::vector<CGameplaySurface*>& GetContainerOutput() const { return m_ContainerOutput; }
    int32_t GetCandidateCount() const { return static_cast<int32_t>(m_Candidates.size()); }

private:
    struct SCandidate
    {
        CBlock* pBlock;
        int32_t nColumn;
        int32_t nRow;
    };
    using SIndexEntry = std::vector<CBlock*>[kHeatValues];

    bool ReadSpawnEntry(const tinyxml2::XMLElement* pElement, const char* pKind, SRaidSpawnEntry* pEntry,
                        int32_t* pHeatMap);
    bool PassesLevelFilter(const tinyxml2::XMLElement* pElement) const;
    bool ReadResources(const tinyxml2::XMLElement* pElement);
    bool ReadNpc(const tinyxml2::XMLElement* pElement);
    bool ReadSearchObject(const tinyxml2::XMLElement* pElement);
    bool ReadDestructible(const tinyxml2::XMLElement* pElement);
    // A search object or destructible entry: read only within its raid levels, kept with one object at least.
    bool ReadObjectEntry(const tinyxml2::XMLElement* pElement, int32_t nKind, const char* pKind);
    bool ReadDoorsConfig(const tinyxml2::XMLElement* pElement);
    bool ReadNpcGroup(const tinyxml2::XMLElement* pElement);
    bool ReadInitialTime(const tinyxml2::XMLElement* pElement);
    bool ReadInitialWeather(const tinyxml2::XMLElement* pElement);
    bool ReadSoundEnvironment(const tinyxml2::XMLElement* pElement);
    bool ReadAutoSpawn(const tinyxml2::XMLElement* pElement);
    bool ReadDesignerBuilding(const tinyxml2::XMLElement* pElement);
    bool ReadWaterLevels(const tinyxml2::XMLElement* pElement);
    // An object laid on the ground of the level: "ID", "Count" (1), "X", "Y", "Z" and "Angle" (degrees about
    // the vertical, 0); an unknown ID, a count below 1 or a position that is not a number is logged and skipped.
    bool ReadGroundObject(const tinyxml2::XMLElement* pElement);

    // Up to kMaxDoors door entities of the grid (the limit reported).
    int32_t CollectDoors(CGameEntity** ppOut) const;
    void CollectCandidates();
    void IndexSpawnPoints(int32_t nHeatMap);
    bool OfferSlot(SRaidSpawnEntry& entry, CGameplaySurface& slot);
    bool SpawnResourceAt(SRaidSpawnEntry& entry, CGameplaySurface& slot);
    bool SpawnNpcAt(SRaidSpawnEntry& entry, CGameplaySurface& slot);
    bool SpawnContainerAt(SRaidSpawnEntry& entry, CGameplaySurface& slot);
    bool SpawnDestructibleAt(SRaidSpawnEntry& entry, CGameplaySurface& slot);
    void PlaceOutputEntities();
    // Every container placed so far offers its item slots as spawn points for the pass of that heat map:
    // one surface per slot, at the container, in a block of the heat of the container's cell.
    void AddContainerSpawnPoints(int32_t nHeatMap);
    // The heat of the cell under a position for that heat map (1 without a map; -1 outside the grid).
    int32_t HeatAt(int32_t nHeatMap, const SVec3& vAt) const;
    const CHeatMaps* m_pHeatMaps;
    const CBlockGrid* m_pGrid;
    CGameLevel* m_pLevel;
    int32_t m_nProfileLevel;
    uint16_t m_anDoors[4] = {}; // locked, unlocked, open, closed (percent)
    std::vector<SCandidate> m_Candidates;
    std::unordered_map<int32_t, SIndexEntry> m_Index;
    std::vector<SRaidSpawnEntry> m_aLists[4][kHeatLists]; // by kind - 1, then heat map
    std::vector<CGameplaySurface*> m_ObjectOutput;
    std::vector<CGameplaySurface*> m_ContainerOutput;
    // The containers placed, where they stand (on the ground).
    struct SPlacedContainer
    {
        CGameEntity* pEntity;
        SVec3 vAt;
    };
    std::vector<SPlacedContainer> m_PlacedContainers;
    // The blocks holding the containers' slot surfaces, and the record behind each such surface.
    std::vector<std::unique_ptr<CBlock>> m_ContainerBlocks;
    std::unordered_map<const CGameplaySurface*, SContainerSlot*> m_ContainerSlotRecords;
};

// ---- the file's writer ----

// The content of a "raidinfos.xml" as its writer takes it (tools and tests).
struct SRaidSpawnData
{
    int32_t nKind = e_RaidEntryResources;
    uint16_t nTotal = 1;
    uint16_t nMinStack = 1; // resources
    uint16_t nMaxStack = 1;
    int32_t nHeatMap = -1;  // -1: no "HeatMap"
    std::string sNpcType;   // NPC entries
    int32_t nRaidMinLevel = 0; // search objects and destructibles
    int32_t nRaidMaxLevel = 0;
    std::vector<std::pair<std::string, uint16_t>> types; // spawn point type name, chance
    std::vector<std::string> ids; // resources, search objects or destructibles by ID
    bool bLocked = false;             // search objects: each one locked ("IsLocked")
    float fPickLockMultiplier = 1.0f; // and its "PickLockMultiplier" when locked
    std::string sAlarmWave;           // search objects: the wave their alarm calls ("AlarmWaveID"), empty none
};

struct SRaidContentData
{
    struct SGroup
    {
        std::string sGroupId;
        int32_t nTotal = 0;
        int32_t nHeatMap = -1;
        std::vector<std::pair<std::string, float>> types;
        float fMaxDistanceFromSpawn = 0.0f; // the interest points' distances
        float fNextInterestMinDist = 0.0f;
        float fNextInterestMaxDist = 0.0f;
        std::vector<SRaidInterestPoint> interestPoints;
    };
    struct SAutoSpawn
    {
        std::string sWave;
        float fFirst, fMinInterval, fMaxInterval;
    };

    std::vector<SRaidSpawnData> spawns;
    bool bDoors = false; // a "DoorsConfig" element
    uint16_t nOpen = 0, nClosed = 0, nLocked = 0, nUnlocked = 0;
    std::string sInitialTime; // "hh:mm"; empty: no "InitialTime"
    bool bCyclingTime = false;
    float fCyclingSpeed = 1.0f;
    std::string sWeather; // empty: no "InitialWeather"
    bool bDynamicWeather = false;
    float fFogOpacity = 0.0f, fFogAltitude = 0.0f, fFogHeight = 300.0f;
    int32_t nFogColour = 255;
    std::vector<std::pair<std::string, int32_t>> soundEnvironments; // name, heat map (-1 the whole level)
    std::vector<SGroup> groups;
    std::vector<SAutoSpawn> autoSpawns;
    std::vector<std::pair<std::string, std::string>> buildings; // building ID, spawn point type name
    std::vector<std::pair<int32_t, float>> waterLevels;          // index, height
    struct SGroundObject
    {
        std::string sId;
        int32_t nCount = 1;
        float aAt[3] = {0.0f, 0.0f, 0.0f};
        float fAngle = 0.0f; // degrees about the vertical
    };
    std::vector<SGroundObject> groundObjects; // "GroundObject" elements
};

// Writes the raid file (enciphered, as the game reads it): the header (WriteRaidHeader's) and the content.
// False when the file cannot be written.
bool WriteRaidInfos(const char* pPath, const SRaidRecord& header, const SRaidContentData& content);
