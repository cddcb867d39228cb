#pragma once
// CInstance_Game: the base of every game object placed in a level and of every character. It is a skinned
// instance with what all gameplay objects share: a fade between opaque and invisible (the hidden flag 0x40
// follows it), the custom keys of its animations (sounds, camera shakes, water effects, time scale),
// helper matrices, the link to its engine instance in the level's engine-instance table, lights that
// follow helpers, visibility tied to two level events, a game type word and XML saving. Every operation
// that needs the engine instance tolerates a handle without one. Each class of placed level object derives
// from it. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/scene/instance/InstancePolygonal.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/levels/instances/InstanceLightManager.h"

struct SAnimCustomKey;
class CAnimPlayer;
class CMorvaInstance;
class CInstance_Game_VisibleInterface;

// What the custom keys of kind 2 ask of the effects and of the main game; the shell installs them (without
// them those keys do nothing).
struct SInstanceKeyEffects
{
    // A camera shake of camera 0 at that intensity for that many seconds, from a position (radius 0 or no
    // position: not positioned).
    void (*pfnCameraShake)(const float* pPosition, float fStrength, float fDuration, float fRadius) = nullptr;
    // The water effects at a position (moved to the water level there).
    void (*pfnWaterEffects)(const float* pPosition) = nullptr;
    // The main game's time scale.
    void (*pfnSetTimeScale)(float fScale) = nullptr;
};

class CInstance_Game : public CInstance_Polygonal, public CSavedObjectXML
{
public:
    static constexpr uint32_t kHiddenFlag = 0x40;
    static constexpr uint32_t kOutOfCellsFlag = 0x20; // kept out of the world's cells: not relinked
    // How far above its place an object standing on the floor is looked up when linked: on the floor itself
    // no floor lies under it, and the collision of the moving instances skips one left without a floor.
    static constexpr float kFloorLookupLift = 20.0f;

    CInstance_Game();
    ~CInstance_Game() override;

    // Polygonal reset, then the game side's: not paused, fade 0 at speed 100, screen query and two-view
    // restriction on, shown by events.
    void Reset() override;
    // Polygonal stop, then shown, fade 0, speed 0, animation cleared; relinked at its position unless kept
    // out of the cells.
    void StopAnimation() override;
    // Flag 1: the transform goes to the engine instance, which updates with 1; flag 4: it updates with 4.
    // The skeleton frame stamp becomes the current frame.
    void UpdateSkeleton(uint32_t nFlags) override;
    // Light manager, then the network visibility object's frame hook.
    virtual void UpdateLights();
    virtual void DrawOverlays();
    // Per frame: the fade (see SetTargetFade, HalfFade) and the last update frame.
    virtual void Update();
    // The engine instance's view mask (two views at most with the two-view restriction); 0 without one.
    virtual uint32_t UpdateAnimation();
    // Once a frame, after the skeleton's build phase, for an object whose draw flags ask for lighting: the
    // views that UpdateAnimation finds are the ones that may see it, and the skinned instance's visibility
    // test (ComputeVisibility, about its engine instance's bounding sphere) keeps those that do and takes the
    // frame's light record of a seen object; an object no view sees has none. Returns the views; 0 (and
    // nothing done) for an object that asks for no lighting.
    uint32_t UpdateVisibility();
    // The object's game part; null for plain engine instances, which are no CInstance_Game.
    virtual CInstance_Game* GetGamePart() { return this; }
    virtual const char* GetClassName() const { return "CInstance_Game"; }
    // The game type word: kind in bits 0-4 (1 player character, 3 NPC), subtype in bits 5-10.
    virtual uint32_t* GetTypeWord() { return &m_nTypeWord; }
    // When the tag is one of the four tag bytes and the instance is in the world: appends the position.
    virtual void CollectTaggedPosition(uint8_t nTag, float (*pPoints)[3], int32_t* pCount);
    virtual void SetFadeSpeed(float fSpeed) { m_fFadeSpeed = fSpeed; }
    // The target fade (0 opaque .. 1 invisible); immediate: the fade level jumps to it.
    virtual void SetTargetFade(float fLevel, bool bImmediate);
    // Fades towards 0.5 at speed 4 while called every frame, back to 0 otherwise.
    virtual void HalfFade();
    virtual void CopyPosition(float* pOut3) const;
    // Squared distance on the 640 x 480 screen of camera 0 to the point above the position by the pick
    // height; 99999.9 without screen query, 1e8 behind the camera.
    virtual float GetScreenDistance2(float x, float y);
    // The engine instance's animation player, else the shared animation bank (made on first use).
    virtual CAnimPlayer* GetAnimationBank();
    // Characters pick their own voice's sound.
    virtual int32_t MapSoundId(int32_t nSoundId) { return nSoundId; }
    // Mode 0 asks for the blend, any other mode for the alternate blend; both over 0.2 s.
    virtual void GetAnimationBlend(bool* pBlend, bool* pAlternate, float* pTime, int32_t nFrom, int32_t nTo,
                                   int32_t nMode);
    // The point through the helper's pose matrix and through its inverse; zero without engine instance.
    virtual void HelperToWorld(float* pOut3, const float* pPoint3, int32_t nHelper);
    virtual void WorldToHelper(float* pOut3, const float* pPoint3, int32_t nHelper);
    virtual void RemoveFromWorld() { UnlinkFromCell(); }
    // A network event addressed to the object's visibility object that it does not handle itself; true
    // when the object took it.
    virtual bool OnInstanceNetworkEvent(int32_t /*nEventId*/, const void* /*pData*/, int32_t /*nLength*/)
    {
        return false;
    }
    // A custom key of an animation the engine instance plays.
    using CInstance_Polygonal::OnMocapCustomKey;
    virtual void OnMocapCustomKey(const SAnimCustomKey& key);
    // The frame update's steps: 3 UpdateSkeleton (with the phase as flags), 4 UpdateLights, 6 DrawOverlays,
    // 7 Update; others ignored. Counted per slot.
    void UpdateSlot(int32_t nSlot, int32_t nPhase) override;

    // ---- non-virtual ----
    CMorvaInstance* GetEngineInstance() const;
    void SetEngineHandle(uint32_t nHandle) { m_nEngineHandle = nHandle; }
    uint32_t GetEngineHandle() const { return m_nEngineHandle; }
    // -1 when the name or the engine instance is unknown.
    int32_t FindHelperIndex(const char* pName) const;
    // The helper's current world matrix transposed (rotation columns, translation last) when its skeleton
    // was computed in this render frame; the identity otherwise.
    void GetHelperMatrix(float* pOut12, int32_t nHelper) const;
    // Gives the helper the matrix and carries every node below it along.
    void MoveHelperSubtree(int32_t nHelper, const float* pMatrix12);
    void RefreshShownByEvents();
    // No appear event or it fired, and no disappear event or it did not; an event number above 255 has
    // no record and counts as absent.
    bool IsShownByEvents() const;
    void SetShownByEventNumbers(int16_t nAppear, int16_t nDisappear)
    {
        m_nAppearEvent = nAppear;
        m_nDisappearEvent = nDisappear;
    }
    // The glow and fade that remains and placement previews are drawn with: a level of 0 or below draws
    // plainly again, a level below 1 glows at that level, a level of 1 or more draws transparent with the
    // alpha (0 invisible). nSubMesh -1 means every sub-mesh.
    void SetGlow(float fLevel, float fAlpha, int32_t nSubMesh, bool bTransparency);
    // The engine instance's "TRANSPARENCY_TYPE" render value (its draw lists and blending); false (logged)
    // when the handle names no slot of the level's table.
    bool SetTransparencyType(float fType);
    float GetGlowLevel() const { return m_fGlowLevel; }
    float GetGlowAlpha() const { return m_fGlowAlpha; }
    // True when there is no type word, the kind differs, or the subtype is not negative and differs.
    bool IsNotOfType(int32_t nKind, int32_t nSubtype);
    bool IsHidden() const { return (m_nFlags & kHiddenFlag) != 0; }
    float GetFadeLevel() const { return m_fFade; }
    float GetTargetFade() const { return m_fTargetFade; }
    float GetFadeSpeed() const { return m_fFadeSpeed; }
    int32_t GetLastUpdateFrame() const { return m_nLastUpdateFrame; }
    CInstanceLightManager& GetLightManager() { return m_LightManager; }
    // Takes ownership of the network visibility object (a subclass makes one).
    void SetVisibleInterface(std::unique_ptr<CInstance_Game_VisibleInterface> pVisible);
    CInstance_Game_VisibleInterface* GetVisibleInterface() const { return m_pVisible.get(); }

    // Process-wide: the game-paused flag (the main game copies its pause state every frame), the key
    // effects, and the shared animation bank's users.
    static void SetGamePaused(bool bPaused);
    static bool IsGamePaused();
    static void SetKeyEffects(const SInstanceKeyEffects& effects);
    static const SInstanceKeyEffects& GetKeyEffects();
    // The bank lives while some game instance that asked for it exists.
    static CAnimPlayer* GetSharedAnimationBank();
    // A fixed-mask counter kept masked in memory: stored = ((amount ^ mask) + (stored ^ mask)) ^ mask.
    static void AddMaskedCount(uint32_t* pCounter, uint32_t nAmount);

    static constexpr int32_t kSlots = 8;
    int32_t m_nResetCalls = 0; // main thread
    int32_t m_nStopCalls = 0;
    int32_t m_anSlotUpdates[kSlots] = {};
    int32_t m_nLastSlot3Phase = 0;
    uint32_t m_anLightValues[2] = {0, 0}; // 0: unset
    // True when either of the object's two dynamic light values is set: the frame gathers it into the
    // dynamic light list (with the dynamic flag).
    bool HasDynamicLight() const { return m_anLightValues[0] != 0 || m_anLightValues[1] != 0; }

    uint32_t m_nEngineHandle = 0x12300000; // the engine instance in the level's table; none by default
    uint32_t m_nTypeWord = 0;
    float m_fPickHeight = 0.0f;            // above the position, where screen picking aims
    bool m_bScreenQuery = true;
    bool m_bTwoViewOnly = true;
    uint8_t m_aTags[4] = {0, 0, 0, 0};

    // Game objects alive (constructed, not yet destroyed); main thread.
    static int32_t GetLiveCount();

private:
    void PlayKeySound(int32_t nSoundId, float fVolume, float fPitch, bool bMap);

    float m_fTargetFade = 0.0f;
    float m_fFadeSpeed = 100.0f;
    bool m_bHalfFadeActive = false;
    bool m_bHalfFadeRequested = false;
    int16_t m_nAppearEvent = -1;
    int16_t m_nDisappearEvent = -1;
    bool m_bShownByEvents = true;
    bool m_bUsesSharedBank = false;
    int32_t m_nLastUpdateFrame = -1;
    std::unique_ptr<CInstance_Game_VisibleInterface> m_pVisible;
    CInstanceLightManager m_LightManager;
    float m_fGlowLevel = 0.0f;
    float m_fGlowAlpha = 1.0f;
};

// The game part of any world instance: null for plain engine instances.
CInstance_Game* GetGamePartOf(CKelvarInstance* pInstance);

#define ROOKFIELD_GAME_OBJECT_CLASS(Name)                              \
    class Name : public CInstance_Game                                 \
    {                                                                  \
    public:                                                            \
        const char* GetClassName() const override { return #Name; }   \
    }
