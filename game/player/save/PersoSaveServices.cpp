#include "game/player/save/PersoSaveServices.h"

#include "engine/foundation/debug/Log.h"

#include <tinyxml2.h>

namespace
{
ICharacterSaveServices s_DefaultServices;                   // main thread
ICharacterSaveServices* s_pServices = &s_DefaultServices;  // main thread
} // namespace

int32_t ICharacterSaveServices::GetCurrentSaveSlot() const
{
    return m_nCurrentSlot;
}

void ICharacterSaveServices::SetCurrentSaveSlot(int32_t nSlot)
{
    m_nCurrentSlot = nSlot;
}

void ICharacterSaveServices::WriteSaveId(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& character, int32_t nCounter)
{
    tinyxml2::XMLElement* pSaveId = doc.NewElement(kSaveIdElement);
    pSaveId->SetAttribute("value", nCounter);
    character.InsertEndChild(pSaveId);
}

int32_t ICharacterSaveServices::ReadSaveId(const tinyxml2::XMLElement& character) const
{
    const tinyxml2::XMLElement* pSaveId = character.FirstChildElement(kSaveIdElement);
    int32_t nCounter = 0;
    if (pSaveId && pSaveId->QueryIntAttribute("value", &nCounter) != tinyxml2::XML_SUCCESS)
    {
        LogPrintf("Character save: \"%s\" has no readable value; the counter starts at 0\n", kSaveIdElement);
        nCounter = 0;
    }
    return nCounter;
}

ICharacterSaveServices* SetCharacterSaveServices(ICharacterSaveServices* pServices)
{
    ICharacterSaveServices* pPrevious = s_pServices == &s_DefaultServices ? nullptr : s_pServices;
    s_pServices = pServices ? pServices : &s_DefaultServices;
    return pPrevious;
}

ICharacterSaveServices& GetCharacterSaveServices()
{
    return *s_pServices;
}
