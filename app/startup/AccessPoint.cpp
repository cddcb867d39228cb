/*
 * Reads a server's host and port from a small text file and points the HTTP client and the news
 * feed at them. The two readers open the file separately and each puts a default in place of what
 * it cannot use, so ReadAccessPoint sets a server in every case. One bad line does not spoil the
 * other: a refused port leaves the host standing, and the reverse.
 */
#include "app/startup/AccessPoint.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "online/http/HttpHelper.h"
#include "online/http/NewsApi.h"

#include <cstring>

namespace
{
constexpr size_t kHostCapacity = 255;   // bytes of the file that are looked at
constexpr size_t kMaxHostLength = 253;  // longest DNS name

bool IsHostChar(char c)
{
    // A colon or slash fails, so "host:81" or a whole URL is refused outright, not shortened.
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
    // Reads 256 bytes at most into 257, so the zero at the end survives.
    uint32_t n = file.Read(buf, kHostCapacity + 1);
    file.Close();

    size_t lineEnd = 0;
    while (lineEnd < n && buf[lineEnd] != '\n' && buf[lineEnd] != '\r')
        ++lineEnd;
    // 255 characters pass and 256 do not. Without this a name cut off by the read could pass for a
    // complete one.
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
    // An empty file or a blank line ends up here with begin equal to end.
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

int32_t ReadAccessPointPort(const char* pPath)
{
    MorvaEngine::CFile file;
    if (!file.Open(pPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return HTTPHelper::kDefaultPort;
    // Up to 270 bytes: a first line of 255 with "\r\n" takes 257, leaving 13 for the port.
    char buf[kHostCapacity + 16] = {};
    const uint32_t n = file.Read(buf, sizeof(buf) - 1);
    file.Close();
    size_t at = 0;
    while (at < n && buf[at] != '\n')
        ++at;
    if (at >= n)
        return HTTPHelper::kDefaultPort; // one line: the default port
    ++at;
    int32_t port = 0;
    size_t digits = 0;
    // Six digits cannot overflow the integer. A seventh stays unread and fails the end test below.
    while (at < n && buf[at] >= '0' && buf[at] <= '9' && digits < 6)
    {
        port = port * 10 + (buf[at++] - '0');
        ++digits;
    }
    // "81 x" gives 81, while "81x" gives the default.
    const bool bEnd = at >= n || buf[at] == '\r' || buf[at] == '\n' || buf[at] == ' ';
    if (digits == 0 || !bEnd || port < 1 || port > 65535)
    {
        LogPrintf("%s: the second line is not a port (1 to 65535), using %d\n", pPath,
                  static_cast<int>(HTTPHelper::kDefaultPort));
        return HTTPHelper::kDefaultPort;
    }
    return port;
}

void ReadAccessPoint(const char* pPath)
{
    std::string host = ReadAccessPointHost(pPath);
    HTTPHelper::SetServer(HTTPHelper::e_Https, host.c_str(), ReadAccessPointPort(pPath), HTTPHelper::e_V2,
                          HTTPHelper::e_Steam);
    CNewsApi::SelectServer(host.c_str());
}
