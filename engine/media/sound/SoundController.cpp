// Sound controllers.
#include "engine/media/sound/SoundController.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/sound/SoundManager.h"

#include <algorithm>

// Names the most recently constructed default controller, without owning it. The destructor clears
// it only if it still names the object being destroyed, so an older controller can go without
// disturbing a newer one.
CKelvarDefaultSoundController* g_pDefaultSoundController = nullptr;

namespace
{
SoundInstancePositionFn s_pfnInstancePosition = nullptr; // main thread
SoundInstanceEnabledFn s_pfnInstanceEnabled = nullptr;   // main thread
// Shared by all default controllers, which is why UpdateVisibility reduces it modulo its own slot
// count before use.
int32_t s_nVisibilityPosition = 0;                       // next slot UpdateVisibility examines
} // namespace

void SetSoundInstanceAccess(SoundInstancePositionFn pfnPosition, SoundInstanceEnabledFn pfnEnabled)
{
    s_pfnInstancePosition = pfnPosition;
    s_pfnInstanceEnabled = pfnEnabled;
}

// Appends the record at the tail of the controller's list. A record has a single next link and so
// can be in one list only; it is taken out of its present list first.
void AttachSound(SoundInstance* pSound, CKelvarSoundController* pController)
{
    if (!pSound || !pController)
        return;
    if (pSound->m_pController)
        DetachSound(pSound);
    pSound->m_pNextInController = nullptr;
    pSound->m_pController = pController;
    // ppLink points at the link to be written, either the head or a record's next field, so an
    // empty list needs no case of its own.
    SoundInstance** ppLink = &pController->m_pHead;
    while (*ppLink)
        ppLink = &(*ppLink)->m_pNextInController;
    *ppLink = pSound;
}

// Unlinks the record without freeing it. Both link fields are cleared, so a second call does
// nothing.
void DetachSound(SoundInstance* pSound)
{
    if (!pSound || !pSound->m_pController)
        return;
    SoundInstance** ppLink = &pSound->m_pController->m_pHead;
    while (*ppLink && *ppLink != pSound)
        ppLink = &(*ppLink)->m_pNextInController;
    if (*ppLink)
        *ppLink = pSound->m_pNextInController;
    pSound->m_pNextInController = nullptr;
    pSound->m_pController = nullptr;
}

void CKelvarSoundController::OnSoundValidated(SoundInstance*) {}
// The base version neither detaches nor frees; a controller that owns its records has to override
// it.
void CKelvarSoundController::ReleaseSound(SoundInstance*) {}
void CKelvarSoundController::UpdateSound(SoundInstance*) {}

void CKelvarSoundController::ResumeAll()
{
    // The next link is read after ActivateSound returns, so that call must not detach the record
    // from this list.
    for (SoundInstance* s = m_pHead; s; s = s->m_pNextInController)
        ActivateSound(s);
}

void CKelvarSoundController::FadeOutAll()
{
    for (SoundInstance* s = m_pHead; s; s = s->m_pNextInController)
        DeactivateSound(s);
}

CKelvarDefaultSoundController::CKelvarDefaultSoundController(int nLimit)
{
    // The manager must exist before the controller: without it the capacity is 0, there are no
    // slots and each submission fails. With a capacity of 64, a limit of -1 or 100 gives 64 slots
    // and a limit of 16 gives 16.
    const int nCapacity = g_pSoundManager && g_pSoundManager->m_nCapacity > 0 ? g_pSoundManager->m_nCapacity : 0;
    m_nSlotCount = (nLimit < 0 || nLimit > nCapacity) ? nCapacity : nLimit;
    m_nRecordCount = nCapacity;
    // At least one element is allocated even for a count of 0. The counts stay 0, so that spare
    // element is never handed out.
    m_pSlots = std::make_unique<SControlledSound[]>(size_t(std::max(m_nSlotCount, 1)));
    // Sized by the manager's capacity, not by the slot count, because it is indexed by record
    // index.
    m_pByRecord = std::make_unique<SControlledSound*[]>(size_t(std::max(nCapacity, 1)));
    for (int i = 0; i < nCapacity; ++i)
        m_pByRecord[size_t(i)] = nullptr;
    // Pushed from last to first so that the free list starts at slot 0: three slots give 0, 1, 2.
    for (int i = m_nSlotCount - 1; i >= 0; --i)
    {
        m_pSlots[size_t(i)].m_pNextFree = m_pFreeHead;
        m_pFreeHead = &m_pSlots[size_t(i)];
    }
    g_pDefaultSoundController = this;
}

CKelvarDefaultSoundController::~CKelvarDefaultSoundController()
{
    if (g_pDefaultSoundController == this)
        g_pDefaultSoundController = nullptr;
}

// Finds the slot directly by record index. Null means the record was not submitted or its index is
// out of range.
SControlledSound* CKelvarDefaultSoundController::GetSlot(const SoundInstance* pSound) const
{
    if (!pSound || pSound->m_nIndex < 0 || pSound->m_nIndex >= m_nRecordCount)
        return nullptr;
    return m_pByRecord[size_t(pSound->m_nIndex)];
}

bool CKelvarDefaultSoundController::SubmitSound(SoundInstance* pSound, void* pInstance, int nOwner)
{
    if (!pSound)
        return false;
    // Submitting a record again changes only the instance it follows; its owner, base keys and
    // volumes stay.
    if (SControlledSound* pSlot = GetSlot(pSound))
    {
        pSlot->m_pInstance = pInstance;
        return true;
    }
    // On this path the record is detached and freed, so the caller must not touch it after a false
    // result.
    if (!m_pFreeHead || pSound->m_nIndex < 0 || pSound->m_nIndex >= m_nRecordCount)
    {
        DetachSound(pSound);
        if (g_pSoundManager)
            g_pSoundManager->FreeSound(pSound);
        MessageBoxPrintf("Augmenter le nombre de sons controllables\npar le CKelvarDefaultSoundController.\n[%d] ne suffit plus!",
                         m_nSlotCount);
        return false;
    }
    SControlledSound* pSlot = m_pFreeHead;
    m_pFreeHead = pSlot->m_pNextFree;
    pSlot->m_pNextFree = nullptr;
    // UpdateSound overwrites the record's keys, so the originals are kept here. Scaling the
    // record's own key instead would compound: a key of 2 at scale 0.5 would go 1, 0.5, 0.25 over
    // successive updates, not stay at 1.
    for (int i = 0; i < 4; ++i)
        pSlot->m_fBaseKeys[i] = pSound->m_Listeners[i].m_fKey;
    pSlot->m_pInstance = pInstance;
    pSlot->m_pSound = pSound;
    // With -1 the slot keeps its owner field, which is -1 in a free slot because ReleaseSound
    // resets it.
    if (nOwner != -1)
        pSlot->m_nOwner = nOwner;
    m_pByRecord[size_t(pSound->m_nIndex)] = pSlot;
    return true;
}

// Replaces the base keys taken by SubmitSound with the record's current ones, and takes its target
// volumes as the slot's volumes. A record without a slot is ignored.
void CKelvarDefaultSoundController::OnSoundValidated(SoundInstance* pSound)
{
    SControlledSound* pSlot = GetSlot(pSound);
    if (!pSlot)
        return;
    for (int i = 0; i < 4; ++i)
    {
        pSlot->m_fBaseKeys[i] = pSound->m_Listeners[i].m_fKey;
        pSlot->m_fVolumes[i] = pSound->m_Listeners[i].m_fTargetVolume;
    }
}

void CKelvarDefaultSoundController::ReleaseSound(SoundInstance* pSound)
{
    if (!pSound)
        return;
    // A record that was never submitted has no slot, yet it is still detached and freed below.
    SControlledSound* pSlot = GetSlot(pSound);
    DetachSound(pSound);
    if (g_pSoundManager)
        g_pSoundManager->FreeSound(pSound);
    if (!pSlot)
        return;
    // The owner script variable is sent 0 when its sound is released. This has to come before
    // m_nOwner is reset.
    if (pSlot->m_nOwner != -1)
        ScriptPostMessage(pSlot->m_nOwner, 0);
    pSlot->m_nOwner = -1;
    pSlot->m_pInstance = nullptr;
    pSlot->m_pSound = nullptr;
    // The slot goes to the head of the free list, so the next submission takes it first.
    pSlot->m_pNextFree = m_pFreeHead;
    m_pFreeHead = pSlot;
    m_pByRecord[size_t(pSound->m_nIndex)] = nullptr;
}

void CKelvarDefaultSoundController::UpdateSound(SoundInstance* s)
{
    // An attached record without a slot has no base values to work from, so it is switched off.
    SControlledSound* pSlot = GetSlot(s);
    if (!pSlot)
    {
        DeactivateSound(s);
        return;
    }
    // The target is rebuilt at each update: factor 0.5 and slot volume 0.8 give 0.4. A target
    // written directly to the record lasts only until then; SetVolume changes the lasting value.
    if (s->m_nListenerMask != 0)
        for (int i = 0; i < 4; ++i)
            s->m_Listeners[i].m_fTargetVolume = m_fFactor[i] * pSlot->m_fVolumes[i];
    if (s->m_nFlags & e_SoundModePositioned)
    {
        if (pSlot->m_pInstance && s_pfnInstancePosition)
        {
            float v[3];
            // When the position is unknown, the record keeps its last one.
            if (s_pfnInstancePosition(pSlot->m_pInstance, v))
                for (int k = 0; k < 3; ++k)
                    s->m_vPosition[k] = v[k];
        }
        for (int i = 0; i < 4; ++i)
        {
            const SSoundListener* pListener = g_pSoundManager ? g_pSoundManager->GetListener(i) : nullptr;
            // Listeners outside the record's mask or not present keep their previous key.
            if (!(s->m_nListenerMask & (1u << i)) || !pListener || !pListener->m_bPresent)
                continue;
            float d2 = 0;
            for (int k = 0; k < 3; ++k)
            {
                const float d = s->m_vPosition[k] - pListener->m_vPosition[k];
                d2 += d * d;
            }
            // Uses the squared distance, so no root is needed. An offset of (3, 4, 0) gives 25;
            // with base key 0.1, combined scale 2 and combined offset 1 the key is 25 * 0.1 * 2 +
            // 1 = 6, then clamped.
            const float fKey = d2 * pSlot->m_fBaseKeys[i] * (m_fScale[i] * m_fGlobalScale) + (m_fGlobalOffset + m_fOffset[i]);
            s->m_Listeners[i].m_fKey = std::clamp(fKey, m_fKeyMin, m_fKeyMax);
        }
    }
    else if (s->m_nFlags & (e_SoundModePlain | e_SoundModeTagA | e_SoundModeTagB))
    {
        // With an empty mask only listener 0's key is computed, from the global scale and offset
        // alone.
        if (s->m_nListenerMask == 0)
            s->m_Listeners[0].m_fKey =
                std::clamp(pSlot->m_fBaseKeys[0] * m_fGlobalScale + m_fGlobalOffset, m_fKeyMin, m_fKeyMax);
        else
            for (int i = 0; i < 4; ++i)
                if (s->m_nListenerMask & (1u << i))
                    s->m_Listeners[i].m_fKey = std::clamp(
                        pSlot->m_fBaseKeys[i] * m_fScale[i] * m_fGlobalScale + (m_fOffset[i] + m_fGlobalOffset), m_fKeyMin,
                        m_fKeyMax);
    }
}

void CKelvarDefaultSoundController::UpdateVisibility(int nCount)
{
    if (m_nSlotCount <= 0)
        return;
    // Capped at the slot count, so no slot is examined twice in one call.
    const int n = (nCount < 0 || nCount > m_nSlotCount) ? m_nSlotCount : nCount;
    const int nStart = s_nVisibilityPosition % m_nSlotCount;
    // Consecutive slots from where the previous call stopped, so that every slot is examined in turn.
    for (int k = 0; k < n; ++k)
    {
        // The index wraps: with 10 slots, a start of 8 and a count of 4, slots 8, 9, 0 and 1 are
        // examined and the next call starts at 2.
        SControlledSound& slot = m_pSlots[size_t((nStart + k) % m_nSlotCount)];
        // Free slots are skipped here too, as ReleaseSound clears both pointers, but they still
        // count towards nCount.
        if (!slot.m_pInstance || !slot.m_pSound || !s_pfnInstanceEnabled)
            continue;
        const bool bEnabled = s_pfnInstanceEnabled(slot.m_pInstance);
        // Acts only when the record's state differs from the instance's, so an unchanged record is
        // not switched again.
        if (bEnabled && !slot.m_pSound->m_bActive)
            ActivateSound(slot.m_pSound);
        else if (!bEnabled && slot.m_pSound->m_bActive)
            DeactivateSound(slot.m_pSound);
    }
    s_nVisibilityPosition = (nStart + n) % m_nSlotCount;
}

void CKelvarDefaultSoundController::SetListenerScaleOffset(int nListener, float fScale, float fOffset)
{
    // The per-listener arrays have four entries; any other index is ignored.
    if (nListener < 0 || nListener > 3)
        return;
    m_fScale[nListener] = fScale;
    m_fOffset[nListener] = fOffset;
}

void CKelvarDefaultSoundController::SetListenerFactor(int nListener, float fFactor)
{
    if (nListener >= 0 && nListener <= 3)
        m_fFactor[nListener] = fFactor;
}

// Stores the volume in the slot; for a record with a listener mask, the next UpdateSound carries
// it to the target volumes. An nMask of 5 sets listeners 0 and 2. When the record's own mask is 0,
// nMask is ignored and only entry 0 is set.
void CKelvarDefaultSoundController::SetVolume(SoundInstance* pSound, float fVolume, uint32_t nMask)
{
    SControlledSound* pSlot = GetSlot(pSound);
    if (!pSlot)
        return;
    if (pSound->m_nListenerMask != 0)
    {
        for (int i = 0; i < 4; ++i)
            if (nMask & (1u << i))
                pSlot->m_fVolumes[i] = fVolume;
    }
    else
        pSlot->m_fVolumes[0] = fVolume;
}

void CKelvarDefaultSoundController::SetSpeed(SoundInstance* pSound, float fSpeed)
{
    SoundSetSpeed(pSound, fSpeed);
}
