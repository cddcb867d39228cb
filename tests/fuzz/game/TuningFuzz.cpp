// The tuning file "GeneralVars2.dat" ("<name>:<value>" lines) read over the table of tuning values.
#include "game/data/config/TuningFile.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(Tuning)
{
    return {fuzzsupport::DataSeed("GeneralVars2.dat"),
            fuzzsupport::TextSeed("AUBE couleur lune :0.5\r\nheure aube:6\nJOUR heure plein jour:12\n:5\n")};
}

ROOKFIELD_FUZZ_TARGET(Tuning)
{
    const std::string sPath = fuzzsupport::WriteFuzzFile("GeneralVars2.dat", pData, nSize);
    CFileVar::Load(sPath.c_str());
    CFileVar::ResetToDefaults();
    return 0;
}
