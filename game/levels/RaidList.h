#pragma once
// The list of raids ("Raids/RaidsList.xml" under the data folder). Reading its entries comes later;
// until then construction checks the file is there and keeps its path.

class CRaidList
{
public:
    static constexpr int kPathCapacity = 1024;

    // Reads the list at that path; a missing file leaves the list empty, with a log line.
    explicit CRaidList(const char* pPath);

    bool IsLoaded() const { return m_bLoaded; }
    const char* GetPath() const { return m_sPath; }

private:
    bool m_bLoaded = false;
    char m_sPath[kPathCapacity] = {};
};
