#pragma once
// Light sources: placed level items ("light") that light their surroundings with a point light borrowed
// from the effects' light pool (LevelEffects.h) while their sphere of influence (radius far + 100) is in view 0. A light
// source may carry a lamp mesh, follow the day-and-night cycle, blink on a fixed cycle or flicker at random.
// At most 100 light sources hold a pool light at any time; the list of those that do is culled each frame.
// Main thread only.
#include <cstdint>
#include <memory>

#include "game/levels/items/LevelItems.h"

class CLightSource : public CEditorItem
{
public:
    static constexpr int32_t kMaxLit = 100;

    // No camera-hole test, not part of the navigation build.
    CLightSource();
    // Leaves the list and gives its pool light back.
    ~CLightSource() override;
    std::unique_ptr<CEditorItem> Clone() const override;
    // "file" (the lamp mesh, through the mesh cache), "far", "near", "int", "r", "g", "b", "shadow", "day",
    // "blinkOn", "blinkOff", "blinkFade", "blinkAppear" when present (a malformed number is logged and keeps
    // the value), then the children read the element. True.
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // Per frame while its block is in view: takes a pool light when its sphere is in view and one is free,
    // else follows the day, the blink cycle or the flicker.
    void Update() override;

    // Inactive from now on; the pool light given back.
    void SwitchOff();
    // Gives back the pool light of every listed light source whose sphere left view 0.
    static void CullLights();
    // Empties the list (the level close: the pool lights go with the level).
    static void ClearList();
    static int32_t GetLitCount();

    const void* GetPoolLight() const { return m_pPoolLight; }
    // The factor the last update applied to the intensity (blink and flicker, day).
    float GetLastFactor() const { return m_fLastFactor; }

    bool m_bActive = true;
    bool m_bFlicker = false;
    bool m_bShadow = false;
    bool m_bDay = true;
    float m_fFar = 600.0f;
    float m_fNear = 300.0f;
    float m_fIntensity = 1.5f;
    float m_fBlinkOn = 0.0f;
    float m_fBlinkOff = 0.0f;
    float m_fBlinkFade = 0.0f;
    float m_fBlinkAppear = 0.0f;
    float m_aColour[3] = {1.0f, 1.0f, 1.0f};

private:
    CLightSource(const CLightSource& other);
    bool TakePoolLight(const SVec3& vAt);
    void LeaveList();
    bool IsSphereInView(const SVec3& vAt) const;

    float m_fBlinkTimer = 0.0f;
    float m_fFlickerTimer = 0.0f;
    float m_fFlickerPeriod = 0.0f;
    float m_fFlickerFrom = 0.0f;
    float m_fFlickerTo = 0.0f;
    float m_fLastFactor = 0.0f;
    void* m_pPoolLight = nullptr; // a light of the effects' pool
};

// The blink factor at t seconds into a cycle of appear A, on N, fade F and off O seconds (t below the
// cycle's length): rising over A, 1 over N, falling over F, 0 over O.
float LightBlinkFactor(float t, float fAppear, float fOn, float fFade, float fOff);
