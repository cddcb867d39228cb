#pragma once
// CHUDRadialChat: the quick-chat wheel, menu index 57. While a player holds the chat action a wheel of up
// to twelve phrases of one category is shown around the screen centre; the player points at a phrase and
// releases the action to send it as a chat line (event 259 to each recipient's owner: the sender's owner
// id, its network id and the phrase's text id, 2 + 4 + 4 bytes) to the recipients of the chosen option. The sixth category,
// offered only while a companion is listed, commands companions: its phrase goes to the sender's session as
// chat and its order (follow me: event 283 with the sender's network id; stay: event 284) to the nearest
// companion in range or to every one. The centre button sends nothing. It never blocks the game. Main
// thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonRadialChat;

class CHUDRadialChat final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuHudRadialChat;
    static constexpr int32_t kCategoryCount = 6;
    static constexpr int32_t kMaxEntries = 12;
    static constexpr int32_t kCentreButton = 12;
    static constexpr float kRadius = 300.0f;
    static constexpr float kCentreZone = 100.0f; // a pointer this close on both axes points at the centre
    static constexpr int32_t kChatEvent = 259;
    static constexpr int32_t kChatBytes = 10;
    static constexpr int32_t kMaxRecipients = 32;
    static constexpr int32_t kCommandCategory = 5;

    struct SCategory
    {
        int32_t nCount;       // phrases
        int32_t nFirstPhrase; // consecutive text ids from here (category 5 lists its two)
        int32_t nSprite;
        int32_t nTitle;
        int32_t nOptionList;  // 0 recipients, 1 targets
    };
    static constexpr SCategory kCategories[kCategoryCount] = {
        {12, 0x1023784, 146, 0x1023783, 0}, {12, 0x1023791, 145, 0x1023790, 0}, {12, 0x102379E, 149, 0x102379D, 0},
        {8, 0x10237AB, 147, 0x10237AA, 0},  {12, 0x10237B8, 148, 0x10237B7, 0}, {2, 0x1023E98, 151, 0x1023E97, 1},
    };
    // Recipients (option list 0): the sender's session, the players bound for the camp, every present player.
    static constexpr int32_t kRecipientOptions = 3;
    static constexpr int32_t kRecipientTexts[kRecipientOptions] = {0x1023780, 0x1023781, 0x1023782};
    // Targets (option list 1): the nearest companion, every companion in range.
    static constexpr int32_t kTargetOptions = 2;
    static constexpr int32_t kTargetTexts[kTargetOptions] = {0x1024201, 0x1024202};
    // The companions' orders (the command category's phrases) and the entity events they send.
    static constexpr int32_t kCommandFollow = 0x1023E98, kCommandStay = 0x1023E99;
    static constexpr uint16_t kEventFollow = 283, kEventStay = 284;
    static constexpr float kCompanionRangeSq = 810000.0f; // below 900 units from the sender
    static constexpr int32_t kMaxCompanions = 64;
    // Draw message 111 to a companion the order would reach: it shows as the order's target.
    static constexpr int32_t kMessageHighlightTarget = 111;

    // Input actions read while the wheel is up (the sender's pad goals).
    static constexpr int32_t kActionNextCategoryKeys = 18, kActionPreviousCategoryKeys = 19;
    static constexpr int32_t kActionOptionKeys = 36;
    static constexpr int32_t kActionNextCategoryPad = 24, kActionOptionPad = 43;
    // The stick: x = pressure of 6 - pressure of 7, y = pressure of 4 - pressure of 5 (y up).
    static constexpr int32_t kActionStickYPlus = 4, kActionStickYMinus = 5, kActionStickXPlus = 6, kActionStickXMinus = 7;
    static constexpr float kStickDeadZone = 0.65f; // of the stick's deflection
    static constexpr float kStickScale = 150.0f;   // a full deflection points this far from the centre

    // What the wheel asks of the shell; a null hook is skipped (no recipients, nothing sent).
    // A listed character whose draw message 74 answers its first flag: its network id and its squared
    // distance from the sender.
    struct SCompanion
    {
        int32_t nNetworkId = -1;
        float fDistanceSq = 0.0f;
    };
    struct SShellHooks
    {
        // The owners option nOption reaches for the sender; at most nCapacity written, their count returned.
        int32_t (*pfnRecipients)(int32_t nOption, uint8_t nSenderOwner, uint8_t* pOut, int32_t nCapacity) = nullptr;
        // Event 259 with the packet, to one owner's peer (the local one handles it at once).
        void (*pfnSendChat)(uint8_t nOwner, int32_t nTargetNetworkId, const uint8_t* pPacket, int32_t nLength) = nullptr;
        // The chat action is still held by the wheel's player.
        bool (*pfnIsChatHeld)() = nullptr;
        // The sender plays with keyboard and mouse (else with a pad).
        bool (*pfnIsKeyboardMouse)() = nullptr;
        // The sender's input action pressed this frame, and an action's pressure (0..1).
        bool (*pfnActionPressed)(int32_t nAction) = nullptr;
        float (*pfnActionPressure)(int32_t nAction) = nullptr;
        // The companions the sender (by network id) can see listed, at most nCapacity; their count.
        int32_t (*pfnCompanions)(int32_t nSender, SCompanion* pOut, int32_t nCapacity) = nullptr;
        // Draw message 111 to the companion: it is a target of the order.
        void (*pfnHighlightCompanion)(int32_t nNetworkId) = nullptr;
        // Entity event nEvent to the companion's owner: with the sender's network id (4 bytes) when
        // bWithSender, else without payload.
        void (*pfnSendCompanionEvent)(int32_t nNetworkId, uint16_t nEvent, bool bWithSender, int32_t nSender) = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    CHUDRadialChat();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CHUDRadialChat>(); }
    static CHUDRadialChat* Get();

    // The sender: its owner id and network id (the wheel's player).
    void SetPlayer(uint8_t nOwner, int32_t nNetworkId);
    void ClearPlayer() { m_bHasPlayer = false; }
    void SetCategory(int32_t nCategory);
    int32_t GetCategory() const { return m_nCategory; }
    void SetRecipientOption(int32_t nOption);
    int32_t GetRecipientOption() const { return m_nRecipientOption; }
    int32_t GetTargetOption() const { return m_nTargetOption; }
    bool IsCategoryEnabled(int32_t nCategory) const
    {
        return nCategory >= 0 && nCategory < kCategoryCount && m_abEnabled[nCategory];
    }
    // The companions the command category's current target option reaches: the nearest one in range, or
    // every one in range; their network ids, at most nCapacity.
    int32_t CollectTargets(int32_t* pOut, int32_t nCapacity) const;
    // The current category's option list moves to its next choice, wrapping.
    void AdvanceOption();
    // The pad stick (x right, y up, -1..1) as a pointer offset from the centre: nothing inside the dead
    // zone, else scaled to (150 x, -150 y) on the screen.
    static void StickToPointer(float fX, float fY, float* pOutX, float* pOutY);
    void SetCategoryEnabled(int32_t nCategory, bool bEnabled);
    // The next (+1) or previous (-1) enabled category, wrapping; the current one when no other is enabled.
    void StepCategory(int32_t nStep);

    // Entry i of count: its direction from the centre, starting right and turning 2 pi / count
    // counter-clockwise on the screen (y down) after each entry.
    static void EntryDirection(int32_t nEntry, int32_t nCount, float* pX, float* pY);
    // The entry a pointer offset from the centre (design units) points at: the centre button (12) inside
    // the centre zone, an entry 0..count-1 whose direction is within half a sector, else -1.
    static int32_t PickEntry(float fX, float fY, int32_t nCount);
    // The chat packet: owner id (2 bytes), network id (4), text id (4), little-endian.
    static void DeclareChatPacket(uint8_t nOwner, int32_t nNetworkId, int32_t nTextId, uint8_t (&aOut)[kChatBytes]);

    // The pointed entry is chosen; when it is a phrase and there is a player, it is sent. Returns the
    // recipients reached.
    int32_t SendEntry(int32_t nEntry);
    void SetPointedEntry(int32_t nEntry) { m_nPointed = nEntry; }
    // The pointer the buttons are hit by, from the wheel's centre (design units); false without a player or
    // before the first update read one.
    bool GetPointerOffset(float* pX, float* pY) const;
    // The buttons (0-11 the phrases, 12 the centre) and where the wheel puts them.
    const CButtonRadialChat* GetButton(int32_t n) const { return n >= 0 && n <= kCentreButton ? m_apButtons[n] : nullptr; }
    static constexpr float kButtonWidth = 600.0f, kButtonHeight = 60.0f;
    // A phrase's button beside its dot: (-675, -300 or 75) across by its direction's x, (-90, -75, -30, 15
    // or 30) down by its y.
    static void ButtonOffset(float fDx, float fDy, float* pX, float* pY);

    void Open() override;
    void Update(float dt) override;
    // Sends the pointed phrase, then leaves the stack.
    void OnClosed() override;
    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;
    bool IsBlocking() const override { return false; }

private:
    // The buttons show the current category's phrases (the others hidden) and the centre's caption.
    void RefreshButtons();
    int32_t m_nCategory = 0;
    int32_t m_nRecipientOption = 0;
    int32_t m_nTargetOption = 0;
    void ReadSwitches();
    void DrawHeader(float a) const;
    bool m_abEnabled[kCategoryCount] = {true, true, true, true, true, false};
    bool m_bHasPlayer = false;
    uint8_t m_nOwner = 255;
    int32_t m_nNetworkId = -1;
    int32_t m_nPointed = -1;
    float m_afPointer[2] = {};
    bool m_bPointerRead = false;
    CButtonRadialChat* m_apButtons[kCentreButton + 1] = {};
};
