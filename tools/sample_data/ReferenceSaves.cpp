/*
 * Produces the two reference camp saves and one sample character slot as enciphered files under
 * the data root. The camp texts come from a live camp manager, borrowed if one exists and
 * otherwise created just for the call, while the character is a fixed XML text. Each writer logs
 * its failures and reports them through its result.
 */
#include "tools/sample_data/ReferenceSaves.h"
#include "tools/sample_data/SampleData.h"

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/data/database/EncipheredFiles.h"
#include "online/http/SaveHttp.h"

#include <tinyxml2.h>

namespace SampleData
{
namespace
{
constexpr const char* kReferenceNames[2] = {kSaveReferenceName0, kSaveReferenceName1};
constexpr int32_t kPlayedCampLevel = 2;
constexpr int32_t kPlayedCampProgression = 1;
} // namespace

std::string ReferenceCampText(int nIndex)
{
    if (nIndex < 0 || nIndex > 1)
        return {};
    // A camp of its own (no level pool here): made, saved and destroyed again.
    const bool bHadCamp = CCampManager::Get() != nullptr;
    // Only a camp created here is destroyed at the end; one that was already running belongs to
    // the caller.
    if (!bHadCamp)
        CCampManager::Create();
    CCampManager* pCamp = CCampManager::Get();
    CGameEntity* pEntity = pCamp ? pCamp->GetCampEntity() : nullptr;
    std::string text;
    if (pEntity)
    {
        if (nIndex == 1)
        {
            auto* pLevel = static_cast<CGameComponent_GlobalLevel*>(
                pEntity->GetComponent(CGameEntity_CampManager::kIndexGlobalLevel));
            // Without the level component or its gameplay part, the camp is still saved, at the
            // level it has.
            if (pLevel && pLevel->Gameplay())
                pLevel->Gameplay()->Set(kPlayedCampLevel, kPlayedCampProgression);
        }
        // As the save manager writes a camp: an empty document filled by the camp, printed indented.
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        pCamp->SaveXML(document);
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);
        // CStrSize counts the terminating null, so a size of 1 means nothing was printed, and the
        // copy takes one character less.
        if (printer.CStrSize() > 1)
            text.assign(printer.CStr(), size_t(printer.CStrSize() - 1));
    }
    if (!bHadCamp)
        CCampManager::Destroy();
    return text;
}

bool WriteReferenceSaves(const std::filesystem::path& root)
{
    bool bOk = true;
    std::error_code error;
    // The error is not read here: the result rests on the file writes below.
    std::filesystem::create_directories(root / kDocumentsFolder, error);
    for (int i = 0; i < 2; ++i)
    {
        const std::string sText = ReferenceCampText(i);
        const std::string sPath = (root / kDocumentsFolder / kReferenceNames[i]).string();
        // An empty text means that no camp could be saved, and it counts as a failure instead of
        // leaving an empty file. The loop goes on, so one failed reference does not keep the other
        // from being written.
        if (sText.empty() || !WriteCipheredFile(sPath.c_str(), sText.data(), sText.size()))
        {
            LogPrintf("sample data: the reference save %s cannot be written\n", sPath.c_str());
            bOk = false;
        }
    }
    return bOk;
}

bool WriteSampleCharacterSlot(const std::filesystem::path& root)
{
    // What the character loader reads back: experience, level, life, the quick item and the save counter.
    static constexpr char kCharacter[] = "<character>\n"
                                         "    <XP value=\"1200\"/>\n"
                                         "    <globalLevel level=\"3\"/>\n"
                                         "    <life percent=\"0.8\"/>\n"
                                         "    <quickInventory name=\"ID_MEDKIT\"/>\n"
                                         "    <saveId value=\"1\"/>\n"
                                         "</character>\n";
    const std::filesystem::path path = root / kSampleCharacterSlotFile;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // An existing folder sets no error, so only a real failure stops the write. The size leaves
    // out the literal's terminating null.
    if (error || !WriteCipheredFile(path.string().c_str(), kCharacter, sizeof(kCharacter) - 1))
    {
        LogPrintf("sample data: the character slot %s cannot be written\n", path.string().c_str());
        return false;
    }
    return true;
}
} // namespace SampleData
