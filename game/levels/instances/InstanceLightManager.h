#pragma once
// CInstanceLightManager: lights of the renderer's light list attached to helpers of a game instance. Each
// frame it places every attached light at its helper and points it along one axis of the helper; while the
// instance is not drawn its lights are switched off, once, and left alone until it is drawn again. Every
// game instance holds one. Main thread.
#include <cstdint>

class CInstance_Game;

class CInstanceLightManager
{
public:
    CInstanceLightManager() = default;
    virtual ~CInstanceLightManager();
    CInstanceLightManager(const CInstanceLightManager&) = delete;
    CInstanceLightManager& operator=(const CInstanceLightManager&) = delete;

    void SetOwner(CInstance_Game* pOwner) { m_pOwner = pOwner; }
    CInstance_Game* GetOwner() const { return m_pOwner; }

    // Attaches a light (an id of the renderer's light list) to a helper: nAxis is the index of the first of
    // the three floats of the helper's transposed matrix that give the light's direction (0, 3 or 6),
    // bNegate points it the other way. Prepended to the attachments.
    void Attach(int32_t nHelper, int32_t nLight, int32_t nAxis, bool bNegate);
    // Once a frame (the owner's light update).
    void Update();
    bool IsSwitchedOff() const { return m_bSwitchedOff; }
    int32_t GetAttachmentCount() const;

private:
    struct SAttachment
    {
        int32_t m_nHelper = -1;
        int32_t m_nLight = -1;
        int32_t m_nAxis = 0;
        bool m_bNegate = false;
        SAttachment* m_pNext = nullptr;
    };
    void SwitchAllOff();

    SAttachment* m_pAttachments = nullptr; // owned
    CInstance_Game* m_pOwner = nullptr;
    bool m_bSwitchedOff = true;
};
