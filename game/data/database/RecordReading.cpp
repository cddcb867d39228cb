/*
 * Small stateless helpers that turn XML attributes into stored values, with absent parts replaced
 * by defaults so record readers need not test for them.
 */
#include "game/data/database/RecordReading.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

namespace recordreading
{
int32_t TextId(const tinyxml2::XMLElement* pElement, const char* pAttribute)
{
    return CTextTable::GetTextId(pElement->Attribute(pAttribute));
}

int32_t SpriteId(int32_t nTextId)
{
    return nTextId == -1 ? kNoSpriteId : nTextId;
}

const SFilterTable& DatabaseFilters()
{
    // Gives callers a valid reference even when no database exists; it lives for the whole run.
    static const SFilterTable s_empty;
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetFilters() : s_empty;
}

void ReportMissing(const char* pKind, const char* pRecord, const char* pElement, const char* pPart)
{
    DataMessage("%s %s : %s without %s, ignored", pKind, pRecord ? pRecord : "", pElement, pPart);
}

void ReadMinMax(const tinyxml2::XMLElement* pElement, int32_t& nMin, int32_t& nMax)
{
    unsigned nRead = 0;
    nMin = pElement->QueryUnsignedAttribute("Min", &nRead) == tinyxml2::XML_SUCCESS ? static_cast<uint16_t>(nRead) : 0;
    // Min has to be read first, since it is the default: Min="5" alone gives 5 and 5. Values keep
    // their low 16 bits, so 70000 becomes 4464.
    nMax = pElement->QueryUnsignedAttribute("Max", &nRead) == tinyxml2::XML_SUCCESS ? static_cast<uint16_t>(nRead) : nMin;
}
} // namespace recordreading
