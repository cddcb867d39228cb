// An item stack's XML form and how two stacks' states compare: the count is written plain while it stands
// masked in memory, and a save's out-of-range values read as safe ones (logged).
#include "game/entities/items/ItemStack.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
// Reads a stack from one "item" element's text.
bool ReadStack(const char* pXml, SItemStack& stack)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(pXml) != tinyxml2::XML_SUCCESS)
        return false;
    // ReadXML fills a stack that already holds defaults, so a value absent from the text is
    // compared against a reset field, not against leftover memory.
    stack.Reset();
    return stack.ReadXML(document.RootElement());
}

TEST(ItemStack, TheCountIsWrittenPlainWhileItStandsMaskedInMemory)
{
    SItemStack stack = MakeItemStack(-1, 7);
    // The raw field must differ from 7 here, or the plain "c" attribute below would prove nothing:
    // a write that copied the field unchanged would pass too. Code that needs the number goes
    // through GetCount.
    EXPECT_NE(stack.nMaskedCount, 7u);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* pParent = document.NewElement("inventory");
    document.InsertEndChild(pParent);
    stack.WriteXML(pParent);
    const tinyxml2::XMLElement* pItem = pParent->FirstChildElement("item");
    // Fatal on purpose, since the next line dereferences pItem.
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->UnsignedAttribute("c"), 7u);
    SItemStack back;
    back.Reset();
    ASSERT_TRUE(back.ReadXML(pParent));
    EXPECT_EQ(back.GetCount(), 7u);
}

TEST(ItemStack, ASavesOutOfRangeValuesReadAsSafeOnes)
{
    struct SCase
    {
        const char* pXml;
        // When false, the row's remaining columns are not checked.
        bool bRead;
        int16_t nKind;
        int16_t nBullets;
        float fLiquid;
        float fCraftT;
        const char* pLog; // a line the read logs, or null
    };
    // Bullets clamp to the int16_t range from zero up: -3 reads as 0 and 40000 as 32767. A bad
    // liquid volume becomes 0 while the bullets beside it keep their 5. A kind that is missing or
    // too large reads as -1, and the read still succeeds.
    const SCase aCases[] = {
        {R"(<item id="x" c="1" t="2"><weapon bulletsInMagazine="-3"/></item>)", true, 2, 0, 0.0f, 0.0f, nullptr},
        {R"(<item id="x" c="1" t="2"><weapon bulletsInMagazine="40000"/></item>)", true, 2, 32767, 0.0f, 0.0f, nullptr},
        {R"(<item id="x" c="1" t="2"><weapon liquidVolume="nan" bulletsInMagazine="5"/></item>)", true, 2, 5, 0.0f, 0.0f,
         "liquid volume out of range"},
        {R"(<item id="x" c="1" t="2"><weapon liquidVolume="-2"/></item>)", true, 2, 0, 0.0f, 0.0f, "liquid volume out of range"},
        {R"(<item id="x" c="1" t="3"><craft id="4" t="inf" s="2"/></item>)", true, 3, 0, 0.0f, -1.0f, "craft times out of range"},
        {R"(<item id="x" c="1"/>)", true, -1, 0, 0.0f, 0.0f, nullptr},
        // 65538 cut to 16 bits would be a weapon.
        {R"(<item id="x" c="1" t="65538"><weapon bulletsInMagazine="5"/></item>)", true, -1, 0, 0.0f, 0.0f,
         "kind 65538 out of range"},
        {R"(<item c="1" t="1"/>)", false, 1, 0, 0.0f, 0.0f, nullptr},
    };
    for (const SCase& c : aCases)
    {
        SItemStack stack;
        bool bRead = false;
        // The capture wraps a single read, so a logged line can only come from this row.
        const std::string log = testsupport::CaptureLog([&] { bRead = ReadStack(c.pXml, stack); });
        EXPECT_EQ(bRead, c.bRead) << c.pXml;
        if (!c.bRead)
            continue;
        EXPECT_EQ(stack.nKind, c.nKind) << c.pXml;
        if (c.nKind == e_StackWeapon)
        {
            EXPECT_EQ(stack.state.weapon.nBullets, c.nBullets) << c.pXml;
            // NaN equals nothing, itself included, so a "nan" that slipped through would fail
            // here.
            EXPECT_EQ(stack.state.weapon.fLiquidVolume, c.fLiquid) << c.pXml;
        }
        if (c.nKind == e_StackCraft)
        {
            EXPECT_EQ(stack.state.craft.fT, c.fCraftT) << c.pXml;
            // The craft row holds a valid s="2", yet -1 is expected: one bad time discards both.
            EXPECT_EQ(stack.state.craft.fS, -1.0) << c.pXml;
        }
        // A null pLog skips the check; it does not demand a silent read.
        if (c.pLog)
        {
            EXPECT_NE(log.find(c.pLog), std::string::npos) << c.pXml << "\n" << log;
        }
    }
}

TEST(ItemStack, StatesCompareByWhatTheirKindHolds)
{
    SItemState a, b;
    a.Reset();
    b.Reset();
    a.aRaw[20] = 1;
    EXPECT_TRUE(SItemState::Equal(e_StackPlain, a, b)) << "plain stacks whatever their bytes";
    EXPECT_TRUE(SItemState::Equal(e_StackPlain0, a, b));
    a.nBuildingId = 9;
    b.nBuildingId = 9;
    b.aRaw[12] = 3;
    EXPECT_TRUE(SItemState::Equal(e_StackBuilding, a, b)) << "buildings by their id only";
    b.nBuildingId = 8;
    EXPECT_FALSE(SItemState::Equal(e_StackBuilding, a, b));
    // Both states start equal again, so the module set below is the sole difference.
    a.Reset();
    b.Reset();
    EXPECT_TRUE(SItemState::Equal(e_StackWeapon, a, b));
    b.weapon.aModules[4] = 12;
    EXPECT_FALSE(SItemState::Equal(e_StackWeapon, a, b));
    // Clears the module, leaving the bullet count alone to make the weapons differ.
    b.Reset();
    b.weapon.nBullets = 3;
    EXPECT_FALSE(SItemState::Equal(e_StackWeapon, a, b));
    // Comparing a with itself rules out the contents: only the kind can make this false.
    EXPECT_FALSE(SItemState::Equal(7, a, a)) << "no other kind compares equal";
}

} // namespace
