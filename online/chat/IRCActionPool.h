#pragma once
// The chat actions the game knows, read from "Interactions.xml" at start-up, owned here; the weighted pick
// chooses the next one to run.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "online/chat/IRCAction.h"

class CIRCActionPool
{
public:
    static constexpr size_t kReserved = 100;
    static constexpr const char* kFileName = "Interactions.xml";

    CIRCActionPool();
    ~CIRCActionPool();
    CIRCActionPool(const CIRCActionPool&) = delete;
    CIRCActionPool& operator=(const CIRCActionPool&) = delete;

    // Reads every "Poll" under the root "Interactions" of the text; false (the pool unchanged) when the
    // text does not parse or has no such root.
    bool Load(const char* pText, size_t nLength);
    void Add(CIRCAction* pAction);
    void Clear();
    CIRCAction* PickByCategory(CIRCAction::ECategory::Type eCategory) const;
    CIRCAction* PickByName(const char* pName) const;
    int32_t Count() const { return static_cast<int32_t>(m_Actions.size()); }
    CIRCAction* Get(int32_t i) const;

private:
    CIRCAction* Pick(const std::function<bool(const CIRCAction&)>& accept) const;
    std::vector<CIRCAction*> m_Actions;
};
