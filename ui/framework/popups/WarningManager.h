#pragma once
// ErrorViewer::CWarningManager: the short system warnings shown over everything else (Warnings.h), one
// object per kind made at start-up by the factory. The frame updates and draws every shown warning
// (UpdateAll, menu mode); the loading-screen thread updates kinds 1 and 2 from its own loop while a level
// loads (UpdateOne, loader mode). The frame's input poll does nothing while kind 5 is shown.
//
// Threads: one lock of the manager guards every warning; every operation takes it. The pointers Show and
// IsShown return are for the kinds only the main thread updates (every kind but 1 and 2); the text warning
// has locked helpers (ShowCustomText, Cancel) for callers that only need those.
#include "ui/framework/popups/Warnings.h"

#include <cstdint>
#include <mutex>

namespace ErrorViewer
{

class CWarningManager
{
public:
    // The kind that holds the frame's input poll while it is shown.
    static constexpr int32_t kInputHoldKind = e_WarningPlayerOneDisconnection;

    // Makes the thirteen warnings (again, hidden, when called a second time).
    void Create();
    // The warning of the kind: a hidden one is shown (null when its Show refuses), a shown one
    // retriggered. Null for a kind without an object or before Create.
    CBaseWarning* Show(int32_t nKind);
    // The warning when it exists and is shown, else null.
    CBaseWarning* IsShown(int32_t nKind);
    // Shows the text warning with the text (cut at 511 glyphs) and, with bRelease, lets it fade out after
    // its shown time. False before Create.
    bool ShowCustomText(const GlyphCode* pText, bool bRelease);
    // A shown command warning finishes at its next update; false for a kind that is not shown or has no
    // command machine.
    bool Cancel(int32_t nKind);
    // The opacity of a shown warning (0 when hidden).
    float GetOpacity(int32_t nKind);

    // Each shown warning, kinds 0 to 12 in order, updates (and draws); one that finishes is hidden.
    void UpdateAll(float fDt, bool bMenuMode);
    // The same for one kind.
    void UpdateOne(float fDt, bool bMenuMode, int32_t nKind);
    // Updates the kind has been offered since start-up (0 for a kind outside the range).
    int32_t GetUpdateCount(int32_t nKind);

private:
    CBaseWarning* Get(int32_t nKind) const { return m_pFactory ? m_pFactory->Get(nKind) : nullptr; }
    void UpdateLocked(float fDt, int32_t nKind, bool bAnyResultHides);

    std::mutex m_Lock; // guards everything below and every warning
    std::unique_ptr<CWarningFactory> m_pFactory;
    int32_t m_nMenuMode = 1; // the mode of the last update: 1 menu, 0 loader
    int32_t m_anUpdates[e_WarningKindCount] = {};
};

// The process-wide manager.
CWarningManager& GetWarningManager();

} // namespace ErrorViewer
