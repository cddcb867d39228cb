// The player's "options.xml" (the options, the chat's "Interactions" and its servers) as the save manager
// hands its XML to the options when the game starts.
#include "app/session/PlayerOptions.h"
#include "tests/fuzz/FuzzTarget.h"

#include <tinyxml2.h>

#include <string>

namespace PlayerOptionsFile
{
std::vector<uint8_t> Written(const CPlayerOptions& options)
{
    tinyxml2::XMLDocument document;
    options.SaveXml(document);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return fuzzsupport::TextSeed(std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0)));
}
} // namespace PlayerOptionsFile

ROOKFIELD_FUZZ_SEEDS(PlayerOptions)
{
    CPlayerOptions options;
    options.SetDefaults(false);
    fuzzsupport::FuzzSeeds seeds = {PlayerOptionsFile::Written(options)};
    options.SetMusicVolume(3);
    options.SetInterfaceScale(1.25f);
    options.SetPollAutoConnect(true);
    options.SetPollTimeInterval(90);
    options.SetInteraction("ID_Poll_Zombies", 2);
    options.SetInteraction("ID_Poll_Rain", 0);
    seeds.push_back(PlayerOptionsFile::Written(options));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(PlayerOptions)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(pData), nSize) != tinyxml2::XML_SUCCESS)
        return 0;
    CPlayerOptions options;
    options.SetDefaults(false);
    if (options.LoadXml(document))
    {
        // What was read is written again as the next save does.
        tinyxml2::XMLDocument again;
        options.SaveXml(again);
    }
    return 0;
}
