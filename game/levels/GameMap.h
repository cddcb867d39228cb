#pragma once
// The level map shown by the map screen, initialised from the level's ".bmp" picture. Its drawing comes
// with the map screen; this keeps the picture's path and whether it opened. Main thread only.
#include <cstdint>
#include <string>

class CGameMap
{
public:
    // False (and nothing kept) when the picture cannot be opened; the caller reports it.
    bool Init(const char* pBmpPath);
    // Drops what Init kept.
    void Release();

    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetPath() const { return m_sPath; }
    int32_t m_nInits = 0;

private:
    bool m_bLoaded = false;
    std::string m_sPath;
};
