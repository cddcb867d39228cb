// The camp save (plain XML): the base's buildings ("buildings") and, in the camp level, the mines
// ("mines"), read as a level load reads them into a camp whose pools hold a few buildings, a defence and
// a few mines; a frame of the entity layer runs, and the camp is saved again.
#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "game/camp/services/CampManager.h"
#include "game/camp/thrown/Mine.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "online/account/LevelKinds.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/data/GameDataFixture.h"
#include "tests/game/entities/BuildingPartFixture.h"
#include "tests/game/entities/EntityFixture.h"

namespace fuzz_camp_save
{
// The entity layer's test session, made again for each input (the save takes entities from the pools and
// places them); the game data with the buildings and the mine item is made once.
class CCamp : public EntityLayerTest
{
public:
    CCamp()
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        SItemData mine{"ID_LANDMINE", "", "Weapon"};
        mine.sWeaponType = "WEAPON_TYPE_LANDMINE";
        mine.slots = {"SLOT_WEAPON_GRENADE"};
        world.items.push_back(mine);
        const std::string sPath = fuzzsupport::FuzzFolder() + "WDM2_Camp.xml";
        WriteWorldDescription(sPath.c_str(), world);
        m_pData = std::make_unique<CGameDataXML>();
        m_pData->LoadWorldDescription(sPath.c_str());
    }
    void TestBody() override {}

    // A camp level with its pools filled.
    void Open()
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_Values.nKind = e_LevelKind_Camp;
        m_pPool->SetLoadTimeIds(1);
        for (int i = 0; i < 4; ++i)
            Pool(i < 3 ? kEntityTypeCampBuilding : kEntityTypeCampTrap);
        for (int i = 0; i < 3; ++i)
        {
            m_Mines.emplace_back(static_cast<CGameEntity_Mine*>(
                CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine})));
            m_pPool->AddEntity(m_Mines.back().get());
        }
        CCampManager::Create();
    }
    void Close()
    {
        CCampManager::Destroy();
        EntityLayerTest::TearDown();
        m_Buildings.clear();
        m_Mines.clear();
        CBuildingLoader::Destroy();
    }
    void Load(tinyxml2::XMLDocument& document)
    {
        CBuildingLoader::GetOrCreate()->LoadBase(document);
        CCampManager::Get()->LoadXML(document);
        m_pManager->UpdateAll();
    }
    std::string Save()
    {
        tinyxml2::XMLDocument document;
        if (CBuildingLoader* pLoader = CBuildingLoader::Get())
            pLoader->SaveBase(document);
        CCampManager::Get()->SaveXML(document);
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);
        return printer.CStr();
    }
    // A building of the pool placed at x with that definition and level.
    void Place(const char* szId, float x, int16_t nLevel, float fLife)
    {
        auto* pBuilding = static_cast<CGameEntity_Building*>(m_pPool->TakeEntity(kEntityTypeCampBuilding));
        if (!pBuilding)
            return;
        buildingtest::SBuildingState& state = static_cast<buildingtest::CBuildingPart*>(pBuilding->GetComponent(1))->state;
        state.info.aPosition[0] = x;
        state.info.aPosition[2] = 50.0f;
        state.info.nLevel = nLevel;
        state.info.nBuildingId = static_cast<int32_t>(HashStringId(szId));
        state.fLife = fLife;
        if (auto* pInventory = dynamic_cast<CGameComponent_Inventory*>(pBuilding->GetComponent(2)))
            pInventory->GetInventory().SetSynchronised(true);
    }
    void PlaceMine(float x, float z, float fDamage)
    {
        CGameEntity* pMine = m_pPool->TakeEntity(kEntityTypeMine);
        if (!pMine)
            return;
        SMinePlacement place{{x, 0.0f, z}, m_pData->FindObjectIndexByName("ID_LANDMINE"), fDamage};
        pMine->SendGameplayMessage(CGameComponent_Mine::kMessagePlace, &place, sizeof(place));
        pMine->SendDrawMessage(CGameComponent_Mine::kMessagePlace, &place, sizeof(place));
    }

private:
    void Pool(int32_t nType)
    {
        auto pBuilding = std::make_unique<CGameEntity_Building>(nType);
        pBuilding->AddComponent(new buildingtest::CBuildingPart());
        if (nType == kEntityTypeCampBuilding)
            pBuilding->AddComponent(new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true));
        m_pPool->AddEntity(pBuilding.get());
        m_Buildings.push_back(std::move(pBuilding));
    }

    std::unique_ptr<CGameDataXML> m_pData;
    std::vector<std::unique_ptr<CGameEntity_Building>> m_Buildings;
    std::vector<std::unique_ptr<CGameEntity_Mine>> m_Mines;
};

CCamp& Camp()
{
    static CCamp* s_pCamp = new CCamp(); // for the process's life: the layer's globals point into it
    return *s_pCamp;
}
} // namespace fuzz_camp_save

ROOKFIELD_FUZZ_SEEDS(CampSave)
{
    using namespace fuzz_camp_save;
    // The camp's writers: two buildings and a mine, and a camp with buildings only.
    CCamp& camp = Camp();
    camp.Open();
    camp.Place("ID_WORKSHOP", 100.0f, 2, 300.0f);
    const std::string sBuildings = camp.Save();
    camp.Place("ID_FORGE", 300.0f, 1, 400.0f);
    camp.PlaceMine(10.0f, 20.0f, 2.5f);
    const std::string sCamp = camp.Save();
    camp.Close();
    return {fuzzsupport::TextSeed(sBuildings), fuzzsupport::TextSeed(sCamp)};
}

ROOKFIELD_FUZZ_TARGET(CampSave)
{
    using namespace fuzz_camp_save;
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(pData), nSize) != tinyxml2::XML_SUCCESS)
        return 0;
    CCamp& camp = Camp();
    camp.Open();
    camp.Load(document);
    camp.Save();
    camp.Close();
    return 0;
}
