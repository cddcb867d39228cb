#pragma once
// Camp buildings and the camp base save. Every camp building and defence is a CGameEntity_Building taken
// from the pools (workshops and storage type 2010, defences type 2011); while active it stands in the
// loader's list. CBuildingLoader writes the list into the camp save as the "buildings" element (one "b"
// per building, its components adding their own children) and restores it: a saved building that already
// stands at its place takes its components' data, the others are taken from the pools and set up from
// the save. Main thread only.
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/SavedObjectXML.h"

#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
}

class CGameEntity_Building : public CGameEntity
{
public:
    explicit CGameEntity_Building(int32_t nType = kEntityTypeCampBuilding);
    ~CGameEntity_Building() override;

    // The entity reset, then the head of the loader's list.
    void Reset() override;
    // Leaves the list, then the entity deactivation.
    void Deactivate() override;
    // The building's position, owned by the session host.
    void GetPosition(SEntityPosition* pOut) override;

    // The building info its components give (presentation or gameplay broadcast).
    SBuildingInfo GetInfo(bool bGameplay);
    bool IsListed() const { return m_bListed != 0; }

private:
    friend class CBuildingLoader;
    void Unlink();
    uint8_t m_bListed = 0;
    CGameEntity_Building* m_pNext = nullptr;
    CGameEntity_Building* m_pPrevious = nullptr;
};

class CBuildingLoader : public CSavedObjectXML
{
public:
    static constexpr int32_t kMaxDuplicates = 1024;
    static constexpr int32_t kMaxCandidates = 512;

    // The loader, made by the first building; null before.
    static CBuildingLoader* Get();
    static CBuildingLoader* GetOrCreate();
    static void Destroy();
    ~CBuildingLoader() override;

    // The listed buildings in list order, at most nMax; their number.
    int32_t GetBuildings(CGameEntity** ppOut, int32_t nMax) const;
    // Among the first 2048 listed, the storage chests (type 2010, "ID_BUILDING_CHEST"), at most nMax.
    int32_t GetChestBuildings(CGameEntity** ppOut, int32_t nMax) const;

    // The save may be written only when every building inventory is synchronised.
    bool IsValid() override;
    void SaveBase(tinyxml2::XMLDocument& doc) override { SaveBuildings(doc); }
    void LoadBase(tinyxml2::XMLDocument& doc) override { LoadBuildings(doc); }
    // Appends the "buildings" element; the number of buildings written.
    int32_t SaveBuildings(tinyxml2::XMLDocument& doc);
    // Restores the buildings of the document's "buildings"; the number of "b" elements applied.
    int32_t LoadBuildings(tinyxml2::XMLDocument& doc);

private:
    friend class CGameEntity_Building;
    // The loader outlives the levels: it stays in the saved-object table through every level close.
    CBuildingLoader() : CSavedObjectXML(e_KeptAcrossLevels) {}
    CGameEntity_Building* m_pHead = nullptr;
};
