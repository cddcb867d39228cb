// The player's appearance record: saved and loaded as "PersoApparence" (clamped into the customisation
// lists, a missing element drawn at random), replaced and read through the screen's messages, a peer's
// record clamped before use, and the head slots that hide the hair.
#include "game/player/presentation/PersoApparenceComponent.h"

#include "game/data/database/GameDataWriter.h"
#include "game/data/characters/PersoApparence.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/weapons/PersoEquipment.h"
#include "game/player/character/Personnage.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Three characters; the first has three head textures, two hair meshes (the second with two textures)
// and one beard.
class PersoApparence : public ::testing::Test
{
protected:
    // Writes one character file, lists it three times and reads the list back. Variants 0 to 2
    // therefore share the same lists, and clamping the variant does not shift the limits of the
    // other fields.
    void SetUp() override
    {
        SPersoApparenceData character;
        character.sMesh = "/body.cmh";
        character.sAnim = "/body.anim";
        character.sMoverMesh = "/mover.cmh";
        character.sMoverAnim = "/mover.anim";
        character.sCharacterType = "MEDIUM_MAN";
        // The lists differ in length so that a clamped index shows which list limited it: the last
        // head is 2, the last skin 1, and the single shirt leaves only 0.
        character.textureLists = {{"HEAD", "head", {"/h1.tga", "/h2.tga", "/h3.tga"}},
                                  {"SKIN", "skin", {"/s1.tga", "/s2.tga"}},
                                  {"SHIRT", "shirt", {"/t1.tga"}},
                                  {"SHORT", "short", {"/p1.tga"}},
                                  {"BOOTS", "boots", {"/b1.tga"}},
                                  {"ACCESSORY", "acc", {"/a1.tga"}}};
        character.accessoryLists = {{"HAIR", {{"/hair1.cmh", {"/hc1.tga"}}, {"/hair2.cmh", {"/hc2.tga", "/hc3.tga"}}}},
                                    {"BEARD", {{"/beard1.cmh", {"/bc1.tga"}}}}};
        ASSERT_TRUE(WritePersoApparence(m_folder.File("Man.xml").c_str(), character));
        const std::string custo = m_folder.File(CPersoApparenceXML::kFileName);
        ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Man.xml", "Man.xml", "Man.xml"}));
        m_pCusto = std::make_unique<CPersoApparenceXML>(custo.c_str(), (m_folder.Path().string() + "/").c_str());
        ASSERT_EQ(m_pCusto->GetCharacterCount(), 3);
    }
    // GetGameplayHalf returns a const half, while the tests send it messages that change its
    // record.
    CPersoComponent_Apparence::CGameplayClass& Gameplay()
    {
        return *const_cast<CPersoComponent_Apparence::CGameplayClass*>(m_component.GetGameplayHalf());
    }
    // Loads a character element holding one "PersoApparence" with those attributes.
    void LoadWith(std::initializer_list<std::pair<const char*, int>> attributes)
    {
        // The document lives only for this call, so what a test reads afterwards comes from the
        // component's record and not from the XML.
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
        doc.InsertEndChild(pCharacter);
        tinyxml2::XMLElement* pElement = pCharacter->InsertNewChildElement(CPersoComponent_Apparence::kSaveElement);
        for (const auto& [pName, nValue] : attributes)
            pElement->SetAttribute(pName, nValue);
        SSaveXmlMessage message{&doc, pCharacter};
        Gameplay().HandleMessage(e_MsgLoadXML, &message, sizeof(message), nullptr);
    }
    int Byte(int32_t n) { return Gameplay().GetRecord().ab[n]; }

    // Members are destroyed from the last to the first: the component goes before the lists, and
    // the folder with their files goes last.
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CPersoApparenceXML> m_pCusto;
    CPersoComponent_Apparence m_component{nullptr};
};

TEST_F(PersoApparence, SavedRecordsLoadWithinTheLists)
{
    // Numbers out of range end differently by field. Mesh numbers count as unsigned bytes, so 200
    // and 253 fall to the last entry, while a texture number with its top bit set, such as 255,
    // becomes 0. Texture 9 has no top bit and falls to the last skin, 1.
    LoadWith({{"MeshId", 200}, {"TextureId_Head", 2}, {"TextureId_Skin", 9}, {"MeshId_Hair", 2},
              {"TextureId_Hair", 255}, {"MeshId_Beard", -3}, {"TextureId_Beard", 1}});
    EXPECT_EQ(Byte(e_Apparence_MeshId), 2) << "200 for three characters: the last";
    EXPECT_EQ(Byte(e_Apparence_TextureHead), 2);
    EXPECT_EQ(Byte(e_Apparence_TextureSkin), 1);
    // Hair and beard mesh numbers run up to the number of meshes, one further than a plain index:
    // 2 is kept with two hair meshes, and the beard ends at 1 with one.
    EXPECT_EQ(Byte(e_Apparence_MeshHair), 2);
    EXPECT_EQ(Byte(e_Apparence_TextureHair), 0) << "a top bit set reads 0";
    EXPECT_EQ(Byte(e_Apparence_MeshBeard), 1) << "-3 is byte 253: the last beard";
    EXPECT_EQ(Byte(e_Apparence_TextureBeard), 0) << "the beard has one texture";
    EXPECT_EQ(Byte(e_Apparence_TextureShirt), 0) << "absent: 0";

    // Written back in the save's attribute order and read again unchanged.
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    doc.InsertEndChild(pCharacter);
    SSaveXmlMessage message{&doc, pCharacter};
    // Copied before the Reset below, which would otherwise take away the value to compare with.
    const SApparenceRecord saved = Gameplay().GetRecord();
    Gameplay().HandleMessage(e_MsgSaveXML, &message, sizeof(message), nullptr);
    const tinyxml2::XMLElement* pElement = pCharacter->FirstChildElement(CPersoComponent_Apparence::kSaveElement);
    ASSERT_NE(pElement, nullptr);
    // Skin is expected second, although LoadWith named the head before it, so the order comes from
    // the writer and not from the loaded element.
    EXPECT_STREQ(pElement->FirstAttribute()->Next()->Name(), "TextureId_Skin");
    // Without this the final comparison would pass even if loading did nothing. The same message
    // is used again because its character element now holds the saved one.
    Gameplay().Reset();
    Gameplay().HandleMessage(e_MsgLoadXML, &message, sizeof(message), nullptr);
    EXPECT_TRUE(Gameplay().GetRecord() == saved);
}

TEST_F(PersoApparence, AMissingElementDrawsAnAppearanceWithinTheLists)
{
    // The appearance is random, so one draw could lie within the lists by luck; fifty make a wrong
    // limit likely to show.
    for (int i = 0; i < 50; ++i)
    {
        tinyxml2::XMLDocument doc;
        // A null character element stands for a save without an appearance.
        SSaveXmlMessage message{&doc, nullptr};
        Gameplay().HandleMessage(e_MsgLoadXML, &message, sizeof(message), nullptr);
        SApparenceRecord record = Gameplay().GetRecord();
        // ClampApparence serves as the check: false means that it found nothing to correct. It
        // takes a record it may change, hence the local copy.
        EXPECT_FALSE(ClampApparence(record, m_pCusto.get())) << "every index inside its list";
    }
}

TEST_F(PersoApparence, ScreenAndPeerRecordsAreClampedBeforeUse)
{
    // The screen's replacement (167) and copy (166).
    SApparenceRecord wanted;
    wanted.ab[e_Apparence_MeshId] = 1;
    wanted.ab[e_Apparence_TextureHead] = 7;
    // Variant 1 exists and is kept, while head 7 is beyond the three textures and becomes 2. The
    // record is read back through the other message, so both directions are tested.
    Gameplay().HandleMessage(CPersoComponent_Apparence::kMessageSet, &wanted, sizeof(wanted), nullptr);
    SApparenceRecord copy;
    Gameplay().HandleMessage(CPersoComponent_Apparence::kMessageGet, &copy, sizeof(copy), nullptr);
    EXPECT_EQ(copy.ab[e_Apparence_MeshId], 1);
    EXPECT_EQ(copy.ab[e_Apparence_TextureHead], 2);

    // A peer's record naming variant 250: clamped, and applied as a change in two steps.
    CPersoComponent_Apparence::CDrawClass& draw = *m_component.GetDrawHalf();
    // Variant 250 ends at the last character, 2, while the texture bytes 250 and 200 have their
    // top bit set and end at 0. ReadState still reports all the bytes as taken: a bad value is
    // corrected, not refused.
    uint8_t abPeer[e_Apparence_Count] = {250, 0, 0, 0, 0, 0, 250, 1, 0, 200, 0};
    EXPECT_EQ(draw.ReadState(abPeer, int32_t(sizeof(abPeer))), e_Apparence_Count);
    EXPECT_EQ(draw.GetVariant(), 2);
    EXPECT_EQ(draw.GetRecord().ab[e_Apparence_TextureAccessory], 0);
    EXPECT_EQ(draw.GetRecord().ab[e_Apparence_TextureHair], 0);
    EXPECT_EQ(draw.GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_Changed);
    // One apply message performs one step: the first leads from changed to textures pending, the
    // second to idle. A single message would leave the textures outstanding.
    draw.HandleMessage(CPersoComponent_Apparence::kDrawApply, nullptr, 0, nullptr);
    EXPECT_EQ(draw.GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_TexturesPending);
    draw.HandleMessage(CPersoComponent_Apparence::kDrawApply, nullptr, 0, nullptr);
    EXPECT_EQ(draw.GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_Idle);
    // The bytes sent still name variant 250 while the stored record holds 2. Staying idle shows
    // that clamping alone does not count as a change, so a peer repeating its record does not
    // restart the two steps.
    EXPECT_EQ(draw.ReadState(abPeer, int32_t(sizeof(abPeer))), e_Apparence_Count);
    EXPECT_EQ(draw.GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_Idle) << "the same record again";
}

// The vanity case has its own slot's flag off and the head slot's flag on, and the hair is still
// hidden: one visible head slot is enough. On the customisation screen the hair is shown even with
// both flags on.
TEST(PersoApparenceHair, HeadItemsHideTheHairOnlyWhileVisible)
{
    SInventory bag(8);
    const int32_t nHat = bag.Add(MakeItemStack(0, 1), true);
    const struct
    {
        const char* pCase;
        int32_t nSlot;
        bool bHeadVisible;
        bool bVanityVisible;
        bool bScreen;
        bool bShown;
    } cases[] = {
        {"no head item", -1, true, true, false, true},
        {"a head item, both head slots hidden", e_Slot_Head, false, false, false, true},
        {"a vanity head item with the head slot visible", e_Slot_Vanity_Head, true, false, false, false},
        {"a head item on the customisation screen", e_Slot_Head, true, true, true, true},
    };
    for (const auto& c : cases)
    {
        // A new equipment for each case, so that no slot or visibility flag carries over from the
        // one before; only the bag with the hat is shared.
        CPersoEquipment equipment;
        equipment.Bind(nullptr, &bag);
        equipment.SetSlotItem(c.nSlot, nHat);
        equipment.SetSlotVisible(e_Slot_Head, c.bHeadVisible);
        equipment.SetSlotVisible(e_Slot_Vanity_Head, c.bVanityVisible);
        EXPECT_EQ(IsHairShown(equipment, c.bScreen), c.bShown) << c.pCase;
    }
}
} // namespace
