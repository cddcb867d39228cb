// rookfield_config: makes the game's settings file.
//
//   rookfield_config -createCFG [-set ENTRY=VALUE ...] [-out PATH]
//
// Writes "general.cfg" (or PATH) in the working folder with the default settings, each -set replacing
// one of the 86 entries first. The game runs it with -createCFG when it finds no settings file.
#include "engine/foundation/settings/GeneralConfig.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: rookfield_config -createCFG [-set ENTRY=VALUE ...] [-out PATH]\n");
    return 2;
}

bool ParseLong(const char* text, long lo, long hi, long& out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    bool create = false;
    const char* outPath = kGeneralConfigName;
    SGeneralSettings settings;
    settings.SetToolDefaults();

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-createCFG") == 0)
            create = true;
        else if (std::strcmp(argv[i], "-out") == 0 && i + 1 < argc)
            outPath = argv[++i];
        else if (std::strcmp(argv[i], "-set") == 0 && i + 1 < argc)
        {
            const char* arg = argv[++i];
            const char* eq = std::strchr(arg, '=');
            char index[16];
            long entry = 0, value = 0;
            if (!eq || static_cast<size_t>(eq - arg) >= sizeof(index))
                return Usage();
            std::memcpy(index, arg, static_cast<size_t>(eq - arg));
            index[eq - arg] = '\0';
            if (!ParseLong(index, 0, kGeneralSettingsEntries - 1, entry) ||
                !ParseLong(eq + 1, INT32_MIN, INT32_MAX, value))
            {
                std::fprintf(stderr, "rookfield_config: bad setting %s\n", arg);
                return 2;
            }
            settings.SetEntry(static_cast<int>(entry), static_cast<int32_t>(value));
        }
        else
            return Usage();
    }
    if (!create)
        return Usage();
    if (!WriteGeneralConfigFile(outPath, settings))
    {
        std::fprintf(stderr, "rookfield_config: can't write %s\n", outPath);
        return 1;
    }
    return 0;
}
