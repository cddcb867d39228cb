#pragma once
// The server-address file "./accesspoint.txt": its first line names the cloud-save host. The name goes
// into a URL, so only a plain host name is taken: the first line, blanks trimmed, 1 to 253 characters of
// letters, digits, '-' and '.'. Anything else falls back to the local address with a log line. An
// optional second line holds the service's port (1 to 65535; 443 without it).
#include <cstdint>
#include <string>

constexpr const char* kAccessPointName = "./accesspoint.txt";
constexpr const char* kAccessPointFallback = "127.0.0.1";

// The host named by the file at pPath, or kAccessPointFallback.
std::string ReadAccessPointHost(const char* pPath);

// The port of the file's second line, or 443.
int32_t ReadAccessPointPort(const char* pPath);

// Points the cloud-save client at the host (https, the file's port, "v2", "steam") and lets the statistics
// client choose its news feed from it.
void ReadAccessPoint(const char* pPath = kAccessPointName);
