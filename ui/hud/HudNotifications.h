#pragma once
// CHUDNotifications: the in-game notification feed, the screen at menu index 45. Short one-box messages
// slide in at the left edge, stack upwards from 60 % of the screen height (newest at the bottom) and slide
// out after five seconds. Gameplay code adds a message through AddNotification on the registry's slot 45;
// at most six are shown, a seventh cuts the oldest shown one to a quarter second, and the eight records
// are reused in turn. In the camp it also offers the local player to join a raid that another present
// player has just started: holding the invitation action for 2.5 s joins it. The feed never blocks the
// game. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CHUDNotifications final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuHudNotifications;
    static constexpr int32_t kScreen = kMenuIndex;
    static constexpr int32_t kRecordCount = 8;
    static constexpr int32_t kMaxShown = 6;
    static constexpr int32_t kTextCapacity = 128; // glyphs of a record's text with its terminator
    static constexpr float kShowSeconds = 5.0f;
    static constexpr float kShortenedSeconds = 0.25f; // what the oldest shown record keeps when a 7th comes
    static constexpr float kSlideSeconds = 0.25f;     // the slide in and the slide out
    static constexpr float kStartY = 0.6f * kDesignHeight; // 648: the newest record's top
    static constexpr float kBoxPadding = 20.0f;            // the box is the text's size plus this
    static constexpr float kTextInset = 10.0f;
    static constexpr float kRiseSpeed = 500.0f; // design units a second of game time
    static constexpr float kFontSize = 22.0f;
    static constexpr uint32_t kBoxColour = 0x000000u; // black, alpha 150 x the transition ratio
    static constexpr float kBoxAlpha = 150.0f / 255.0f;
    static constexpr uint32_t kTextColour = 0xFF808080u; // white: 0x80 a channel is full intensity
    static constexpr uint32_t kShadowColour = 0xFF000000u;
    static constexpr float kShadowOffset = 1.0f;
    // The texts of the present players' moves.
    static constexpr int32_t kTextPlayerArrived = 0x10231E5;
    static constexpr int32_t kTextPlayerLeft = 0x10231E6;
    static constexpr int32_t kTextPlayerJoinedSession = 0x10231E7;
    static constexpr int32_t kTextPlayerLeftSession = 0x10231E8;
    // The player-name text: the texts that name a player stand for it through the font's inline tag,
    // and each record's player name is written into it right before the record is drawn.
    static constexpr int32_t kTextPlayerName = 0x10258E2;
    static constexpr int32_t kPlayerNameChars = 64;
    // The sound of each sound kind 0-3; any other kind adds the message silently.
    static constexpr int32_t kKindSounds[4] = {349, 351, 350, 352};
    // The raid invitation: its prompt for a pad and for the keyboard and mouse, its box, how long it is
    // offered and how long its action is held to take it.
    static constexpr int32_t kTextInvitationPad = 0x10200B7;
    static constexpr int32_t kTextInvitationKeyboard = 0x1023191;
    static constexpr float kInvitationY = 324.0f;
    static constexpr float kInvitationSeconds = 5.0f;
    static constexpr float kInvitationHoldSeconds = 2.5f;
    static constexpr int32_t kInvitationAction = 40; // the first player's paddle goal

    struct SNotification
    {
        bool m_bActive = false;
        bool m_bWaitingForName = false; // its player's name is not known yet: neither drawn nor counted down
        bool m_bHasPlayer = false;
        int32_t m_nSlot = 0;
        float m_fX = 0.0f;       // left edge, design units
        float m_fY = 0.0f;       // top edge
        float m_fTargetY = 0.0f; // the top edge it moves up to
        float m_fTimeLeft = 0.0f; // seconds on screen; kShowSeconds when added
        GlyphCode m_szText[kTextCapacity] = {};
        uint64_t m_nSteamId = 0;
    };

    // The present players as the network session reports them; installed by the shell (none: no
    // arrivals or departures are announced).
    static constexpr int32_t kMaxPresent = 16;
    // A present player's record in the session tables and what its session plays.
    struct SPresentRaid
    {
        uint8_t nOwner = 254;
        int32_t nQuestId = 0; // the quest of its session
        int32_t nRaidLevel = 0;
        int32_t nPlayers = 0;    // players in its session
        int32_t nMaxPlayers = 0; // what its session admits (-1: no limit, the camp)
    };
    struct SPresenceHooks
    {
        // The present owners, at most nCapacity written; their count.
        int32_t (*pfnGetPresentOwners)(uint8_t* pOut, int32_t nCapacity) = nullptr;
        // The owner's Steam id; false when the connection has no record of it (owner id 255).
        bool (*pfnGetPlayerSteamId)(uint8_t nOwner, uint64_t* pSteamId) = nullptr;
        uint8_t (*pfnGetLocalPeer)() = nullptr;
        // The session a present owner plays in (-1 none); the local player's own session (none: no moves
        // into or out of it are announced).
        int32_t (*pfnGetPlayerSession)(uint8_t nOwner) = nullptr;
        // That user's name into pOut (at most nCapacity glyphs with the terminator); false while the
        // platform has not delivered it yet (none: no name is waited for nor written).
        bool (*pfnGetPlayerName)(uint64_t nSteamId, GlyphCode* pOut, int32_t nCapacity) = nullptr;
        // The present players' records in the tables' order, the local player's among them; at most
        // nCapacity written; their count (none: no invitation is offered).
        int32_t (*pfnGetPresentRaids)(SPresentRaid* pOut, int32_t nCapacity) = nullptr;
        // The first player's invitation action: held now; released this frame.
        bool (*pfnIsInvitationHeld)() = nullptr;
        bool (*pfnIsInvitationReleased)() = nullptr;
    };
    static SPresenceHooks SetPresenceHooks(const SPresenceHooks& hooks);

    CHUDNotifications();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CHUDNotifications>(); }
    // The feed in slot 45 of the process-wide registry; null without one.
    static CHUDNotifications* Get();
    // At every level load: nothing shown, every record's time 0; the write index is kept.
    static void ClearFeed();

    // Adds a message: a text longer than 127 glyphs is cut; a null text adds an empty box. The player's
    // Steam id when the text names one. Plays the sound of the kind (0-3).
    void AddNotification(const GlyphCode* pText, const uint64_t* pSteamId, int32_t nSoundKind);
    // The same for a text of the text bank (nothing, logged, for an id that names no text) and for an
    // 8-bit text through the current code page.
    void AddNotificationText(int32_t nTextId, int32_t nSoundKind);
    void AddNotificationString(const char* pText, int32_t nSoundKind);

    void Open() override;
    void Update(float dt) override;
    // The game's frame time drives the boxes' motion; drawn only in play.
    void DrawMain() override;
    bool IsBlocking() const override { return false; }

    // Arrivals and departures: more owners than last frame announce the first one not seen before, fewer
    // the first one gone; with as many, the last of them whose session changed into or out of the local
    // player's; none for the local peer or an owner without a record; then this frame's owners and their
    // sessions are remembered (only remembered without bAnnounce).
    void TrackPresentPlayers(bool bAnnounce = true);
    // The records' countdown by the menus' update time (a record waiting for its player's name waits).
    void UpdateTimers(float dt);
    // The boxes of the active records, moving by the frame time (0 while paused).
    void DrawFeed(float fFrameTime);
    // In the camp: a present player whose session took a new quest with room left raises the invitation
    // for 5 s (only remembered without bOffer); its action held 2.5 s in play joins that raid.
    void CheckRaidInvitations(bool bOffer = true);
    void UpdateInvitation(float dt);
    // Joins the offered raid and shows the connection screen; a player gone or an unknown quest leaves
    // the invitation as it is.
    void LaunchInvitedRaid();

    bool IsInvitationShown() const { return m_bInvitation; }
    float GetInvitationTime() const { return m_fInvitationTime; }
    float GetHoldTime() const { return m_fHoldTime; }
    int32_t GetInvitedQuest() const { return m_nInviteQuest; }

    const SNotification& GetRecord(int32_t n) const { return m_aRecords[n & (kRecordCount - 1)]; }
    int32_t GetShownCount() const { return m_nShownCount; }
    int32_t GetWriteIndex() const { return m_nWriteIndex; }

private:
    // The layer of the first stacked screen it follows (27, 56, 57, 28), else of the first HUD when stacked.
    void FollowOverlayLayer();
    void DrawInvitation();

    struct SNotifiedPlayer
    {
        int32_t nOwner = -1;
        int32_t nSession = -1;
        uint64_t nSteamId = 0;
    };
    // The present owners as they were at the end of the last update.
    SNotifiedPlayer m_aPresent[kMaxPresent];
    int32_t m_nPresentCount = 0;
    SNotification m_aRecords[kRecordCount];
    int32_t m_nWriteIndex = 0; // 0-7
    int32_t m_nShownCount = 0; // 0-6
    // The quest index each present-player position played at the last check (-1 none).
    int32_t m_anLastQuest[kMaxPresent] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool m_bInvitation = false;
    float m_fInvitationTime = 0.0f;
    float m_fHoldTime = 0.0f;
    int32_t m_nInviteQuest = -1, m_nInviteLevel = 0, m_nInvitePosition = -1;
};
