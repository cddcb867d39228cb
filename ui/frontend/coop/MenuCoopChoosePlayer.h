#pragma once
// The character slot choice (menu index 54): a local player picks one of the four character slots to
// play with, or deletes a slot's character after a question. Slots a present player plays with are
// refused; the first player cannot back out (the session waits for the choice), a joining player's back
// cancels the join. While the save layer is busy the slots are disabled and the busy pointer turns.
// Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonCoopChoosePlayer;
class CButtonSprite;

class CMenuCoopChoosePlayer final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCoopChoosePlayer;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCoopChoosePlayer>(); }
    static CMenuCoopChoosePlayer* Get();

    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kDeleteCodeFirst = 4; // delete slot s: code s + 4
    static constexpr float kPanelX = 650.0f, kPanelY = 330.0f, kPanelWidth = 640.0f, kPanelHeight = 430.0f;
    static constexpr float kSlotX = 670.0f, kSlotY = 350.0f, kSlotStep = 100.0f;
    static constexpr float kSlotWidth = 500.0f, kSlotHeight = 90.0f;
    static constexpr float kDeleteX = 1180.0f, kDeleteSize = 90.0f;
    static constexpr int32_t kSlotIconFirst = 0x103E2; // the texture of slot s's icon: + s
    static constexpr int32_t kDeleteSprite = 0x103D8;  // the delete buttons' texture
    static constexpr int32_t kSlotMatrix = 0, kDeleteMatrix = 1;
    static constexpr int32_t kTextTitle = 0x10231F1;
    static constexpr int32_t kTextSlotFirst = 0x10231F2;
    static constexpr int32_t kTextEmpty = 0x10231F6;
    static constexpr int32_t kTextPlaying = 0x10231F7;
    static constexpr int32_t kTextConfirmDelete = 0x102389F;
    static constexpr int32_t kTextHint = 0x10232FA;
    static constexpr int32_t kControllerKeyboard = 4;
    static constexpr int32_t kStateMenu = 0;
    static constexpr int32_t kStatePlay = 1;

    CMenuCoopChoosePlayer();
    ~CMenuCoopChoosePlayer() override;

    // The local player choosing, set by the opener before the push (0: the first player).
    void SetPlayer(int32_t nPlayer) { m_nPlayer = nPlayer; }
    int32_t GetPlayer() const { return m_nPlayer; }

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    // The buttons back to idle, the refused slots kept disabled and the hidden delete buttons hidden.
    void ResetMatrices() override;

    static void OnDeleteAnswer(int32_t nAnswer);

    // Slot s's button (code s, matrix 0) and its delete button (code s + 4, matrix 1); null outside 0-3.
    CButtonCoopChoosePlayer* GetSlotButton(int32_t nSlot) const;
    CButtonSprite* GetDeleteButton(int32_t nSlot) const;
    // The slot can be chosen: not played by a present player and not waiting for the save layer.
    bool IsSlotChoosable(int32_t nSlot) const { return nSlot >= 0 && nSlot < kSlots && m_abChoosable[nSlot]; }
    bool NeedsRefresh() const { return m_bRefresh; }

private:
    void RefreshLabels();
    void ApplySlotStates();

    CButtonCoopChoosePlayer* m_apSlots[kSlots] = {};   // owned by matrix 0
    CButtonSprite* m_apDeletes[kSlots] = {};           // owned by matrix 1
    bool m_abChoosable[kSlots] = {};
    bool m_abDeletable[kSlots] = {};
    int32_t m_nPlayer = 0;
    int32_t m_nSavedController = 0;
    int32_t m_nDeleteSlot = -1;
    int32_t m_nChoice = kMenuCodeNone;
    bool m_bRefresh = false;
};
