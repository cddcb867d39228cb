#pragma once
// What the quest screens (dialogue 24, selection 23, briefing 25, results 26) share: the hooks through which
// they reach the main game (sessions, the connection screen, the loaded level, the narrator's voice, the
// input mode, the raid's experience penalty), the run of texts of a description or a dialogue, the player's
// level as its level component answers it, and the quest's numbers the screens show. The application shell
// installs the hooks; a missing hook answers as a game without network, voice or pads. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

class CGameEntity;
struct SQuestRecord;

namespace QuestMenus
{
constexpr int32_t kTutorialElite = 23;
constexpr int32_t kTutorialQuestDone = 21;
constexpr int32_t kMaxLocalPlayers = 10;
constexpr int32_t kSessionPlayers = 4; // the players a launched raid takes
constexpr int32_t kCampOwner = 255;    // the camp's session: the party heads back

struct SRaidOnQuest
{
    int32_t nOwner = 254;
    int32_t nLevel = 1;
    int32_t nPlayers = 0;
    int32_t nMaxPlayers = 4;
    char szName[64] = {};
};

struct SHooks
{
    // Sessions (the main game): a new raid session of the quest at that level for that many players; the
    // quest session of the peer nOwner; the connection screen (52) towards the raid, running the callback
    // once the session change is accepted; the raid level the next raid takes.
    bool (*pfnCreateSession)(uint32_t nQuestId, int32_t nLevel, int32_t nPlayers) = nullptr;
    bool (*pfnStartQuestSession)(int32_t nOwner, uint32_t nQuestId, int32_t nLevel, int32_t nSession) = nullptr;
    void (*pfnShowConnection)(int32_t nRaidId, void (*pfnDone)()) = nullptr;
    void (*pfnSetRaidLevel)(int32_t nLevel) = nullptr;
    // The loaded level: its level (first field of the game levels), its kind (1 the camp), the camp level.
    int32_t (*pfnGetLevel)() = nullptr;
    int32_t (*pfnGetLevelKind)() = nullptr;
    int32_t (*pfnGetCampLevel)() = nullptr;
    // The main game's state (0 a menu over the running game, 1 play).
    void (*pfnSetMainGameState)(int32_t nState) = nullptr;
    // The spoken line ("Voices/<key>.ogg") in music slot 0, and its stop.
    void (*pfnPlayVoice)(const char* pPath) = nullptr;
    void (*pfnStopVoice)() = nullptr;
    // The session's first local player plays with keyboard and mouse.
    bool (*pfnIsKeyboardMouse)() = nullptr;
    // The raid's experience penalty of the players, 0..100.
    int32_t (*pfnGetPenaltyPercent)() = nullptr;
    // The raids other players head for with that quest, in the session tables' order, at most nMax: the
    // owner, the raid level, the players heading for its session and the session's maximum, the name.
    int32_t (*pfnGetRaidsOnQuest)(uint32_t nQuestId, SRaidOnQuest* pOut, int32_t nMax) = nullptr;
    // The achievements count a completed quest.
    void (*pfnAddCompletedQuest)(int32_t nQuestIndex) = nullptr;
};
// Installs the hooks; returns the previous ones.
SHooks SetHooks(const SHooks& hooks);
const SHooks& GetHooks();

bool IsKeyboardMouse();
int32_t GetLevelKind();
// The level of the loaded level; 1 without a hook.
int32_t GetLoadedLevel();

// Whether the text ends a run: missing, or "---".
bool IsRunEnd(const GlyphCode* pText);
// The number of texts of the run from nFirst (at most nMax); 0 for -1.
int32_t CountRun(int32_t nFirst, int32_t nMax);

// The player's level as its level component answers draw message 125; 1 without a player or an answer.
int32_t AskPlayerLevel(CGameEntity* pPlayer);
// The quest's minimum level: its first PlayerLevel condition's level, else 1.
int32_t GetMinLevel(const SQuestRecord& quest);
// The experience of all the quest's objectives.
int32_t GetTotalExperience(const SQuestRecord& quest);
// The raid reward factor of the level (1 without game data).
float GetRewardFactor(int32_t nLevel);
bool IsCampAttack(const SQuestRecord& quest);
// The quest index of that quest id; -1 when the game data holds none.
int32_t FindQuestIndex(uint32_t nQuestId);
} // namespace QuestMenus
