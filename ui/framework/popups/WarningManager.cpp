/*
 * Keeps one warning object per kind and shows, updates, cancels and hides them under a single
 * lock. Create has to run first; until then lookups give null and requests fail quietly. UpdateAll
 * and UpdateOne set the shared menu mode and hand each kind to UpdateLocked, which hides a warning
 * according to the result of its update.
 */
#include "ui/framework/popups/WarningManager.h"

#include "platform/process/CallTrace.h"

namespace ErrorViewer
{

CWarningManager& GetWarningManager()
{
    static CWarningManager s_Manager;
    return s_Manager;
}

void CWarningManager::Create()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_pFactory)
        for (int32_t n = 0; n < e_WarningKindCount; ++n)
            if (CBaseWarning* p = m_pFactory->Get(n); p && p->IsShown())
                p->Hide(); // a held busy flag is given back
    // This assignment destroys the old factory, so the hiding above has to come first.
    m_pFactory = std::make_unique<CWarningFactory>();
    m_pFactory->Create();
}

CBaseWarning* CWarningManager::Show(int32_t nKind)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Get takes no lock. The mutex is not recursive, so code holding it may call Get or
    // UpdateLocked but not another public method.
    CBaseWarning* p = Get(nKind);
    if (!p)
        return nullptr;
    if (p->IsShown())
    {
        p->Retrigger();
        return p;
    }
    return p->Show() ? p : nullptr;
}

CBaseWarning* CWarningManager::IsShown(int32_t nKind)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    CBaseWarning* p = Get(nKind);
    return p && p->IsShown() ? p : nullptr;
}

bool CWarningManager::ShowCustomText(const GlyphCode* pText, bool bRelease)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // The unchecked cast relies on the factory placing a CWarningCustom at this kind.
    auto* p = static_cast<CWarningCustom*>(Get(e_WarningCustom));
    if (!p)
        return false;
    if (p->IsShown())
        p->Retrigger();
    else if (!p->Show())
        return false;
    p->SetText(pText);
    if (bRelease)
        p->Release();
    return true;
}

bool CWarningManager::Cancel(int32_t nKind)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    CBaseWarning* p = Get(nKind);
    auto* pMachine = dynamic_cast<CFadeCommandStateMachine*>(p);
    if (!p || !p->IsShown() || !pMachine)
        return false;
    pMachine->Cancel();
    return true;
}

float CWarningManager::GetOpacity(int32_t nKind)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    CBaseWarning* p = Get(nKind);
    // A shown warning without a fade machine also reports 0.
    const auto* pMachine = dynamic_cast<const CFadeStateMachine*>(p);
    return p && p->IsShown() && pMachine ? pMachine->GetOpacity() : 0.0f;
}

// The caller holds the lock and has checked nKind, which indexes the counters. The count rises
// even for a hidden warning. Result 0 keeps the warning and 1 hides it; any other value, say 2,
// hides it from UpdateOne but not from UpdateAll.
void CWarningManager::UpdateLocked(float fDt, int32_t nKind, bool bAnyResultHides)
{
    ++m_anUpdates[nKind];
    CBaseWarning* p = Get(nKind);
    if (!p || !p->IsShown())
        return;
    const int32_t nResult = p->Update(fDt);
    if (nResult == 1 || (bAnyResultHides && nResult != 0))
        p->Hide();
}

void CWarningManager::UpdateAll(float fDt, bool bMenuMode)
{
    TraceCall("CWarningManager::UpdateAll");
    std::lock_guard<std::mutex> lock(m_Lock);
    m_nMenuMode = bMenuMode ? 1 : 0;
    CBaseWarning::SetMenuMode(bMenuMode);
    for (int32_t n = 0; n < e_WarningKindCount; ++n)
        UpdateLocked(fDt, n, false);
}

void CWarningManager::UpdateOne(float fDt, bool bMenuMode, int32_t nKind)
{
    TraceCall("CWarningManager::UpdateOne");
    if (nKind < 0 || nKind >= e_WarningKindCount)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_nMenuMode = bMenuMode ? 1 : 0;
    // The mode is shared by the warnings, so it is set under the same lock as the update that uses
    // it; otherwise the other thread could switch it in between.
    CBaseWarning::SetMenuMode(bMenuMode);
    UpdateLocked(fDt, nKind, true);
}

int32_t CWarningManager::GetUpdateCount(int32_t nKind)
{
    if (nKind < 0 || nKind >= e_WarningKindCount)
        return 0;
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_anUpdates[nKind];
}

} // namespace ErrorViewer
