#include "game/player/save/PersoSaveServices.h"

#include "engine/foundation/debug/Log.h"
#include "game/player/character/Personnage.h"

#include <tinyxml2.h>

namespace
{
CUnmanagedCharacterSaves s_DefaultServices;                   // main thread
ICharacterSaveServices* s_pServices = &s_DefaultServices;  // main thread
} // namespace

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
    // The counter runs from 0 to its maximum, past which a save restarts it: a larger value is taken as
    // restarted, a negative one as never saved, so that the next save never counts past the maximum.
    if (nCounter > CPersonnage::kMaxSaveCounter)
    {
        LogPrintf("Character save: \"%s\" %d is above %d; the counter restarts at %d\n", kSaveIdElement, nCounter,
                  CPersonnage::kMaxSaveCounter, CPersonnage::kSaveCounterRestart);
        nCounter = CPersonnage::kSaveCounterRestart;
    }
    else if (nCounter < 0)
    {
        LogPrintf("Character save: \"%s\" %d is negative; the counter starts at 0\n", kSaveIdElement, nCounter);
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
