// The camp document as the save manager writes and reads it through the application's content: the camp
// entity's elements with the level's time of day, written once under the camp's level element; read back,
// the camp's level and, in the camp level, the clock return. An older document holding the time of day twice
// still loads.
#include "app/session/CharacterSaveBridge.h"
#include "online/account/LevelKinds.h"
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampManager.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/data/characters/GameLevels.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/player/save/PersoSaveServices.h"
#include "online/stats/AchievementProgress.h"
#include "online/account/SaveGameContent.h"
#include "online/account/SaveXMLManager.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
class CampSaveDocumentTest : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_Values.nKind = e_LevelKind_Camp;
        m_Levels = GetGameLevels();
        m_pPreviousServices = SetCharacterSaveServices(nullptr);
        m_pPreviousContent = CSaveXMLManagerPC::Get().GetContent();
        InstallCharacterSaveBridge();
    }
    void TearDown() override
    {
        CCampManager::Destroy();
        CDayNightCycle::Destroy();
        CSaveXMLManagerPC::Get().SetContent(m_pPreviousContent);
        SetCharacterSaveServices(m_pPreviousServices);
        CAchievementProgress::SetGameData(nullptr);
        GetGameLevels() = m_Levels;
        CampLayerTest::TearDown();
    }
    // A new level's camp and clock (8:00 in a 600 s day), as a level load makes them.
    static CDayNightCycle* NewLevel()
    {
        CCampManager::Destroy();
        CCampManager::Create();
        CDayNightCycle* pCycle = CDayNightCycle::Create();
        EXPECT_TRUE(pCycle->SetDayLength(600.0f));
        pCycle->SetStartHourHHMM(800);
        return pCycle;
    }
    static int32_t CampLevel()
    {
        CGameEntity* pEntity = CCampManager::Get() ? CCampManager::Get()->GetCampEntity() : nullptr;
        return pEntity ? static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1))->Gameplay()->GetLevel()
                       : -1;
    }
    static size_t Count(const std::string& sText, const std::string& sWhat)
    {
        size_t n = 0;
        for (size_t at = sText.find(sWhat); at != std::string::npos; at = sText.find(sWhat, at + 1))
            ++n;
        return n;
    }

    SGameLevels m_Levels;
    ICharacterSaveServices* m_pPreviousServices = nullptr;
    ISaveGameContent* m_pPreviousContent = nullptr;
};

TEST_F(CampSaveDocumentTest, TheTimeOfDayIsWrittenOnceWithTheCampAndComesBack)
{
    CDayNightCycle* pCycle = NewLevel();
    CGameEntity* pEntity = CCampManager::Get()->GetCampEntity();
    ASSERT_NE(pEntity, nullptr);
    static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1))->Gameplay()->Set(3, 2);
    pCycle->SetStartHourHHMM(1830);
    pCycle->Step(75.0f);
    pCycle->m_fHourOffsetGame = -2.0f;
    const float fSavedHour = pCycle->GetHour();
    ISaveGameContent* pContent = CSaveXMLManagerPC::Get().GetContent();
    ASSERT_NE(pContent, nullptr);
    tinyxml2::XMLDocument saved;
    pContent->SaveBase(saved);
    tinyxml2::XMLPrinter printer;
    saved.Print(&printer);
    const std::string sText = printer.CStr();
    EXPECT_EQ(Count(sText, "<nightDayInfo"), 1u) << sText;
    ASSERT_NE(saved.RootElement(), nullptr);
    EXPECT_STREQ(saved.RootElement()->Name(), "globalLevel");
    EXPECT_NE(saved.RootElement()->FirstChildElement("nightDayInfo"), nullptr) << sText;

    pCycle = NewLevel();
    ASSERT_NE(CampLevel(), 3);
    tinyxml2::XMLDocument loaded;
    ASSERT_EQ(loaded.Parse(sText.c_str()), tinyxml2::XML_SUCCESS);
    pContent->LoadBase(loaded);
    EXPECT_EQ(CampLevel(), 3);
    EXPECT_FLOAT_EQ(pCycle->GetHour(), fSavedHour);
    EXPECT_FLOAT_EQ(pCycle->m_fHourOffsetGame, -2.0f);

    // A document of the older form, the time of day twice under the camp's level: the first is taken.
    pCycle = NewLevel();
    tinyxml2::XMLDocument older;
    ASSERT_EQ(older.Parse("<globalLevel level=\"2\" nextLevelProgression=\"1\">"
                          "<nightDayInfo clock=\"0\" startHour=\"20\" hourOffset=\"0\" hourOffsetGame=\"0\"/>"
                          "<nightDayInfo clock=\"0\" startHour=\"6\" hourOffset=\"0\" hourOffsetGame=\"0\"/>"
                          "<Skills_Info/></globalLevel>"),
              tinyxml2::XML_SUCCESS);
    pContent->LoadBase(older);
    EXPECT_EQ(CampLevel(), 2);
    EXPECT_FLOAT_EQ(pCycle->GetHour(), 20.0f);

    // A raid takes the camp but keeps its own time of day.
    m_Values.nKind = e_LevelKind_Raid;
    pCycle = NewLevel();
    pContent->LoadBase(loaded);
    EXPECT_EQ(CampLevel(), 3);
    EXPECT_FLOAT_EQ(pCycle->GetHour(), 8.0f);
}
} // namespace
