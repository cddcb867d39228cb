/*
 * Hands three hooks of a render instance to the player that owns it: the blend of a new animation,
 * the custom keys and the step after an update. With no owner the base behaviour stays and custom
 * keys are dropped.
 */
#include "game/player/presentation/MorvaPerso.h"

#include "engine/scene/anim/AnimStore.h"
#include "game/player/character/Personnage.h"

void CMorvaPerso::OnAnimChange(bool& bStartPlayerFade, bool& bStartRowFade, float& fDuration, int32_t nPrevAnim,
                               int32_t nNewAnim, int32_t nRow)
{
    if (!m_pOwner)
    {
        CMorvaInstance::OnAnimChange(bStartPlayerFade, bStartRowFade, fDuration, nPrevAnim, nNewAnim, nRow);
        return;
    }
    if (nRow == 0)
        m_pOwner->GetTransitionBlend(bStartPlayerFade, bStartRowFade, fDuration, nPrevAnim, nNewAnim, 0);
}

void CMorvaPerso::OnCustomKey(const SAnimCustomKey& key, int32_t)
{
    if (m_pOwner && (key.m_nType == kCustomKeyEvent || key.m_nType == kCustomKeySound))
        m_pOwner->OnMocapCustomKey(key);
}

void CMorvaPerso::Update(uint32_t nFlags)
{
    // Kept from before the base update, which may change it; an equal value afterwards means there
    // is no new step to sync.
    const int32_t nBuildFrame = m_nBuildFrame;
    CMorvaInstance::Update(nFlags);
    // A new animation step this frame: the layers follow it.
    if (m_pOwner && m_nBuildFrame != nBuildFrame)
        m_pOwner->SyncAnimationLayers();
}
