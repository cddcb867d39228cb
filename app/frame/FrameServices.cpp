/*
 * Steps the program's network, online and notice services from one constant table, where a row
 * pairs a point of the frame with a function. The frame loop calls StepFrameServices with a point
 * and the frame time; the call walks the table from top to bottom and runs the rows that match, so
 * row order is run order within a point. No state is kept here between calls: the steps reach
 * their services afresh through accessors, globals or free functions.
 */
#include "app/frame/FrameServices.h"

#include "app/frame/EffectWorldFeed.h"
#include "app/startup/GameMain.h"
#include "net/connection/NetworkNotices.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/RoomEvents.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "net/session/SaveSync.h"
#include "online/account/AccountManager.h"
#include "online/http/HttpClient.h"
#include "online/http/Maintenance.h"
#include "online/http/SaveHttp.h"
#include "online/stats/RankBoard.h"
#include "online/stats/StatsSteam.h"
#include "online/chat/TwitchManager.h"
#include "ui/framework/popups/WarningManager.h"

namespace
{
// A row holds a plain function pointer, so a lambda used in the table must capture nothing. Steps
// that need no time take the argument and ignore it.
struct SFrameService
{
    EFrameServicesPoint ePoint;
    void (*pfnStep)(float fFrameSeconds);
};

void StepRankBoards(float fFrameSeconds)
{
    // The pointer is tested before IsAvailable is called on it. Time that passes while the boards
    // are unavailable is not saved up: the next Update gets its own frame's seconds only.
    if (CRankBoardManagerSteam* pBoards = CRankBoardManagerSteam::Get(); pBoards && pBoards->IsAvailable())
        pBoards->Update(fFrameSeconds);
}

void StepHttpClients(float fFrameSeconds)
{
    // The globals are read again on each call, so a client set or cleared between frames is
    // noticed. Null is the one state skipped, so a destroyed client's global must be null by then.
    for (CHttpClient* pClient : {g_pSaveHttpClient, g_pStatsHttpClient, g_pTwitchHttpClient})
        if (pClient)
            pClient->Update(fFrameSeconds);
}

// The list the header documents, in frame order.
constexpr SFrameService kFrameServices[] = {
    {e_FrameServicesBeforeState, [](float) { NetworkRaiseFrameFlag(); }},
    {e_FrameServicesUpdateBegin, [](float) { NetworkGameFrameStep(); }},
    {e_FrameServicesUpdateBegin, [](float) { InstallEffectWorldFeed(); }},
    {e_FrameServicesAfterState, [](float) { CAccountManager::Get().Update(); }},
    {e_FrameServicesAfterState, [](float) { Network::GetLocalConnection().Update(); }},
    {e_FrameServicesAfterState, [](float) { Network::CSaveSync::Get().Update(); }},
    {e_FrameServicesAfterState, [](float fSeconds) { CStatsSteam::Get().Update(fSeconds); }},
    {e_FrameServicesAfterState, [](float fSeconds) { CMaintenance::Get().Update(fSeconds); }},
    {e_FrameServicesAfterState, &StepRankBoards},
    {e_FrameServicesAfterState, &StepHttpClients},
    {e_FrameServicesAfterState, [](float fSeconds) { Network::UpdateNetworkNotices(fSeconds); }},
    {e_FrameServicesAfterState, [](float) { Network::Game::Get().Update(); }},
    {e_FrameServicesAfterState, [](float fSeconds) { ErrorViewer::GetWarningManager().UpdateAll(fSeconds, true); }},
    {e_FrameServicesAfterState, [](float fSeconds) { CTwitchManager::Get().Update(fSeconds); }},
    {e_FrameServicesAfterFrame, [](float) { TickSteamCallbacks(); }},
    {e_FrameServicesAfterFrame, [](float) { SaveHTTP::Update(); }},
    {e_FrameServicesAfterFrame, [](float) { Network::CNetworkRights::Get().UpdateRequests(); }},
    {e_FrameServicesAfterFrame, [](float) { Network::CLobbyController::Get().Update(); }},
    {e_FrameServicesAfterFrame, [](float) { NetworkTick(true); }},
};
} // namespace

// For example, e_FrameServicesUpdateBegin matches two rows: NetworkGameFrameStep runs, then
// InstallEffectWorldFeed. A point without rows does nothing.
void StepFrameServices(EFrameServicesPoint ePoint, float fFrameSeconds)
{
    for (const SFrameService& service : kFrameServices)
        if (service.ePoint == ePoint)
            service.pfnStep(fFrameSeconds);
}
