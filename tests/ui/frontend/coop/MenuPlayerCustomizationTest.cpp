// The customisation screen's rows: browsing wraps within each part's count, a body change clamps every
// other part to that body's counts (the hair colour to its hair mesh's), random then back leaves without
// a question, back after a change asks and its confirmation cancels; the preview turns by the pad
// outside its dead zone and by drags that start over the model.
#include "ui/TestMenuList.h"
#include "ui/frontend/coop/MenuPlayerCustomization.h"

#include "game/data/characters/PersoApparence.h"
#include "game/data/database/GameDataWriter.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the code page of the value texts
#include "tests/support/RunFolder.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/input/InputStatus.h"
#include "engine/foundation/input/Mouse.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Custo = CMenuPlayerCustomization;
constexpr int32_t kRowBody = 0, kRowHead = 1, kRowHairMesh = 2, kRowHairColour = 3;

struct SCustoAsked
{
    int nAsked = 0;
    void (*pfnAnswer)(int32_t) = nullptr;
};
SCustoAsked* s_pAsked = nullptr;

class MenuPlayerCustomizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        // Body 0: three heads, two hair meshes after the list's none (three colours, then one); body 1:
        // one head, one hair.
        SPersoApparenceData man;
        man.textureLists = {{"HEAD", "", {"h0", "h1", "h2"}}, {"SKIN", "", {"s0", "s1"}}};
        man.accessoryLists = {{"HAIR", {{"/HairA.cmh", {"a", "b", "c"}}, {"/HairB.cmh", {"d"}}}}};
        SPersoApparenceData kid;
        kid.textureLists = {{"HEAD", "", {"k0"}}};
        kid.accessoryLists = {{"HAIR", {{"/HairC.cmh", {"e"}}}}};
        ASSERT_TRUE(WritePersoApparence(m_folder.File("Man.xml").c_str(), man));
        ASSERT_TRUE(WritePersoApparence(m_folder.File("Kid.xml").c_str(), kid));
        const std::string custo = m_folder.File(CPersoApparenceXML::kFileName);
        ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Man.xml", "Kid.xml"}));
        m_pCusto = std::make_unique<CPersoApparenceXML>(custo.c_str(), (m_folder.Path().string() + "/").c_str());
        ASSERT_EQ(m_pCusto->GetCharacterCount(), 2);

        s_pAsked = &m_asked;
        Custo::SShellHooks hooks;
        hooks.pfnAskConfirmation = [](int32_t, void (*pfnAnswer)(int32_t)) {
            ++s_pAsked->nAsked;
            s_pAsked->pfnAnswer = pfnAnswer;
        };
        m_previousHooks = Custo::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(Custo::kMenuIndex, Custo::CreateScreen()));
        m_menus.PushMenu(Custo::kMenuIndex, 1, 1);
        m_pScreen = Custo::Get();
        ASSERT_NE(m_pScreen, nullptr);
    }
    void TearDown() override
    {
        Custo::SetShellHooks(m_previousHooks);
        s_pAsked = nullptr;
        FontTestBank::UnloadAll();
    }
    void Next(int32_t nRow) { m_pScreen->SelectMenu(nRow + Custo::kRowCount); }
    void Previous(int32_t nRow) { m_pScreen->SelectMenu(nRow); }
    std::string Value(int32_t nRow) const
    {
        std::string s;
        for (const GlyphCode* p = m_pScreen->GetRow(nRow).aValue; *p; ++p)
            s += char(*p - FontTestBank::kCodeOffset);
        return s;
    }
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            m_menus.Update(0.02f);
    }

    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CPersoApparenceXML> m_pCusto;
    menutest::CTestMenuList m_menus;
    SCustoAsked m_asked;
    Custo::SShellHooks m_previousHooks;
    Custo* m_pScreen = nullptr;
};

TEST_F(MenuPlayerCustomizationTest, BrowsingWrapsAndABodyChangeClampsEveryPart)
{
    EXPECT_EQ(Value(kRowHead), "1 / 3");
    Previous(kRowHead);
    EXPECT_EQ(m_pScreen->GetRow(kRowHead).nChoice, 2) << "previous on the first gives the last";
    Next(kRowHead);
    EXPECT_EQ(m_pScreen->GetRow(kRowHead).nChoice, 0) << "next on the last gives the first";
    Next(kRowHead);
    Next(kRowHead);
    EXPECT_EQ(Value(kRowHead), "3 / 3");

    // A new record's hair mesh is 1, the first of the list after "none": three colours; mesh 2 has one.
    EXPECT_EQ(Value(kRowHairColour), "1 / 3");
    Previous(kRowHairColour);
    EXPECT_EQ(Value(kRowHairColour), "3 / 3");
    Next(kRowHairMesh); // the one-colour mesh: the colour is clamped
    EXPECT_EQ(m_pScreen->GetRow(kRowHairMesh).nChoice, 2);
    EXPECT_EQ(Value(kRowHairColour), "1 / 1");
    Previous(kRowHairMesh);
    Previous(kRowHairColour);
    EXPECT_EQ(m_pScreen->GetRow(kRowHairColour).nChoice, 2);

    Next(kRowBody); // the kid: one head, one hair
    EXPECT_EQ(m_pScreen->GetRow(kRowBody).nChoice, 1);
    EXPECT_EQ(Value(kRowHead), "1 / 1");
    EXPECT_EQ(m_pScreen->GetRow(kRowHairColour).nChoice, 0);
    const SApparenceRecord& record = m_pScreen->GetAppearance();
    EXPECT_EQ(record.ab[e_Apparence_TextureHead], 0);
    EXPECT_EQ(record.ab[e_Apparence_TextureHair], 0) << "the kid's hair has one colour";
    EXPECT_EQ(record.ab[e_Apparence_TextureSkin], 0);
    EXPECT_EQ(Value(6), "1 / 1") << "a count of 0 shows as 1";
}

TEST_F(MenuPlayerCustomizationTest, BackAsksOnlyAfterAChangeAndItsConfirmationCancels)
{
    m_pScreen->SelectMenu(Custo::kCodeRandom); // random alone is not a change
    m_pScreen->SelectMenu(-2);
    EXPECT_EQ(m_asked.nAsked, 0);
    Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(Custo::kMenuIndex));

    m_menus.PushMenu(Custo::kMenuIndex, 1, 1);
    Next(kRowHead);
    m_pScreen->SelectMenu(-2);
    ASSERT_EQ(m_asked.nAsked, 1);
    m_pScreen->SelectMenu(-2); // asked once
    EXPECT_EQ(m_asked.nAsked, 1);
    m_asked.pfnAnswer(CMenuPopUpConfirmation::kAnswerDeclined);
    Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(Custo::kMenuIndex));
    m_pScreen->SelectMenu(-2);
    ASSERT_EQ(m_asked.nAsked, 2);
    m_asked.pfnAnswer(CMenuPopUpConfirmation::kAnswerConfirmed);
    EXPECT_EQ(m_pScreen->GetAppearance().ab[e_Apparence_TextureHead], 0) << "the look of the opening";
    Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(Custo::kMenuIndex));
}

TEST_F(MenuPlayerCustomizationTest, ThePreviewTurnsByPadAndByDragsOverTheModel)
{
    m_pScreen->TurnByPad(0.29f, 1.0f);
    EXPECT_EQ(m_pScreen->GetRotation(), 0.0f) << "inside the dead zone";
    m_pScreen->TurnByPad(1.0f, 0.5f);
    EXPECT_NEAR(m_pScreen->GetRotation(), 3.0f, 1e-4f) << "6 rad/s at full pressure";
    m_pScreen->TurnByPad(-0.65f, 0.5f); // half way through the live range, the other way
    EXPECT_NEAR(m_pScreen->GetRotation(), 1.5f, 1e-4f);
    m_pScreen->TurnByPad(-1.0f, 0.5f);
    EXPECT_NEAR(m_pScreen->GetRotation(), 6.2831855f - 1.5f, 1e-4f) << "wrapped into 0..2 pi";
    const float fBefore = m_pScreen->GetRotation();
    m_pScreen->DragBy(1200.0f, 300.0f);
    EXPECT_EQ(m_pScreen->GetRotation(), fBefore) << "a drag from the rows' half";
    m_pScreen->DragBy(400.0f, 100.0f);
    EXPECT_NEAR(m_pScreen->GetRotation(), fBefore + 0.5f, 1e-4f);
}

} // namespace

namespace
{
// A mouse whose first button and cursor the test sets (640 x 480 mouse space).
class CCustoTestMouse final : public CMouseZozUre
{
public:
    void Update(float) override {}
    float GetPressure(int nButton) override { return nButton == CEIHM_InputStatus::kMouseCodes[0] ? m_fFirst : 0.0f; }
    float m_fFirst = 0.0f;
};
} // namespace

// The mouse turns the model while its first button is held, by the pointer's horizontal move, when the
// hold began over the model's (left) half; a hold begun over the rows turns nothing, and releasing ends it.
TEST_F(MenuPlayerCustomizationTest, AMouseHoldOverTheModelTurnsItAsThePointerMoves)
{
    CCustoTestMouse mouse;
    ASSERT_EQ(CMouseZozUre::Get(0), &mouse);
    Settle();
    const auto Frame = [&](float fCursorX, bool bDown) {
        mouse.m_Cursor.m_fX = fCursorX;
        mouse.m_Cursor.m_fY = 240.0f;
        mouse.m_fFirst = bDown ? 1000.0f : 0.0f;
        m_menus.Update(0.02f);
    };
    Frame(100.0f, false);
    EXPECT_FLOAT_EQ(m_pScreen->GetRotation(), 0.0f);
    Frame(100.0f, true); // held over the model (design x 300)
    Frame(132.0f, true); // moved right by 96 design units
    EXPECT_NEAR(m_pScreen->GetRotation(), 96.0f * 5.0f / 1000.0f, 1e-3f);
    const float fTurned = m_pScreen->GetRotation();
    Frame(132.0f, false);
    Frame(164.0f, false); // released: moves turn nothing
    EXPECT_FLOAT_EQ(m_pScreen->GetRotation(), fTurned);
    Frame(400.0f, true); // held over the rows (design x 1200)
    Frame(300.0f, true); // dragged onto the model's half: still no turn
    Frame(300.0f, false);
    EXPECT_FLOAT_EQ(m_pScreen->GetRotation(), fTurned);
}
