#pragma once
// CMenuManageObject (menu index 33): the small action panel beside an item of the inventory screen, with
// up to four actions chosen by the item's flags: remove (bit 0), use (bit 1), give to another player (bit
// 2) and the weapon modules screen (bit 3). Removing asks the quantity on screen 53 and then asks the
// inventory's owner to remove it (event 294); giving asks it only for a stack of more than one and then
// asks the owner to give it (event 292), with a save request (268) to the owner and the receiver. The
// panel opens on the item's left, or on its right when there is no room. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameComponent_Inventory;
struct SInventoryEvent;

class CMenuManageObject final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuManageObject;
    static constexpr int32_t kActions = 4;
    static constexpr int32_t kGiveAchievement = 33;
    static constexpr float kButtonSize = 60.0f, kButtonStep = 80.0f, kPanelHeight = 180.0f;
    static constexpr float kDesignHeight = 1080.0f;
    static constexpr int32_t kTextNoTarget = 0x1023739;
    static constexpr int32_t kTextBack = 0x1023143;

    enum EAction : int32_t
    {
        e_Action_Remove = 0,
        e_Action_Use = 1,
        e_Action_Give = 2,
        e_Action_Modules = 3,
    };
    enum EWait : int32_t
    {
        e_Wait_None = 0,
        e_Wait_Remove = 1,
        e_Wait_Give = 2,
    };

    struct SSources
    {
        // A network event with an inventory record to an entity (null record: an empty event).
        void (*pfnSend)(int32_t nTarget, uint16_t nEvent, SInventoryEvent* pEvent) = nullptr;
        bool (*pfnEntityExists)(int32_t nNetworkId) = nullptr;
        // Uses the item of the inventory's owner; false when the owner is no player.
        bool (*pfnUseItem)(CGameComponent_Inventory* pInventory, int32_t nHandle) = nullptr;
        void (*pfnAchievement)(int32_t nAchievement) = nullptr;
        // Gives the modules screen its weapon; false when there is no such screen.
        bool (*pfnSetModulesWeapon)(CGameComponent_Inventory* pInventory, int32_t nHandle) = nullptr;
    };
    static SSources GameSources();
    static SSources SetSources(const SSources& sources);

    CMenuManageObject() { m_fOpenTime = m_fCloseTime = 0.1f; }
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuManageObject>(); }
    static CMenuManageObject* Get();

    // The item at (x, y) of the inventory list, its button nSize high; its action flags; the inventory and
    // the item's handle; the network id of the player a give goes to (-1 none).
    void SetData(float x, float y, float fSize, int32_t nFlags, CGameComponent_Inventory* pInventory,
                 int32_t nItemHandle, int32_t nTarget);

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void DrawMain() override;

    int32_t GetActionCount() const { return m_nActions; }
    float GetPanelX() const { return m_fX; }
    float GetPanelY() const { return m_fY; }
    float GetPanelWidth() const { return m_fWidth; }
    // Whether the action's button is shown, and its top-left corner.
    bool IsActionShown(int32_t nAction) const;
    void GetActionPosition(int32_t nAction, float* pX, float* pY) const;
    int32_t GetWaitState() const { return m_nWait; }
    int32_t GetTarget() const { return m_nTarget; }
    // Whether the give button is dimmed (no receiver).
    bool IsGiveDimmed() const { return m_nTarget < 0; }

private:
    const struct SItemStack* Item() const;
    int32_t OwnerId() const;
    void Give(int32_t nCount);
    bool TargetExists() const;
    void OpenQuantity(int32_t nWait);

    CGameComponent_Inventory* m_pInventory = nullptr;
    int32_t m_nHandle = -1;
    int32_t m_nTarget = -1;
    int32_t m_nFlags = 0;
    int32_t m_nActions = 0;
    float m_fX = 0.0f, m_fY = 0.0f, m_fWidth = 0.0f;
    float m_afButtonX[kActions] = {}, m_afButtonY[kActions] = {};
    bool m_abShown[kActions] = {};
    int32_t m_nWait = e_Wait_None;
    int32_t m_nSelected = 0;
    int32_t m_nCloseCode = 0;
};
