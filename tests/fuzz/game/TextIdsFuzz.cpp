// The text-id headers ("#define <name> <id>" lines of "Common.h" and "Local.h") read into a text table,
// whose names are then looked up.
#include "game/data/database/TextTable.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(TextIds)
{
    return {fuzzsupport::DataSeed("Layer1/Common.h"), fuzzsupport::DataSeed("Layer1/Local.h"),
            fuzzsupport::TextSeed("// texts\n#ifndef X\n#define TXT_HELLO 0x123\n#define SND_SHOT 48\n#endif\n")};
}

ROOKFIELD_FUZZ_TARGET(TextIds)
{
    const std::string sPath = fuzzsupport::WriteFuzzFile("Common.h", pData, nSize);
    CTextTable table;
    table.Parse(sPath.c_str());
    table.LoadTextIds(sPath.c_str(), "SND_");
    for (const char* szName : {"TXT_HELLO", "SND_SHOT", "", "#define"})
        (void)table.FindTextId(szName);
    return 0;
}
