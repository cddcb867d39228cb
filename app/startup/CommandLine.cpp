#include "app/startup/CommandLine.h"

#include "app/frame/GameDisplay.h"
#include "app/MainGame.h"
#include "engine/foundation/debug/Log.h"
#include "net/NetworkLayer.h"
#include "platform/render/GpuDevice.h"

#include "engine/foundation/text/BoundedString.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/config/GameConfig.h"
#include "game/levels/level/LevelPathBlock.h"

#include <algorithm>
#include <cstring>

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
        ++q;          // the separator
        while (*q == ' ' || *q == '\t')
            ++q;
        uint64_t id = 0;
        bool overflow = false;
        for (; *q >= '0' && *q <= '9'; ++q)
        {
            uint64_t digit = static_cast<uint64_t>(*q - '0');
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
    if (CMainGame* pGame = GetMainGame())
        pGame->OnInviteAccepted();
    return id;
}

std::string FindLevelOption(const std::vector<std::string>& args, const char* pDataFolder)
{
    const auto it = std::find(args.begin(), args.end(), std::string("+level"));
    if (it == args.end())
        return std::string();
    if (it + 1 == args.end() || (it + 1)->empty() || (*(it + 1))[0] == '+' || (*(it + 1))[0] == '-')
    {
        LogPrintf("\"+level\" without a level file: the normal start follows\n");
        return std::string();
    }
    const std::string& path = *(it + 1);
    if (path.size() >= SLevelPathBlock::kPathBytes)
    {
        LogPrintf("\"+level\": a path of %zu characters is over %d: the normal start follows\n", path.size(),
                  SLevelPathBlock::kPathBytes - 1);
        return std::string();
    }
    // The level lies under the data folder: no absolute path, no step up out of it.
    if (path[0] == '/' || path[0] == '\\' || path.find("..") != std::string::npos || path.find(':') != std::string::npos)
    {
        LogPrintf("\"+level\": %s is not a path under the data folder: the normal start follows\n", path.c_str());
        return std::string();
    }
    const std::string full = std::string(pDataFolder ? pDataFolder : "") + path;
    if (!ReadCipheredFile(full.c_str()))
    {
        LogPrintf("\"+level\": the level file %s cannot be read: the normal start follows\n", full.c_str());
        return std::string();
    }
    return path;
}

bool ApplyDirectStartCommandLine(const std::vector<std::string>& args, CMainGame& game)
{
    const bool bDirect = std::find(args.begin(), args.end(), std::string("+direct_start")) != args.end();
    char dataFolder[SLevelPathBlock::kPathBytes];
    CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
    const std::string level = FindLevelOption(args, dataFolder);
    if (!bDirect)
        return false;
    if (level.empty())
    {
        LogPrintf("\"+direct_start\" without a valid \"+level\": the normal start follows\n");
        return false;
    }
    CGameConfig* pConfig = GetGameConfig();
    if (!pConfig)
        return false;
    pConfig->m_bDirectConnection = 1;
    pConfig->m_nDirectRole = 0; // host
    game.SetDirectStart(true);
    SLevelPathBlock& block = CreateLevelPathBlock();
    StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), level.c_str());
    LogPrintf("Direct start in %s\n", level.c_str());
    return true;
}

std::string FindCommandLineValue(const std::vector<std::string>& args, const char* sName)
{
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == sName)
            return args[i + 1];
    return std::string();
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
    SetLastFramePngPath(FindCommandLineValue(args, "-framepng"));
}
