#include "app/session/CustomisationPreview.h"

#include "app/MainGame.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/entities/entity/GameEntity.h"
#include "game/player/character/Personnage.h"
#include "game/player/presentation/PersoApparenceComponent.h"
#include "online/Trophy.h"
#include "ui/frontend/MenuPlayerCustomization.h"
#include "ui/framework/menus/MenuList.h"

namespace
{
constexpr int32_t kCustomisationMenu = 38;

class CShellCustomisationPreview : public ICustomisationPreview
{
public:
    bool IsOnTop() const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && pMenus->GetTopMenu() == kCustomisationMenu;
    }
    void SetPreviewInstance(CMorvaInstance* pInstance) override { m_pInstance = pInstance; }
    CMorvaInstance* m_pInstance = nullptr; // not owned: the appearance component's
};
CShellCustomisationPreview s_Preview; // main thread
CMenuPlayerCustomization::SShellHooks s_PreviousCustoHooks;

// The character's preview instance drawn with its hair and beard (the appearance's message 163).
void DrawCustomisationPreview(CGameEntity* pCharacter, float)
{
    CMorvaInstance* pInstance = s_Preview.m_pInstance;
    if (pCharacter && pInstance)
        pCharacter->SendDrawMessage(CPersoComponent_Apparence::kDrawPreviewAccessories, &pInstance,
                                    int32_t(sizeof(pInstance)));
}

// The first local player's controller pressure of a goal.
float CustomisationPressure(int32_t nGoal)
{
    const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
    const CPaddleManager* pPads = CPaddleManager::Get();
    return pFirst && pPads && pFirst->GetPadIndex() >= 0 ? pPads->GetPressure(pFirst->GetPadIndex(), nGoal) : 0.0f;
}
} // namespace

void InstallCustomisationPreview()
{
    CPersoComponent_Apparence::SetCustomisationPreview(&s_Preview);
    CMenuPlayerCustomization::SShellHooks hooks;
    hooks.pfnAskConfirmation = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPage(nTextId, pfnAnswer);
    };
    hooks.pfnTriggerTrophy = [](int32_t nTrophy) { CTrophy::Trigger(nTrophy); };
    hooks.pfnReturnToPlay = [] {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(1);
    };
    hooks.pfnDrawPreview = DrawCustomisationPreview;
    hooks.pfnIsPadPlayer = [] {
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst && !pFirst->IsKeyboardMouseMode();
    };
    hooks.pfnGetPressure = CustomisationPressure;
    s_PreviousCustoHooks = CMenuPlayerCustomization::SetShellHooks(hooks);
}

void UninstallCustomisationPreview()
{
    if (CPersoComponent_Apparence::GetCustomisationPreview() == &s_Preview)
        CPersoComponent_Apparence::SetCustomisationPreview(nullptr);
    s_Preview.m_pInstance = nullptr;
    CMenuPlayerCustomization::SetShellHooks(s_PreviousCustoHooks);
}

CMorvaInstance* GetCustomisationPreviewInstance()
{
    return s_Preview.m_pInstance;
}
