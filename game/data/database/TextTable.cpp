#include "game/data/database/TextTable.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/io/ZorvFile.h"
#include "game/data/database/DataMessage.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

CTextTable* CTextTable::ms_pTextHeaderParser = nullptr;

namespace
{
// The whole file read as a plain file (the packed-data mode is off meanwhile); false when it cannot.
bool ReadPlainFile(const char* pPath, std::string& text)
{
    const bool bPacked = IsPackedData();
    SetPackedData(false);
    CZorvFile file;
    bool bRead = file.Open(pPath, e_ZorvRead, false);
    if (bRead)
    {
        char chunk[CTextTable::kLineCapacity];
        for (uint32_t n; (n = file.Read(chunk, sizeof(chunk))) > 0;)
            text.append(chunk, n);
        file.Close();
    }
    SetPackedData(bPacked);
    return bRead;
}

// The line begins with the pattern: its characters compared from the last back to the second, a blank
// in either or a tab in the line matching any character.
bool MatchesPattern(const std::string& line, const std::string& pattern)
{
    if (line.size() < pattern.size())
        return false;
    for (size_t k = pattern.size(); k-- > 1;)
    {
        const char a = line[k];
        const char b = pattern[k];
        if (a != b && a != ' ' && b != ' ' && a != '\t')
            return false;
    }
    return true;
}

bool NameLess(const std::string& a, const std::string& b)
{
    return std::strcmp(a.c_str(), b.c_str()) < 0; // strcmp compares unsigned bytes
}
} // namespace

CTextTable::CTextTable()
{
    ms_pTextHeaderParser = this;
}

CTextTable::~CTextTable()
{
    if (ms_pTextHeaderParser == this)
        ms_pTextHeaderParser = nullptr;
}

bool CTextTable::LoadTextIds(const char* pPath, const char* pPrefix)
{
    TraceCall("CTextTable::LoadTextIds");
    if (GetTableCount() >= kMaxTables)
    {
        LogPrintf("Text header %s refused: %d tables are loaded already\n", pPath ? pPath : "", kMaxTables);
        return false;
    }
    char path[kPathCapacity];
    StringCopyBounded(path, sizeof(path), pPath ? pPath : "");
    std::string text;
    if (!path[0] || !CZorvFile::Exists(path, nullptr) || !ReadPlainFile(path, text))
    {
        DataMessage("Le fichier '%s' est introuvable", path);
        return false;
    }
    const std::string prefix = pPrefix ? pPrefix : "";
    const std::string pattern = pPrefix ? "#define " + prefix : "#define";

    // Counting pass: lines end at a line feed; a line longer than the capacity ends the pass.
    size_t nCount = 0;
    size_t nFirst = std::string::npos;
    for (size_t nStart = 0; nStart < text.size();)
    {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        if (nEnd - nStart > static_cast<size_t>(kLineCapacity))
        {
            LogPrintf("Text header %s: a line of more than %d characters ends the header\n", path, kLineCapacity);
            break;
        }
        if (MatchesPattern(text.substr(nStart, nEnd - nStart), pattern))
        {
            if (nFirst == std::string::npos)
                nFirst = nStart;
            ++nCount;
        }
        nStart = nEnd + 1;
    }
    if (nCount == 0)
    {
        DataMessage("Aucune ligne de trouv\xEF\xBF\xBD avec le filtre '%s'", prefix.c_str());
        return false;
    }

    // Parsing pass from the first matching line: lines end at a line feed or a carriage return.
    SNameTable table;
    table.sPrefix = prefix;
    table.entries.reserve(nCount);
    for (size_t nStart = nFirst; nStart < text.size() && table.entries.size() < nCount;)
    {
        size_t nEnd = text.find_first_of("\r\n", nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        const std::string line = text.substr(nStart, std::min<size_t>(nEnd - nStart, kLineCapacity));
        nStart = nEnd + 1;
        if (!MatchesPattern(line, pattern))
            continue;
        SEntry entry;
        const size_t nNameEnd = line.find_first_of(" \t", pattern.size());
        entry.sName = line.substr(pattern.size(), nNameEnd == std::string::npos ? std::string::npos : nNameEnd - pattern.size());
        if (nNameEnd != std::string::npos)
        {
            const std::string idText = line.substr(nNameEnd + 1, kIdTextLength);
            unsigned int nId = 0;
            if (std::sscanf(idText.c_str(), "%x", &nId) == 1)
                entry.nId = static_cast<int32_t>(nId);
        }
        table.entries.push_back(std::move(entry));
    }
    std::stable_sort(table.entries.begin(), table.entries.end(),
                     [](const SEntry& a, const SEntry& b) { return NameLess(a.sName, b.sName); });
    m_Tables.push_back(std::move(table));
    return true;
}

int32_t CTextTable::FindTextId(const char* pName) const
{
    if (!pName)
        return -1;
    const size_t nLength = std::strlen(pName);
    for (const SNameTable& table : m_Tables)
    {
        if (nLength < table.sPrefix.size())
            return -1;
        // The name past the prefix, compared in place: screens and hints look their texts up every frame.
        const char* pRest = pName + table.sPrefix.size();
        const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), pRest,
                                         [](const SEntry& e, const char* n) { return std::strcmp(e.sName.c_str(), n) < 0; });
        if (it != table.entries.end() && it->sName == pRest)
            return it->nId;
    }
    return -1;
}

int32_t CTextTable::GetTextId(const char* pName)
{
    return ms_pTextHeaderParser ? ms_pTextHeaderParser->FindTextId(pName) : -1;
}

const GlyphCode* CTextTable::GetText(int32_t nTextId)
{
    // Each id keeps its own glyph buffer for the life of the process (main thread): screens hand a text to
    // a button, which keeps the pointer and draws it every frame while other texts are asked for. Each call
    // converts the text again into its buffer; a text grown past it (another language's) moves to a new one
    // and the old stays allocated, so no pointer handed out dangles.
    static std::unordered_map<int32_t, std::vector<GlyphCode>> s_Texts; // main thread
    static std::vector<std::vector<GlyphCode>> s_Outgrown;               // main thread
    static GlyphCode s_aText[1024]; // main thread
    // The resource's bytes need not end in a terminator; a byte makes at most one glyph, so the bytes that
    // fit the glyph buffer are all the conversion reads. Copied here, not to a string: screens ask for their
    // texts every frame.
    static char s_sBytes[sizeof(s_aText) / sizeof(s_aText[0])]; // main thread
    uint32_t nSize = 0;
    const char* pData = static_cast<const char*>(GetResourceData(static_cast<uint32_t>(nTextId), &nSize));
    if (!pData || nSize == 0)
        return nullptr;
    const size_t nBytes = strnlen(pData, std::min<size_t>(nSize, sizeof(s_sBytes) - 1));
    std::memcpy(s_sBytes, pData, nBytes);
    s_sBytes[nBytes] = '\0';
    const int nGlyphs = CodePageToGlyphs(GetCurrentCodePage(), s_sBytes, s_aText, sizeof(s_aText) / sizeof(s_aText[0]));
    if (nGlyphs < 0)
        return nullptr;
    const size_t nLength = std::min(size_t(nGlyphs), sizeof(s_aText) / sizeof(s_aText[0]) - 1);
    s_aText[nLength] = 0;
    std::vector<GlyphCode>& text = s_Texts[nTextId];
    if (text.size() < nLength + 1)
    {
        if (!text.empty())
            s_Outgrown.push_back(std::move(text));
        text = std::vector<GlyphCode>(s_aText, s_aText + nLength + 1);
    }
    else
        std::copy(s_aText, s_aText + nLength + 1, text.begin());
    return text.data();
}
