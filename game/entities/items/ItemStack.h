#pragma once
// SItemStack: the unit that inventories hold, exchange between peers and save: an item definition of the
// game database, a count and, by kind, a small state (a weapon's ammunition and modules, a pending
// craft's recipe, a packed building's id). The count never stands plain in memory: it is kept XOR-masked
// and every read unmasks it. The 40-byte layout is what inventory pages carry between peers.
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}

enum EItemStackKind : int16_t
{
    e_StackPlain0 = 0,
    e_StackPlain = 1,
    e_StackWeapon = 2,
    e_StackCraft = 3,    // a pending craft result
    e_StackBuilding = 4, // a packed building
};

struct SWeaponState
{
    int16_t nAmmo;         // ammunition definition, -1 none
    int16_t nBullets;      // in the magazine
    float fLiquidVolume;
    int16_t aModules[5];   // module definitions, -1 empty
    uint8_t aPad[6];
};

struct SCraftState
{
    int32_t nRecipeId;
    float fT;
    double fS;
};

struct SItemState
{
    union
    {
        SWeaponState weapon;
        SCraftState craft;
        int32_t nBuildingId;
        uint8_t aRaw[24];
    };
    // The weapon form: no ammunition, empty magazine, no liquid, every module slot empty.
    void Reset();
    // Whether two states of that kind are the same: plain stacks (kinds 0 and 1) always; weapons by their
    // ammunition, bullets in the magazine, liquid volume and five modules; crafts and buildings by their
    // recipe or building id; never for another kind.
    static bool Equal(int16_t nKind, const SItemState& a, const SItemState& b);
    // The first 32-bit value (a craft's recipe id, a building's id).
    int32_t FirstWord() const;
    void SetFirstWord(int32_t nValue);
};
static_assert(sizeof(SItemState) == 24);

struct SItemStack
{
    static constexpr uint32_t kCountMask = 0x5A3C96E1u;

    SItemState state;
    int16_t nKind;
    int16_t nPad;
    int32_t nDefinition; // index of the item definition, -1 none
    int32_t nId;         // HashStringId of the definition's id text
    uint32_t nMaskedCount;

    // Definition -1, count 0, kind 1, state reset.
    void Reset();
    uint32_t GetCount() const { return nMaskedCount ^ kCountMask; }
    void SetCount(uint32_t nCount) { nMaskedCount = nCount ^ kCountMask; }
    // Count times the definition's unit weight ("Volume"); 0 without a definition.
    float GetTotalWeight() const;

    // Writes the "item" element into the parent.
    void WriteXML(tinyxml2::XMLElement* pParent) const;
    // Reads the element when it is an "item", else its first "item" child; false without one, without
    // "id", or for a building whose definition is unknown (the stack may then be partly filled).
    bool ReadXML(const tinyxml2::XMLElement* pElement);
};
static_assert(sizeof(SItemStack) == 40);

// The item stack with every field defined (SItemStack is a plain record).
SItemStack MakeItemStack(int32_t nDefinition, uint32_t nCount, int16_t nKind = e_StackPlain);
