// The quest screens' hooks into the main game: sessions and the connection screen, the loaded level, the
// narrator's voice in music slot 0, the first player's input mode, the raid's experience penalty and the
// achievements' count of completed quests.
#include "app/MainGame.h"

#include "engine/foundation/io/File.h"
#include "engine/media/sound/SoundManager.h"
#include "game/data/characters/GameLevels.h"
#include "game/player/character/Personnage.h"
#include "online/stats/AchievementProgress.h"
#include "ui/hud/QuestMenuShell.h"

namespace
{
// Connects the quest screens to the running game through a table of function pointers. Installing
// fills the table with captureless lambdas, hands it to the quest menus and keeps the table that
// was set before; uninstalling puts that one back. The lambdas that need the main game or the
// sound manager look it up at each call and do nothing, or return a fallback, when it is absent,
// so the hooks may be installed before either exists. Install and uninstall must come in pairs.
constexpr int32_t kQuestVoiceSlot = 0;
constexpr int32_t kQuestVoicePathCapacity = 512;
QuestMenus::SHooks s_PreviousQuestMenuHooks; // main thread
} // namespace

void InstallQuestMenusShell()
{
    QuestMenus::SHooks hooks;
    hooks.pfnCreateSession = [](uint32_t nQuestId, int32_t nLevel, int32_t nPlayers) {
        CMainGame* pGame = GetMainGame();
        return pGame && pGame->LaunchQuest(int32_t(nQuestId), nLevel, nPlayers);
    };
    hooks.pfnStartQuestSession = [](int32_t nOwner, uint32_t nQuestId, int32_t nLevel, int32_t nSession) {
        CMainGame* pGame = GetMainGame();
        return pGame && pGame->StartQuestSession(nOwner, int32_t(nQuestId), nLevel, nSession);
    };
    hooks.pfnShowConnection = [](int32_t nRaidId, void (*pfnDone)()) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPopup(nRaidId, pfnDone);
    };
    hooks.pfnSetRaidLevel = [](int32_t nLevel) { GetGameLevels().SetRaidLevel(nLevel); };
    hooks.pfnGetLevel = [] { return GetGameLevels().m_nProfileLevel; };
    hooks.pfnGetLevelKind = [] { return MainGameGetLevelKind(); };
    // Without a main game the camp level reads as 1, so the screens still get a usable level.
    hooks.pfnGetCampLevel = [] {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetCampLevel() : int32_t(1);
    };
    hooks.pfnSetMainGameState = [](int32_t nState) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    };
    hooks.pfnPlayVoice = [](const char* pPath) {
        char szPath[kQuestVoicePathCapacity];
        FindInSearchFolders(szPath, int(sizeof(szPath)), pPath); // the data folder's file
        // A negative result from SetMusic means there is nothing to play, so PlayMusic is skipped.
        if (g_pSoundManager && g_pSoundManager->SetMusic(szPath, kQuestVoiceSlot) >= 0)
            g_pSoundManager->PlayMusic(nullptr, false, kQuestVoiceSlot);
    };
    hooks.pfnStopVoice = [] {
        if (g_pSoundManager)
            g_pSoundManager->StopMusic(0.0f, 0, kQuestVoiceSlot);
    };
    // With no local player yet, the answer is keyboard and mouse.
    hooks.pfnIsKeyboardMouse = [] {
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return !pFirst || pFirst->IsKeyboardMouseMode();
    };
    hooks.pfnGetPenaltyPercent = [] { return CPersonnage::GetRaidXpPenaltyPercent(); };
    hooks.pfnAddCompletedQuest = [](int32_t nQuestIndex) { CAchievementProgress::Get().AddCompletedQuest(nQuestIndex, true); };
    // A second install without an uninstall between would save these hooks as the previous ones
    // and lose the real ones.
    s_PreviousQuestMenuHooks = QuestMenus::SetHooks(hooks);
}

void UninstallQuestMenusShell()
{
    QuestMenus::SetHooks(s_PreviousQuestMenuHooks);
    s_PreviousQuestMenuHooks = {};
}
