#pragma once
// The local game screen (menu index 4): continue the local camp save, or start a new camp. With a save,
// the new game asks first and then deletes the camp save; without one the continue entry hides and the new
// game starts at once. Either way a local session is created and the game leaves for its level. While the
// save layer is busy both entries hide and the busy pointer turns. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "engine/foundation/text/GlyphText.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonMenuStart;

class CMenuLocal final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuLocal;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuLocal>(); }
    static CMenuLocal* Get();

    enum EEntry : int32_t
    {
        e_Entry_Continue = 0,
        e_Entry_NewGame = 1,
    };
    static constexpr int32_t kTextContinue = 0x10200DA;
    static constexpr int32_t kTextNewGame = 0x10200DB;
    static constexpr int32_t kTextConfirmNewGame = 0x1023196;
    static constexpr int32_t kIconContinue = 90, kIconContinueLit = 91;
    static constexpr int32_t kIconNewGame = 92, kIconNewGameLit = 93;
    static constexpr float kEntryX = 150.0f;
    static constexpr float kContinueY = 470.0f;
    static constexpr float kNewGameY = 770.0f;
    static constexpr float kNewGameAloneY = 620.0f; // without a save
    static constexpr float kEntryWidth = 375.0f;
    static constexpr float kEntryHeight = 80.0f;
    static constexpr int32_t kEntryCount = 2;

    CMenuLocal();
    ~CMenuLocal() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void OnCloseStart(float fTime) override;

    // The new-game question's answer (0 confirmed): the registered screen's.
    static void OnNewGameAnswer(int32_t nAnswer);

    bool HasSave() const { return m_bHasSave; }
    // The entry's start button (code k at row k of the screen's matrix); null outside the entries.
    CButtonMenuStart* GetEntry(int32_t nCode) const;

private:
    void StartLocalGame();

    static constexpr int32_t kCaptionCapacity = 64;
    GlyphCode m_aCaptions[kEntryCount][kCaptionCapacity] = {};
    CButtonMenuStart* m_apEntries[kEntryCount] = {}; // owned by matrix 0
    bool m_bHasSave = false;
    bool m_bCursorPlaced = false;
    bool m_bAsking = false;
    int32_t m_nChoice = kMenuCodeNone;
};
