#include "engine/foundation/settings/GeneralConfig.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "platform/MessageBox.h"
#include "platform/ProcessPC.h"

#include <cstdio>
#include <cstring>

namespace
{
SGeneralSettings s_settings = [] {
    SGeneralSettings s;
    s.SetStartValues();
    return s;
}();

void PutLittleEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

void SGeneralSettings::SetStartValues()
{
    std::memset(m_aEntries, 0, sizeof(m_aEntries));
    m_aEntries[0] = 1;
    m_aEntries[1] = 1;
}

void SGeneralSettings::SetToolDefaults()
{
    SetStartValues();
    m_aEntries[e_SettingWidth] = 1280;
    m_aEntries[e_SettingHeight] = 720;
    m_aEntries[e_SettingVSync] = 1;
    m_aEntries[e_SettingShadowQuality] = 1;
    m_aEntries[e_SettingWindowed] = 1;
    m_aEntries[e_SettingSound0] = 1;
    m_aEntries[e_SettingSound1] = 1;
    m_aEntries[e_SettingSound2] = 1;
}

SGeneralSettings& GetGeneralSettings()
{
    return s_settings;
}

EGeneralConfigRead ReadGeneralConfig(const char* pPath, const char* pToolPath)
{
    CZorvFile file;
    int failures = 0;
    while (!file.Open(pPath, e_ZorvRead, false))
    {
        if (++failures == 2)
        {
            char text[1200];
            std::snprintf(text, sizeof(text), "file does not exist (%s)!!!", pPath);
            LogPrintf("%s\n", text);
            ShowMessageBox("Cfg not found !!!", text, e_MessageBoxOk | e_MessageBoxIconError);
            return e_GeneralConfigMissing;
        }
        const char* args[] = {"-createCFG"};
        int code = RunProgramAndWait(pToolPath, args, 1);
        if (code != 0)
            LogPrintf("Configuration tool %s -createCFG ended with %d\n", pToolPath ? pToolPath : "(none)", code);
    }

    uint8_t magic[4] = {};
    uint32_t got = file.Read(magic, sizeof(magic));
    if (got != sizeof(magic) || GetLittleEndian32(magic) != kGeneralConfigMagic)
    {
        file.Close();
        LogPrintf("%s: magic %s\n", pPath, got == sizeof(magic) ? "does not match" : "is cut short");
        MessageBoxPrintf("Configuration file is Obsolete...");
        return e_GeneralConfigObsolete;
    }
    // A short file delivers what it holds and the rest keeps its start values; a long one is read only
    // up to the end of the block.
    uint8_t block[sizeof(SGeneralSettings)];
    uint32_t n = file.Read(block, sizeof(block));
    file.Close();
    for (uint32_t i = 0; i + 4 <= n; i += 4)
        s_settings.m_aEntries[i / 4] = static_cast<int32_t>(GetLittleEndian32(block + i));
    if (n % 4 != 0)
    {
        // A cut entry: its delivered low bytes replace the start value's.
        uint8_t tail[4];
        PutLittleEndian32(tail, static_cast<uint32_t>(s_settings.m_aEntries[n / 4]));
        std::memcpy(tail, block + (n / 4) * 4, n % 4);
        s_settings.m_aEntries[n / 4] = static_cast<int32_t>(GetLittleEndian32(tail));
    }
    if (n < sizeof(block))
        LogPrintf("%s holds %u of %u settings bytes\n", pPath, n, static_cast<unsigned>(sizeof(block)));
    return e_GeneralConfigRead;
}

bool WriteGeneralConfigFile(const char* pPath, const SGeneralSettings& settings)
{
    uint8_t bytes[4 + sizeof(SGeneralSettings)];
    PutLittleEndian32(bytes, kGeneralConfigMagic);
    for (int i = 0; i < kGeneralSettingsEntries; ++i)
        PutLittleEndian32(bytes + 4 + 4 * i, static_cast<uint32_t>(settings.m_aEntries[i]));

    char tmpPath[1100];
    if (std::snprintf(tmpPath, sizeof(tmpPath), "%s.tmp", pPath) >= static_cast<int>(sizeof(tmpPath)))
        return false;
    std::FILE* f = std::fopen(tmpPath, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes, 1, sizeof(bytes), f) == sizeof(bytes);
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmpPath, pPath) != 0)
    {
        std::remove(tmpPath);
        return false;
    }
    return true;
}

bool WriteGeneralConfig(const char* pPath)
{
    if (!WriteGeneralConfigFile(pPath, s_settings))
    {
        LogPrintf("Can't save %s.\n", pPath);
        MessageBoxPrintf("Can't save %s.", pPath);
        return false;
    }
    return true;
}
