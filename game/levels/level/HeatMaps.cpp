/*
 * Allocates, reads, writes and gives access to a fixed set of square integer grids that share one
 * side length. Resize makes the grids and fills them with the default value; the cell accessors
 * and the XML code all rely on that same side. Loading deciphers the level file, finds its element
 * and hands it to ReadElement, which pulls the numbers of each map through a small text reader and
 * fits a stored grid of another size to the current one. Writing produces the same element layout,
 * so its result can be read back.
 */
#include "game/levels/level/HeatMaps.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/BoundedString.h"
#include "game/data/database/EncipheredFiles.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The integers of a map's text, one at a time; stops for good at the end or at anything not a number.
class CValueReader
{
public:
    // Keeps a pointer into the text without copying it, so the text has to outlive the reader.
    // Null reads as empty text.
    explicit CValueReader(const char* pText) : m_p(pText ? pText : "") {}
    // On failure the output is left untouched, which is what lets ReadElement keep the default
    // value in a cell it could not read.
    bool Next(int32_t* pOut)
    {
        if (m_bDone)
            return false;
        char* pEnd = nullptr;
        // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise
        // reject a good number.
        errno = 0;
        const long v = std::strtol(m_p, &pEnd, 10);
        // No digits, or a number outside 32 bits, ends the reading. For "7 12x" the calls give 7,
        // then 12, then stop at the x, and the text counts as malformed.
        if (pEnd == m_p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        {
            m_bDone = true;
            // Only blanks left: the text simply ended.
            for (const char* p = m_p; *p; ++p)
                if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                {
                    m_bMalformed = true;
                    break;
                }
            return false;
        }
        m_p = pEnd;
        *pOut = static_cast<int32_t>(v);
        return true;
    }
    bool IsMalformed() const { return m_bMalformed; }

private:
    const char* m_p;
    bool m_bDone = false;
    bool m_bMalformed = false;
};
} // namespace

CHeatMaps::CHeatMaps(int32_t nSize)
{
    TraceCall("CHeatMaps::CHeatMaps");
    // Resize has to come before the two names: for a size above 0 it names all maps "HeatMap %d"
    // and would overwrite them.
    Resize(nSize);
    SetName(kWaterMap, "Water Map");
    SetName(kUndergroundMap, "Underground Map");
}

CHeatMaps::~CHeatMaps() = default;

// The index is not checked here; the callers pass constants or a loop counter within the map
// count.
void CHeatMaps::SetName(int32_t nIndex, const char* pName)
{
    StringCopyBounded(m_aNames[nIndex], kNameChars, pName);
}

void CHeatMaps::Resize(int32_t nSize)
{
    for (std::unique_ptr<int32_t[]>& pMap : m_apMaps)
        pMap.reset();
    // A negative size becomes 0, the state without maps: every pointer is null and GetValue and
    // SetValue refuse every cell.
    m_nSize = nSize > 0 ? nSize : 0;
    if (m_nSize == 0)
        return;
    // Widened before multiplying, since the product of two 32-bit sides can exceed 32 bits.
    const size_t nCells = static_cast<size_t>(m_nSize) * static_cast<size_t>(m_nSize);
    for (int32_t i = 0; i < kMaps; ++i)
    {
        m_apMaps[i] = std::make_unique<int32_t[]>(nCells);
        std::fill(m_apMaps[i].get(), m_apMaps[i].get() + nCells, kDefaultValue);
        char name[kNameChars];
        std::snprintf(name, sizeof(name), "HeatMap %d", i);
        SetName(i, name);
    }
}

const char* CHeatMaps::GetName(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < kMaps ? m_aNames[nIndex] : "";
}

// A cell that really holds -1 cannot be told from a refused one by the result alone.
int32_t CHeatMaps::GetValue(int32_t nMap, int32_t nColumn, int32_t nRow) const
{
    const int32_t* pMap = GetMap(nMap);
    if (!pMap || nColumn < 0 || nRow < 0 || nColumn >= m_nSize || nRow >= m_nSize)
        return -1;
    return pMap[nRow * m_nSize + nColumn];
}

bool CHeatMaps::SetValue(int32_t nMap, int32_t nColumn, int32_t nRow, int32_t nValue)
{
    int32_t* pMap = GetMap(nMap);
    if (!pMap || nColumn < 0 || nRow < 0 || nColumn >= m_nSize || nRow >= m_nSize)
        return false;
    pMap[nRow * m_nSize + nColumn] = nValue;
    return true;
}

bool CHeatMaps::LoadXml(const char* pLevelPath)
{
    TraceCall("CHeatMaps::LoadXml");
    const char* pPath = pLevelPath ? pLevelPath : "";
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Heat maps of %s cannot be read\n", pPath);
        return false;
    }
    const tinyxml2::XMLElement* pHeatMaps = doc.FirstChildElement("heatmaps");
    if (!pHeatMaps)
    {
        LogPrintf("Level %s has no heat maps\n", pPath);
        return false;
    }
    // The element belongs to doc, so it has to be read before this function returns.
    ReadElement(pHeatMaps, pPath);
    return true;
}

void CHeatMaps::ReadElement(const tinyxml2::XMLElement* pHeatMaps, const char* pWhere)
{
    if (!pHeatMaps || m_nSize == 0)
        return;
    // The count serves the warning only; the loop below takes the child elements in order,
    // whatever their number or names.
    const int32_t nCount = pHeatMaps->IntAttribute("count", 0);
    if (nCount > kMaps)
        MessageBoxPrintf("There are more heat maps in the save file (%d) than there are in the game (%d), the last "
                         "map(s) won't be used",
                         nCount, kMaps);
    // The stored size against ours: the stored rows and columns keep their place.
    const int64_t nStored = pHeatMaps->Int64Attribute("size", m_nSize);
    // Taken in 64 bits so that an extreme stored size cannot overflow the difference. A missing
    // size attribute counts as ours and gives 0.
    const int64_t nDelta = nStored - m_nSize;
    // The rows and columns to keep, the smaller of both sides. With ours 4 and 6 stored, 4 rows of
    // 4 are kept and 2 values skipped after each; with 3 stored, 3 rows of 3 are read and the last
    // row and column keep the default.
    const int32_t nRead = nDelta < 0 ? static_cast<int32_t>(std::max<int64_t>(nStored, 0)) : m_nSize;
    const tinyxml2::XMLElement* pMapElement = pHeatMaps->FirstChildElement();
    for (int32_t m = 0; m < kMaps; ++m)
    {
        int32_t* pMap = m_apMaps[m].get();
        // Every cell is reset first, so a missing, short or malformed map leaves defaults and not
        // values from an earlier load.
        std::fill(pMap, pMap + static_cast<size_t>(m_nSize) * static_cast<size_t>(m_nSize), kDefaultValue);
        if (!pMapElement)
            continue;
        CValueReader values(pMapElement->GetText());
        bool bShort = false;
        for (int32_t row = 0; row < nRead && !bShort; ++row)
        {
            for (int32_t column = 0; column < nRead; ++column)
                if (!values.Next(&pMap[row * m_nSize + column]))
                {
                    bShort = true;
                    break;
                }
            // The stored columns beyond our size.
            int32_t nSkipped = 0;
            // The surplus values have to be consumed, or the next row would start with them. After
            // the last kept row nothing follows, so running out there does not make the map short.
            for (int64_t k = 0; k < nDelta && !bShort; ++k)
                if (!values.Next(&nSkipped) && row + 1 < nRead)
                    bShort = true;
        }
        if (bShort || values.IsMalformed())
            LogPrintf("Heat map %d of %s: %s, the rest of the map holds %d\n", m, pWhere ? pWhere : "",
                      values.IsMalformed() ? "a malformed value" : "too few values", kDefaultValue);
        pMapElement = pMapElement->NextSiblingElement();
    }
}

tinyxml2::XMLElement* CHeatMaps::WriteXml(tinyxml2::XMLDocument* pDocument) const
{
    if (!pDocument)
        return nullptr;
    tinyxml2::XMLElement* pHeatMaps = pDocument->NewElement("heatmaps");
    pHeatMaps->SetAttribute("count", kMaps);
    pHeatMaps->SetAttribute("size", m_nSize);
    const size_t nCells = static_cast<size_t>(m_nSize) * static_cast<size_t>(m_nSize);
    std::string sText;
    // The longest text, "-2147483648 ", takes 12 characters and the terminator, which fits.
    char value[16];
    for (const std::unique_ptr<int32_t[]>& pMap : m_apMaps)
    {
        if (!pMap)
            continue;
        sText.clear();
        for (size_t i = 0; i < nCells; ++i)
        {
            std::snprintf(value, sizeof(value), "%d ", pMap[i]);
            sText += value;
        }
        pHeatMaps->InsertNewChildElement("map")->SetText(sText.c_str());
    }
    return pHeatMaps;
}
