#pragma once
// The writer of gzip companions ("<name>.gz"), read back by the file classes while packed data is on.
#include <cstdint>

// Writes pData as one gzip member to pPath (level 0-9). False with a log line when the file cannot be
// written.
bool WriteGzipFile(const char* pPath, const void* pData, uint64_t nSize, int nLevel = 6);
