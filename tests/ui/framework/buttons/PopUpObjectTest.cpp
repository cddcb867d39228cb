// The item tooltip: how its values read (percent form, weights), which lines a record gives (no line for
// an unchanged multiplier, the requirement's colour), its width and its 60-line bound.
#include "ui/framework/buttons/PopUpObject.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/items/Inventory.h"
#include "game/entities/items/ItemStack.h"
#include "tests/engine/foundation/text/FontTestBank.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "tests/ui/framework/buttons/ItemTooltipOwnerBase.h"

namespace
{
// Answers the level alone; the weapon question falls through to the base class, which returns
// false. The level is a plain public field, so one owner can stand on either side of a requirement
// within a single test.
class CLevelOwner final : public CItemTooltipOwnerBase
{
public:
    int32_t GetTooltipLevel() const override { return nLevel; }
    int32_t nLevel = 0;
};

// A character with fixed weapon values; it keeps the last question.
class CStatsOwner final : public CItemTooltipOwnerBase
{
public:
    // A fixed level, since the tests that use this owner look at weapon values and not at the
    // requirement's colour.
    int32_t GetTooltipLevel() const override { return 10; }
    bool GetTooltipWeaponValues(const STooltipQuery& q, STooltipWeaponValues& out) const override
    {
        // Keeps the question so a test can check which inventory and handle the tooltip asked
        // about. The method is const, which is why the member it writes to is mutable.
        query = q;
        out = values;
        return true;
    }
    // Filled in by the test before Rebuild, because the answer is copied from here at the moment
    // the tooltip asks.
    STooltipWeaponValues values;
    mutable STooltipQuery query;
};

// Gives each test a record set that was written to a world description and loaded back, so the
// tooltips read parsed records rather than the structs edited in SetUp. A fatal failure in SetUp
// skips the test body but still runs TearDown, which copes with an m_pData that was never created.
class PopUpObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SItemData& item : world.items)
        {
            // One multiplier above 1, one below and one of exactly 1.0, so that a raised, a
            // lowered and an unchanged value are all covered by a single module.
            if (item.sId == "ID_SCOPE")
                item.modifiers = {{"FireDamageMultiplier", 1.25f}, {"NoiseMultiplier", 1.0f}, {"FireRateMultiplier", 0.9f}};
            if (item.sId == "ID_SHELLS")
            {
                // The level that the requirement test approaches from below, meets and exceeds.
                item.nLevelMin = 4;
                item.fVolume = 0.5f;
            }
            if (item.sId == "ID_PLANK")
                item.fVolume = 1.5f;
            if (item.sId == "ID_GUN")
                item.sWeaponType = "WEAPON_TYPE_RIFLE_BULLET";
        }
        SItemData bow{"ID_BOW", "", "Weapon"};
        bow.sWeaponType = "WEAPON_TYPE_LONGBOW"; // no ammunition in its list
        bow.sAnimSet = "ANIMSET_GUN";
        bow.meshes = {"/bow.cmh"};
        world.items.push_back(bow);
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    void TearDown() override
    {
        // The data goes first, then the checksum state it was loaded under; the test that loads a
        // second world repeats this order before its own load.
        m_pData.reset();
        CDataChecksum::Reset();
        FontTestBank::UnloadAll();
    }
    // Turns glyph codes back into characters by taking off the font bank's code offset, so
    // expectations can be written as plain strings. The text must end in a zero glyph.
    static std::string Text(const GlyphCode* p)
    {
        std::string s;
        for (; *p; ++p)
            s.push_back(char(*p - FontTestBank::kCodeOffset));
        return s;
    }
    // The value of the first line with that label; "?" when none has it.
    static std::string ValueOf(const CPopUpObject& tip, int32_t nTextId)
    {
        // The first match wins, so a repeated label would hide its later values. A line that
        // exists with an empty value gives "", which the weapon test tells apart from the "?" of a
        // missing line.
        for (int32_t n = 0; n < tip.GetLineCount(); ++n)
            if (tip.GetLine(n).nTextId == nTextId)
                return Text(tip.GetLine(n).aValue);
        return "?";
    }
    // Looks the index up by name each time, so it follows m_pData when a test replaces the loaded
    // data.
    int32_t Def(const char* p) const { return m_pData->FindObjectIndexByName(p); }

    datatest::CTempFolder m_folder{"tooltip"};
    std::unique_ptr<CGameDataXML> m_pData;
    CLevelOwner m_owner;
};

TEST_F(PopUpObjectTest, StatLinesReadInPercentOrTheirFormatAndEqualValuesGiveNone)
{
    struct SCase
    {
        float fValue, fCompare;
        const char* pFormat;
        bool bPercent;
        const char* pExpected; // null: no line
    };
    // The percent form shows the distance from 1: 1.25 gives (1.25 - 1) x 100 = +25%, and 0.9
    // gives -10%. Whether there is a line at all depends on the comparison value: 1.0 against
    // 101.0 still reads "+0%", while 1.0 against 1.0 gives none. With neither a format nor
    // percent, the number has six decimals, as with printf's %f.
    const SCase cases[] = {
        {1.25f, 101.25f, nullptr, true, "+25%"}, {0.9f, 100.9f, nullptr, true, "-10%"},
        {1.0f, 101.0f, nullptr, true, "+0%"},    {1.0f, 1.0f, nullptr, true, nullptr},
        {12.5f, 112.5f, "%.1f", false, "12.5"},  {3.0f, 0.0f, "+%.0f", false, "+3"},
        {2.5f, 0.0f, nullptr, false, "2.500000"},
    };
    for (const SCase& c : cases)
    {
        CPopUpObject tip(nullptr);
        tip.AddStatLine(0x1020033, c.fValue, c.fCompare, c.pFormat, c.bPercent);
        if (!c.pExpected)
        {
            EXPECT_EQ(tip.GetLineCount(), 0) << c.fValue;
            continue;
        }
        ASSERT_EQ(tip.GetLineCount(), 1) << c.fValue;
        EXPECT_EQ(Text(tip.GetLine(0).aValue), c.pExpected);
        EXPECT_EQ(tip.GetLine(0).nColour, 0xF2CF39u);
    }
}

TEST_F(PopUpObjectTest, WeightsReadWithOneOrTwoDecimalsAndTheIcon)
{
    struct SCase
    {
        float fWeight;
        const char* pExpected;
    };
    // 0.5 and 0 take two decimals and 1.5 takes one, so the switch lies somewhere above 0.5 and no
    // higher than 1.5. The hex escape ends at the W, which is not a hex digit, so the icon's name
    // follows it intact.
    for (const SCase& c : {SCase{0.5f, "0.50\xA4WEIGHT_W"}, SCase{1.5f, "1.5\xA4WEIGHT_W"}, SCase{0.0f, "0.00\xA4WEIGHT_W"}})
    {
        CPopUpObject tip(nullptr);
        tip.AddWeightLine(c.fWeight);
        ASSERT_EQ(tip.GetLineCount(), 1);
        EXPECT_EQ(tip.GetLine(0).nTextId, CPopUpObject::kWeightText);
        EXPECT_EQ(Text(tip.GetLine(0).aValue), c.pExpected);
    }
}

TEST_F(PopUpObjectTest, TheRequirementTurnsRedOnlyAboveTheOwnersLevel)
{
    SInventory bag(16);
    bag.SetSynchronised(true);
    const int32_t nShells = bag.Add(MakeItemStack(Def("ID_SHELLS"), 3), false);
    struct SCase
    {
        int32_t nLevel;
        uint32_t nColour;
    };
    // The shells require level 4: 3 is too low, 4 is just enough and 9 is well above. Equality
    // counts as met.
    for (const SCase& c : {SCase{3, CPopUpObject::kUnmetColour}, SCase{4, 0xF2CF39u}, SCase{9, 0xF2CF39u}})
    {
        m_owner.nLevel = c.nLevel;
        CPopUpObject tip(nullptr);
        tip.SetItem(&m_owner, &bag, nShells);
        tip.Rebuild();
        EXPECT_EQ(tip.GetRecordIndex(), Def("ID_SHELLS"));
        EXPECT_EQ(ValueOf(tip, CPopUpObject::kRequirementText), "4");
        // This loop checks nothing if the line is absent; the "4" expected just above is what
        // proves that it is there.
        for (int32_t n = 0; n < tip.GetLineCount(); ++n)
        {
            if (tip.GetLine(n).nTextId == CPopUpObject::kRequirementText)
            {
                EXPECT_EQ(tip.GetLine(n).nColour, c.nColour) << "level " << c.nLevel;
            }
        }
        EXPECT_EQ(ValueOf(tip, 0x102006A), "12.5") << "the ammunition's damage";
        EXPECT_EQ(ValueOf(tip, CPopUpObject::kWeightText), "0.50\xA4WEIGHT_W");
        EXPECT_GE(tip.GetWidth(), CPopUpObject::kMinValueWidth) << "short values, still 590 wide";
    }
}

// Ammunition lists its damage over time, its blast as it hits breakable objects of the profile level (the
// curve's factor) and the range its noise carries, in metres.
TEST_F(PopUpObjectTest, AmmunitionShowsItsDamageOverTimeItsBlastAndItsNoiseRange)
{
    // Starts from a fresh fixture, so the changes made in SetUp are not in this world.
    SWorldDescriptionData world = datatest::FixtureWorld();
    SItemData grenades{"ID_GRENADES", "", "Ammunition"};
    grenades.sAmmoType = "AMMO_TYPE_ARROW";
    grenades.meshes = {""};
    // Expected below: 7.5 as it stands, 40 x the curve's 2 = 80.0, and 2500 / 100 = 25.0 m.
    grenades.ammunitionValues = {{"DOT", 7.5f}, {"Noise", 2500.0f}, {"ExplosiveDamage", 40.0f}};
    world.items.push_back(grenades);
    world.aCurves[e_CurveBreakableObjectsLifeFactor] = GlobalCurve{2.0f, 0.0f, 0.0f}; // 2 at every level
    const std::string path = m_folder.File("WDM2_Grenades.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData.reset();
    CDataChecksum::Reset();
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    CPopUpObject tip(nullptr);
    tip.SetRecord(&m_owner, Def("ID_GRENADES"));
    tip.Rebuild();
    EXPECT_EQ(ValueOf(tip, 0x1020058), "7.5") << "the damage over time";
    EXPECT_EQ(ValueOf(tip, 0x10255B3), "80.0") << "the blast times the breakable objects' curve";
    EXPECT_EQ(ValueOf(tip, 0x102006B), "25.0m") << "the noise's range";
}

TEST_F(PopUpObjectTest, AModuleListsOnlyTheMultipliersItChanges)
{
    CPopUpObject tip(nullptr);
    tip.SetRecord(&m_owner, Def("ID_SCOPE"));
    tip.Rebuild();
    EXPECT_EQ(ValueOf(tip, 0x1020033), "+25%") << "fire damage 1.25";
    EXPECT_EQ(ValueOf(tip, 0x1020036), "-10%") << "fire rate 0.9";
    EXPECT_EQ(ValueOf(tip, 0x102006B), "?") << "noise 1.0: no line";
    EXPECT_EQ(ValueOf(tip, 0x1020037), "?") << "no magazine addition";
}

TEST_F(PopUpObjectTest, NothingPastTheSixtiethLineAndAStaleHandleShowsNothing)
{
    CPopUpObject tip(nullptr);
    for (int32_t n = 0; n < 70; ++n)
        tip.AddStatLine(0x1020033 + n, 2.0f, 0.0f, "%.0f", false);
    tip.AddWeightLine(1.0f);
    EXPECT_EQ(tip.GetLineCount(), CPopUpObject::kMaxLines);
    EXPECT_EQ(tip.GetLine(59).nTextId, 0x1020033 + 59);

    SInventory bag(16);
    const int32_t nPlank = bag.Add(MakeItemStack(Def("ID_PLANK"), 1), false);
    // Takes the only plank, which leaves nPlank naming a stack that is gone.
    bag.Remove(nPlank, 1);
    // The tip still holds sixty lines here. Setting a stale handle must clear both the record and
    // those lines, without a Rebuild.
    tip.SetItem(&m_owner, &bag, nPlank);
    EXPECT_EQ(tip.GetRecordIndex(), -1);
    EXPECT_EQ(tip.GetLineCount(), 0);
}
TEST_F(PopUpObjectTest, AWeaponListsItsValuesFromTheCharactersStatsAndItsAmmunition)
{
    CStatsOwner owner;
    owner.values.fFireDamage = 2.0f;
    owner.values.fCapacity = 4.0f;
    // Seconds between shots; the tooltip shows the inverse, 1 / 0.5 = 2.0 shots a second.
    owner.values.fFireInterval = 0.5f;
    owner.values.fReloadTime = 2.0f;
    owner.values.fNoise = 1.0f;
    owner.values.fStoppingPower = 1.5f;
    owner.values.fPenetration = 1.0f;
    owner.values.fDeployment = 1.0f;
    owner.values.fCriticDamage = 3.0f;
    SInventory chest(16);
    chest.SetSynchronised(true);
    // Another stack ahead of the gun, so the tooltip has to find the weapon by its handle and not
    // by being the only item.
    chest.Add(MakeItemStack(Def("ID_PLANK"), 1), false);
    const int32_t nGun = chest.Add(MakeItemStack(Def("ID_GUN"), 1), false);

    // A rifle with the shells of its list (damage 12.5): a magazine of 4 hits of 2 x 12.5 over 2 s of
    // reload and 4 x 0.5 s of shots is 25 a second.
    CPopUpObject tip(nullptr);
    tip.SetItem(&owner, &chest, nGun);
    tip.Rebuild();
    EXPECT_EQ(owner.query.pInventory, &chest) << "the stack is read where it lies";
    EXPECT_EQ(owner.query.nHandle, nGun);
    EXPECT_FALSE(owner.query.bIncludeEquipment);
    EXPECT_EQ(ValueOf(tip, 0x1020058), "25.0");
    EXPECT_EQ(ValueOf(tip, 0x1020057), "25.0");
    EXPECT_EQ(ValueOf(tip, 0x10255B3), "?") << "no explosive damage";
    // The multipliers read as their distance from 1: 2.0 is +100%, 1.5 is +50% and 3.0 is +200%.
    EXPECT_EQ(ValueOf(tip, 0x1020033), "+100%");
    EXPECT_EQ(ValueOf(tip, 0x102006B), "+0%") << "a builder's multiplier of 1.0 still shows";
    EXPECT_EQ(ValueOf(tip, 0x1020036), "2.0") << "shots a second";
    EXPECT_EQ(ValueOf(tip, 0x1020037), "4");
    EXPECT_EQ(ValueOf(tip, 0x1020038), "2.00");
    EXPECT_EQ(ValueOf(tip, 0x102006C), "+50%");
    EXPECT_EQ(ValueOf(tip, 0x1020060), "+200%");
    EXPECT_EQ(ValueOf(tip, CPopUpObject::kWeightText).substr(0, 3), "0.0") << "the weight line still ends the list";

    // A bow without ammunition: the damage labels without values, no magazine lines.
    tip.SetRecord(&owner, Def("ID_BOW"));
    // The same tip is reused, so the rebuild must also drop the rifle's lines: the magazine label
    // expected as "4" above has to be gone, although the owner still answers a capacity of 4. The
    // fire rate needs no ammunition and stays at 2.0.
    tip.Rebuild();
    EXPECT_EQ(ValueOf(tip, 0x1020058), "");
    EXPECT_EQ(ValueOf(tip, 0x102005B), "");
    EXPECT_EQ(ValueOf(tip, 0x1020037), "?");
    EXPECT_EQ(ValueOf(tip, 0x1020036), "2.0");

    // A character without stats: the description, requirement and weight only.
    CPopUpObject plain(nullptr);
    // The same gun with an owner that returns false for weapon values. The damage label itself is
    // missing ("?"), whereas the bow kept its label with an empty value.
    plain.SetItem(&m_owner, &chest, nGun);
    plain.Rebuild();
    EXPECT_EQ(ValueOf(plain, 0x1020058), "?");
    EXPECT_NE(ValueOf(plain, CPopUpObject::kWeightText), "?");
}
} // namespace
