#pragma once
// Helpers shared by the readers of the game database's records.
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}
struct SFilterTable;

namespace recordreading
{
// The text id of the attribute's name, -1 when absent or unknown.
int32_t TextId(const tinyxml2::XMLElement* pElement, const char* pAttribute);
// A sprite id as the records keep it: -1 becomes 65536, the empty sprite.
int32_t SpriteId(int32_t nTextId);
// The database's filter table, empty without a database.
const SFilterTable& DatabaseFilters();
// An element the data always gives with that part, here without it: reported, and the caller leaves the
// element out.
void ReportMissing(const char* pKind, const char* pRecord, const char* pElement, const char* pPart);
// The 16-bit "Min" and "Max" of a level element ("Min" 0 when absent, "Max" equal to "Min" when absent).
void ReadMinMax(const tinyxml2::XMLElement* pElement, int32_t& nMin, int32_t& nMax);
} // namespace recordreading
