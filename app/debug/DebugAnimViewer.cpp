/*
 * Lets a developer browse registered instances and their animations from the keyboard. Instances
 * sit in a fixed table of slots; the viewer shows one at a time and drives it through
 * IAnimViewerInstance, for which the adaptors wrap skinned and render instances. Frame handles a
 * pending start, then the keys, then manual time or speed, and last runs the shown instance,
 * through the host if there is one. The table holds bare pointers, so an instance must be
 * unregistered before it is destroyed.
 */
#include "app/debug/DebugAnimViewer.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"

#include <algorithm>

// [SECTION] instance table
// [SECTION] skinned- and render-instance adaptors
// [SECTION] viewer

// ---------------------------------------------------------------------------------------------
// [SECTION] instance table
// ---------------------------------------------------------------------------------------------

namespace
{
IAnimViewerInstance* s_apInstances[kAnimViewerSlots] = {}; // main thread
bool s_bFullLogged = false;

// Reads the real keyboard for the viewer. With a null keyboard no key counts as pressed or held.
class CKeyboardKeys : public IAnimViewerKeys
{
public:
    explicit CKeyboardKeys(const CKeyboardZozUre* pKeyboard) : m_pKeyboard(pKeyboard) {}
    bool Pressed(int nKey) const override { return m_pKeyboard && m_pKeyboard->WasPressed(nKey); }
    bool Held(int nKey) const override { return m_pKeyboard && m_pKeyboard->IsDown(nKey); }

private:
    const CKeyboardZozUre* m_pKeyboard;
};
} // namespace

// Takes the lowest free slot and returns its index, or -1 for a null instance or a full table. An
// instance that is already registered is not refused and takes a second slot.
int32_t RegisterAnimViewerInstance(IAnimViewerInstance* pInstance)
{
    if (!pInstance)
        return -1;
    for (int32_t i = 0; i < kAnimViewerSlots; ++i)
        if (!s_apInstances[i])
        {
            s_apInstances[i] = pInstance;
            return i;
        }
    if (!s_bFullLogged)
        LogPrintf("Animation viewer: all %d instance slots are used\n", kAnimViewerSlots);
    // Keeps the message to one line until ResetAnimViewer clears the flag.
    s_bFullLogged = true;
    return -1;
}

void UnregisterAnimViewerInstance(IAnimViewerInstance* pInstance)
{
    if (!pInstance)
        return;
    // Goes through the whole table without stopping at the first match, because the same pointer
    // may sit in several slots.
    for (IAnimViewerInstance*& p : s_apInstances)
        if (p == pInstance)
            p = nullptr;
    // The viewer keeps its own pointers to the shown and the requested instance; left in place,
    // the next Frame would use a dead object.
    GetAnimViewer().Forget(pInstance);
}

IAnimViewerInstance* GetAnimViewerInstance(int32_t nSlot)
{
    return nSlot >= 0 && nSlot < kAnimViewerSlots ? s_apInstances[nSlot] : nullptr;
}

void ResetAnimViewer()
{
    for (IAnimViewerInstance*& p : s_apInstances)
        p = nullptr;
    s_bFullLogged = false;
    GetAnimViewer().Reset();
}

CAnimViewer& GetAnimViewer()
{
    static CAnimViewer s_viewer;
    return s_viewer;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] skinned- and render-instance adaptors
// ---------------------------------------------------------------------------------------------

void CAnimViewerSkinnedInstance::SetAnimSpeed(float fSpeed)
{
    if (m_pInstance)
        m_pInstance->SetAnimSpeed(fSpeed);
}

void CAnimViewerSkinnedInstance::PlaceAt(const SVec3& vPosition)
{
    if (!m_pInstance)
        return;
    m_pInstance->m_vPosition = vPosition;
    // Relinking comes after the position is written, so that it works from the new place.
    m_pInstance->Relink();
}

void CAnimViewerSkinnedInstance::RunFrame(float)
{
    // The player moves on first, so the skeleton is then updated from this frame's animation. The
    // number passed rises by one per call; the elapsed time is not used.
    if (m_pPlayer)
        m_pPlayer->UpdateFrame(++m_nFrame);
    if (m_pInstance)
        m_pInstance->UpdateSkeleton(1);
}

CAnimPlayer* CAnimViewerRenderInstance::GetAnimPlayer()
{
    return m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
}

void CAnimViewerRenderInstance::PlaceAt(const SVec3& vPosition)
{
    if (!m_pInstance)
        return;
    m_pInstance->m_vPosition = vPosition;
    // The render instance holds its position twice, as a vector and as an array. Both are written
    // before the relink, or they would disagree.
    m_pInstance->m_aPosition[0] = vPosition.x;
    m_pInstance->m_aPosition[1] = vPosition.y;
    m_pInstance->m_aPosition[2] = vPosition.z;
    m_pInstance->Relink();
}

void CAnimViewerRenderInstance::RunFrame(float)
{
    if (!m_pInstance)
        return;
    if (CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer())
        pPlayer->UpdateFrame(++m_nFrame);
    m_pInstance->SubmitDraw();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] viewer
// ---------------------------------------------------------------------------------------------

int32_t CAnimViewer::GetAnimationCount() const
{
    CAnimPlayer* pPlayer = m_pShown ? m_pShown->GetAnimPlayer() : nullptr;
    int32_t n = 0;
    // Only slots with a loaded set count, so this can be less than the player's slot count.
    // GetAnimationFrames skips the same slots, which keeps the two numberings in step.
    for (int32_t i = 0; pPlayer && i < pPlayer->GetAnimSetCount(); ++i)
        if (const AnimSetSlot* pSlot = pPlayer->GetAnimSetSlot(i); pSlot && pSlot->m_pSet)
            ++n;
    return n;
}

bool CAnimViewer::GetAnimationFrames(int32_t nAnimation, int32_t* pFirst, int32_t* pCount) const
{
    CAnimPlayer* pPlayer = m_pShown ? m_pShown->GetAnimPlayer() : nullptr;
    int32_t n = 0;
    for (int32_t i = 0; pPlayer && i < pPlayer->GetAnimSetCount(); ++i)
    {
        const AnimSetSlot* pSlot = pPlayer->GetAnimSetSlot(i);
        if (!pSlot || !pSlot->m_pSet)
            continue;
        // The counter moves only on filled slots: with slots filled, empty, filled, animation 1 is
        // slot 2. A set without frames is found but still gives false.
        if (n++ == nAnimation)
        {
            *pFirst = pSlot->m_nBase;
            *pCount = pSlot->m_pSet->m_nAnimCount;
            return *pCount > 0;
        }
    }
    return false;
}

int32_t CAnimViewer::GetCurrentFrame() const
{
    int32_t nFirst = 0, nCount = 0;
    if (!GetAnimationFrames(m_nAnimation, &nFirst, &nCount))
        return -1;
    // With a set based at frame 40 and an offset of 3 this gives 43; -1 means there is nothing to
    // play.
    return nFirst + m_nFrameOffset;
}

void CAnimViewer::PlayCurrent()
{
    CAnimPlayer* pPlayer = m_pShown ? m_pShown->GetAnimPlayer() : nullptr;
    const int32_t nFrame = GetCurrentFrame();
    if (pPlayer && nFrame >= 0)
        pPlayer->PlayLoop(nFrame, m_fSpeed, 0, 0, 1.0f);
}

void CAnimViewer::Select(IAnimViewerInstance* pInstance)
{
    // The shown instance and the playback state are set before the null test, so selecting nothing
    // also clears what was left from the last one. PlayCurrent reads these members and has to come
    // after them.
    m_pShown = pInstance;
    m_nFrameOffset = 0;
    m_bManual = false;
    m_nAnimation = 0;
    m_fSpeed = 1.0f;
    if (!pInstance)
        return;
    if (CAnimPlayer* pPlayer = pInstance->GetAnimPlayer())
        pPlayer->Reset();
    PlayCurrent();
}

void CAnimViewer::NextAnimation()
{
    const int32_t nCount = GetAnimationCount();
    m_nAnimation = nCount > 0 ? (m_nAnimation + 1) % nCount : 0;
    m_nFrameOffset = 0;
    PlayCurrent();
}

void CAnimViewer::StepForward(int32_t n)
{
    int32_t nFirst = 0, nCount = 0;
    if (!GetAnimationFrames(m_nAnimation, &nFirst, &nCount))
        return;
    m_nFrameOffset += n;
    // A step past either end lands on the opposite end and does not carry the remainder. With 20
    // frames, offset 15 plus 10 gives 25 and goes to 0; offset 4 minus 10 gives -6 and goes to 19.
    if (m_nFrameOffset > nCount - 1)
        m_nFrameOffset = 0;
    else if (m_nFrameOffset < 0)
        m_nFrameOffset = nCount - 1;
    PlayCurrent();
}

void CAnimViewer::StepBack(int32_t n)
{
    StepForward(-n);
}

void CAnimViewer::PrintInfo()
{
    ScreenPrintf("Anim : %d", GetCurrentFrame());
    CAnimPlayer* pPlayer = m_pShown ? m_pShown->GetAnimPlayer() : nullptr;
    if (pPlayer && pPlayer->GetCurrentAnim(0) >= 0)
    {
        ScreenPrintf("Speed : %f", static_cast<double>(m_fSpeed));
        ScreenPrintf("Time : %f / %f", static_cast<double>(pPlayer->GetTime(0)),
                     static_cast<double>(pPlayer->GetCurrentAnimLength(0)));
    }
}

void CAnimViewer::SetSpeed(float fSpeed)
{
    m_fSpeed = std::clamp(fSpeed, 0.0f, kMaxSpeed);
    if (!m_pShown)
        return;
    // The speed goes to the instance and also to its player on channel 0. It is stored even when
    // nothing is shown.
    m_pShown->SetAnimSpeed(m_fSpeed);
    if (CAnimPlayer* pPlayer = m_pShown->GetAnimPlayer())
        pPlayer->SetSpeed(m_fSpeed, 0);
}

void CAnimViewer::NextInstance()
{
    for (int32_t nSlot = m_nTablePosition + 1; nSlot < kAnimViewerSlots; ++nSlot)
    {
        IAnimViewerInstance* pInstance = s_apInstances[nSlot];
        if (!pInstance)
            continue;
        const int32_t nPlayer = pInstance->GetPlayerIndex();
        // A negative index marks an instance that is not a player's. A player's instance is passed
        // over unless the host confirms that player is in the session, so without a host these are
        // all skipped.
        if (nPlayer >= 0 && !(m_pHost && m_pHost->IsSessionPlayer(nPlayer)))
            continue;
        m_nTablePosition = nSlot;
        if (nPlayer >= 0)
        {
            m_nPlayerIndex = nPlayer;
            SVec3 vPosition;
            // A player's instance is moved to the current player's position before it is selected;
            // if the host cannot give one, it stays where it is.
            if (m_pHost && m_pHost->GetCurrentPlayerPosition(&vPosition))
                pInstance->PlaceAt(vPosition);
        }
        Select(pInstance);
        return;
    }
    // Past the last slot: the default instance again.
    m_nTablePosition = 0;
    m_nPlayerIndex = 0;
    Select(s_apInstances[0]);
}

void CAnimViewer::Frame(float fDt)
{
    Frame(fDt, CKeyboardKeys(CKeyboardZozUre::Get(0)));
}

void CAnimViewer::Frame(float fDt, const IAnimViewerKeys& keys)
{
    if (m_bStartRequested)
    {
        // Cleared at once so the start runs only on this frame. A null request is ignored by the
        // registration, and slot 0 is selected either way.
        m_bStartRequested = false;
        RegisterAnimViewerInstance(m_pRequested);
        m_pRequested = nullptr;
        m_nTablePosition = 0;
        Select(s_apInstances[0]);
    }
    if (keys.Pressed(e_KeyNextAnimation))
        NextAnimation();
    if (keys.Pressed(e_KeyNextInstance))
        NextInstance();
    PrintInfo();

    // Fetched after the selection keys, because they may have changed the shown instance.
    CAnimPlayer* pPlayer = m_pShown ? m_pShown->GetAnimPlayer() : nullptr;
    const bool bFine = keys.Held(e_KeyFine) || keys.Held(e_KeyFaster);
    if (keys.Pressed(e_KeyManual))
    {
        m_bManual = !m_bManual;
        // Manual mode starts from the time now playing, so switching it on does not make the pose
        // jump.
        m_fManualTime = pPlayer ? pPlayer->GetTime(0) : 0.0f;
    }
    if (m_bManual)
    {
        const float fStep = bFine ? fDt * 0.1f : fDt;
        if (keys.Held(e_KeyManualBack))
            m_fManualTime -= fStep;
        if (keys.Held(e_KeyManualForward))
            m_fManualTime += fStep;
        const float fLength = pPlayer ? pPlayer->GetCurrentAnimLength(0) : 0.0f;
        if (m_fManualTime < 0.0f)
            m_fManualTime = 1.0f;
        if (m_fManualTime > fLength)
            m_fManualTime = 0.0f;
        // Progress is a fraction of the length, so a time of 0.5 in a clip of 2.0 sets 0.25. The
        // length test keeps an empty clip from dividing by zero.
        if (pPlayer && fLength > 0.0f)
            pPlayer->SetProgress(m_fManualTime / fLength, 0);
    }
    else
    {
        float fSpeed = m_fSpeed;
        if (keys.Pressed(e_KeySlower))
            fSpeed -= 0.1f;
        if (keys.Pressed(e_KeyFaster))
            fSpeed += 0.1f;
        // Runs on each frame outside manual mode, key or not, so the current speed is applied
        // again after a change of instance. The clamp in SetSpeed stops repeated presses at 0 and
        // kMaxSpeed.
        SetSpeed(fSpeed);
    }
    const int32_t nStep = bFine ? 10 : 1;
    if (keys.Pressed(e_KeyStepForward))
        StepForward(nStep);
    if (keys.Pressed(e_KeyStepBack))
        StepBack(nStep);

    if (!m_pShown)
        return;
    if (m_pHost)
        m_pHost->RunFrame(m_pShown, fDt);
    else
        m_pShown->RunFrame(fDt);
}

void CAnimViewer::Forget(IAnimViewerInstance* pInstance)
{
    if (m_pShown == pInstance)
        m_pShown = nullptr;
    if (m_pRequested == pInstance)
    {
        m_pRequested = nullptr;
        // The flag goes with the pointer, so a start asked for a removed instance is cancelled.
        m_bStartRequested = false;
    }
}

// Assigns a freshly built viewer over this one, which puts the host pointer back to its default
// along with the rest.
void CAnimViewer::Reset()
{
    *this = CAnimViewer();
}
