/*
 * Holds the game's configuration object, the platform index and the text ids chosen by platform.
 * The constructor publishes the object and has SetDefaults copy the sound choices from the
 * settings block. The platform index lives outside the object, so it can be set before any
 * configuration exists; the documents folder and the text ids depend on it.
 */
#include "game/data/config/GameConfig.h"

#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/foundation/text/BoundedString.h"

#include <cstring>

namespace
{
CGameConfig* s_pGameConfig = nullptr; // main thread
int32_t s_nPlatformIndex = 0;         // set at start-up, read afterwards

// Text ids per platform: the resource banks give the texts; until they hold rows of their own every row
// is the empty text id. Rows 18-29 (pad-button prompts) equal the column of platform 2 on the PC.
uint32_t s_aPlatformTextIds[kPlatformTextRows][3];
bool s_bTextTableFilled = false;

void FillTextTable()
{
    if (s_bTextTableFilled)
        return;
    // Static storage starts at 0, which is not the empty text id, so every cell must be written
    // before the first read.
    for (auto& row : s_aPlatformTextIds)
        row[0] = row[1] = row[2] = kEmptyTextId;
    // Must follow the fill above, since it copies column 2 as it stands at that moment.
    for (int r = 18; r <= 29; ++r)
        s_aPlatformTextIds[r][0] = s_aPlatformTextIds[r][2];
    s_bTextTableFilled = true;
}
} // namespace

CGameConfig::CGameConfig(const SGeneralSettings& settings)
{
    s_pGameConfig = this;
    SetDefaults(settings);
}

CGameConfig::~CGameConfig()
{
    if (s_pGameConfig == this)
        s_pGameConfig = nullptr;
}

void CGameConfig::SetDefaults(const SGeneralSettings& settings)
{
    // Only the members assigned here are reset; a second call leaves the others, such as the free
    // camera speed, as they are.
    StringCopyBounded(m_sExportFolder, sizeof(m_sExportFolder), "../Data/ObjetCommun/WldExportation");
    m_sInputRecordingFile[0] = '\0';
    m_nDeveloperMode = 0;
    m_nTextureStepSwitch = 0;
    m_nGameMode = 0;
    m_nNoEncumbrance = 0;
    m_bDebugLines = 0;
    m_bLargeMemory = 0;
    m_bDebugKeys = 0;
    // Copies the closing -1 too, 11 values in all, so whatever lies behind it in the 33-entry
    // array is not part of the sequence.
    for (size_t i = 0; i < sizeof(kDefaultCheatSequence) / sizeof(kDefaultCheatSequence[0]); ++i)
        m_aCheatSequence[i] = kDefaultCheatSequence[i];
    m_nTestProfileLevel = 1;

    m_nSoundOutputMode = settings.GetSoundOutputMode();
    m_nSoundOn = settings.GetSoundOn();
}

void CGameConfig::GetDataFolder(char* pOut, size_t nSize)
{
    StringCopyBounded(pOut, nSize, "../Data/");
}

void CGameConfig::GetDocumentsFolder(char* pOut, size_t nSize)
{
    const int32_t platform = GetPlatformIndex();
    StringCopyBounded(pOut, nSize, platform == 1 || platform == 2 ? "XML/WDM2/Doc-Console/" : "XML/WDM2/Documents/");
}

void CGameConfig::GetCommonLayer(char* pOut, size_t nSize)
{
    StringCopyBounded(pOut, nSize, "\\Layer1\\Common_PC");
}

void CGameConfig::GetLocalLayer(char* pOut, size_t nSize)
{
    StringCopyBounded(pOut, nSize, "\\Layer1\\Local_PC");
}

const char* CGameConfig::MakeExportPath(const char* pName)
{
    // The copy restarts the shared buffer before the name is appended. No separator is added: with
    // the default folder, "/x" gives ".../WldExportation/x", while "x" would run on as
    // "...WldExportationx".
    StringCopyBounded(m_sExportPath, sizeof(m_sExportPath), m_sExportFolder);
    StringAppendBounded(m_sExportPath, sizeof(m_sExportPath), pName ? pName : "");
    return m_sExportPath;
}

CGameConfig* GetGameConfig()
{
    return s_pGameConfig;
}

void InitPlatformIndex(int32_t nIndex)
{
    s_nPlatformIndex = nIndex;
}

int32_t GetPlatformIndex()
{
    return s_nPlatformIndex;
}

int32_t* GetPlatformIndexPointer()
{
    // Hands out the variable itself, so a write through the pointer changes what GetPlatformIndex
    // returns.
    return &s_nPlatformIndex;
}

uint32_t GetPlatformTextId(int nRow)
{
    FillTextTable();
    const int32_t platform = GetPlatformIndex();
    // InitPlatformIndex stores any number, so the platform is checked here as well as the row
    // before either indexes the table.
    if (nRow < 0 || nRow >= kPlatformTextRows || platform < 0 || platform > 2)
        return kEmptyTextId;
    return s_aPlatformTextIds[nRow][platform];
}
