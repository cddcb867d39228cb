// The save folder's files, read as the save manager reads them: the first byte picks the file, the rest is
// its plain text. 0: a character slot file (stored enciphered; the backup is absent, so a bad one is copied
// under "Logs" and refused), 1: "last_used.sav", 2: "menus.xml", 3: "favorites.xml". After each read the
// manager's slot and names must still be ones it can save under.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/SaveSlots.h"
#include "online/account/MenuPreferences.h"
#include "online/account/SaveGameContent.h"
#include "online/account/SaveXMLManager.h"
#include "platform/process/FileSystem.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_save_files
{
// A game with one character: it reads the id and the level of a loaded character file.
class CContent final : public ISaveGameContent
{
public:
    bool IsValid() override { return true; }
    void SaveBase(tinyxml2::XMLDocument& /*document*/) override {}
    void LoadBase(tinyxml2::XMLDocument& /*document*/) override {}
    void SaveCharacter(tinyxml2::XMLDocument& document) override
    {
        tinyxml2::XMLElement* pCharacter = document.NewElement("character");
        document.InsertEndChild(pCharacter);
        tinyxml2::XMLElement* pLevel = document.NewElement("globalLevel");
        pLevel->SetAttribute("level", 12);
        pCharacter->InsertEndChild(pLevel);
        CSaveXMLManagerPC::AddCharacterSaveId(document, 3);
    }
    void LoadCharacter(tinyxml2::XMLDocument& document) override
    {
        m_nId = CSaveXMLManagerPC::ReadCharacterSaveId(document);
        m_nLevel = CSaveXMLManagerPC::ReadCharacterLevel(document);
    }
    bool IsLevelClosing() const override { return false; }
    bool IsCampLevel() const override { return false; }
    bool IsLocalGame() const override { return true; }
    int32_t CountLocalPlayersInSlot(int32_t /*nSlot*/) const override { return 1; }
    bool IsConnectScreenOnTop() const override { return false; }
    void ShowStartMenuError(uint32_t /*nTextId*/) override {}
    bool MakeSlotName(char* pName, size_t nSize, int32_t nSlotNumber) const override
    {
        return MakeSlotSavePath(pName, nSize, nSlotNumber);
    }
    void CipherBytes(void* pBytes, size_t nLength, const char* pStoredPath) override
    {
        RC4Transform(pBytes, pBytes, nLength, pStoredPath);
    }

    uint32_t m_nId = 0;
    uint32_t m_nLevel = 0;
};

// The manager on a save folder inside the process's temporary folder, which is also the working folder
// (the "Logs" copies of bad slot files go there), with its own preference records; made once.
CSaveXMLManagerPC& Manager()
{
    static CContent s_content;
    static CSaveMenus s_menus;
    static CFavoriteCamps s_favorites;
    static CSaveXMLManagerPC& s_saves = [&]() -> CSaveXMLManagerPC& {
        fuzzsupport::PrepareProcess();
        PlatformSetWorkingFolder(fuzzsupport::FuzzFolder().c_str());
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        saves.SetContent(&s_content);
        const std::string sFolder = fuzzsupport::FuzzFolder() + "Save";
        PlatformCreateFolder(sFolder.c_str());
        saves.SetSaveFolder(sFolder.c_str());
        saves.ResetSaveFileNames();
        saves.Init();
        saves.SetMenusOwner(&s_menus);
        saves.SetFavoritesOwner(&s_favorites);
        return saves;
    }();
    return s_saves;
}

std::vector<uint8_t> Seed(uint8_t nKind, const std::string& sText)
{
    std::vector<uint8_t> bytes{nKind};
    bytes.insert(bytes.end(), sText.begin(), sText.end());
    return bytes;
}

std::string Printed(const ISaveXmlOwner& owner)
{
    tinyxml2::XMLDocument document;
    owner.SaveXml(document);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}
} // namespace fuzz_save_files

ROOKFIELD_FUZZ_SEEDS(SaveFiles)
{
    using namespace fuzz_save_files;
    fuzzsupport::FuzzSeeds seeds;
    tinyxml2::XMLDocument character;
    CContent content;
    content.SaveCharacter(character);
    tinyxml2::XMLPrinter printer;
    character.Print(&printer);
    seeds.push_back(Seed(0, printer.CStr()));
    // The manager's own "last_used.sav".
    CSaveXMLManagerPC& saves = Manager();
    saves.SetCurrentSaveSlot(2);
    saves.WriteLastUsed();
    seeds.push_back(std::vector<uint8_t>{1});
    const std::vector<uint8_t> lastUsed = fuzzsupport::FileSeed(saves.GetSaveFolder() + "/last_used.sav");
    seeds.back().insert(seeds.back().end(), lastUsed.begin(), lastUsed.end());
    saves.SetCurrentSaveSlot(0);
    CSaveMenus menus;
    menus.SetFilters(SGamesListFilters{0, 1, 1, 0, 2});
    seeds.push_back(Seed(2, Printed(menus)));
    CFavoriteCamps favorites;
    favorites.Add(41);
    favorites.Add(1234567);
    seeds.push_back(Seed(3, Printed(favorites)));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(SaveFiles)
{
    using namespace fuzz_save_files;
    if (nSize == 0)
        return 0;
    CSaveXMLManagerPC& saves = Manager();
    const uint8_t nKind = pData[0] % 4;
    std::string text(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    const std::string& sFolder = saves.GetSaveFolder();
    switch (nKind)
    {
    case 0:
    {
        saves.SetCurrentSaveSlot(0);
        const std::string sPath = saves.GetSlotStoredPath(0);
        std::remove(saves.GetSlotBackupPath(0).c_str());
        RC4Transform(text.data(), text.data(), text.size(), sPath.c_str());
        PlatformWriteFileDurably(sPath.c_str(), text.data(), text.size());
        (void)saves.LoadCharacter();
        (void)saves.GetCharacterLevel(0);
        break;
    }
    case 1:
        PlatformWriteFileDurably((sFolder + "/last_used.sav").c_str(), text.data(), text.size());
        saves.LoadLastUsed();
        break;
    case 2:
        PlatformWriteFileDurably((sFolder + "/menus.xml").c_str(), text.data(), text.size());
        (void)saves.LoadMenus();
        break;
    default:
        PlatformWriteFileDurably((sFolder + "/favorites.xml").c_str(), text.data(), text.size());
        (void)saves.LoadFavorites();
        break;
    }
    // Whatever was read, the next saves stay inside the save folder under a slot the manager knows.
    const int32_t nSlot = saves.GetCurrentSaveSlot();
    const char* pName = saves.GetCharacterBaseName();
    if (nSlot < 0 || nSlot > 3 || std::strchr(pName, '/') || std::strstr(pName, ".."))
        std::abort();
    return 0;
}
