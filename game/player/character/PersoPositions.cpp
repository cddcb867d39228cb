// The player's start position, its saved position and direction, and the saved-position file the debug
// keys write and read.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PersoShell.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
std::string s_sSavedPositionPath = CPersonnage::kSavedPositionFile; // main thread
} // namespace

void CPersonnage::SetSavedPositionPath(const char* pPath)
{
    s_sSavedPositionPath = pPath ? pPath : kSavedPositionFile;
}

const char* CPersonnage::GetSavedPositionPath()
{
    return s_sSavedPositionPath.c_str();
}

void CPersonnage::SetSavedPosition(const SVec3* pPosition, bool bWriteFile, const SVec3* pDirection)
{
    m_vSavedPosition = pPosition ? *pPosition : m_vLogical;
    m_vSavedDirection = pDirection ? *pDirection : m_Mover.GetFacing();
    if (!bWriteFile)
        return;
    CZorvFile file;
    if (!file.Open(GetSavedPositionPath(), e_ZorvWrite, false))
        return;
    std::vector<uint8_t> bytes;
    for (const SVec3* p : {&m_vSavedPosition, &m_vSavedDirection})
    {
        LittleEndian::PutF32(bytes, p->x);
        LittleEndian::PutF32(bytes, p->y);
        LittleEndian::PutF32(bytes, p->z);
    }
    if (file.Write(bytes.data(), 1, uint32_t(bytes.size())) != 1)
        LogPrintf("CPersonnage: %s could not be written whole\n", GetSavedPositionPath());
    file.Close();
}

void CPersonnage::LoadSavedPosition(bool bReadFile)
{
    if (bReadFile)
    {
        // One attempt: a file that cannot be opened is reported and left where it is.
        CZorvFile file;
        if (!file.Open(GetSavedPositionPath(), e_ZorvRead, false))
            LogPrintf("CPersonnage: %s cannot be opened; the saved position stays\n", GetSavedPositionPath());
        else
        {
            uint8_t aBytes[kSavedPositionFileSize] = {};
            const uint32_t nRead = file.Read(aBytes, sizeof(aBytes));
            file.Close();
            float afValues[6] = {m_vSavedPosition.x,  m_vSavedPosition.y,  m_vSavedPosition.z,
                                 m_vSavedDirection.x, m_vSavedDirection.y, m_vSavedDirection.z};
            bool bFinite = true;
            // A short file gives the fields it covers whole.
            for (uint32_t i = 0; i < 6 && 4 * (i + 1) <= nRead; ++i)
            {
                afValues[i] = LittleEndian::LoadF32(aBytes + 4 * i);
                bFinite = bFinite && std::isfinite(afValues[i]);
            }
            if (nRead < sizeof(aBytes))
                LogPrintf("CPersonnage: %s holds %u of its %d bytes; the fields beyond stay\n", GetSavedPositionPath(),
                          nRead, kSavedPositionFileSize);
            if (!bFinite)
                LogPrintf("CPersonnage: %s holds values that are not numbers; the saved position stays\n",
                          GetSavedPositionPath());
            else
            {
                m_vSavedPosition = SVec3(afValues[0], afValues[1], afValues[2]);
                m_vSavedDirection = SVec3(afValues[3], afValues[4], afValues[5]);
            }
        }
    }
    m_vLogical = m_vSavedPosition;
    InstanceReset();
    // The cameras that follow the player take it up at its new place: the engine's followers of its
    // instance, then, once it stands on the ground, the game camera.
    if (bReadFile)
        CKelvarCamera::RetargetInstance(m_pCharacter);
    SnapToGround();
    if (bReadFile)
        GetPersoShell().ResetCameraKillzone();
}

void CPersonnage::TeleportTo(const SVec3& vPosition)
{
    const float aPosition[3] = {vPosition.x, vPosition.y, vPosition.z};
    SetPosition(aPosition, true);
    SetSavedPosition(nullptr, false, nullptr);
    m_vStartPosition = m_vLogical;
    m_vPosition = m_vLogical;
}

void CPersonnage::ReturnToStartPosition()
{
    InstanceReset();
    m_vLogical = m_vStartPosition;
    m_vPosition = m_vStartPosition;
    m_bStartFlag = 0;
    SnapToGround();
}
