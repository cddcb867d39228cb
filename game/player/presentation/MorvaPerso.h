#pragma once
// CMorvaPerso: the skinned render instance of a player character. It plays as any render instance, with
// three answers taken from its owning player: the blend of a new animation on row 0 (the player's
// transition table), the animation custom keys of kinds 0 and 3 (the player's custom-key handler; other
// kinds are ignored) and, after each animation step, the player's layer synchronisation (the run layer in
// step with the walk layer). An instance without a player plays as a plain render instance. Main thread
// only.
#include <cstdint>

#include "engine/scene/instance/MorvaInstance.h"

class CPersonnage;

class CMorvaPerso : public CMorvaInstance
{
public:
    static constexpr int32_t kCustomKeyEvent = 0;
    static constexpr int32_t kCustomKeySound = 3;

    explicit CMorvaPerso(CPersonnage* pOwner) : m_pOwner(pOwner) {}
    ~CMorvaPerso() override = default;
    CMorvaPerso(const CMorvaPerso&) = delete;
    CMorvaPerso& operator=(const CMorvaPerso&) = delete;

    CPersonnage* GetOwner() const { return m_pOwner; }

    // Row 0: the player's transition blend (kind 0); other rows start without a blend.
    void OnAnimChange(bool& bStartPlayerFade, bool& bStartRowFade, float& fDuration, int32_t nPrevAnim,
                      int32_t nNewAnim, int32_t nRow) override;
    // Kinds 0 and 3 go to the player; the others are not the player's.
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;
    // The render item and the animation step, then the player's layers are brought in step.
    void Update(uint32_t nFlags) override;

private:
    CPersonnage* m_pOwner; // not owned; outlives its instances
};
