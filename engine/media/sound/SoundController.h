// Sound controllers: owners of sound records on behalf of game code and level scripts.
//
// The base keeps the list of attached records; the default controller keeps one slot per submitted
// record (owner script variable, followed world instance, base keys and volumes per listener), recomputes
// the record's priority keys and target volumes each frame and releases the record when it ends.
#pragma once

#include <cstdint>
#include <memory>

struct SoundInstance;

// How controllers see the world instances their records follow; the world's owner installs both at
// start-up. Without them a followed record keeps its own position and counts as visible.
using SoundInstancePositionFn = bool (*)(const void* pInstance, float vPosition[3]); // false: unknown
using SoundInstanceEnabledFn = bool (*)(const void* pInstance);                     // world's enabled flag
void SetSoundInstanceAccess(SoundInstancePositionFn pfnPosition, SoundInstanceEnabledFn pfnEnabled);

class CKelvarSoundController
{
public:
    virtual void OnSoundValidated(SoundInstance* pSound);
    virtual ~CKelvarSoundController() = default;
    virtual void ResumeAll();
    virtual void FadeOutAll();
    virtual void ReleaseSound(SoundInstance* pSound);
    virtual void UpdateSound(SoundInstance* pSound);

    SoundInstance* m_pHead = nullptr; // attached records, linked through their next-in-controller field
};

void AttachSound(SoundInstance* pSound, CKelvarSoundController* pController);
void DetachSound(SoundInstance* pSound);

struct SControlledSound
{
    void* m_pInstance = nullptr;           // followed world instance, null when none
    SoundInstance* m_pSound = nullptr;     // while in use
    SControlledSound* m_pNextFree = nullptr; // while free
    int32_t m_nOwner = -1;                 // owner script variable, -1 none
    float m_fBaseKeys[4] = {0, 0, 0, 0};
    float m_fVolumes[4] = {1, 1, 1, 1};
};

class CKelvarDefaultSoundController : public CKelvarSoundController
{
public:
    // nLimit: slot count; -1 or more than the manager's record capacity takes the capacity.
    explicit CKelvarDefaultSoundController(int nLimit);
    ~CKelvarDefaultSoundController() override;

    void OnSoundValidated(SoundInstance* pSound) override;
    void ResumeAll() override {}
    void FadeOutAll() override {}
    void ReleaseSound(SoundInstance* pSound) override;
    void UpdateSound(SoundInstance* pSound) override;

    // False (record detached and freed, message shown) when no slot is free.
    virtual bool SubmitSound(SoundInstance* pSound, void* pInstance, int nOwner);
    // Examines nCount slots (all with -1) from where the previous call stopped: a record that follows a
    // hidden instance is switched off, and on again when the instance shows.
    virtual void UpdateVisibility(int nCount);
    virtual void SetListenerScaleOffset(int nListener, float fScale, float fOffset);
    virtual void SetListenerFactor(int nListener, float fFactor);
    virtual void SetVolume(SoundInstance* pSound, float fVolume, uint32_t nMask);
    virtual void SetSpeed(SoundInstance* pSound, float fSpeed);

    SControlledSound* GetSlot(const SoundInstance* pSound) const;

    int32_t m_nSlotCount = 0;
    std::unique_ptr<SControlledSound[]> m_pSlots;
    std::unique_ptr<SControlledSound*[]> m_pByRecord; // indexed by the record's index
    int32_t m_nRecordCount = 0;
    SControlledSound* m_pFreeHead = nullptr;
    float m_fKeyMin = 0;
    float m_fKeyMax = 1e9f;
    float m_fGlobalScale = 1;
    float m_fGlobalOffset = 0;
    float m_fScale[4] = {1, 1, 1, 1};
    float m_fOffset[4] = {0, 0, 0, 0};
    float m_fFactor[4] = {1, 1, 1, 1};
};

extern CKelvarDefaultSoundController* g_pDefaultSoundController;
