#pragma once
// CMorvaInstanceGame: the engine twin of a placed game object. It hands the custom keys of its animations
// to its linked game instance and asks its blend provider (a game instance too) for its animation blends;
// without them it behaves as a plain render instance. The instance table creates these. Main thread.
#include "engine/scene/instance/MorvaInstance.h"

class CInstance_Game;

class CMorvaInstanceGame : public CMorvaInstance
{
public:
    CMorvaInstanceGame() = default;
    ~CMorvaInstanceGame() override = default;

    CInstance_Game* GetGameInstance() const { return m_pGameInstance; }
    void SetGameInstance(CInstance_Game* pGame) { m_pGameInstance = pGame; }
    CInstance_Game* GetBlendProvider() const { return m_pBlendProvider; }
    void SetBlendProvider(CInstance_Game* pProvider) { m_pBlendProvider = pProvider; }

    // Forwarded to the linked game instance; nothing without one.
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override;
    // The blend provider's blend (flag and time) unless bSkip; the render instance's answer without one.
    bool GetOwnerParameter(bool* pFlag, float* pValue, bool bSkip) override;

private:
    CInstance_Game* m_pGameInstance = nullptr;  // not owned
    CInstance_Game* m_pBlendProvider = nullptr; // not owned
};
