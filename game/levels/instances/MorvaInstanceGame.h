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
    // The draw test: false without a mesh, while hidden (flag 0x40), or when the mesh has no CPU mesh with
    // nodes. A skeleton not yet computed this render frame is computed by the linked game instance
    // (UpdateSkeleton with 1, which also places the engine instance where the object stands), or by the
    // render instance's own update without one. Then true, counted, when not yet submitted this frame.
    bool RequestDraw() override;

private:
    CInstance_Game* m_pGameInstance = nullptr;  // not owned
    CInstance_Game* m_pBlendProvider = nullptr; // not owned
};
