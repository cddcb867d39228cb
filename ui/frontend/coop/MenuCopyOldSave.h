#pragma once
// The character import (menu index 18): the four characters kept under a camp's number on the left, the
// four public character slots on the right; dragging a camp character onto a public slot copies it there
// (asking first when that slot holds a character). Opened over the games list once its opener has set the
// camp number; back returns to the games list. The save names are left at the public naming after each
// reload. While the save layer is busy the slots are not read. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonCoopChoosePlayer;
class CButtonMenu;

class CMenuCopyOldSave final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCopyOldSave;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCopyOldSave>(); }
    static CMenuCopyOldSave* Get();

    static constexpr int32_t kSlotButtons = 8;  // 0-3 the camp's characters, 4-7 the public slots
    static constexpr int32_t kSlotsPerSide = 4;
    static constexpr int32_t kCodeFirstSlot = 6000; // slot button n: code 6000 + n
    static constexpr int32_t kCodeClose = 0;
    static constexpr size_t kNameCapacity = 512;
    static constexpr float kPanelX = 192.0f, kPanelY = 108.0f, kPanelWidth = 1536.0f, kPanelHeight = 864.0f;
    static constexpr float kSourceX = 232.0f, kDestX = 1188.0f, kSlotY = 452.0f, kSlotStep = 105.0f;
    static constexpr float kSlotWidth = 500.0f, kSlotHeight = 100.0f;
    static constexpr int32_t kSlotIconFirst = 0x103E2;
    static constexpr int32_t kTextTitle = 0x1024670;
    static constexpr int32_t kTextSourceHeader = 0x1024671;
    static constexpr int32_t kTextDestHeader = 0x1024672;
    static constexpr int32_t kTextSlot = 0x1024673;
    static constexpr int32_t kTextEmpty = 0x1024674;
    static constexpr int32_t kTextConfirmOverwrite = 0x1024675;
    static constexpr int32_t kTextLevel = 0x1023218;
    static constexpr int32_t kTextFirstLine = 0x102468C; // six lines of explanation
    static constexpr int32_t kTextLines = 6;
    static constexpr int32_t kTextClose = 0x1020079;

    enum ERefreshPhase : int32_t
    {
        e_Refresh_Idle = 0,
        e_Refresh_Sources = 1,
        e_Refresh_Destinations = 2,
    };

    // What was read for one slot button: whether its slot is empty and the character save base name.
    struct SSlotRecord
    {
        bool m_bEmpty = true;
        char m_szName[kNameCapacity] = {};
    };

    CMenuCopyOldSave();
    ~CMenuCopyOldSave() override;

    // The camp whose characters are listed, set by the opener before the push.
    void SetCampNumber(int32_t nCamp) { m_nCampNumber = nCamp; }
    int32_t GetCampNumber() const { return m_nCampNumber; }

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;

    // The overwrite question's answer (0 confirmed): the registered screen's.
    static void OnOverwriteAnswer(int32_t nAnswer);

    const SSlotRecord& GetRecord(int32_t nButton) const { return m_aSlots[nButton & 7]; }
    CButtonCoopChoosePlayer* GetSlotButton(int32_t nButton) const { return m_apSlots[nButton & 7]; }
    int32_t GetRefreshPhase() const { return m_nRefreshPhase; }
    bool IsAsking() const { return m_nSourceSlot >= 0; }

private:
    void Reload();
    void FillSlot(int32_t nButton, int32_t nSlot, int32_t nEmptyState);
    void RunCopy();

    CButtonCoopChoosePlayer* m_apSlots[kSlotButtons] = {};
    CButtonMenu* m_pClose = nullptr;
    GlyphCode m_aCloseCaption[64] = {};
    SSlotRecord m_aSlots[kSlotButtons];
    int32_t m_nCampNumber = 0;
    int32_t m_nSourceSlot = -1; // the pending copy's slot buttons, -1 none
    int32_t m_nDestSlot = -1;
    int32_t m_nRefreshPhase = e_Refresh_Idle;
    int32_t m_nChoice = kMenuCodeNone;
};
