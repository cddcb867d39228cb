/*
 * Keeps one shown flag per kind in an array that Show, Hide and IsShown reach through the same
 * range check.
 */
#include "ui/framework/WarningManager.h"

namespace ErrorViewer
{
namespace
{
bool s_abShown[CWarningManager::kKinds] = {}; // main thread

bool InRange(int32_t nKind) { return nKind >= 0 && nKind < CWarningManager::kKinds; }
} // namespace

void CWarningManager::Create()
{
    for (bool& bShown : s_abShown)
        bShown = false;
}

bool CWarningManager::Show(int32_t nKind)
{
    if (!InRange(nKind))
        return false;
    // Showing a kind that is already shown changes nothing and still answers true.
    s_abShown[nKind] = true;
    return true;
}

bool CWarningManager::Hide(int32_t nKind)
{
    if (!InRange(nKind))
        return false;
    s_abShown[nKind] = false;
    return true;
}

bool CWarningManager::IsShown(int32_t nKind) { return InRange(nKind) && s_abShown[nKind]; }

} // namespace ErrorViewer
