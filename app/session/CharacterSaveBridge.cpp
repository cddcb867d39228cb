// The character save's services as the save manager gives them: its current save slot, success flag,
// count of characters saved and save requests; the "saveId" element keeps the game's own form.
#include "app/session/CharacterSaveBridge.h"

#include "game/player/PersoSaveServices.h"
#include "online/SaveXMLManager.h"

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
};
CCharacterSaveBridge s_Bridge; // main thread
} // namespace

void InstallCharacterSaveBridge()
{
    SetCharacterSaveServices(&s_Bridge);
}
