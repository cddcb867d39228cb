// An enciphered data file (".ynm") as every data reader opens it: deciphered under the key of its name,
// then parsed as XML.
#include <tinyxml2.h>

#include "game/data/database/EncipheredFiles.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(DataCipher)
{
    // Enciphered under "FinishMoves.xml", the name the target reads them as: the sample data set and a
    // small document written by the data writer.
    const std::string sPath = fuzzsupport::FuzzFolder() + "FinishMoves.xml";
    const std::string sText = "<FinishMoves><move side='1' set='0'/></FinishMoves>";
    WriteCipheredFile(sPath.c_str(), sText.data(), sText.size());
    return {fuzzsupport::DataSeed("XML/WDM2/Documents/FinishMoves.ynm"),
            fuzzsupport::FileSeed(fuzzsupport::FuzzFolder() + "FinishMoves.ynm")};
}

ROOKFIELD_FUZZ_TARGET(DataCipher)
{
    fuzzsupport::WriteFuzzFile("FinishMoves.ynm", pData, nSize);
    const std::string sPath = fuzzsupport::FuzzFolder() + "FinishMoves.xml";
    size_t nLength = 0;
    if (const auto pText = ReadCipheredFile(sPath.c_str(), &nLength); pText && nLength > 0)
        (void)(pText[0] + pText[nLength - 1]);
    tinyxml2::XMLDocument doc;
    LoadCipheredXML(sPath.c_str(), doc);
    return 0;
}
