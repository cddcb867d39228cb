// The character save's services as the save manager gives them: its current save slot, success flag,
// count of characters saved and save requests; the "saveId" element keeps the game's own form. The
// achievement lists are the achievement progress's, read with the player's quest states.
// And what the save manager saves: the camp document (the camp manager, then the registered saved objects),
// the local players' characters, the session facts a save depends on, the slot names and the data-file
// cipher.
#include "app/session/CharacterSaveBridge.h"

#include "app/session/AchievementData.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/SaveSlots.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/player/save/PersoSaveServices.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "online/stats/AchievementProgress.h"
#include "online/account/SaveGameContent.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <tinyxml2.h>
#include <utility>
#include <vector>

namespace
{
class CCharacterSaveBridge final : public ICharacterSaveServices
{
public:
    int32_t GetCurrentSaveSlot() const override { return CSaveXMLManagerPC::Get().GetCurrentSaveSlot(); }
    void SetCurrentSaveSlot(int32_t nSlot) override { CSaveXMLManagerPC::Get().SetCurrentSaveSlot(nSlot); }
    void SetSaveSucceeded(bool bSucceeded) override { CSaveXMLManagerPC::Get().SetSaveSucceeded(bSucceeded); }
    bool HasSaveSucceeded() const override { return CSaveXMLManagerPC::Get().HasSaveSucceeded(); }
    void CountCharacterSaved() override { CSaveXMLManagerPC::Get().CountCharacterSaved(); }
    int32_t GetCharactersSaved() const override { return CSaveXMLManagerPC::Get().GetCharactersSaved(); }
    void RequestSaveCharacter(int32_t nSlot) override
    {
        if (nSlot >= 0)
            CSaveXMLManagerPC::Get().RequestSaveCharacter(nSlot);
    }
    // The slot's file through the save manager (its backup when the file is corrupted); recorded as the
    // last used slot when read.
    bool ReadCharacterDocument(int32_t nSlot, tinyxml2::XMLDocument& doc) override
    {
        if (nSlot < 0 || nSlot >= CSaveXMLManagerPC::kSlotCount)
            return false;
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        saves.SetCurrentSaveSlot(nSlot);
        if (!saves.LoadCharacterFile(doc, true))
            return false;
        saves.WriteLastUsed();
        return true;
    }
    void LoadAchievementStats(const tinyxml2::XMLElement* pStats, const CPersonnage& player) override
    {
        const auto& questMap = player.GetQuestMap();
        const std::vector<std::pair<uint32_t, int32_t>> questStates(questMap.begin(), questMap.end());
        CAchievementProgress::Get().Load(pStats, questStates);
    }
    void SaveAchievementStats(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& stats) override
    {
        CAchievementProgress::Get().Save(doc, stats);
    }
};
CCharacterSaveBridge s_Bridge; // main thread


bool IsLocalSessionPlayer(const CPersonnage& player)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    return !pPlayers || pPlayers->IsLocalCharacter(&player);
}

class CSaveGameContent final : public ISaveGameContent
{
public:
    bool IsValid() override
    {
        for (int32_t i = 0; i < CSavedObjectXML::GetSavedObjectCount(); ++i)
            if (CSavedObjectXML* pObject = CSavedObjectXML::GetSavedObject(i); pObject && !pObject->IsValid())
                return false;
        return true;
    }
    void SaveBase(tinyxml2::XMLDocument& document) override
    {
        // The camp entity writes the level's time of day with the camp ("nightDayInfo" under its level element).
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->SaveXML(document);
        for (int32_t i = 0; i < CSavedObjectXML::GetSavedObjectCount(); ++i)
            if (CSavedObjectXML* pObject = CSavedObjectXML::GetSavedObject(i))
                pObject->SaveBase(document);
    }
    void LoadBase(tinyxml2::XMLDocument& document) override
    {
        // The camp entity reads the level's time of day in the camp level only (a raid keeps its own).
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->LoadXML(document);
        for (int32_t i = 0; i < CSavedObjectXML::GetSavedObjectCount(); ++i)
            if (CSavedObjectXML* pObject = CSavedObjectXML::GetSavedObject(i))
                pObject->LoadBase(document);
    }
    void SaveCharacter(tinyxml2::XMLDocument& document) override
    {
        for (int32_t i = 0; i < CSavedObjectXML::GetSavedObjectCount(); ++i)
            if (CSavedObjectXML* pObject = CSavedObjectXML::GetSavedObject(i))
                pObject->SaveCharacter(document);
        // Each player writes itself only when its save slot is the manager's current one.
        ForEachLocalPlayer([&](CPersonnage& player) { player.SaveCharacter(document); });
    }
    void LoadCharacter(tinyxml2::XMLDocument& document) override
    {
        for (int32_t i = 0; i < CSavedObjectXML::GetSavedObjectCount(); ++i)
            if (CSavedObjectXML* pObject = CSavedObjectXML::GetSavedObject(i))
                pObject->LoadCharacter(document);
        ForEachLocalPlayer([&](CPersonnage& player) { player.LoadCharacter(document); });
    }
    bool IsLevelClosing() const override { return MainGameIsClosing(); }
    bool IsCampLevel() const override { return MainGameGetLevelKind() == e_LevelKind_Camp; }
    // Network play has no separate play mode yet: every game is the local one.
    bool IsLocalGame() const override { return true; }
    int32_t CountLocalPlayersInSlot(int32_t nSlot) const override
    {
        int32_t nCount = 0;
        ForEachLocalPlayer([&](CPersonnage& player) { nCount += player.GetSaveSlot() == nSlot ? 1 : 0; });
        return nCount;
    }
    // The save manager asks on the loading thread too: the registry's published top, not the registry.
    bool IsConnectScreenOnTop() const override { return GetPublishedTopMenu() == kMenuConnectSession; }
    void ShowStartMenuError(uint32_t nTextId) override { MainGameShowStartMenuError(nTextId); }
    bool MakeSlotName(char* pName, size_t nSize, int32_t nSlotNumber) const override
    {
        return MakeSlotSavePath(pName, nSize, nSlotNumber);
    }
    void CipherBytes(void* pBytes, size_t nLength, const char* pStoredPath) override
    {
        RC4Transform(pBytes, pBytes, nLength, pStoredPath);
    }

private:
    template <typename Visit>
    static void ForEachLocalPlayer(Visit&& visit)
    {
        const CGameSession* pSession = CGameSession::Get();
        for (int32_t i = 0; pSession && i < pSession->GetPlayerCount(); ++i)
            if (CPersonnage* pPlayer = pSession->GetPlayer(i); pPlayer && IsLocalSessionPlayer(*pPlayer))
                visit(*pPlayer);
    }
};
CSaveGameContent s_Content; // main thread, or the loading-screen thread under the manager's lock
} // namespace

void InstallCharacterSaveBridge()
{
    SetCharacterSaveServices(&s_Bridge);
    CSaveXMLManagerPC::Get().SetContent(&s_Content);
    InstallAchievementData();
}
