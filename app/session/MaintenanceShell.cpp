/*
 * Gives the maintenance countdown its access to the text bank, the notification feed and the
 * start-menu pop-up through one static object. Installation hands that object over before it calls
 * CMaintenance::Get(), and each method copes with the text, feed or game it needs being absent.
 */
#include "app/session/MaintenanceShell.h"

#include "app/MainGame.h"
#include "game/data/database/TextTable.h"
#include "online/http/Maintenance.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"

namespace
{
class CMaintenanceShell final : public IMaintenanceShell
{
public:
    const GlyphCode* GetText(int32_t nTextId) const override
    {
        if (const GlyphCode* pText = CTextTable::GetText(nTextId))
            return pText;
        // A text bank without the notice's text still names what is counted down.
        static GlyphCode s_aFallback[32] = {};
        // Filled on the first miss only; being static, the buffer keeps the returned pointer valid
        // after the call.
        if (s_aFallback[0] == kGlyphEnd)
            TextToGlyphs(s_aFallback, "Server maintenance in", 32);
        return s_aFallback;
    }
    bool IsNotificationFeedOn() const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        // The feed counts as on only while its menu is stacked and its object exists.
        return pMenus && pMenus->IsMenuInStack(CHUDNotifications::kMenuIndex) && CHUDNotifications::Get();
    }
    void PostNotification(const GlyphCode* pText, int32_t nKind) override
    {
        if (CHUDNotifications* pFeed = CHUDNotifications::Get())
            pFeed->AddNotification(pText, nullptr, nKind);
    }
    void OpenStartMenuPopup(int32_t nTextId) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPopup(nTextId);
    }
};
CMaintenanceShell s_MaintenanceShell; // main thread
} // namespace

void InstallMaintenanceShell()
{
    CMaintenance::SetShell(&s_MaintenanceShell);
    CMaintenance::Get();
}
