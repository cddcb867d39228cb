#pragma once
// The start-game screen (menu index 0): the title's seven entries (local game, online games, controls,
// options, stream, credits, quit) over the title view of the running menu level, with the logo, the
// footer and the build stamp. Presses in the screen's first 0.1 s of open time are ignored, and back
// always is. While the save layer is busy the screen freezes and draws nothing. The quit entry asks first,
// then ends the process. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonMenuStart;

class CMenuStartGame final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuStartGame;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuStartGame>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuStartGame* Get();

    enum EEntry : int32_t
    {
        e_Entry_Local = 0,
        e_Entry_Online = 1,
        e_Entry_Controls = 2,
        e_Entry_Options = 3,
        e_Entry_Twitch = 4,
        e_Entry_Credits = 5,
        e_Entry_Quit = 6,
        e_Entry_Count = 7,
    };
    struct SEntryDef
    {
        int32_t nTextId;
        int32_t nIcon, nIconLit; // sprite-table entries
    };
    static const SEntryDef& GetEntryDef(int32_t nCode);
    // The screens the entries open.
    static constexpr int32_t kTextConfirmQuit = 0x10231A8;
    static constexpr float kEntryX = 175.0f;
    static constexpr float kEntryY = 250.0f;
    static constexpr float kEntryStep = 100.0f;
    static constexpr float kEntryWidth = 375.0f;
    static constexpr float kEntryHeight = 80.0f;
    static constexpr float kPressGuardSeconds = 0.1f;

    // The title's shared art: the logo (two regions of texture 0x1038F), the three footer lines and the
    // build stamp.
    static constexpr uint32_t kLogoTexture = 0x1038Fu;
    static constexpr int32_t kFooterFirstText = 0x10259F9;
    static constexpr uint32_t kFooterColour = 0xFF7E6C02u;
    static void DrawLogo(float fAlpha);
    // The footer's three lines centred on x 960, from y 950 25 apart where they fit: lines taller than that
    // step stand one under the other a little apart instead, and all move up so that the last ends above
    // fBottom.
    static void DrawFooter(float fAlpha, float fBottom = 1080.0f);
    // The title camera: eye and target in world units.
    static constexpr float kCameraEye[3] = {-132.8f, 455.4f, 27.16f};
    static constexpr float kCameraTarget[3] = {2.72f, 393.7f, 62.4f};

    CMenuStartGame();
    ~CMenuStartGame() override;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;

    // The quit question's answer (0 confirmed): the registered screen's.
    static void OnQuitAnswer(int32_t nAnswer);

    // The entry's start button (code k at row k of the screen's matrix); null outside the entries.
    CButtonMenuStart* GetEntry(int32_t nCode) const;
    float GetTimeSinceOpen() const { return m_fTimeSinceOpen; }
    const GlyphCode* GetBuildStamp() const { return m_aStamp; }
    static constexpr int32_t kStampCapacity = 256;

private:
    void LoadCaptions();

    static constexpr int32_t kCaptionCapacity = 64;
    GlyphCode m_aCaptions[e_Entry_Count][kCaptionCapacity] = {};
    CButtonMenuStart* m_apEntries[e_Entry_Count] = {}; // owned by matrix 0
    float m_fTimeSinceOpen = 0.0f; // total open time since start-up, never reset
    int32_t m_nChoice = kMenuCodeNone;
    bool m_bAsking = false; // the quit question is up
    GlyphCode m_aStamp[kStampCapacity] = {};
};
