#include "app/session/CustomisationPreview.h"

#include "game/player/presentation/PersoApparenceComponent.h"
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
} // namespace

void InstallCustomisationPreview()
{
    CPersoComponent_Apparence::SetCustomisationPreview(&s_Preview);
}

void UninstallCustomisationPreview()
{
    if (CPersoComponent_Apparence::GetCustomisationPreview() == &s_Preview)
        CPersoComponent_Apparence::SetCustomisationPreview(nullptr);
    s_Preview.m_pInstance = nullptr;
}

CMorvaInstance* GetCustomisationPreviewInstance()
{
    return s_Preview.m_pInstance;
}
