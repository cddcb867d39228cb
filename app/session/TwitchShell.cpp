/*
 * Answers the chat poll feature's questions about the game and does its drawing, through one shell
 * object over the player options, the text table, the menus and the menu atlas. Texts and icons
 * travel as ids: FindTextId turns a name into one, and GetText, GetSpriteSize and DrawSprite take
 * it back. Ids from kOwnNameIds up point into the object's own list of names, the rest go to the
 * game's tables. Installing registers the shell, applies the servers of the options, and then
 * hooks up the poll effects and the request timings.
 */
#include "app/session/TwitchShell.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/GameSession.h"
#include "game/player/network/PollEffects.h"
#include "online/account/LevelKinds.h"
#include "online/http/HttpHelper.h"
#include "online/chat/IRCActionPool.h"
#include "online/http/NewsApi.h"
#include "online/http/RequestTimings.h"
#include "online/chat/TwitchApi.h"
#include "online/chat/TwitchManager.h"
#include "online/chat/TwitchShell.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/hud/HudNotifications.h"
#include "ui/hud/HudQuestTracker.h"

namespace
{
// Names the text banks do not hold (icons of the sample polls) stand for themselves: ids from here on.
constexpr int32_t kOwnNameIds = 0x7F000000;
// Size of the glyph buffers below; the notice, the own names and the timing overlay share this
// limit.
constexpr size_t kGlyphs = 256;
// 84 from the top for one player, and 354 in split screen.
constexpr float kSinglePlayerTop = 30.0f + 54.0f;
constexpr float kSplitScreenTop = 30.0f + 324.0f;
constexpr float kUnderHud = 30.0f;

// The menu atlas entry of a frame piece of the poll display (the blank entry for none).
int32_t FramePiece(int32_t nSprite)
{
    // Callers take kBlank as "nothing to draw": the size stays 0 and no quad is sent.
    switch (nSprite)
    {
    case ITwitchShell::e_ColumnBackground: return MenuSprites::kPollColumn;
    case ITwitchShell::e_BannerLeft: return MenuSprites::kPollBannerLeft;
    case ITwitchShell::e_BannerMiddle: return MenuSprites::kPollBannerMiddle;
    case ITwitchShell::e_BannerRight: return MenuSprites::kPollBannerRight;
    case ITwitchShell::e_BannerSpacing: return MenuSprites::kPollBannerSpacing;
    default: return MenuSprites::kBlank;
    }
}

class CTwitchShell final : public ITwitchShell
{
public:
    // Returns a copy, so a changed option shows at the next call and not in settings already
    // fetched.
    STwitchSettings GetSettings() const override
    {
        const CPlayerOptions& options = GetPlayerOptions();
        STwitchSettings settings;
        settings.bNotices = options.m_bPollNotification != 0;
        settings.nPollInterval = options.m_nPollTimeInterval;
        settings.nVoteDuration = options.m_nPollTime;
        return settings;
    }
    int32_t FindInteraction(const char* pName) const override
    {
        return GetPlayerOptions().GetInteractionLevel(pName);
    }
    bool ReadPollFile(std::string* pText) const override
    {
        char dataFolder[CGameConfig::kPathCapacity];
        char documents[CGameConfig::kPathCapacity];
        CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
        CGameConfig::GetDocumentsFolder(documents, sizeof(documents));
        // The three parts are joined as they are, so the folder texts must bring their own
        // separators.
        const std::string sPath = std::string(dataFolder) + documents + CIRCActionPool::kFileName;
        size_t nLength = 0;
        std::unique_ptr<char[]> pData = ReadCipheredFile(sPath.c_str(), &nLength);
        if (!pData)
            return false;
        // The length is passed along because the data is not taken to end at a zero. On failure
        // above, *pText keeps its old content.
        pText->assign(pData.get(), nLength);
        return true;
    }
    bool IsInGameLevel() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->GetLevelKind() != e_LevelKind_Menu;
    }
    bool CanDrawPolls() const override
    {
        const CMainGame* pGame = GetMainGame();
        const CEIHM_MenuList* pMenus = GetMenuList();
        // A missing menu list counts as no blocking menu, whereas a missing main game forbids
        // drawing.
        return pGame && pGame->GetState() == CMainGame::e_StatePlay && (!pMenus || !pMenus->IsAnyOpenMenuBlocking());
    }
    float GetPollColumnTop() const override
    {
        const CGameSession* pSession = CGameSession::Get();
        // Under the quest tracker's last line, or under the camp's objectives, when they show.
        const CEIHM_MenuList* pMenus = GetMenuList();
        // Three candidates in rising priority, each overwriting the one before: the fixed top, the
        // quest tracker, the camp objectives. With a tracker bottom of 200 the column starts at
        // 230; if the objectives also show and end at 300, it starts at 330.
        float y = pSession && pSession->GetPlayerCount() >= 2 ? kSplitScreenTop : kSinglePlayerTop;
        if (pMenus && pMenus->IsMenuInStack(CHUDQuestTracker::kMenuIndex))
            if (const CHUDQuestTracker* pTracker = CHUDQuestTracker::Get())
                y = pTracker->GetBottom() + kUnderHud;
        if (pMenus && pMenus->IsMenuInStack(CMenuCampObjectives::kMenuIndex))
            if (const CMenuCampObjectives* pObjectives = CMenuCampObjectives::Get())
                y = pObjectives->GetListBottom() + kUnderHud;
        return y;
    }
    bool PostCountdownNotice(int32_t nSeconds) override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        CHUDNotifications* pFeed = CHUDNotifications::Get();
        // False means nothing was posted, because the feed does not exist or is not in the menu
        // stack.
        if (!pMenus || !pMenus->IsMenuInStack(CHUDNotifications::kMenuIndex) || !pFeed)
            return false;
        GlyphCode aText[kGlyphs] = {};
        int nLength = 0;
        // The lead stops at 240 glyphs (240 + 16 is no longer below 256), which keeps 16 for the
        // number. A space, the longest 32-bit value with its sign (11 characters) and the end need
        // 13.
        if (const GlyphCode* pLead = CTextTable::GetText(CTwitchManager::kCountdownTextId))
            while (pLead[nLength] != kGlyphEnd && nLength + 16 < static_cast<int>(kGlyphs))
            {
                aText[nLength] = pLead[nLength];
                ++nLength;
            }
        else
            nLength = TextToGlyphs(aText, "Next chat poll in", kGlyphs);
        char sSeconds[16];
        std::snprintf(sSeconds, sizeof(sSeconds), " %d", nSeconds);
        // Continues right where the lead ended, with the capacity reduced to match: a lead of 17
        // glyphs leaves 239. With the built-in lead and 30 seconds the notice reads "Next chat
        // poll in 30".
        TextToGlyphs(aText + nLength, sSeconds, kGlyphs - static_cast<size_t>(nLength));
        pFeed->AddNotification(aText, nullptr, 0);
        return true;
    }
    int32_t FindTextId(const char* pName) const override
    {
        if (!pName || !*pName)
            return -1;
        // The text table goes first. Its ids must stay below kOwnNameIds, or GetText would look
        // them up in the own names.
        const int32_t nId = CTextTable::GetTextId(pName);
        if (nId != -1)
            return nId;
        // A name seen before gets its earlier id back. The first unknown name becomes 0x7F000000,
        // the second 0x7F000001; entries are not removed, so an id handed out keeps its meaning.
        for (size_t i = 0; i < m_OwnNames.size(); ++i)
            if (m_OwnNames[i] == pName)
                return kOwnNameIds + static_cast<int32_t>(i);
        m_OwnNames.emplace_back(pName);
        return kOwnNameIds + static_cast<int32_t>(m_OwnNames.size() - 1);
    }
    const GlyphCode* GetText(int32_t nTextId) const override
    {
        if (nTextId >= kOwnNameIds)
        {
            const size_t i = static_cast<size_t>(nTextId - kOwnNameIds);
            // An id beyond the list gives null, so callers must be ready for a missing text.
            if (i >= m_OwnNames.size())
                return nullptr;
            // Own names share one buffer: the next GetText of an own name overwrites this text, so
            // use or copy it before asking again.
            Utf8TextToGlyphs(m_aOwnText, m_OwnNames[i].c_str(), kGlyphs);
            return m_aOwnText;
        }
        return CTextTable::GetText(nTextId);
    }
    // The size is filled in either way; false tells that it is an estimate. Ten glyphs at size 24
    // are then taken as 120 wide and 24 high, and a null text as 0 wide.
    bool MeasureText(const GlyphCode* pText, uint32_t nFont, float fSize, float* pWidth, float* pHeight) const override
    {
        if (CEIHM_DrawInterface::MeasureText(pText, nFont, fSize, pWidth, pHeight))
            return true;
        int n = 0;
        while (pText && pText[n] != kGlyphEnd)
            ++n;
        *pWidth = 0.5f * fSize * static_cast<float>(n); // no font: an estimate
        *pHeight = fSize;
        return false;
    }
    void DrawText(float x, float y, int32_t nAlign, const GlyphCode* pText, uint32_t nFont, float fSize,
                  uint32_t nColour) override
    {
        GetDrawInterface().DrawTextAligned(x, y, nAlign, pText, nFont, fSize, nColour);
    }
    void DrawQuad(float x, float y, float fWidth, float fHeight, uint32_t nColour) override
    {
        static const float kUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        GetDrawInterface().DrawQuad(x, y, fWidth, fHeight, kUv, 0x10000, nColour);
    }
    // Choice icons are whole textures named by the polls' icon names (an own name names none); the frame
    // pieces are the menu atlas's poll entries.
    void GetSpriteSize(int32_t nSprite, bool bIcon, float* pWidth, float* pHeight) const override
    {
        *pWidth = *pHeight = 0.0f;
        if (bIcon)
        {
            // An icon's text id serves directly as its texture's resource id, so -1 and own names,
            // which have no texture, keep the size 0.
            if (nSprite != -1 && nSprite < kOwnNameIds)
                CEIHM_DrawInterface::GetMenuSpriteSize(nSprite, false, pWidth, pHeight);
            return;
        }
        if (const int32_t nEntry = FramePiece(nSprite); nEntry != MenuSprites::kBlank)
            CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(nEntry), pWidth, pHeight);
    }
    void DrawSprite(int32_t nSprite, bool bIcon, float x, float y, float fWidth, float fHeight, uint32_t nColour,
                    bool bMirrored) override
    {
        SSpriteRecord record;
        if (bIcon)
        {
            if (nSprite == -1 || nSprite >= kOwnNameIds)
                return;
            // The icon fills its texture, hence the full 0 to 1 range.
            record = SSpriteRecord{nSprite, 0.0f, 0.0f, 1.0f, 1.0f};
        }
        else if (const int32_t nEntry = FramePiece(nSprite); nEntry != MenuSprites::kBlank)
            record = GetMenuSprite(nEntry);
        // A negative id means no picture; cast to unsigned for the draw call it would become a
        // huge resource number.
        if (record.m_nResourceId < 0)
            return;
        // Mirroring swaps the left and right texture edges and leaves the quad where it is: a
        // piece from 0.25 to 0.5 is then read from 0.5 to 0.25.
        const float aUv[4] = {bMirrored ? record.m_fRight : record.m_fLeft, record.m_fTop,
                              bMirrored ? record.m_fLeft : record.m_fRight, record.m_fBottom};
        GetDrawInterface().DrawQuad(x, y, fWidth, fHeight, aUv, uint32_t(record.m_nResourceId), nColour);
    }

private:
    // Mutable because the const FindTextId adds to it. An entry's position is part of its id, so
    // do not sort or erase.
    mutable std::vector<std::string> m_OwnNames;
    mutable GlyphCode m_aOwnText[kGlyphs] = {};
};

CTwitchShell s_TwitchShell; // main thread
} // namespace

void ApplyTwitchServers(const STwitchServers& servers)
{
    // The port must lie in 0 to 65535, as the cast keeps just the low 16 bits.
    CTwitchManager::Get().SetChatServer(servers.sChatHost.c_str(), static_cast<uint16_t>(servers.nChatPort));
    CTwitchApi::SetHost(servers.sApiHost.c_str());
    // The HTTP client may be absent; the certificate is then skipped here while the hosts are
    // still set.
    if (g_pTwitchHttpClient)
        g_pTwitchHttpClient->SetCertificateFile(servers.sApiCertificate.c_str());
    // The news feed keeps the choice the cloud-save host made.
    CNewsApi::SetHost(servers.sNewsHost.c_str());
    // Repeats the selection that ReadAccessPoint makes, so the cloud-save host has to be set
    // before this runs.
    CNewsApi::SelectServer(HTTPHelper::GetHost());
}

void InstallTwitchShell()
{
    SetTwitchShell(&s_TwitchShell);
    ApplyTwitchServers(GetPlayerOptions().GetTwitchServers());
    InstallPollEffects();
    // The lambda captures nothing and copies names and times into the record, so the caller's
    // arrays are needed only during the call.
    HTTPHelper::SetTimingSink(
        [](const char* pName, float fElapsed, const char* const* ppNames, const float* pTimes, int nCount) {
            SRequestTiming& timing = RecordRequestTiming(nCount, pName, fElapsed);
            // Runs to the record's own count, not to nCount, so it fills what RecordRequestTiming
            // provided for.
            for (int32_t i = 0; i < timing.nCount; ++i)
            {
                // Longer names are cut to the field and still terminated; a null name is stored as
                // empty text.
                std::snprintf(timing.aEntries[i].sName, sizeof(timing.aEntries[i].sName), "%s",
                              ppNames[i] ? ppNames[i] : "");
                timing.aEntries[i].fMs = pTimes[i];
            }
        });
}

void DrawRequestTimingOverlay(float fFrameTime)
{
    DrawRequestTimings(fFrameTime, [](float x, float y, const char* pText, uint32_t nFont, float fSize,
                                      uint32_t nColour, uint32_t nShadow) {
        GlyphCode aText[kGlyphs];
        Utf8TextToGlyphs(aText, pText, kGlyphs);
        // The shadow, one unit right and down, is drawn first so that the coloured text lies over
        // it.
        GetDrawInterface().DrawTextAligned(x + 1.0f, y + 1.0f, e_TextAlignLeft, aText, nFont, fSize, nShadow);
        GetDrawInterface().DrawTextAligned(x, y, e_TextAlignLeft, aText, nFont, fSize, nColour);
    });
}
