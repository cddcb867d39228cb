#pragma once
// The list of raids ("Raids/RaidsList.xml" under the data folder), made at start-up: it has the raid
// information read the list and the listed raids' headers (CRaidInfo::LoadRaidsList) and keeps the path.

class CRaidList
{
public:
    static constexpr int kPathCapacity = 1024;

    // Reads the list at that path into the raid information; a missing file leaves it as it was, with a
    // log line.
    explicit CRaidList(const char* pPath);

    bool IsLoaded() const { return m_bLoaded; }
    const char* GetPath() const { return m_sPath; }

private:
    bool m_bLoaded = false;
    char m_sPath[kPathCapacity] = {};
};
