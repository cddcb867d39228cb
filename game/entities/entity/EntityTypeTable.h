#pragma once
// CEntityTypeTable: the named entity types of a level (the movable-object meshes, the building
// definitions), registered by their users while the level's data loads and kept until the level closes.
// Each entry carries a name, an optional parameter, a flag and a hash of name and parameter. The game
// session makes the table with the level's other entity objects. Main thread only.
#include <cstdint>
#include <memory>

class CEntityTypeTable
{
public:
    static constexpr int32_t kCapacity = 2048;
    static constexpr int32_t kTextSize = 512;  // name and parameter, terminator included
    static constexpr int32_t kHashedChars = 1023;

    struct SEntry
    {
        int32_t nHash;
        char szName[kTextSize];
        char szParameter[kTextSize];
        int32_t nFlag;
    };

    // The constructor publishes the table, the destructor withdraws it.
    CEntityTypeTable();
    ~CEntityTypeTable();
    CEntityTypeTable(const CEntityTypeTable&) = delete;
    CEntityTypeTable& operator=(const CEntityTypeTable&) = delete;
    // The level's table; null outside a level.
    static CEntityTypeTable* Get();

    // The new entry's index. The parameter is kept only with a non-zero flag (an empty one otherwise);
    // name and parameter are cut to 511 characters. -1 (logged) for a null name or when 2048 are held.
    int32_t Register(const char* szName, int32_t nFlag, const char* szParameter);
    // Null outside the entries.
    const SEntry* GetEntry(int32_t nIndex) const;
    const char* GetName(int32_t nIndex) const;
    const char* GetParameter(int32_t nIndex) const;
    int32_t GetCount() const { return m_nCount; }

    // h = 5381, then h = h * 33 ^ c over the name followed by the parameter, at most 1023 characters.
    static int32_t Hash(const char* szName, const char* szParameter);

private:
    std::unique_ptr<SEntry[]> m_pEntries;
    int16_t m_nCount = 0;
};
