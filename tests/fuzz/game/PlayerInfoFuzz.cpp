// The player info file "Info.xml" of a character folder (plain text as input), read into its record as the
// player character's constructor reads it.
#include "game/player/character/Personnage.h"
#include "game/player/character/PlayerInfo.h"
#include "tests/fuzz/game/GameDataFuzz.h"

ROOKFIELD_FUZZ_SEEDS(PlayerInfo)
{
    const std::string sPath = std::string(ROOKFIELD_FUZZ_DATA) + "/ObjetCommun/Characters/MaleWhite/Info.xml";
    size_t nLength = 0;
    const auto pText = ReadCipheredFile(sPath.c_str(), &nLength);
    return {pText ? std::vector<uint8_t>(pText.get(), pText.get() + nLength) : std::vector<uint8_t>()};
}

ROOKFIELD_FUZZ_TARGET(PlayerInfo)
{
    fuzzgame::PlaceDataFile("Info.xml", pData, nSize);
    std::string sFolder = fuzzsupport::FuzzFolder();
    sFolder.pop_back();
    static SPlayerInfo s_info;
    CPersonnage::LoadPlayerInfo(s_info, sFolder.c_str(), "Info.xml");
    for (int32_t n = 0; n < 8; ++n)
    {
        (void)PlayerInfoOrientationName(n);
        (void)PlayerInfoWeaponName(n);
    }
    return 0;
}
