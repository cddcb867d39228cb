#pragma once
// CMorvaInstanceCustom: an engine instance of the game that no placed game object drives (a scripted or
// standalone instance). It carries a type word (kind in bits 0-4, subtype in bits 5-10; 14 for a plain
// custom instance) and plays the custom keys of its animations itself, at its own position: kind 0 a
// chance sound, kind 1 a random sound of a range with the key's minimum distance, kind 2 camera shakes and
// water effects, kind 7 an unpositioned sound of a range; other kinds nothing. Sound ids pass through an
// optional mapping function. Main thread only.
#include <cstdint>

#include "engine/scene/instance/MorvaInstance.h"

class CMorvaInstanceCustom : public CMorvaInstance
{
public:
    static constexpr uint32_t kTypeCustom = 14;
    using SoundIdMapping = int32_t (*)(int32_t nSoundId);

    CMorvaInstanceCustom() = default;
    ~CMorvaInstanceCustom() override = default;

    // The address of the type word.
    virtual const uint32_t* GetTypeWord() const { return &m_nTypeWord; }
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;
    // Null: the ids as they are.
    void SetSoundIdMapping(SoundIdMapping pfnMapping) { m_pfnMapSoundId = pfnMapping; }

protected:
    uint32_t m_nTypeWord = kTypeCustom;

private:
    int32_t MapSoundId(int32_t nSoundId) const { return m_pfnMapSoundId ? m_pfnMapSoundId(nSoundId) : nSoundId; }

    SoundIdMapping m_pfnMapSoundId = nullptr;
};
