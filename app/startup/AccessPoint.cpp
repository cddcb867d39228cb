#include "app/startup/AccessPoint.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "online/HttpClient.h"

#include <cstring>

namespace
{
constexpr size_t kHostCapacity = 255;   // bytes of the file that are looked at
constexpr size_t kMaxHostLength = 253;  // longest DNS name

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
} // namespace

std::string ReadAccessPointHost(const char* pPath)
{
    MorvaEngine::CFile file;
    if (!file.Open(pPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
    {
        LogPrintf("Couldn't find %s, using %s\n", pPath, kAccessPointFallback);
        MessageBoxPrintf("Couldn't find %s", pPath);
        return kAccessPointFallback;
    }
    // One byte beyond what a host may hold tells an over-long first line from one that just fits.
    char buf[kHostCapacity + 2] = {};
    uint32_t n = file.Read(buf, kHostCapacity + 1);
    file.Close();

    size_t lineEnd = 0;
    while (lineEnd < n && buf[lineEnd] != '\n' && buf[lineEnd] != '\r')
        ++lineEnd;
    if (lineEnd > kHostCapacity)
    {
        LogPrintf("%s: first line is longer than %u characters, using %s\n", pPath,
                  static_cast<unsigned>(kHostCapacity), kAccessPointFallback);
        return kAccessPointFallback;
    }
    size_t begin = 0;
    size_t end = lineEnd;
    while (begin < end && (buf[begin] == ' ' || buf[begin] == '\t'))
        ++begin;
    while (end > begin && (buf[end - 1] == ' ' || buf[end - 1] == '\t'))
        --end;
    bool valid = end > begin && end - begin <= kMaxHostLength;
    for (size_t i = begin; valid && i < end; ++i)
        valid = IsHostChar(buf[i]);
    if (!valid)
    {
        LogPrintf("%s does not hold a host name, using %s\n", pPath, kAccessPointFallback);
        return kAccessPointFallback;
    }
    return std::string(buf + begin, end - begin);
}

void ReadAccessPoint(const char* pPath)
{
    std::string host = ReadAccessPointHost(pPath);
    HTTPHelper::SetServer("https", host.c_str(), 443, "v2", "steam");
    SelectNewsFeed(host.c_str());
}
