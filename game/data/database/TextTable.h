#pragma once
// The text-id table: symbolic text, sprite and sound names to their packed resource ids, read from the
// "#define <name> <hex id>" lines of C-style headers ("/Layer1/Common.h", then "/Layer1/Local.h"). Up to 16
// name tables, each with a prefix that its names were written without; a name is looked up in the tables
// in the order they were added. The start-up object is the process's table (ms_pTextHeaderParser). Filled
// on the main thread during start-up, read-only afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/text/GlyphText.h"

class CTextTable
{
public:
    static constexpr int kMaxTables = 16;
    static constexpr int kPathCapacity = 256;  // characters of a header path, longer ones cut
    static constexpr int kLineCapacity = 256;  // characters of a header line
    static constexpr int kIdTextLength = 10;   // characters of an id scanned

    // The process's table: the most recently constructed one (its destructor clears it).
    static CTextTable* ms_pTextHeaderParser;

    CTextTable();
    ~CTextTable();
    CTextTable(const CTextTable&) = delete;
    CTextTable& operator=(const CTextTable&) = delete;

    // Adds one name table from the header at that path: its "#define <prefix>" lines. False, with a
    // message, when 16 tables exist, the file is missing or no line matches.
    bool LoadTextIds(const char* pPath, const char* pPrefix);
    // LoadTextIds with an empty prefix (start-up's two headers).
    bool Parse(const char* pPath) { return LoadTextIds(pPath, ""); }
    // The id of the name in this table, -1 when no table holds it (or for a null name).
    int32_t FindTextId(const char* pName) const;
    int GetTableCount() const { return static_cast<int>(m_Tables.size()); }

    // The id of the name in the process's table, -1 when absent or without a table.
    static int32_t GetTextId(const char* pName);
    // The glyph text (0-terminated) of a packed text id, read from the loaded resource banks in the
    // current code page; null when the banks hold no text of that id. Each id has its own buffer, valid
    // for the life of the process (main thread only): a later call for the id rewrites it in place.
    static const GlyphCode* GetText(int32_t nTextId);

private:
    struct SEntry
    {
        int32_t nId = -1;
        std::string sName; // without the prefix
    };
    struct SNameTable
    {
        std::vector<SEntry> entries; // sorted by name, bytes compared unsigned
        std::string sPrefix;
    };
    std::vector<SNameTable> m_Tables;
};
