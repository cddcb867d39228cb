// The main game's services as the player characters call them (game/player/character/PersoShell.h): the platform
// statistics and achievements, the return to play, the camera blends and the shot's camera kick on the
// game cameras, the talk framing and the game camera's reset after a trip, the main game's state and its
// screens, the level's sound environment, the fades, the hold-progress displays on the HUD's world
// gauges, the aiming beam in the world, and on the screen's 2D list the accurate-shot reticle, the
// texts and sprites over the players (names, chat bubbles, player numbers) and the prompt boxes, the mouse
// cursor of a keyboard-and-mouse player, and the chat lines' phrases with the session tables behind them.
#include "app/MainGame.h"
#include "app/level/AmbientSounds.h"
#include "app/startup/MainStatistics.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/blasts/FxMuzzleFlash.h"
#include "game/camp/services/CampAttack.h"
#include "game/camp/services/CampManager.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EventRecord.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/behaviours/NpcFollow.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/GameSounds.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/RaidInfo.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "net/lobby/FriendHelper.h"
#include "platform/steam/SteamPC.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkSessions.h"
#include "online/stats/AchievementProgress.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/character/MenuCampLevelUp.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/hud/HudCampAttack.h"
#include "ui/hud/HudNotifications.h"
#include "ui/hud/HudQuestTracker.h"
#include "game/entities/network/NetworkInstanceOwnerEvent.h"
#include "ui/hud/HudRadialChat.h"
#include "ui/hud/MenuLevelMap.h"
#include "ui/hud/MenuTutorial.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <cmath>

namespace
{
constexpr float kCursorDepth = 30.0f;
constexpr float kHoldGaugeHeight = 100.0f;   // above the player's feet
constexpr uint32_t kHoldGaugeColour = 0xFF800000u;
constexpr float kHoldGaugeSpeed = 0.5f;
constexpr int32_t kHoldGaugeMode = 1;
constexpr int32_t kPlayerShellLevelMessage = 125; // gameplay: the level as the first int32 of 8 bytes
constexpr int32_t kPlayerShellHudMenus = 4;       // one per local player
constexpr int32_t kScreenLayer = 8;          // the frame's 2D list
constexpr float kUntexturedSprite = 32.0f;   // virtual pixels of a sprite whose texture is not loaded
constexpr int32_t kWholeDisplayLayout = 1;   // 2D layout mode: the virtual screen over the whole display
constexpr float kPromptTextSize = 20.0f;     // design units
constexpr float kPromptPadding = 8.0f;       // design units around the text inside its box
constexpr int32_t kPromptCapacity = 256;     // glyphs of a prompt line with its key code and suffix
constexpr int32_t kVoiceSlot = 0;            // the music slot of the tutorials' narrator
constexpr int32_t kVoicePathCapacity = 512;
constexpr int32_t kMessageLineIcon = 0;      // the feed's plain sound
constexpr int32_t kChatTextCapacity = 256;   // bytes of a chat phrase kept, its end included

// The display's height in the menus' design units (the design width across the display).
float DesignDisplayHeight()
{
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float w = pTarget ? float(pTarget->GetDisplayWidth()) : 0.0f;
    const float h = pTarget ? float(pTarget->GetDisplayHeight()) : 0.0f;
    return w > 0.0f && h > 0.0f ? CEIHM_DrawInterface::kDesignWidth * h / w : CEIHM_DrawInterface::kDesignHeight;
}

// A point of the virtual screen the cameras project to, in the design units of the menus' drawing laid
// over the whole display.
void VirtualToDesign(float x, float y, float* pX, float* pY)
{
    *pX = x * CEIHM_DrawInterface::kDesignWidth / CameraMath::kVirtualScreenW;
    *pY = y * DesignDisplayHeight() / CameraMath::kVirtualScreenH;
}

// A quad of the frame's 2D list between two corners of the virtual screen (0..1), with the texture (-1
// a plain colour). The virtual screen is laid over the whole display, as the cameras project to it.
void SubmitScreenQuad(float fLeft, float fTop, float fRight, float fBottom, uint32_t nColour, int32_t nTexture)
{
    const float aCorners[4][2] = {{fLeft, fTop}, {fRight, fTop}, {fLeft, fBottom}, {fRight, fBottom}};
    static const float kUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    SubmitQuadToDrawLists(aCorners, kUv, nColour, nTexture, true, kScreenLayer, kWholeDisplayLayout);
}

// A sprite's whole texture centred on a point of the virtual screen, scaled.
// The screen box (0..1) of a sprite centred on a point of the virtual screen, at its size times the scale
// (an untextured sprite takes the stand-in size): u, v its centre, fHalfW, fHalfH its half sizes.
struct SSpriteBox
{
    float u, v, fHalfW, fHalfH;
};
SSpriteBox SpriteBoxAt(float x, float y, const SSpriteRecord& sprite, float fScale)
{
    float fWidth = GetSpriteWidth(sprite), fHeight = GetSpriteHeight(sprite);
    if (fWidth <= 1.0f || fHeight <= 1.0f)
        fWidth = fHeight = kUntexturedSprite;
    return {x / CameraMath::kVirtualScreenW, y / CameraMath::kVirtualScreenH,
            0.5f * fWidth * fScale / CameraMath::kVirtualScreenW, 0.5f * fHeight * fScale / CameraMath::kVirtualScreenH};
}

void DrawSpriteAt(float x, float y, uint32_t nSprite, uint32_t nColour, float fScale)
{
    SSpriteRecord sprite;
    sprite.m_nResourceId = int32_t(nSprite);
    sprite.m_fRight = sprite.m_fBottom = 1.0f;
    const SSpriteBox b = SpriteBoxAt(x, y, sprite, fScale);
    SubmitScreenQuad(b.u - b.fHalfW, b.v - b.fHalfH, b.u + b.fHalfW, b.v + b.fHalfH, nColour,
                     ResourceTextureHandle(nSprite));
}

// A sprite of the menus' atlas centred on a point of the virtual screen, at its size times the scale.
void DrawAtlasSpriteAt(float x, float y, const SSpriteRecord& sprite, uint32_t nColour, float fScale)
{
    const SSpriteBox b = SpriteBoxAt(x, y, sprite, fScale);
    const float u = b.u, v = b.v, fHalfW = b.fHalfW, fHalfH = b.fHalfH;
    const float aCorners[4][2] = {{u - fHalfW, v - fHalfH}, {u + fHalfW, v - fHalfH}, {u - fHalfW, v + fHalfH},
                                  {u + fHalfW, v + fHalfH}};
    const float aUv[4][2] = {{sprite.m_fLeft, sprite.m_fTop}, {sprite.m_fRight, sprite.m_fTop},
                             {sprite.m_fLeft, sprite.m_fBottom}, {sprite.m_fRight, sprite.m_fBottom}};
    const int32_t nTexture = sprite.m_nResourceId >= 0 ? ResourceTextureHandle(uint32_t(sprite.m_nResourceId)) : -1;
    SubmitQuadToDrawLists(aCorners, aUv, nColour, nTexture, true, kScreenLayer, kWholeDisplayLayout);
}

// A phrase of the quick-chat wheel: the only texts a chat line may name.
bool IsChatPhrase(int32_t nTextId)
{
    for (const CHUDRadialChat::SCategory& category : CHUDRadialChat::kCategories)
        if (nTextId >= category.nFirstPhrase && nTextId - category.nFirstPhrase < category.nCount)
            return true;
    return false;
}

// Appends the glyphs to the line (ending with 0), as many as fit.
void AppendGlyphs(GlyphCode* pLine, int32_t& nLength, const GlyphCode* pGlyphs)
{
    for (; pGlyphs && *pGlyphs && nLength + 1 < kPromptCapacity; ++pGlyphs)
        pLine[nLength++] = *pGlyphs;
    pLine[nLength] = 0;
}
void AppendText(GlyphCode* pLine, int32_t& nLength, const char* pText)
{
    GlyphCode aGlyphs[kPromptCapacity];
    if (CZorvFont::ToGlyphs(pText, aGlyphs, kPromptCapacity) > 0)
        AppendGlyphs(pLine, nLength, aGlyphs);
}

class CPlayerShell : public IPersoShell
{
public:
    // The level's day-and-night clock, as the peers exchange it (event 175).
    bool WriteClockPacket(float* pOut4) const override
    {
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (!pCycle)
            return false;
        pCycle->WriteClockPacket(pOut4);
        return true;
    }
    void ReadClockPacket(const float* p4) override
    {
        if (CDayNightCycle* pCycle = CDayNightCycle::Get())
            pCycle->ReadClockPacket(p4);
    }
    void SendWeatherState(int32_t /*nNetworkId*/) override
    {
        if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->SendStatus(); // from the dispatch peer only
    }
    void AddOneToStatistic(int32_t nStatId) override
    {
        if (nStatId >= 0)
            CStatsSteam::Get().AddOne(nStatId);
    }
    int32_t GetKilledByStatistic(int32_t nNpcKind) const override { return CNpcKindStats::GetKilledBy(nNpcKind); }
    int32_t GetLevelStatistic() const override
    {
        const SRaidRecord* pRaid = CRaidInfo::Get().FindRaid(CRaidInfo::Get().GetCurrentRaidId());
        return pRaid ? FindRaidStatistic(HashRaidName(pRaid->sRaidId.c_str())) : -1;
    }
    void TriggerAchievement(int32_t nAchievement) override { CTrophy::Trigger(nAchievement, CTrophy::kUnlock); }
    // The pad's pointer is parked only while the players' HUDs are all the menus show: an open screen
    // (the pause menu, a camp screen) keeps the pointer it placed.
    void ParkMenuCursor(int32_t nPad) override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        const int32_t nTop = pMenus ? pMenus->GetTopMenu() : -1;
        if (nTop < 0 || (nTop >= kMenuHudFirst && nTop < kMenuHudFirst + kPlayerShellHudMenus))
            CGameMenu::ParkCursor(nPad);
    }
    void ResetMenuCursor(int32_t nPad) override { CGameMenu::ResetCursor(nPad); }
    void CopyMenuCursor(int32_t nPad) override { CGameMenu::CopyCursor(CGameMenu::GetActiveController(), nPad); }
    void SetMenuController(int32_t nPad) override { CGameMenu::SetActiveController(nPad); }
    // In full screen the pointer goes to the top edge's end, out of the pad player's sight; in a window it
    // stays where the player left it.
    void MoveMousePointerAway() override
    {
        if (GetGeneralSettings().m_nWindowed == 0)
            CGameMenu::PlaceMousePointer(CGameMenu::kMousePointerAwayX, CGameMenu::kMousePointerAwayY);
    }
    // The persona name of the peer's platform user; null for a peer the connection does not know.
    // The feed's message: the text, then the extra text after a blank; the icon is the feed's sound kind.
    // Dropped while the feed is not stacked.
    void PostNotification(int32_t nIcon, uint32_t nTextId, const char* pExtra) override
    {
        GlyphCode aExtra[CHUDNotifications::kTextCapacity] = {};
        if (pExtra)
            CZorvFont::ToGlyphs(pExtra, aExtra, size_t(CHUDNotifications::kTextCapacity));
        PostNamedNotification(nIcon, nTextId, pExtra ? aExtra : nullptr);
    }
    void PostNamedNotification(int32_t nIcon, uint32_t nTextId, const GlyphCode* pName) override
    {
        CHUDNotifications* pFeed = StackedFeed();
        const GlyphCode* pText = pFeed ? CTextTable::GetText(static_cast<int32_t>(nTextId)) : nullptr;
        if (!pText)
            return;
        constexpr int32_t kCapacity = CHUDNotifications::kTextCapacity;
        GlyphCode aLine[kCapacity];
        int32_t n = 0;
        for (; pText[n] && n + 1 < kCapacity; ++n)
            aLine[n] = pText[n];
        GlyphCode aBlank[2] = {};
        CZorvFont::ToGlyphs(" ", aBlank, 2);
        if (pName && pName[0] && aBlank[0] && n + 2 < kCapacity)
        {
            aLine[n++] = aBlank[0];
            for (int32_t i = 0; pName[i] && n + 1 < kCapacity; ++i)
                aLine[n++] = pName[i];
        }
        aLine[n] = 0;
        pFeed->AddNotification(aLine, nullptr, nIcon);
    }
    // The building's first text of the game data; copied, since the text table reuses its buffer.
    const GlyphCode* GetBuildingName(int32_t nBuilding) const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SBuildingRecord* pBuilding = pData ? pData->GetBuilding(nBuilding) : nullptr;
        if (!pBuilding || pBuilding->textIds.empty() || pBuilding->textIds.front() < 0)
            return nullptr;
        const GlyphCode* pText = CTextTable::GetText(pBuilding->textIds.front());
        if (!pText || !pText[0])
            return nullptr;
        size_t n = 0;
        for (; pText[n] && n + 1 < std::size(m_aBuildingName); ++n)
            m_aBuildingName[n] = pText[n];
        m_aBuildingName[n] = 0;
        return m_aBuildingName;
    }
    void PostTextNotification(const char* pText) override
    {
        if (CHUDNotifications* pFeed = StackedFeed())
            pFeed->AddNotificationString(pText, 0);
    }
    static CHUDNotifications* StackedFeed()
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && pMenus->IsMenuInStack(CHUDNotifications::kMenuIndex) ? CHUDNotifications::Get() : nullptr;
    }
    const char* GetPeerName(uint8_t nPeer) const override
    {
        const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nPeer);
        return pInfo ? FriendHelper::GetFriendName(pInfo->nSteamId) : nullptr;
    }
    // The player's level (message 125's first int32, 1 when no component answers) against the maximum.
    void CheckMaxLevelAchievement(CPersonnage* pPlayer) override
    {
        if (!pPlayer)
            return;
        int32_t aAnswer[2] = {1, 0};
        pPlayer->SendDrawMessage(kPlayerShellLevelMessage, aAnswer, sizeof(aAnswer));
        CAchievementProgress::Get().CheckPlayerLevel(aAnswer[0]);
    }
    void ReturnToPlay() override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->ClearStack();
        if (CMainGame* pGame = GetMainGame())
            pGame->ReturnToPlay();
    }    // The trips between locators fade to black and back.
    void FadeToColor(float fSeconds, uint32_t nColour) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->FadeToColor(fSeconds, nColour);
    }
    void FadeFromColor(float fSeconds, uint32_t nColour) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->FadeFromColor(fSeconds, nColour);
    }
    void DrawBlackScreen() override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->DrawBlackScreen();
    }
    void BlendCameras(float fSeconds, int32_t nCurve) override
    {
        CKelvarCamera::StartTransition(0, fSeconds, nCurve);
        CKelvarCamera::StartTargetTransition(0, fSeconds, nCurve);
    }
    // A world gauge of the HUD's pool above the player, kept while it is shown each frame; a display that
    // went back to the pool (or none yet) is replaced by a free one.
    int32_t ShowHoldProgress(CPersonnage* pPlayer, int32_t nDisplay, float fFill) override
    {
        if (!pPlayer)
            return nDisplay;
        const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(nDisplay);
        if (!pGauge || pGauge->IsFree())
            nDisplay = CHudProgressGauge::TakeFree();
        if (nDisplay < 0)
            return -1;
        CHudProgressGauge::Show(nDisplay, &pPlayer->GetLogicalPosition().x, kHoldGaugeHeight, fFill, kHoldGaugeSpeed,
                                kHoldGaugeColour, kHoldGaugeMode);
        return nDisplay;
    }
    void FreeHoldProgress(int32_t nDisplay) override
    {
        if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(nDisplay))
            pGauge->SetFree(true);
    }
    // The kick is a short shake of the target camera along the screen direction, the effects' directional
    // shake, whose timer hands the camera the effect time (a shake that is not fed never moves the view);
    // the strength is the camera's amplitude.
    void CameraKick(int32_t nCamera, float fSeconds, float fStrength, float fScreenX, float fScreenY) override
    {
        const float afDirection[3] = {fScreenX, fScreenY, 0.0f};
        StartDirectionalCameraShake(nCamera, fSeconds, fStrength / kCameraShakeAmplitudePerIntensity, afDirection);
    }
    // The flash follows the aim code's muzzle matrix, which the aim code keeps as long as the character.
    void MuzzleFlash(int32_t nWeaponType, const float* pTransform12) override
    {
        SpawnMuzzleFlash(pTransform12, MuzzlePetalsOfWeaponType(nWeaponType));
    }
    // The beam is a flat ribbon along its direction, turned to face camera 0, drawn with the world.
    void DrawAimBeam(const float* pStart3, const float* pDirection3, float fLength, float fWidth,
                     uint32_t nStartColour, uint32_t nEndColour) override
    {
        if (!pStart3 || !pDirection3 || !(fLength > 0.0f) || !(fWidth > 0.0f))
            return;
        const SVec3 vStart(pStart3[0], pStart3[1], pStart3[2]);
        const SVec3 vDirection(pDirection3[0], pDirection3[1], pDirection3[2]);
        float afCamera[3];
        CKelvarCamera::GetPosition(0, afCamera);
        SVec3 vSide = Cross(vDirection, SVec3(afCamera[0], afCamera[1], afCamera[2]) - vStart);
        if (!(LengthSq(vSide) > 1e-6f))
            vSide = Cross(vDirection, SVec3(0.0f, 1.0f, 0.0f)); // seen along its length: lie flat
        if (!(LengthSq(vSide) > 1e-6f))
            vSide = SVec3(1.0f, 0.0f, 0.0f); // straight up or down
        vSide = vSide * (0.5f * fWidth / Length(vSide));
        const SVec3 vEnd = vStart + vDirection * fLength;
        const SVec3 aCorners[4] = {vStart - vSide, vStart + vSide, vEnd + vSide, vEnd - vSide};
        const uint32_t aColours[4] = {nStartColour, nStartColour, nEndColour, nEndColour};
        DrawEffectQuad(aCorners, aColours);
    }
    // The reticle's sprite is its whole texture, centred on the point's projection and scaled by the size.
    void DrawReticle(const float* pPoint3, uint32_t nSprite, uint32_t nColour, float fSize) override
    {
        float afScreen[2];
        if (!pPoint3 || !(fSize > 0.0f) || !ProjectToScreen(pPoint3, afScreen))
            return;
        DrawSpriteAt(afScreen[0], afScreen[1], nSprite, nColour, fSize);
    }
    // Names and chat bubbles: the text centred on the point.
    void DrawScreenText(float fX, float fY, const char* pText, uint32_t nFont, float fSize, uint32_t nColour) override
    {
        GlyphCode aGlyphs[CEIHM_DrawInterface::kMaxStringLength + 1];
        if (!pText || CZorvFont::ToGlyphs(pText, aGlyphs, CEIHM_DrawInterface::kMaxStringLength + 1) <= 0)
            return;
        float x = 0.0f, y = 0.0f;
        VirtualToDesign(fX, fY, &x, &y);
        SEIHM_TextParams params;
        params.m_nLayoutMode = kWholeDisplayLayout;
        GetDrawInterface().DrawTextCentred(x, y, aGlyphs, nFont, fSize, nColour, 0.0f, 0xFF000000u, params);
    }
    // The player-number sprite.
    void DrawScreenSprite(float fX, float fY, uint32_t nSprite, uint32_t nColour, float fScale) override
    {
        if (fScale > 0.0f)
            DrawSpriteAt(fX, fY, nSprite, nColour, fScale);
    }
    // The line's text is the key code, a blank, the text and the suffix text in brackets; its box is the
    // text's measure with a margin, in black, the text white.
    void DrawPromptLine(float fX, float fY, int32_t nLine, int32_t nTextId, int32_t nSuffixTextId,
                        const char* pKeyCode, uint8_t nTextAlpha, uint8_t nBoxAlpha) override
    {
        GlyphCode aLine[kPromptCapacity] = {};
        int32_t nLength = 0;
        if (pKeyCode)
        {
            AppendText(aLine, nLength, pKeyCode);
            AppendText(aLine, nLength, " ");
        }
        const GlyphCode* pText = nTextId >= 0 ? CTextTable::GetText(nTextId) : nullptr;
        AppendGlyphs(aLine, nLength, pText); // copied before the suffix's text replaces it
        if (const GlyphCode* pSuffix = nSuffixTextId >= 0 ? CTextTable::GetText(nSuffixTextId) : nullptr)
        {
            GlyphCode aSuffix[kPromptCapacity];
            int32_t n = 0;
            AppendGlyphs(aSuffix, n, pSuffix);
            AppendText(aLine, nLength, " (");
            AppendGlyphs(aLine, nLength, aSuffix);
            AppendText(aLine, nLength, ")");
        }
        float w = 0.0f, h = 0.0f;
        if (!pText || !CEIHM_DrawInterface::MeasureText(aLine, kDefaultFontId, kPromptTextSize, &w, &h))
            return; // no text, or no font: nothing to frame
        float x = 0.0f, y = 0.0f;
        VirtualToDesign(fX, fY, &x, &y);
        const float fBoxW = w + 2.0f * kPromptPadding, fBoxH = h + 2.0f * kPromptPadding;
        y += float(nLine) * fBoxH;
        const float fDesignH = DesignDisplayHeight();
        SubmitScreenQuad((x - 0.5f * fBoxW) / CEIHM_DrawInterface::kDesignWidth, (y - 0.5f * fBoxH) / fDesignH,
                         (x + 0.5f * fBoxW) / CEIHM_DrawInterface::kDesignWidth, (y + 0.5f * fBoxH) / fDesignH,
                         uint32_t(nBoxAlpha) << 24, -1);
        SEIHM_TextParams params;
        params.m_nLayoutMode = kWholeDisplayLayout;
        GetDrawInterface().DrawTextCentred(x, y, aLine, kDefaultFontId, kPromptTextSize,
                                           (uint32_t(nTextAlpha) << 24) | 0x00FFFFFFu, 0.0f, 0xFF000000u, params);
    }
    // Talking frames the players from the game camera's closest zoom; the zoom they had comes back after.
    void SetTalkCamera(bool bOn) override
    {
        CRookfieldCameraKillzone* pRig = GetSessionCameraRig();
        if (!pRig)
            return;
        if (bOn && !m_bTalkFraming)
            m_fZoomBeforeTalk = pRig->SetZoomLevel(1.0f);
        else if (!bOn && m_bTalkFraming)
            pRig->SetZoomLevel(m_fZoomBeforeTalk);
        m_bTalkFraming = bOn;
    }
    void SetMainGameState(int32_t nState) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    }
    void CloseScreen(int32_t nScreen) override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->RemoveFromStack(nScreen);
    }
    // The category bar with the character's or the camp's tabs, filled for the player.
    // A request's answer for a screen: 11, a skill's quarter (the skills screen); 17, the camp's level-up.
    void HandToScreen(int32_t nScreen, uint8_t nValue) override
    {
        constexpr int32_t kSkillAnswer = 11;
        constexpr int32_t kCampLevelUpAnswer = 17;
        if (nScreen == kSkillAnswer)
        {
            if (CMenuSkills2* pSkills = CMenuSkills2::Get())
                pSkills->OnUpgradeAnswer(nValue != 0);
            return;
        }
        if (nScreen != kCampLevelUpAnswer)
            return;
        if (CMenuCampLevelUp* pMenu = CMenuCampLevelUp::Get())
            pMenu->OnLevelUpAnswer(nValue != 0);
    }
    // The level map for the player's pad: in its second mode bunker travel (a copy already open is taken
    // off the stack first). An open map in its first mode closes itself on the same press.
    void OpenChatMenu(CPersonnage* pPlayer, int32_t nPad, bool bSecondMode) override
    {
        CEIHM_MenuList* pMenus = GetMenuList();
        CMenuLevelMap* pMap = CMenuLevelMap::Get();
        if (!pMenus || !pMap || !pPlayer)
            return;
        if (pMenus->IsMenuInStack(CMenuLevelMap::kMenuIndex) && !bSecondMode)
            return;
        pMenus->TakeOffStack(CMenuLevelMap::kMenuIndex);
        pMap->SetOpening(bSecondMode ? CMenuLevelMap::e_Mode_BunkerTravel : CMenuLevelMap::e_Mode_Map, nPad);
        CGameMenu::SetActiveController(nPad);
        pMenus->PushMenu(CMenuLevelMap::kMenuIndex, 1, 1);
    }
    // The bunker entrances the fog shows as revealed.
    int32_t GetChatMenuEntryCount(const CPersonnage*) const override
    {
        const CMenuLevelMap* pMap = CMenuLevelMap::Get();
        return pMap ? pMap->CountRevealedBunkers() : 0;
    }
    void OpenCharacterScreens(CPersonnage* pPlayer) override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            CharacterScreens::OpenCharacterScreens(*pMenus, pPlayer);
    }
    void OpenCampScreens(CPersonnage* pPlayer) override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            CharacterScreens::OpenCampScreens(*pMenus, pPlayer);
    }
    // The player asks for the level's quest: the quest tracker opens its briefing for him, or its results
    // once the quest is over.
    void ShowPlayerOnQuestTracker(int32_t nNetworkId) override
    {
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        if (auto* pEntity = dynamic_cast<CGameEntity_QuestTracker*>(pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr))
            if (CGameComponent_QuestTracker* pTracker = pEntity->GetTracker())
                pTracker->ShowQuestSummary(nNetworkId);
    }
    // An item equipped by a message: the character menus show the player's equipment and list again.
    void RefreshEquipmentSlot(CPersonnage* pPlayer, int32_t nSlot) override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList(); pMenus && pPlayer)
            CharacterScreens::RefreshEquipmentSlot(*pMenus, &pPlayer->GetEquipment(), nSlot);
    }
    void RefreshCharacterScreen() override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            CharacterScreens::RefreshCharacterScreen(*pMenus);
    }
    // The tutorial screen with the player's pad in charge of the menus.
    void ShowTutorial(CPersonnage* pPlayer, int32_t nTutorial) override
    {
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pMenus)
            return;
        if (pPlayer)
            CGameMenu::SetActiveController(pPlayer->GetPadIndex());
        if (CMenuTutorial* pScreen = CMenuTutorial::Get())
            pScreen->SetTutorial(nTutorial);
        // The screen's opening shows the tutorial set above.
        pMenus->PushMenu(CMenuTutorial::kMenuIndex, 1, 0);
    }
    // After a trip the game camera takes the players' new places at once.
    void ResetCameraKillzone() override
    {
        if (CRookfieldCameraKillzone* pRig = GetSessionCameraRig())
            pRig->Recentre(0, 0, 0);
    }
    // -1 gives the level its own environment back.
    void SetSoundEnvironment(int32_t nIndex) override
    {
        CAmbientSounds* pAmbience = GetAmbientSounds();
        if (!pAmbience)
            return;
        if (nIndex < 0)
            pAmbience->RestoreDefaultEnvironment();
        else
            pAmbience->SetCurrentEnvironment(nIndex);
    }
    bool GetCursorRay(float* pOrigin3, float* pDirection3) const override
    {
        const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
        if (!pMouse)
            return false;
        float afPoint[3];
        CKelvarCamera::GetPosition(0, pOrigin3);
        // The cursor moves over the virtual screen the cameras project to.
        const CCursor& cursor = pMouse->m_Cursor;
        const float x = cursor.m_fMaxX > 0.0f ? cursor.m_fX * CameraMath::kVirtualScreenW / cursor.m_fMaxX : 0.0f;
        const float y = cursor.m_fMaxY > 0.0f ? cursor.m_fY * CameraMath::kVirtualScreenH / cursor.m_fMaxY : 0.0f;
        CKelvarCamera::UnprojectFromScreen(0, x, y, afPoint, kCursorDepth);
        const float d[3] = {afPoint[0] - pOrigin3[0], afPoint[1] - pOrigin3[1], afPoint[2] - pOrigin3[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(l > 0.0f))
            return false;
        for (int32_t i = 0; i < 3; ++i)
            pDirection3[i] = d[i] / l;
        return true;
    }
    bool GetCursorScreenPoint(float* pX, float* pY) const override
    {
        const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
        if (!pMouse)
            return false;
        const CCursor& cursor = pMouse->m_Cursor;
        *pX = cursor.m_fMaxX > 0.0f ? cursor.m_fX * CameraMath::kVirtualScreenW / cursor.m_fMaxX : 0.0f;
        *pY = cursor.m_fMaxY > 0.0f ? cursor.m_fY * CameraMath::kVirtualScreenH / cursor.m_fMaxY : 0.0f;
        return true;
    }
    bool ProjectToScreen(const float* pPoint3, float* pScreen2) const override
    {
        if (CKelvarCamera::GetDepthInFront(0, pPoint3) <= 0.0f)
            return false;
        CKelvarCamera::ProjectToScreen(0, pPoint3, pScreen2);
        return true;
    }

    // The player's message line is the notification feed's next line: the text, a blank and the name.
    void ShowMessageLine(CPersonnage* pPlayer, uint32_t nTextId, uint32_t nNameTextId) override
    {
        if (pPlayer)
            PostNamedNotification(kMessageLineIcon, nTextId, CTextTable::GetText(int32_t(nNameTextId)));
    }
    // The session tables the HOST keeps: the peer's record among the players to come, and the host record.
    // Offline (local peer 254 or 255) the tables hold no record and the local peer is its whole session.
    bool IsFuturePlayer(uint8_t nPeer) const override
    {
        const uint8_t nLocal = GetLocalPeerId();
        if (nLocal == Network::kPeerUnassigned || nLocal == Network::kPeerNone)
            return nPeer == nLocal;
        return Network::CNetworkSessions::Get().FindFutureRecord(nPeer) != nullptr;
    }
    bool HasHostRecord() const override { return Network::CNetworkSessions::Get().GetHostRecord() != nullptr; }
    // A line names its phrase by text id: an id that names no phrase of the wheel is a forged line and shows
    // nothing. The phrase's bytes as the banks hold them, in the code page the overhead texts are drawn in.
    const char* GetChatText(int32_t nTextId) const override
    {
        if (!IsChatPhrase(nTextId))
        {
            LogPrintf("chat line naming text %#x, no phrase of the chat wheel: dropped\n", uint32_t(nTextId));
            return nullptr;
        }
        uint32_t nSize = 0;
        const char* pData = static_cast<const char*>(GetResourceData(uint32_t(nTextId), &nSize));
        if (!pData || nSize == 0)
            return nullptr;
        const size_t nBytes = strnlen(pData, std::min<size_t>(nSize, sizeof(m_sChatText) - 1));
        std::memcpy(m_sChatText, pData, nBytes);
        m_sChatText[nBytes] = '\0';
        return nBytes > 0 ? m_sChatText : nullptr;
    }
    // Nothing scales points: the game data holds no reward-scaling table, so a reward counts as it was sent.
    float GetPointsScale() const override { return 1.0f; }
    // The difficulty record the game plays, as the NPCs' life and the timed actions read it.
    int32_t GetDifficulty() const override { return GetGameLevels().m_nDifficulty; }
    // The main game keeps the first player's mode for the hints of its loading screens; the players' HUDs
    // read their own player's mode every frame.
    void SetHudKeyboardMouse(bool bOn) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetFirstPlayerKeyboardMouse(bOn);
    }
    bool IsGamePaused() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && (pGame->GetFrameFlags() & e_FramePaused) != 0;
    }
    // The HUD is active while the game plays with the first player's HUD on the menu stack.
    bool IsHudActive() const override
    {
        const CMainGame* pGame = GetMainGame();
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pGame && pGame->GetState() == CMainGame::e_StatePlay && pMenus && pMenus->IsMenuInStack(kMenuHudFirst);
    }
    bool IsBlockingMenuOpen() const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && pMenus->IsAnyOpenMenuBlocking();
    }
    // The menus' pointer sprite centred on the mouse, on the screen's 2D list.
    void DrawMouseCursor(float fScale, uint32_t nColour) override
    {
        float x = 0.0f, y = 0.0f;
        if (fScale > 0.0f && GetCursorScreenPoint(&x, &y))
            DrawAtlasSpriteAt(x, y, GetMenuSprite(MenuSprites::kPointer), nColour, fScale);
    }
    // A player placed by a peer: the game camera takes the players' places at once, as after a trip.
    void ResetCameraRig() override { ResetCameraKillzone(); }
    float GetRainIntensity() const override
    {
        const CFX_Meteo* pMeteo = CFX_Meteo::Get();
        return pMeteo ? pMeteo->GetRainIntensity() : 0.0f;
    }

private:
    bool m_bTalkFraming = false;
    float m_fZoomBeforeTalk = 0.0f;
    mutable GlyphCode m_aBuildingName[CHUDNotifications::kTextCapacity] = {}; // the last name asked for
    mutable char m_sChatText[kChatTextCapacity] = {};                         // the last phrase asked for
};
CPlayerShell s_PlayerShell;              // main thread
IPersoShell* s_pPreviousShell = nullptr; // main thread

// The local player character of that network id; the first local player when it names none of them.
CPersonnage* LocalPlayerOrFirst(int32_t nNetworkId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    auto* pPlayer = pManager && nNetworkId >= 0 ? dynamic_cast<CPersonnage*>(pManager->FindByNetworkId(nNetworkId)) : nullptr;
    if (pPlayer && pPlayer->IsLocallyOwned())
        return pPlayer;
    if (nNetworkId >= 0)
        LogPrintf("Building screens: the user %d is no local player, the first local player's open\n", nNetworkId);
    return CPersonnage::GetFirstLocalPlayer();
}
CMenuTutorial::SShellHooks s_PreviousTutorialHooks; // main thread
CHUDCampAttack::SShellHooks s_PreviousCampAttackHooks; // main thread
CHUDQuestTracker::SShellHooks s_PreviousTrackerHooks;   // main thread
CHUDRadialChat::SShellHooks s_PreviousChatHooks;        // main thread
CHUDNotifications::SPresenceHooks s_PreviousPresenceHooks; // main thread
} // namespace

void InstallPlayerShell()
{
    // A camp building's use opens its screens for the local player who used it (the first local player
    // when the use names none of them).
    CCampManager::SetBuildingScreensHook([](CGameEntity& building, int32_t nUser) {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            CharacterScreens::OpenBuildingScreens(*pMenus, LocalPlayerOrFirst(nUser), building);
    });
    // While they are open, they follow the building's life.
    CCampManager::SetBuildingScreensRefreshHook([](CGameEntity& building, float fLife, float fLastLife) {
        CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && CharacterScreens::RefreshBuildingScreens(*pMenus, building, fLife, fLastLife);
    });
    s_pPreviousShell = SetPersoShell(&s_PlayerShell);
    CMenuTutorial::SShellHooks tutorial;
    tutorial.pfnSetMainGameState = [](int32_t nState) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    };
    tutorial.pfnPlayVoice = [](const char* pPath) {
        char szPath[kVoicePathCapacity];
        FindInSearchFolders(szPath, int(sizeof(szPath)), pPath); // the data folder's file
        if (g_pSoundManager && g_pSoundManager->SetMusic(szPath, kVoiceSlot) >= 0)
            g_pSoundManager->PlayMusic(nullptr, false, kVoiceSlot);
    };
    tutorial.pfnStopVoice = [] {
        if (g_pSoundManager)
            g_pSoundManager->StopMusic(0.0f, 0, kVoiceSlot);
    };
    tutorial.pfnPlaySound = [](int32_t nSound) { PlaySoundWithVolume(nSound, 1.0f, 0.0f, 1.0f); };
    tutorial.pfnIsKeyboardMouse = [] {
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst && pFirst->IsKeyboardMouseMode();
    };
    s_PreviousTutorialHooks = CMenuTutorial::SetShellHooks(tutorial);
    InstallQuestMenusShell();
    InstallGamesListShell();
    // A packed building chosen in a list goes to the player who opened the camp's menus, and play resumes.
    CMenuInventory::SetCampMenuPlayerHook([] {
        const CPersonnage* pPlayer = CharacterScreens::GetCampMenuPlayer();
        return pPlayer ? pPlayer->GetNetworkId() : int32_t(-1);
    });
    CMenuInventory::SetReturnToPlayHook([] {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(1);
    });
    CHUDCampAttack::SShellHooks campAttack;
    campAttack.pfnPlayVoice = tutorial.pfnPlayVoice;
    campAttack.pfnNow = [] { return double(GetEngineClockTime()); }; // the attack's clock
    campAttack.pfnGetCampState = [](CHUDCampAttack::SCampState& state) {
        const SCampLifeFigures figures = SCampLifeFigures::Compute();
        state.fCampRatio = figures.fRatio;
        state.fEmitterRatio = figures.fEmitterRatio;
        return true;
    };
    campAttack.pfnRandomDigit = [] { return RandomRange(1, 4); };
    s_PreviousCampAttackHooks = CHUDCampAttack::SetShellHooks(campAttack);
    CHUDQuestTracker::SShellHooks tracker;
    tracker.pfnIsFirstPlayerKeyboardMouse = tutorial.pfnIsKeyboardMouse;
    tracker.pfnLocalPlayerCount = [] {
        const CGameSession* pSession = CGameSession::Get();
        return pSession ? pSession->GetLocalPlayerCount() : int32_t(1);
    };
    s_PreviousTrackerHooks = CHUDQuestTracker::SetShellHooks(tracker);
    CHUDRadialChat::SShellHooks chat;
    // The recipients of the chosen option: 0 the owners bound for the sender's session, 1 the sender and the
    // owners bound for the camp, 2 every present owner. Without session tables (a local game) every
    // player's owner once.
    chat.pfnRecipients = [](int32_t nOption, uint8_t nSender, uint8_t* pOut, int32_t nCapacity) {
        const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        int32_t n = 0;
        if (!sessions.HasTableRecords())
        {
            for (int32_t i = 0; i < CPersonnage::GetPlayerCount() && n < nCapacity; ++i)
                if (const CPersonnage* pPlayer = CPersonnage::GetPlayerAt(i))
                    if (std::find(pOut, pOut + n, pPlayer->GetOwner()) == pOut + n)
                        pOut[n++] = pPlayer->GetOwner();
            return n;
        }
        if (nOption == 0)
        {
            const Network::SSessionPlayer* pSender = sessions.FindPresentRecord(nSender);
            return pSender ? sessions.GetFutureOwnersInSession(pOut, nCapacity, pSender->info.nSession) : 0;
        }
        if (nOption == 1)
        {
            if (nCapacity < 1)
                return 0;
            pOut[n++] = nSender;
            uint8_t aCamp[CHUDRadialChat::kMaxRecipients];
            const int32_t nCamp = sessions.GetFutureOwnersWithQuest(aCamp, CHUDRadialChat::kMaxRecipients,
                                                                    int32_t(GetDefaultQuestId()));
            for (int32_t i = 0; i < nCamp && n < nCapacity; ++i)
                if (aCamp[i] != nSender)
                    pOut[n++] = aCamp[i];
            return n;
        }
        return sessions.GetPresentOwners(pOut, nCapacity);
    };
    // The line travels as the event addressed to that owner's peer, which hands it to its first player
    // (the local owner's is handled at once).
    chat.pfnSendChat = [](uint8_t nOwner, int32_t, const uint8_t* pPacket, int32_t nLength) {
        uint8_t aBytes[CHUDRadialChat::kChatBytes] = {};
        std::memcpy(aBytes, pPacket, std::min<size_t>(sizeof(aBytes), size_t(std::max(nLength, 0))));
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, aBytes, uint32_t(sizeof(aBytes)), &node);
        CNetworkInstanceOwnerEvent::Get().Send(nOwner, CHUDRadialChat::kChatEvent, &list);
    };
    chat.pfnIsChatHeld = [] { return PadGoalHeld(CGameMenu::GetActiveController(), e_PadGoal_RadialChat); };
    chat.pfnIsKeyboardMouse = [] {
        // The sender: the local player whose pad holds the menus.
        for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
            if (const CPersonnage* pPlayer = CPersonnage::GetPlayerAt(i);
                pPlayer && pPlayer->IsLocallyOwned() && pPlayer->GetPadIndex() == CGameMenu::GetActiveController())
                return pPlayer->IsKeyboardMouseMode();
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst && pFirst->IsKeyboardMouseMode();
    };
    chat.pfnActionPressed = [](int32_t nAction) {
        return PadGoalJustPressed(CGameMenu::GetActiveController(), nAction);
    };
    chat.pfnActionPressure = [](int32_t nAction) {
        return PadGoalPressure(CGameMenu::GetActiveController(), nAction);
    };
    // The companions: listed characters whose map-and-follow flags (draw message 74) mark them, with their
    // squared distance from the sender.
    chat.pfnCompanions = [](int32_t nSender, CHUDRadialChat::SCompanion* pOut, int32_t nCapacity) {
        CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pSender = pManager ? pManager->FindByNetworkId(nSender) : nullptr;
        if (!pSender)
            return int32_t(0);
        SEntityPosition from;
        pSender->GetPosition(&from);
        int32_t n = 0;
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && n < nCapacity; ++i)
        {
            CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
            if (!pCharacter || pCharacter == pSender || pCharacter->GetEntityType() < kEntityTypeNpcFirst)
                continue;
            uint8_t aFlags[8] = {};
            pCharacter->SendDrawMessage(e_DrawFollowState, aFlags, int32_t(sizeof(aFlags)));
            if (!aFlags[0])
                continue;
            float at[3] = {};
            pCharacter->GetPosition(at);
            const float dx = at[0] - from.x, dy = at[1] - from.y, dz = at[2] - from.z;
            pOut[n].nNetworkId = pCharacter->GetNetworkId();
            pOut[n++].fDistanceSq = dx * dx + dy * dy + dz * dz;
        }
        return n;
    };
    chat.pfnHighlightCompanion = [](int32_t nNetworkId) {
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            if (CGameEntity* pCompanion = pManager->FindByNetworkId(nNetworkId))
                pCompanion->SendDrawMessage(CHUDRadialChat::kMessageHighlightTarget, nullptr, 0);
    };
    // Follow me carries the sender's network id; stay carries nothing.
    chat.pfnSendCompanionEvent = [](int32_t nNetworkId, uint16_t nEvent, bool bWithSender, int32_t nSender) {
        if (bWithSender)
        {
            SFollowOrderEvent order;
            order.nPlayer = nSender;
            const NetworkRecord::COutgoing out(order);
            CGameEntity::SendNetworkEvent(nNetworkId, nEvent, out.List(), true, false);
            return;
        }
        Network::PackList none;
        CGameEntity::SendNetworkEvent(nNetworkId, nEvent, &none, true, false);
    };
    s_PreviousChatHooks = CHUDRadialChat::SetShellHooks(chat);
    CHUDNotifications::SPresenceHooks presence;
    presence.pfnGetPresentOwners = [](uint8_t* pOut, int32_t nCapacity) {
        const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        int32_t n = 0;
        for (int32_t nPeer = 0; nPeer < Network::CNetworkSessions::kPeerSlots && n < nCapacity; ++nPeer)
            if (sessions.IsPeerPresent(uint8_t(nPeer)))
                pOut[n++] = uint8_t(nPeer);
        return n;
    };
    presence.pfnGetPlayerSteamId = [](uint8_t nOwner, uint64_t* pSteamId) {
        const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nOwner);
        if (!pInfo)
            return false;
        *pSteamId = pInfo->nSteamId;
        return true;
    };
    presence.pfnGetLocalPeer = [] { return GetLocalPeerId(); };
    presence.pfnGetPlayerSession = [](uint8_t nOwner) {
        const Network::SSessionPlayer* pRecord = Network::CNetworkSessions::Get().FindPresentRecord(nOwner);
        return pRecord ? int32_t(pRecord->info.nSession) : int32_t(-1);
    };
    // A name is awaited only while the platform fetches it: an id that names no user (a player over plain
    // sockets) never will, and its record shows at once with an empty name.
    presence.pfnGetPlayerName = [](uint64_t nSteamId, GlyphCode* pOut, int32_t nCapacity) {
        if (nCapacity <= 0)
            return false;
        pOut[0] = 0;
        if (!FriendHelper::IsValidSteamId(nSteamId))
            return true;
        const int32_t nChars = std::min(nCapacity - 1, int32_t(FriendHelper::kMaxPersonaChars));
        return nChars <= 0 || FriendHelper::GetFriendName(nSteamId, pOut, nChars, nullptr);
    };
    presence.pfnGetPresentRaids = [](CHUDNotifications::SPresentRaid* pOut, int32_t nCapacity) {
        const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        uint8_t aOwners[CHUDNotifications::kMaxPresent];
        const int32_t nOwners = sessions.GetPresentOwners(aOwners, std::min(nCapacity, CHUDNotifications::kMaxPresent));
        int32_t n = 0;
        for (int32_t i = 0; i < nOwners; ++i)
            if (const Network::SSessionPlayer* pRecord = sessions.FindPresentRecord(aOwners[i]))
            {
                CHUDNotifications::SPresentRaid& raid = pOut[n++];
                raid.nOwner = aOwners[i];
                raid.nQuestId = pRecord->info.params.nQuestId;
                raid.nRaidLevel = pRecord->info.params.nRaidLevel;
                raid.nPlayers = sessions.CountSessionPlayers(pRecord->info.nSession);
                raid.nMaxPlayers = pRecord->info.params.nMaxPlayers;
            }
        return n;
    };
    presence.pfnIsInvitationHeld = [] {
        const CPaddleManager* pPads = CPaddleManager::Get();
        return pPads && pPads->GetPressure(0, CHUDNotifications::kInvitationAction) != 0.0f;
    };
    presence.pfnIsInvitationReleased = [] {
        const CPaddleManager* pPads = CPaddleManager::Get();
        return pPads && pPads->IsJustReleased(0, CHUDNotifications::kInvitationAction);
    };
    s_PreviousPresenceHooks = CHUDNotifications::SetPresenceHooks(presence);
}

void UninstallPlayerShell()
{
    CCampManager::SetBuildingScreensHook(nullptr);
    CCampManager::SetBuildingScreensRefreshHook(nullptr);
    UninstallGamesListShell();
    UninstallQuestMenusShell();
    CMenuTutorial::SetShellHooks(s_PreviousTutorialHooks);
    s_PreviousTutorialHooks = {};
    CHUDCampAttack::SetShellHooks(s_PreviousCampAttackHooks);
    s_PreviousCampAttackHooks = {};
    CHUDQuestTracker::SetShellHooks(s_PreviousTrackerHooks);
    s_PreviousTrackerHooks = {};
    CHUDRadialChat::SetShellHooks(s_PreviousChatHooks);
    s_PreviousChatHooks = {};
    CHUDNotifications::SetPresenceHooks(s_PreviousPresenceHooks);
    s_PreviousPresenceHooks = {};
    SetPersoShell(s_pPreviousShell);
    s_pPreviousShell = nullptr;
}
