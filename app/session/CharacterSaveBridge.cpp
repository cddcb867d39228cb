// The character save's services as the save manager gives them: its current save slot, success flag,
// count of characters saved and save requests; the "saveId" element keeps the game's own form. The
// achievement lists are the achievement progress's, read with the player's quest states.
#include "app/session/CharacterSaveBridge.h"

#include "app/session/AchievementData.h"
#include "game/player/save/PersoSaveServices.h"
#include "game/player/character/Personnage.h"
#include "online/AchievementProgress.h"
#include "online/SaveXMLManager.h"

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
} // namespace

void InstallCharacterSaveBridge()
{
    SetCharacterSaveServices(&s_Bridge);
    InstallAchievementData();
}
