#pragma once
// The debug animation viewer: a developer tool that replaces the game update while it runs (the main
// game's update mode 1). It shows one registered animated instance at a time, plays the animations of its
// player's anim-set table one after another or frame by frame, changes the play speed and prints the
// animation number, speed and time on the screen log.
//
// An "animation" of the viewer is one entry of the anim-set table: its first frame is the entry's base
// (a global animation index) and its frames are the set's animations; the frame offset picks one of them.
//
// Instances register in a table of 128 (a camp screen for its preview, a player character for its render
// part) through an IAnimViewerInstance adaptor, and unregister before they go. Main thread.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CAnimPlayer;
class CInstance_Polygonal;
class CMorvaInstance;

// What the viewer needs of an animated instance.
class IAnimViewerInstance
{
public:
    virtual ~IAnimViewerInstance() = default;
    virtual CAnimPlayer* GetAnimPlayer() = 0;
    // Speed of the instance's own playback clock.
    virtual void SetAnimSpeed(float fSpeed) = 0;
    // Index of the player whose character this is; -1 for other instances.
    virtual int32_t GetPlayerIndex() const = 0;
    // Puts the instance at the point and links it into the world there.
    virtual void PlaceAt(const SVec3& vPosition) = 0;
    // One frame of the instance alone: animation, skeleton and drawing.
    virtual void RunFrame(float fDt) = 0;
};

// A skinned instance of the world with the animation player that drives it.
class CAnimViewerSkinnedInstance : public IAnimViewerInstance
{
public:
    CAnimViewerSkinnedInstance(CInstance_Polygonal* pInstance, CAnimPlayer* pPlayer)
        : m_pInstance(pInstance), m_pPlayer(pPlayer)
    {
    }
    CAnimPlayer* GetAnimPlayer() override { return m_pPlayer; }
    void SetAnimSpeed(float fSpeed) override;
    int32_t GetPlayerIndex() const override { return -1; } // a world instance is no player's character
    void PlaceAt(const SVec3& vPosition) override;
    void RunFrame(float fDt) override;

private:
    CInstance_Polygonal* m_pInstance;
    CAnimPlayer* m_pPlayer;
    uint32_t m_nFrame = 0;
};

// A render instance (a player character's render part, nPlayerIndex its player; -1 for others) with the
// animation player it owns.
class CAnimViewerRenderInstance : public IAnimViewerInstance
{
public:
    explicit CAnimViewerRenderInstance(CMorvaInstance* pInstance, int32_t nPlayerIndex = -1)
        : m_pInstance(pInstance), m_nPlayerIndex(nPlayerIndex)
    {
    }
    CAnimPlayer* GetAnimPlayer() override;
    void SetAnimSpeed(float) override {} // the render instance plays on its player's clock
    int32_t GetPlayerIndex() const override { return m_nPlayerIndex; }
    void PlaceAt(const SVec3& vPosition) override;
    void RunFrame(float fDt) override;

private:
    CMorvaInstance* m_pInstance;
    int32_t m_nPlayerIndex;
    uint32_t m_nFrame = 0;
};

// What the viewer needs of the session and the frame loop.
class IAnimViewerHost
{
public:
    virtual ~IAnimViewerHost() = default;
    // True when the player index belongs to a player of the session.
    virtual bool IsSessionPlayer(int32_t nPlayerIndex) = 0;
    // Position of the current session player's character; false when there is none.
    virtual bool GetCurrentPlayerPosition(SVec3* pOut) = 0;
    // The rest of a frame for the shown instance alone (camera, display, present).
    virtual void RunFrame(IAnimViewerInstance* pInstance, float fDt) = 0;
};

// Key state of the frame ("pressed" during this frame, "held" down).
class IAnimViewerKeys
{
public:
    virtual ~IAnimViewerKeys() = default;
    virtual bool Pressed(int nKey) const = 0;
    virtual bool Held(int nKey) const = 0;
};

constexpr int kAnimViewerSlots = 128;

// The first free slot, or -1 (nothing stored) when all 128 are used.
int32_t RegisterAnimViewerInstance(IAnimViewerInstance* pInstance);
// Frees the instance's slot; the viewer stops showing it.
void UnregisterAnimViewerInstance(IAnimViewerInstance* pInstance);
IAnimViewerInstance* GetAnimViewerInstance(int32_t nSlot);
// Empties the table and the viewer (level close, tests).
void ResetAnimViewer();

class CAnimViewer
{
public:
    static constexpr float kMaxSpeed = 10.0f;
    // Key codes of the viewer.
    enum EKey
    {
        e_KeyNextAnimation = 80,
        e_KeyNextInstance = 75,
        e_KeyManual = 56,
        e_KeyManualBack = 97,
        e_KeyManualForward = 101,
        e_KeyFine = 65,
        e_KeyFaster = 77, // also a modifier with e_KeyFine
        e_KeySlower = 73,
        e_KeyStepForward = 71,
        e_KeyStepBack = 79,
    };

    void Select(IAnimViewerInstance* pInstance);
    void NextAnimation();
    void StepForward(int32_t n);
    void StepBack(int32_t n);
    void PrintInfo();
    // One frame with keyboard 0's keys, or with the given key state.
    void Frame(float fDt);
    void Frame(float fDt, const IAnimViewerKeys& keys);

    // The viewer starts on its next frame with the instance registered and slot 0 shown.
    void RequestStart(IAnimViewerInstance* pInstance) { m_pRequested = pInstance; m_bStartRequested = true; }
    void SetHost(IAnimViewerHost* pHost) { m_pHost = pHost; }

    IAnimViewerInstance* GetShown() const { return m_pShown; }
    int32_t GetFrameOffset() const { return m_nFrameOffset; }
    int32_t GetAnimation() const { return m_nAnimation; }
    float GetSpeed() const { return m_fSpeed; }
    bool IsManual() const { return m_bManual; }
    float GetManualTime() const { return m_fManualTime; }
    int32_t GetTablePosition() const { return m_nTablePosition; }
    // Global index of the current frame: the animation's first frame plus the offset; -1 without one.
    int32_t GetCurrentFrame() const;

    // Forgets the shown instance when it is this one.
    void Forget(IAnimViewerInstance* pInstance);
    void Reset();

private:
    // First frame and frame count of animation i of the shown instance's player; false when none.
    bool GetAnimationFrames(int32_t i, int32_t* pFirst, int32_t* pCount) const;
    int32_t GetAnimationCount() const;
    void PlayCurrent();
    void SetSpeed(float fSpeed);
    void NextInstance();

    IAnimViewerInstance* m_pShown = nullptr;
    int32_t m_nFrameOffset = 0;
    float m_fSpeed = 1.0f;          // 0..10
    float m_fManualTime = 0.0f;     // seconds
    bool m_bManual = false;
    int32_t m_nAnimation = 0;
    int32_t m_nTablePosition = 0;
    int32_t m_nPlayerIndex = 0;
    IAnimViewerInstance* m_pRequested = nullptr;
    bool m_bStartRequested = false;
    IAnimViewerHost* m_pHost = nullptr;
};

// The process-wide viewer.
CAnimViewer& GetAnimViewer();
