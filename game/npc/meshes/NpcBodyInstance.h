#pragma once
// CNpcBodyInstance: the engine instance of an NPC's body. The custom keys of the body's animations are the
// character's animation events: each one goes to the NPC character that shows the body, which turns the
// component keys (8, 12, 13, 16) into draw messages to its components (bone effects, finishing moves) and
// plays the others (sounds) itself. Without a character the keys are dropped. Main thread only.
#include "engine/scene/instance/MorvaInstance.h"

class CInstance_Game;

class CNpcBodyInstance : public CMorvaInstance
{
public:
    CNpcBodyInstance() = default;
    ~CNpcBodyInstance() override = default;

    // The character that owns the mesh component holding this body (not owned; it outlives the body).
    void SetCharacter(CInstance_Game* pCharacter) { m_pCharacter = pCharacter; }
    CInstance_Game* GetCharacter() const { return m_pCharacter; }

    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;

private:
    CInstance_Game* m_pCharacter = nullptr;
};
