#pragma once
// CMorvaInstanceCustom: an engine instance of the game that no placed game object drives (a scripted or
// standalone instance). It carries a type word (kind in bits 0-4, subtype in bits 5-10; 14 for a plain
// custom instance) and handles the custom keys of its animations itself; the keys' sounds and effects
// come with the positioned game sounds, until then they are let go. Main thread only.
#include <cstdint>

#include "engine/scene/instance/MorvaInstance.h"

class CMorvaInstanceCustom : public CMorvaInstance
{
public:
    static constexpr uint32_t kTypeCustom = 14;

    CMorvaInstanceCustom() = default;
    ~CMorvaInstanceCustom() override = default;

    // The address of the type word.
    virtual const uint32_t* GetTypeWord() const { return &m_nTypeWord; }
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;

protected:
    uint32_t m_nTypeWord = kTypeCustom;
};
