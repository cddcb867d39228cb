/*
 * Remembers the path of a level picture once a trial open succeeds; no pixels are read.
 */
#include "game/levels/GameMap.h"

#include "platform/CallTrace.h"

#include <fstream>

bool CGameMap::Init(const char* pBmpPath)
{
    TraceCall("CGameMap::Init");
    ++m_nInits;
    // Released before the checks, so a failed Init also forgets the previous picture.
    Release();
    if (!pBmpPath || !pBmpPath[0] || !std::ifstream(pBmpPath, std::ios::binary).is_open())
        return false;
    m_sPath = pBmpPath;
    m_bLoaded = true;
    return true;
}

void CGameMap::Release()
{
    m_bLoaded = false;
    m_sPath.clear();
}
