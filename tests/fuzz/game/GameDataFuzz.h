#pragma once
// The enciphered data sets' fuzz targets take the plain text of a data file: the target enciphers it
// under the file's name, so that the fuzzer's changes reach the XML reader rather than the cipher.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/data/database/EncipheredFiles.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzzgame
{
// The ".xml" path of the data file of that name in the fuzz folder, its enciphered form holding the bytes.
inline std::string PlaceDataFile(const char* szXmlName, const uint8_t* pData, size_t nSize)
{
    const std::string sPath = fuzzsupport::FuzzFolder() + szXmlName;
    WriteCipheredFile(sPath.c_str(), pData, nSize);
    return sPath;
}

// The plain text of a data file of the sample data's documents folder, as a seed.
inline std::vector<uint8_t> DocumentSeed(const char* szXmlName)
{
    const std::string sName(szXmlName);
    const std::string sPath = std::string(ROOKFIELD_FUZZ_DATA) + "/XML/WDM2/Documents/" + sName;
    size_t nLength = 0;
    const auto pText = ReadCipheredFile(sPath.c_str(), &nLength);
    return pText ? std::vector<uint8_t>(pText.get(), pText.get() + nLength) : std::vector<uint8_t>();
}
} // namespace fuzzgame
