#include "app/session/WarningShell.h"

#include "app/MainGame.h"
#include "engine/foundation/text/GlyphText.h"
#include "game/data/database/TextTable.h"
#include "net/SaveSync.h"
#include "ui/framework/popups/WarningManager.h"

#include <cstdio>

namespace
{
// The transfer's line: its caption then the percent, cut to the warning's capacity.
void ShowTransferProgress(bool bShow, uint32_t nPercent)
{
    ErrorViewer::CWarningManager& manager = ErrorViewer::GetWarningManager();
    if (!bShow)
    {
        manager.Cancel(ErrorViewer::e_WarningCustom);
        return;
    }
    GlyphCode aLine[ErrorViewer::kWarningTextCapacity] = {};
    size_t n = 0;
    if (const GlyphCode* pCaption = CTextTable::GetText(int32_t(Network::CSaveSync::kProgressText)))
        for (; n + 1 < std::size(aLine) && pCaption[n] != kGlyphEnd; ++n)
            aLine[n] = pCaption[n];
    char aPercent[16];
    std::snprintf(aPercent, sizeof aPercent, " % 3d%%", int(nPercent > 100 ? 100 : nPercent));
    TextToGlyphs(aLine + n, aPercent, std::size(aLine) - n);
    manager.ShowCustomText(aLine, true);
}
} // namespace

void InstallWarningViewer()
{
    ErrorViewer::GetWarningManager().Create();
    ErrorViewer::CBaseWarning::SetBusyHook([](uint32_t nFlag, bool bSet) {
        if (CMainGame* pGame = GetMainGame())
        {
            if (bSet)
                pGame->SetBusyFlags(nFlag);
            else
                pGame->ClearBusyFlags(nFlag);
        }
    });
    Network::CSaveSync::Get().m_ShowProgress = ShowTransferProgress;
}

void UninstallWarningViewer()
{
    Network::CSaveSync::Get().m_ShowProgress = nullptr;
    ErrorViewer::CBaseWarning::SetBusyHook(nullptr);
}
