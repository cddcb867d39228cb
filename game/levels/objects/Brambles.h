#pragma once
// CRonces: a bramble patch. Its reset joins the level's list; it is hidden once stopped until the level
// load shows every patch of the list. Main thread.
#include <cstdint>

#include "game/levels/instances/GameObject.h"

class CRonces : public CInstance_Game
{
public:
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 42;
    static constexpr uint32_t kMsgHide = 470;

    ~CRonces() override;
    const char* GetClassName() const override { return "CRonces"; }
    // Base reset, then joins the list; kind 9 subtype 42, seen in every view.
    void Reset() override;
    // Base stop, then hidden.
    void StopAnimation() override;
    // 470 hides the engine instance and rebuilds its draw callbacks; answers false. Others: the base's.
    bool HandleMessage(const SWorldEvent* pEvent) override;

    // Every patch of the list becomes visible, its engine instance too.
    static void ShowAll();
    static int32_t GetCount();

private:
    CRonces* m_pNext = nullptr; // the level's list
    bool m_bListed = false;
};
