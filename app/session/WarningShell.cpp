#include "app/session/WarningShell.h"

#include "app/MainGame.h"
#include "engine/foundation/text/GlyphText.h"
#include "game/data/database/TextTable.h"
#include "net/session/SaveSync.h"
#include "online/stats/Trophy.h"
#include "ui/framework/popups/WarningManager.h"

#include <cstdio>

namespace
{
CTrophy::FWarning s_pfnPreviousTrophyWarning = nullptr;

// The transfer's line while it is busy and the save warning is not up: its caption then the percent, cut
// to the warning's capacity, released so that it fades out once the updates stop. When the transfer ends
// while the save warning is up, the line goes at once.
void ShowTransferProgress(bool bShow, uint32_t nPercent)
{
    ErrorViewer::CWarningManager& manager = ErrorViewer::GetWarningManager();
    const bool bSaveWarning = manager.IsShown(ErrorViewer::e_WarningSaveInProgress) != nullptr;
    if (!bShow)
    {
        if (bSaveWarning)
            manager.Cancel(ErrorViewer::e_WarningCustom);
        return;
    }
    if (bSaveWarning)
        return;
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

// An achievement the platform does not know: its line as the text warning, released.
void ShowTrophyWarning(const char* pText)
{
    GlyphCode aLine[ErrorViewer::kWarningTextCapacity] = {};
    Utf8TextToGlyphs(aLine, pText ? pText : "", std::size(aLine));
    aLine[std::size(aLine) - 1] = kGlyphEnd;
    ErrorViewer::GetWarningManager().ShowCustomText(aLine, true);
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
    s_pfnPreviousTrophyWarning = CTrophy::SetWarningHandler(ShowTrophyWarning);
}

void UninstallWarningViewer()
{
    Network::CSaveSync::Get().m_ShowProgress = nullptr;
    CTrophy::SetWarningHandler(s_pfnPreviousTrophyWarning);
    s_pfnPreviousTrophyWarning = nullptr;
    ErrorViewer::CBaseWarning::SetBusyHook(nullptr);
}
