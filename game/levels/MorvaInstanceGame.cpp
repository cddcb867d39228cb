/*
 * Passes animation keys and blend queries from the engine instance to two separately linked game
 * instances, either of which may be absent.
 */
#include "game/levels/MorvaInstanceGame.h"

#include "game/levels/GameObject.h"

void CMorvaInstanceGame::OnCustomKey(const SAnimCustomKey& key, int32_t)
{
    if (m_pGameInstance)
        m_pGameInstance->OnMocapCustomKey(key);
}

bool CMorvaInstanceGame::GetOwnerParameter(bool* pFlag, float* pValue, bool bSkip)
{
    if (!m_pBlendProvider)
        return CMorvaInstance::GetOwnerParameter(pFlag, pValue, bSkip);
    // Leaves both outputs unwritten. Without a provider, bSkip goes to the base class instead.
    if (bSkip)
        return false;
    bool bBlend = false, bAlternate = false;
    float fTime = 0.0f;
    m_pBlendProvider->GetAnimationBlend(&bBlend, &bAlternate, &fTime, -1, -1, 0);
    if (pFlag)
        *pFlag = bBlend;
    if (pValue)
        *pValue = fTime;
    return true;
}
