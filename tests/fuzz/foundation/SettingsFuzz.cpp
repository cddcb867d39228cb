// The settings file "general.cfg" as start-up reads it: the block, then its display part checked and the
// sound output chosen from it.
#include "engine/foundation/settings/GeneralConfig.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(Settings)
{
    // The configuration tool's file, and one whose window size start-up replaces.
    SGeneralSettings settings;
    settings.SetToolDefaults();
    const std::string sPath = fuzzsupport::FuzzFolder() + "seed.cfg";
    WriteGeneralConfigFile(sPath.c_str(), settings);
    fuzzsupport::FuzzSeeds seeds = {fuzzsupport::FileSeed(sPath)};
    settings.m_nWidth = 0;
    WriteGeneralConfigFile(sPath.c_str(), settings);
    seeds.push_back(fuzzsupport::FileSeed(sPath));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Settings)
{
    const std::string sPath = fuzzsupport::WriteFuzzFile(kGeneralConfigName, pData, nSize);
    SGeneralSettings settings;
    settings.SetStartValues();
    if (ReadGeneralConfigFile(sPath.c_str(), settings) != e_GeneralConfigRead)
        return 0;
    (void)CheckDisplaySettings(settings);
    (void)settings.GetSoundOutputMode();
    return 0;
}
