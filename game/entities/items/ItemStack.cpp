/*
 * Builds item stacks, compares their per-kind state, weighs them and carries them to and from XML.
 * Definitions come from the game database through CGameDataXML; without a database or with a
 * negative index the lookups yield no definition, and callers fall back to zero or -1. The stack's
 * kind tells which member of the state union is meaningful, so Equal, WriteXML and ReadXML branch
 * on it and have to agree. XML names definitions by text, and ReadXML looks their indexes up again
 * in the database loaded at that time.
 */
#include "game/entities/items/ItemStack.h"
#include "engine/foundation/debug/Log.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/StringId.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const SObjectRecord* Definition(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 ? pData->GetObjectRecord(nIndex) : nullptr;
}

// The text belongs to the definition's record, so the pointer is good only as long as that record
// stays as it is.
const char* DefinitionName(int32_t nIndex)
{
    const SObjectRecord* p = Definition(nIndex);
    return p ? p->sId.c_str() : nullptr;
}

// A null name gives -1, so an attribute missing from the XML can be passed straight in and reads
// as an empty slot.
int16_t DefinitionByName(const char* pName)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return static_cast<int16_t>(pData && pName ? pData->FindObjectIndexByName(pName) : -1);
}
} // namespace

void SItemState::Reset()
{
    // Zeroing all 24 bytes first gives the padding a defined value too. Ammunition and modules
    // then need -1, because 0 is a valid definition index.
    std::memset(aRaw, 0, sizeof(aRaw));
    weapon.nAmmo = -1;
    weapon.nBullets = 0;
    weapon.fLiquidVolume = 0.0f;
    for (int16_t& nModule : weapon.aModules)
        nModule = -1;
}

bool SItemState::Equal(int16_t nKind, const SItemState& a, const SItemState& b)
{
    switch (nKind)
    {
    case e_StackPlain0:
    case e_StackPlain: return true;
    case e_StackWeapon:
        for (int i = 0; i < 5; ++i)
            if (a.weapon.aModules[i] != b.weapon.aModules[i])
                return false;
        // The liquid volume is compared exactly: two weapons at 0.5 and 0.5001 count as different.
        // A NaN would make a weapon differ even from itself, which is one reason ReadXML replaces
        // non-finite volumes.
        return a.weapon.nAmmo == b.weapon.nAmmo && a.weapon.nBullets == b.weapon.nBullets &&
               a.weapon.fLiquidVolume == b.weapon.fLiquidVolume;
    case e_StackCraft:
    // The recipe id and the building id both sit at offset 0 of the union, so one comparison
    // serves both kinds. A craft's two times play no part in it.
    case e_StackBuilding: return a.FirstWord() == b.FirstWord();
    default: return false;
    }
}

int32_t SItemState::FirstWord() const
{
    int32_t n = 0;
    // Copying the bytes reads the value whichever union member was written last.
    std::memcpy(&n, aRaw, 4);
    return n;
}

void SItemState::SetFirstWord(int32_t nValue)
{
    std::memcpy(aRaw, &nValue, 4);
}

void SItemStack::Reset()
{
    state.Reset();
    nKind = e_StackPlain;
    nPad = 0;
    nDefinition = -1;
    nId = 0;
    SetCount(0);
}

float SItemStack::GetTotalWeight() const
{
    const SObjectRecord* p = Definition(nDefinition);
    return p ? static_cast<float>(GetCount()) * p->fVolume : 0.0f;
}

SItemStack MakeItemStack(int32_t nDefinition, uint32_t nCount, int16_t nKind)
{
    SItemStack stack;
    // Reset comes first so that the state and nPad are defined whatever the kind; the state stays
    // in its empty weapon form, and a craft or building id has to be set by the caller.
    stack.Reset();
    stack.nDefinition = nDefinition;
    const SObjectRecord* p = Definition(nDefinition);
    stack.nId = p ? static_cast<int32_t>(p->nId) : 0;
    stack.nKind = nKind;
    stack.SetCount(nCount);
    return stack;
}

void SItemStack::WriteXML(tinyxml2::XMLElement* pParent) const
{
    tinyxml2::XMLElement* pItem = pParent->InsertNewChildElement("item");
    const char* pName = DefinitionName(nDefinition);
    pItem->SetAttribute("id", pName ? pName : "");
    pItem->SetAttribute("c", GetCount());
    pItem->SetAttribute("t", nKind);
    if (nKind == e_StackWeapon)
    {
        tinyxml2::XMLElement* p = pItem->InsertNewChildElement("weapon");
        p->SetAttribute("liquidVolume", state.weapon.fLiquidVolume);
        p->SetAttribute("bulletsInMagazine", state.weapon.nBullets);
        // Empty ammunition and module slots are left out of the element; ReadXML turns the missing
        // attributes back into -1. The slot number is part of the name, so modules 0 and 3 return
        // to slots 0 and 3.
        if (const char* pAmmo = DefinitionName(state.weapon.nAmmo))
            p->SetAttribute("ammo", pAmmo);
        for (int i = 0; i < 5; ++i)
            if (const char* pModule = DefinitionName(state.weapon.aModules[i]))
            {
                char name[16];
                std::snprintf(name, sizeof(name), "module%d", i);
                p->SetAttribute(name, pModule);
            }
    }
    else if (nKind == e_StackCraft)
    {
        tinyxml2::XMLElement* p = pItem->InsertNewChildElement("craft");
        p->SetAttribute("id", state.craft.nRecipeId);
        p->SetAttribute("t", state.craft.fT);
        p->SetAttribute("s", state.craft.fS);
    }
    else if (nKind == e_StackBuilding)
        pItem->InsertNewChildElement("building")->SetAttribute("id", state.nBuildingId);
}

bool SItemStack::ReadXML(const tinyxml2::XMLElement* pElement)
{
    const tinyxml2::XMLElement* pItem =
        pElement && !std::strcmp(pElement->Name(), "item") ? pElement : pElement ? pElement->FirstChildElement("item") : nullptr;
    if (!pItem)
        return false;
    const char* pId = pItem->Attribute("id");
    if (!pId)
        return false;
    const CGameDataXML* pData = CGameDataXML::Get();
    // The hash comes from the text alone, so nId is filled even when the database has no such
    // item. The index is then negative, and for kinds other than a building the read still
    // succeeds.
    nId = static_cast<int32_t>(HashStringId(pId));
    nDefinition = pData ? pData->FindObjectIndexById(static_cast<uint32_t>(nId)) : -1;
    unsigned nCount = 0;
    pItem->QueryUnsignedAttribute("c", &nCount);
    SetCount(nCount);
    int nReadKind = -1;
    pItem->QueryIntAttribute("t", &nReadKind);
    // For example, 65538 cut to 16 bits is 2, the weapon kind.
    if (nReadKind < INT16_MIN || nReadKind > INT16_MAX)
    {
        // Cut to 16 bits it could pass for a weapon, a craft or a building and read a state it does not have.
        LogPrintf("Item %s: kind %d out of range, read as none\n", pId, nReadKind);
        nReadKind = -1;
    }
    nKind = static_cast<int16_t>(nReadKind);
    const tinyxml2::XMLElement* pState = pItem->FirstChildElement();
    if (nKind == e_StackWeapon)
    {
        // The tinyxml2 queries leave their output alone when an attribute is missing, so the
        // defaults set here survive a partial element or one without a child.
        state.Reset();
        if (pState)
        {
            pState->QueryFloatAttribute("liquidVolume", &state.weapon.fLiquidVolume);
            if (!std::isfinite(state.weapon.fLiquidVolume) || state.weapon.fLiquidVolume < 0.0f)
            {
                LogPrintf("Item %s: liquid volume out of range, read as 0\n", pId);
                state.weapon.fLiquidVolume = 0.0f;
            }
            int nBullets = 0;
            pState->QueryIntAttribute("bulletsInMagazine", &nBullets);
            // Clamped before narrowing: -5 becomes 0 and 40000 becomes 32767, where a bare cast
            // would turn 40000 into -25536.
            state.weapon.nBullets = static_cast<int16_t>(nBullets < 1 ? 0 : std::min(nBullets, int(INT16_MAX)));
            state.weapon.nAmmo = DefinitionByName(pState->Attribute("ammo"));
            for (int i = 0; i < 5; ++i)
            {
                char name[16];
                std::snprintf(name, sizeof(name), "module%d", i);
                state.weapon.aModules[i] = DefinitionByName(pState->Attribute(name));
            }
        }
    }
    else if (nKind == e_StackCraft)
    {
        state.craft.nRecipeId = -1;
        state.craft.fT = -1.0f;
        state.craft.fS = -1.0;
        if (pState)
        {
            pState->QueryIntAttribute("id", &state.craft.nRecipeId);
            pState->QueryFloatAttribute("t", &state.craft.fT);
            pState->QueryDoubleAttribute("s", &state.craft.fS);
            // One bad time discards both, but the recipe id read above is kept.
            if (!std::isfinite(state.craft.fT) || !std::isfinite(state.craft.fS))
            {
                LogPrintf("Item %s: craft times out of range, read as none\n", pId);
                state.craft.fT = -1.0f;
                state.craft.fS = -1.0;
            }
        }
    }
    else if (nKind == e_StackBuilding)
    {
        state.nBuildingId = -1;
        if (pState)
            pState->QueryIntAttribute("id", &state.nBuildingId);
        // An id that was missing or unreadable is still -1 here and goes through the same lookup.
        // Count, kind and state are already overwritten at this point, so a caller must not use
        // the stack after false.
        if (!pData || pData->FindObjectIndexById(static_cast<uint32_t>(state.nBuildingId)) < 0)
            return false;
    }
    return true;
}
