#pragma once
// The effects' answers to the level items (game/levels/level/LevelEffects.h): the level's pool of effect lights,
// the day-and-night factor and the fire-barrel effect. Installed once at start-up. Main thread only.
#include "game/levels/level/LevelEffects.h"

// The fire barrel: a fire effect standing on its effect source. Its flames and light come with the
// particle effects; it keeps where it stands and how long it has burnt.
class CFX_BarrelFire : public CFX_BaseEditor
{
public:
    CFX_BarrelFire() = default;
    void Update(float fSeconds) override;
    std::unique_ptr<CFX_BaseEditor> Clone() const override;
    void SetPosition(const SVec3& vPosition) override { m_vPosition = vPosition; }
    const SVec3& GetPosition() const override { return m_vPosition; }
    float GetBurnTime() const { return m_fBurnTime; }

private:
    SVec3 m_vPosition;
    float m_fBurnTime = 0.0f;
};

// Makes the effects' answers the levels' (SetLevelEffects), the blasts' effects among them.
void InstallLevelEffects();
