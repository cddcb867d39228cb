#pragma once
// What camp buildings hang on their meshes from the level's side: a light source on a bone (lit from the
// effects' light pool while in view) and the breaking pieces of the level-1 mesh. The building's
// presentation makes them through the camp's presentation services. Main thread only.
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/levels/items/LightSource.h"
#include "game/levels/objects/props/BreakablePieces.h"

class CBuildingLight : public IBuildingLight
{
public:
    void Set(const SLightAttachment& setting) override;
    void PlaceAndUpdate(const float* pPosition3) override;
    void SwitchOff() override;
    bool IsOn() const { return m_bOn; }
    const CLightSource& GetSource() const { return m_Source; }

private:
    CLightSource m_Source;
    bool m_bOn = false;
};

class CBuildingPieces : public IBuildingPieces
{
public:
    void Setup(CMorvaInstance& instance, float fMaxLife) override;
    void Update(float fLife, float fMaxLife) override;
    void Release() override { m_Pieces.Release(); }
    const CBreakablePieces& Get() const { return m_Pieces; }

private:
    CBreakablePieces m_Pieces;
};
