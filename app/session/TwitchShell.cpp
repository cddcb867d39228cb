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
#include "online/HttpHelper.h"
#include "online/IRCActionPool.h"
#include "online/NewsApi.h"
#include "online/RequestTimings.h"
#include "online/TwitchApi.h"
#include "online/TwitchManager.h"
#include "online/TwitchShell.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"

namespace
{
// Names the text banks do not hold (icons of the sample polls) stand for themselves: ids from here on.
constexpr int32_t kOwnNameIds = 0x7F000000;
constexpr size_t kGlyphs = 256;
constexpr float kColumnWidth = 420.0f;
constexpr float kColumnHeight = 48.0f;
constexpr float kBannerCap = 24.0f;
constexpr float kBannerHeight = 56.0f;
constexpr float kIconSize = 64.0f;
constexpr float kSinglePlayerTop = 30.0f + 54.0f;
constexpr float kSplitScreenTop = 30.0f + 324.0f;

// A distinct colour per own icon name, so the choices tell apart.
uint32_t IconColour(int32_t nIndex)
{
    static const uint32_t kColours[] = {0x802020, 0x208020, 0x202080, 0x808020, 0x802080, 0x208080};
    return kColours[static_cast<size_t>(nIndex) % (sizeof(kColours) / sizeof(kColours[0]))];
}

class CTwitchShell final : public ITwitchShell
{
public:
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
        const std::string sPath = std::string(dataFolder) + documents + CIRCActionPool::kFileName;
        size_t nLength = 0;
        std::unique_ptr<char[]> pData = ReadCipheredFile(sPath.c_str(), &nLength);
        if (!pData)
            return false;
        pText->assign(pData.get(), nLength);
        return true;
    }
    bool IsInGameLevel() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->GetLevelKind() != 0;
    }
    bool CanDrawPolls() const override
    {
        const CMainGame* pGame = GetMainGame();
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pGame && pGame->GetState() == CMainGame::e_StatePlay && (!pMenus || !pMenus->IsAnyOpenMenuBlocking());
    }
    float GetPollColumnTop() const override
    {
        const CGameSession* pSession = CGameSession::Get();
        return pSession && pSession->GetPlayerCount() >= 2 ? kSplitScreenTop : kSinglePlayerTop;
    }
    bool PostCountdownNotice(int32_t nSeconds) override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        CHUDNotifications* pFeed = CHUDNotifications::Get();
        if (!pMenus || !pMenus->IsMenuInStack(CHUDNotifications::kMenuIndex) || !pFeed)
            return false;
        GlyphCode aText[kGlyphs] = {};
        int nLength = 0;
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
        TextToGlyphs(aText + nLength, sSeconds, kGlyphs - static_cast<size_t>(nLength));
        pFeed->AddNotification(aText, nullptr, 0);
        return true;
    }
    int32_t FindTextId(const char* pName) const override
    {
        if (!pName || !*pName)
            return -1;
        const int32_t nId = CTextTable::GetTextId(pName);
        if (nId != -1)
            return nId;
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
            if (i >= m_OwnNames.size())
                return nullptr;
            Utf8TextToGlyphs(m_aOwnText, m_OwnNames[i].c_str(), kGlyphs);
            return m_aOwnText;
        }
        return CTextTable::GetText(nTextId);
    }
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
    void GetSpriteSize(int32_t nSprite, bool bIcon, float* pWidth, float* pHeight) const override
    {
        *pWidth = *pHeight = 0.0f;
        if (bIcon)
        {
            if (nSprite != -1)
                *pWidth = *pHeight = kIconSize;
            return;
        }
        switch (nSprite)
        {
        case e_ColumnBackground:
            *pWidth = kColumnWidth;
            *pHeight = kColumnHeight;
            break;
        case e_BannerLeft:
        case e_BannerRight:
        case e_BannerSpacing:
            *pWidth = kBannerCap;
            *pHeight = kBannerHeight;
            break;
        default:
            break;
        }
    }
    // The frame pieces are plain quads in the game's dark panel tone; icons a tinted square.
    void DrawSprite(int32_t nSprite, bool bIcon, float x, float y, float fWidth, float fHeight, uint32_t nColour,
                    bool) override
    {
        const uint32_t nAlpha = nColour & 0xFF000000u;
        if (bIcon)
        {
            const uint32_t nTint = nSprite >= kOwnNameIds ? IconColour(nSprite - kOwnNameIds) : 0x606060;
            DrawQuad(x, y, fWidth, fHeight, nAlpha | nTint);
            return;
        }
        const uint32_t nPanel = nSprite == e_ColumnBackground ? 0x101010u : 0x303030u;
        DrawQuad(x, y, fWidth, fHeight, ((nAlpha >> 25) << 24) | nPanel);
    }

private:
    mutable std::vector<std::string> m_OwnNames;
    mutable GlyphCode m_aOwnText[kGlyphs] = {};
};

CTwitchShell s_TwitchShell; // main thread
} // namespace

void ApplyTwitchServers(const STwitchServers& servers)
{
    CTwitchManager::Get().SetChatServer(servers.sChatHost.c_str(), static_cast<uint16_t>(servers.nChatPort));
    CTwitchApi::SetHost(servers.sApiHost.c_str());
    if (g_pTwitchHttpClient)
        g_pTwitchHttpClient->SetCertificateFile(servers.sApiCertificate.c_str());
    // The news feed keeps the choice the cloud-save host made.
    CNewsApi::SetHost(servers.sNewsHost.c_str());
    CNewsApi::SelectServer(HTTPHelper::GetHost());
}

void InstallTwitchShell()
{
    SetTwitchShell(&s_TwitchShell);
    ApplyTwitchServers(GetPlayerOptions().GetTwitchServers());
    InstallPollEffects();
    HTTPHelper::SetTimingSink(
        [](const char* pName, float fElapsed, const char* const* ppNames, const float* pTimes, int nCount) {
            SRequestTiming& timing = RecordRequestTiming(nCount, pName, fElapsed);
            for (int32_t i = 0; i < timing.nCount; ++i)
            {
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
        GetDrawInterface().DrawTextAligned(x + 1.0f, y + 1.0f, e_TextAlignLeft, aText, nFont, fSize, nShadow);
        GetDrawInterface().DrawTextAligned(x, y, e_TextAlignLeft, aText, nFont, fSize, nColour);
    });
}
