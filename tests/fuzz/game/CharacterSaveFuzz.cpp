// The character save document (its XML, as the save manager hands it over once deciphered) loaded into a
// player character of the current save slot, as a game start loads it, then saved again.
#include "support/TestPersoShell.h"
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "game/player/save/PersoSaveServices.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/player/PlayerEntityFixture.h"

namespace fuzz_character_save
{
// The player layer's test session, made once for the process, with a game database of a few items and
// quests and the player character 5 of this peer in the current save slot.
class CSession : public playertest::CPlayerEntityTest<CTestPersoShell>
{
public:
    CSession()
    {
        CPlayerEntityTest::SetUp();
        SetCharacterSaveServices(&m_Services);
        SWorldDescriptionData world;
        for (const char* pId : {"ID_BACKPACK_01_01", "ID_TOOL_FLASHLIGHT", "ID_PET_CROW", "ID_APPLE"})
            world.items.emplace_back(pId);
        SItemData bat{"ID_WEAPON_BASEBALL_BAT", "", "Weapon"};
        bat.slots = {"SLOT_WEAPON_01"};
        bat.nLevelMin = 0;
        bat.nLevelMax = 1;
        world.items.push_back(bat);
        world.workshops.emplace_back(CPersonnage::kPrivateChestBuilding);
        const std::string sPath = fuzzsupport::FuzzFolder() + "WDM2_Test.xml";
        WriteWorldDescription(sPath.c_str(), world);
        m_Data.LoadWorldDescription(sPath.c_str());
        for (const char* pId : {"QUEST_ID_S01E02", "QUEST_A"})
        {
            SQuestRecord quest(HashStringId(pId), false, -1);
            std::strncpy(quest.szQuestId, pId, sizeof(quest.szQuestId) - 1);
            m_Data.AddQuest(quest);
        }
        m_pPlayer = Player(5);
        m_pPlayer->SetSaveSlot(m_Services.GetCurrentSaveSlot());
    }
    void TestBody() override {}
    CPersonnage& GetPlayer() { return *m_pPlayer; }
    int32_t Def(const char* pId) const { return m_Data.FindObjectIndexByName(pId); }

private:
    CUnmanagedCharacterSaves m_Services;
    CGameDataXML m_Data;
    CPersonnage* m_pPlayer = nullptr;
};

CSession& Session()
{
    static CSession* s_pSession = new CSession(); // for the process's life: the layers' globals point into it
    return *s_pSession;
}

std::vector<uint8_t> Printed(const tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return std::vector<uint8_t>(printer.CStr(), printer.CStr() + printer.CStrSize() - 1);
}
} // namespace fuzz_character_save

ROOKFIELD_FUZZ_SEEDS(CharacterSave)
{
    // The character's own saves: a fresh one, then one with points, a quest, a quick item and a counter
    // near its restart.
    CPersonnage& player = fuzz_character_save::Session().GetPlayer();
    fuzzsupport::FuzzSeeds seeds;
    tinyxml2::XMLDocument fresh;
    player.SaveCharacter(fresh);
    seeds.push_back(fuzz_character_save::Printed(fresh));
    player.AddPoints(1234);
    player.SetQuestState(HashStringId("QUEST_A"), false, true, false);
    player.SetQuickItem(fuzz_character_save::Session().Def("ID_APPLE"));
    player.SetSaveCounter(CPersonnage::kMaxSaveCounter - 1);
    tinyxml2::XMLDocument full;
    player.SaveCharacter(full);
    seeds.push_back(fuzz_character_save::Printed(full));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(CharacterSave)
{
    CPersonnage& player = fuzz_character_save::Session().GetPlayer();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(pData), nSize) != tinyxml2::XML_SUCCESS)
        return 0;
    player.LoadCharacter(doc);
    tinyxml2::XMLDocument saved;
    player.SaveCharacter(saved);
    return 0;
}
