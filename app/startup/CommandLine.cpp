/*
 * Turns the program's arguments into start-up state. The Find functions look options up and check
 * them, while the Apply and Parse functions hand the results to the sockets, Steam, the renderer,
 * the configuration, the main game and the level path block. Options are matched as whole
 * arguments, except the lobby option, which is searched for in the joined line. GameMain sets the
 * order: network options before Steam starts, render options before the window exists, direct
 * start and front door between the main game's construction and its Init, and the lobby only after
 * Init has succeeded.
 */
#include "app/startup/CommandLine.h"

#include "app/frame/GameDisplay.h"
#include "app/MainGame.h"
#include "app/menus/FrontDoorHooks.h"
#include "engine/foundation/debug/Log.h"
#include "net/lobby/RoomEvents.h"
#include "net/object/NetworkLayer.h"
#include "net/socket/SocketManagerPC.h"
#include "net/lobby/SteamIds.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"
#include "platform/render/GpuDevice.h"

#include "engine/foundation/text/BoundedString.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/config/GameConfig.h"
#include "game/levels/level/LevelPathBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

// No quoting is added, so an argument that itself holds blanks can't be told from several
// arguments in the result.
std::string JoinCommandLine(const std::vector<std::string>& args)
{
    std::string line;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i)
            line.push_back(' ');
        line += args[i];
    }
    return line;
}

// Scans from one '+' to the next, so the option is found anywhere in the line, even inside a
// longer argument. A zero or overflowing number does not end the search: a later occurrence may
// still give the id.
uint64_t FindConnectLobbyOption(const char* pCommandLine)
{
    static constexpr char kOption[] = "+connect_lobby";
    static constexpr size_t kOptionLength = sizeof(kOption) - 1; // 14
    if (!pCommandLine)
        return 0;
    for (const char* p = std::strchr(pCommandLine, '+'); p; p = std::strchr(p + 1, '+'))
    {
        if (std::strncmp(p, kOption, kOptionLength) != 0)
            continue;
        const char* q = p + kOptionLength;
        if (*q == '\0')
            return 0; // nothing follows the option
        // The separator is skipped without being looked at, so "+connect_lobby=42" reads the same
        // as "+connect_lobby 42".
        ++q;          // the separator
        while (*q == ' ' || *q == '\t')
            ++q;
        uint64_t id = 0;
        bool overflow = false;
        for (; *q >= '0' && *q <= '9'; ++q)
        {
            uint64_t digit = static_cast<uint64_t>(*q - '0');
            // Tests before multiplying whether id * 10 + digit would pass UINT64_MAX,
            // 18446744073709551615. With id 1844674407370955161, a last digit of 5 gives the limit
            // 1844674407370955161 and fits; a 6 lowers the limit to 1844674407370955160 and
            // overflows. The loop still runs on to the end of the digits, and the wrapped id is
            // discarded below.
            if (id > (UINT64_MAX - digit) / 10)
                overflow = true;
            id = id * 10 + digit;
        }
        if (!overflow && id != 0)
            return id;
    }
    return 0;
}

uint64_t ParseConnectLobbyOption(const char* pCommandLine)
{
    uint64_t id = FindConnectLobbyOption(pCommandLine);
    if (id == 0)
        return 0;
    SetInviteLobby(id, 0);
    // The lobby named at start is this game's invitation, acted upon as an accepted one.
    Network::StoreLobbyInvite(id, Network::kInviteJoinVersion);
    // Without a main game the invitation stays stored and the id is still returned; only the
    // handling is left out.
    if (CMainGame* pGame = GetMainGame())
        pGame->OnInviteAccepted();
    return id;
}

// Checks run from cheap to costly: argument present, length, shape of the path, file readable, XML
// whole. The pRefusal text is written only on a refusal, so a caller that tests it must pass in an
// empty string.
std::string FindLevelOption(const std::vector<std::string>& args, const char* pDataFolder, std::string* pRefusal)
{
    const auto it = std::find(args.begin(), args.end(), std::string("+level"));
    if (it == args.end())
        return std::string();
    char line[1400];
    // Logs the cause already formatted in line, copies it out and yields the empty result, so each
    // failed check can end with one return.
    const auto refuse = [&]() {
        LogPrintf("%s: the normal start follows\n", line);
        if (pRefusal)
            *pRefusal = line;
        return std::string();
    };
    if (it + 1 == args.end() || (it + 1)->empty() || (*(it + 1))[0] == '+' || (*(it + 1))[0] == '-')
    {
        std::snprintf(line, sizeof(line), "\"+level\" without a level file");
        return refuse();
    }
    const std::string& path = *(it + 1);
    if (path.size() >= SLevelPathBlock::kPathBytes)
    {
        std::snprintf(line, sizeof(line), "\"+level\": a path of %zu characters is over %d", path.size(),
                      SLevelPathBlock::kPathBytes - 1);
        return refuse();
    }
    // The level lies under the data folder: no absolute path, no step up out of it.
    if (path[0] == '/' || path[0] == '\\' || path.find("..") != std::string::npos || path.find(':') != std::string::npos)
    {
        // The ".." test is on plain text, so a file name such as "a..b.xml" is refused as well.
        // The colon test rules out drive letters.
        std::snprintf(line, sizeof(line), "\"+level\": %s is not a path under the data folder", path.c_str());
        return refuse();
    }
    // No separator is put between the two parts, so the data folder text must end with its own.
    const std::string full = std::string(pDataFolder ? pDataFolder : "") + path;
    if (!ReadCipheredFile(full.c_str()))
    {
        std::snprintf(line, sizeof(line), "\"+level\": the level file %s cannot be read", full.c_str());
        return refuse();
    }
    // A file cut short or damaged is no level: the whole document must read.
    tinyxml2::XMLDocument doc;
    const int nXml = LoadCipheredXML(full.c_str(), doc);
    if (nXml != e_CipheredXmlLoaded)
    {
        std::snprintf(line, sizeof(line), "\"+level\": the level file %s cannot be loaded (XML error %d: %s)",
                      full.c_str(), nXml, doc.ErrorStr() ? doc.ErrorStr() : "");
        return refuse();
    }
    // The path goes back without the data folder; ApplyDirectStartCommandLine puts the folder in
    // front again.
    return path;
}

// True with an empty address means the option is absent, and false means it was given but is
// unusable. The address is cleared first, so a failure never leaves an old one behind.
bool FindDirectJoinAddress(const std::vector<std::string>& args, std::string* pAddress)
{
    pAddress->clear();
    const auto it = std::find(args.begin(), args.end(), std::string("+direct_join"));
    if (it == args.end())
        return true;
    if (it + 1 == args.end() || (*(it + 1)).empty() || (*(it + 1))[0] == '+' || (*(it + 1))[0] == '-')
    {
        LogPrintf("\"+direct_join\" without a host address: the normal start follows\n");
        return false;
    }
    const std::string& address = *(it + 1);
    if (address.size() >= static_cast<size_t>(CGameConfig::kHostAddressCapacity))
    {
        LogPrintf("\"+direct_join\": a host address of %zu characters is over %d: the normal start follows\n",
                  address.size(), CGameConfig::kHostAddressCapacity - 1);
        return false;
    }
    uint32_t nNumeric = 0;
    uint32_t aFound[1] = {};
    // A numeric address passes on the first test and costs no name lookup. Room for one result is
    // enough, since only the success counts: the caller gets the text, not the resolved number.
    if (!PlatformSocketParseAddress(address.c_str(), &nNumeric) && PlatformLookupAddresses(address.c_str(), aFound, 1) < 1)
    {
        LogPrintf("\"+direct_join\": the host address %s does not resolve: the normal start follows\n",
                  address.c_str());
        return false;
    }
    *pAddress = address;
    return true;
}

void ApplyNetworkCommandLine(const std::vector<std::string>& args)
{
    const std::string bind = FindCommandLineValue(args, "-bind");
    if (!bind.empty() && !Network::GetSocketManagerPCImpl().SetBindAddressText(bind.c_str()))
        LogPrintf("\"-bind\": %s is not a numeric address: sockets bind any address\n", bind.c_str());
    const std::string hub = FindCommandLineValue(args, "-steamhub");
    const std::string user = FindCommandLineValue(args, "-steamuser");
    if (hub.empty() && user.empty())
        return;
    const size_t colon = hub.rfind(':');
    uint64_t nUser = 0;
    uint64_t nPort = 0;
    const bool bUser = Network::Int64FromText(user.c_str(), &nUser) && nUser != 0;
    // The npos test must come first, because npos + 1 wraps to 0 and the whole text would be read
    // as the port. The upper bound keeps the later cast to 16 bits exact; 65536 would turn into
    // port 0.
    const bool bPort = colon != std::string::npos && Network::Int64FromText(hub.c_str() + colon + 1, &nPort) &&
                       nPort > 0 && nPort <= 0xFFFF;
    if (!bUser || !bPort)
    {
        LogPrintf("\"-steamhub <address>:<port>\" and \"-steamuser <id>\" are both needed (got \"%s\" and \"%s\"): "
                  "Steam stays off\n", hub.c_str(), user.c_str());
        return;
    }
    SteamConfigureLoopback(hub.substr(0, colon).c_str(), static_cast<uint16_t>(nPort), nUser);
}

// Everything is checked before the configuration, the game or the level path block is touched, so
// a false return leaves all three as they were.
bool ApplyDirectStartCommandLine(const std::vector<std::string>& args, CMainGame& game, std::string* pRefusal)
{
    std::string joinAddress;
    const bool bJoinGiven = std::find(args.begin(), args.end(), std::string("+direct_join")) != args.end();
    if (!FindDirectJoinAddress(args, &joinAddress))
        return false;
    const bool bDirect =
        bJoinGiven || std::find(args.begin(), args.end(), std::string("+direct_start")) != args.end();
    char dataFolder[SLevelPathBlock::kPathBytes];
    CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
    std::string levelRefusal;
    // Runs before the bDirect test so that a bad "+level" is logged even when no direct start was
    // asked for.
    const std::string level = FindLevelOption(args, dataFolder, &levelRefusal);
    if (!bDirect)
        return false;
    if (!levelRefusal.empty())
    {
        // The level asked for cannot be played: the direct start is refused, never played empty.
        if (pRefusal)
            *pRefusal = levelRefusal;
        return false;
    }
    // "+camp": the host plays the camp level (its own level file) as the session flow enters it, and saves it.
    const bool bCamp = joinAddress.empty() && std::find(args.begin(), args.end(), std::string("+camp")) != args.end();
    // A joining client needs a level too; only the host's camp start may go without one.
    if (level.empty() && !bCamp)
    {
        LogPrintf("\"+direct_start\" without a valid \"+level\": the normal start follows\n");
        return false;
    }
    // The block names the level as every level load reads it: its path under the data folder.
    const std::string levelFile = level.empty() ? std::string() : std::string(dataFolder) + level;
    // FindLevelOption measured the path alone. The folder in front can still push the full name
    // past the block's size, which would cut it short when copied.
    if (levelFile.size() >= size_t(SLevelPathBlock::kPathBytes))
    {
        char line[160];
        std::snprintf(line, sizeof(line), "\"+level\": the level's path under the data folder is over %d characters",
                      SLevelPathBlock::kPathBytes - 1);
        LogPrintf("%s: the normal start follows\n", line);
        if (pRefusal)
            *pRefusal = line;
        return false;
    }
    CGameConfig* pConfig = GetGameConfig();
    if (!pConfig)
        return false;
    pConfig->m_bDirectConnection = 1;
    pConfig->m_nDirectRole = joinAddress.empty() ? 0 : 1; // host, or the client of that host
    if (!joinAddress.empty())
        StringCopyBounded(pConfig->m_sDirectHostAddress, sizeof(pConfig->m_sDirectHostAddress), joinAddress.c_str());
    game.SetDirectStart(true);
    game.SetDirectCamp(bCamp);
    SLevelPathBlock& block = CreateLevelPathBlock();
    // For a camp start without "+level" this stores an empty name.
    StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), levelFile.c_str());
    if (bCamp)
        LogPrintf("Direct start in the camp level, saved as the camp\n");
    else if (joinAddress.empty())
        LogPrintf("Direct start in %s\n", level.c_str());
    else
        LogPrintf("Direct start in %s, joining the host at %s\n", level.c_str(), joinAddress.c_str());
    return true;
}

// The value is returned as it stands, even when it looks like another option; GameMain runs
// FindOptionWithoutValue first to catch that for the options it lists. Writing the bound as i + 1
// also keeps an empty list from wrapping below zero.
std::string FindCommandLineValue(const std::vector<std::string>& args, const char* sName)
{
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == sName)
            return args[i + 1];
    return std::string();
}

// The order of the arguments decides which option is reported, not the order of names. The
// returned pointer is the caller's own entry from names. A value starting with '-' counts as
// missing, so "-closeinplay -5" is reported.
const char* FindOptionWithoutValue(const std::vector<std::string>& args, const std::vector<const char*>& names)
{
    for (size_t i = 0; i < args.size(); ++i)
        for (const char* pName : names)
            if (args[i] == pName &&
                (i + 1 == args.size() || args[i + 1].empty() || args[i + 1][0] == '-' || args[i + 1][0] == '+'))
                return pName;
    return nullptr;
}

void ApplyRenderCommandLine(const std::vector<std::string>& args)
{
    const std::string device = FindCommandLineValue(args, "-device");
    if (!device.empty())
    {
        uint32_t choice = Gpu::e_DeviceAuto;
        if (!Gpu::ParseDeviceChoice(device.c_str(), &choice))
            LogPrintf("Unknown render device \"%s\" on the command line (gl, memory or auto): auto is used\n",
                      device.c_str());
        Gpu::SetDeviceChoice(choice);
    }
    // Set on each call, so an absent "-framepng" hands over an empty path, unlike the device
    // choice, which is then left alone.
    SetLastFramePngPath(FindCommandLineValue(args, "-framepng"));
}

void ApplyFrontDoorCommandLine(const std::vector<std::string>& args)
{
    if (std::find(args.begin(), args.end(), std::string("-pressstart")) == args.end())
        return;
    // Changes a copy of the current start and writes it back whole, which keeps its other fields.
    SFrontDoorStart start = GetFrontDoorStart();
    start.bPressStart = true;
    SetFrontDoorStart(start);
}
