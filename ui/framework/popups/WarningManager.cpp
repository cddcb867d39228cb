#include "ui/framework/popups/WarningManager.h"

#include "platform/CallTrace.h"

#include <atomic>

namespace ErrorViewer
{
namespace
{
std::atomic<bool> s_abShown[CWarningManager::kKinds] = {};
std::atomic<int32_t> s_anLayerUpdates[CWarningManager::kLayers] = {};

bool InRange(int32_t nKind) { return nKind >= 0 && nKind < CWarningManager::kKinds; }
bool LayerInRange(int32_t nLayer) { return nLayer >= 0 && nLayer < CWarningManager::kLayers; }
} // namespace

void CWarningManager::Create()
{
    for (std::atomic<bool>& bShown : s_abShown)
        bShown.store(false);
}

bool CWarningManager::Show(int32_t nKind)
{
    if (!InRange(nKind))
        return false;
    s_abShown[nKind].store(true);
    return true;
}

bool CWarningManager::Hide(int32_t nKind)
{
    if (!InRange(nKind))
        return false;
    s_abShown[nKind].store(false);
    return true;
}

bool CWarningManager::IsShown(int32_t nKind) { return InRange(nKind) && s_abShown[nKind].load(); }

bool CWarningManager::UpdateAll(int32_t nLayer)
{
    if (!LayerInRange(nLayer))
        return false;
    TraceCall("CWarningManager::UpdateAll");
    s_anLayerUpdates[nLayer].fetch_add(1);
    return true;
}

bool CWarningManager::UpdateOne(int32_t nLayer, float fSeconds)
{
    (void)fSeconds; // the warnings' fades come with their drawing
    if (!LayerInRange(nLayer))
        return false;
    TraceCall("CWarningManager::UpdateOne");
    s_anLayerUpdates[nLayer].fetch_add(1);
    return true;
}

int32_t CWarningManager::GetUpdateCount(int32_t nLayer)
{
    return LayerInRange(nLayer) ? s_anLayerUpdates[nLayer].load() : 0;
}

} // namespace ErrorViewer
