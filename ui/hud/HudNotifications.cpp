/*
 * Keeps a feed of short messages in a ring of records that slide in from the left, rise as newer
 * ones arrive and slide out again. Update compares the players present with the list kept from the
 * update before, turns a difference into a message and runs the timers; drawing moves the boxes
 * and holds back a player's message until the name is known. In the camp it also watches the raids
 * present, offers one for a limited time and joins it when the invitation is held long enough.
 * Open takes both lists silently first, so that only later changes are reported.
 */
#include "ui/hud/HudNotifications.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestMenuShell.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <utility>

namespace
{
// The stacked screens whose layer the feed follows, in order: the overlays, then the first player's HUD.
constexpr int32_t kFollowedOverlays[] = {27, 56, 57, 28, 19};
constexpr int32_t kFirstHud = 19;

CHUDNotifications::SPresenceHooks s_PresenceHooks; // main thread

// A bounded copy: at most nCapacity - 1 glyphs and a terminator.
void CopyNotificationText(GlyphCode* pDest, int32_t nCapacity, const GlyphCode* pText)
{
    int32_t n = 0;
    for (; pText && pText[n] && n + 1 < nCapacity; ++n)
        pDest[n] = pText[n];
    pDest[n] = 0;
}

// How far a box has slid in, from its time left: growing over the first slide period, 1 in
// between, shrinking over the last. Were the show 5 seconds and the slide 0.5, 4.75 left would
// give 0.5, 3 left 1 and 0.1 left 0.2.
float NotificationSlide(float fTimeLeft)
{
    using Feed = CHUDNotifications;
    if (fTimeLeft > Feed::kShowSeconds - Feed::kSlideSeconds)
        return (Feed::kShowSeconds - fTimeLeft) / Feed::kSlideSeconds;
    if (fTimeLeft < Feed::kSlideSeconds)
        return fTimeLeft / Feed::kSlideSeconds;
    return 1.0f;
}
} // namespace

CHUDNotifications::SPresenceHooks CHUDNotifications::SetPresenceHooks(const SPresenceHooks& hooks)
{
    return std::exchange(s_PresenceHooks, hooks);
}

CHUDNotifications::CHUDNotifications()
{
    for (int32_t n = 0; n < kRecordCount; ++n)
    {
        m_aRecords[n].m_nSlot = n;
        CopyNotificationText(m_aRecords[n].m_szText, kTextCapacity, CTextTable::GetText(kTextPlayerArrived));
    }
}

CHUDNotifications* CHUDNotifications::Get()
{
    return FindMenu<CHUDNotifications>(kMenuIndex);
}

void CHUDNotifications::ClearFeed()
{
    CHUDNotifications* pFeed = Get();
    if (!pFeed)
        return;
    // The write index stays where it is, since AddNotification refills whichever record comes
    // next; a standing raid offer is not touched either.
    pFeed->m_nShownCount = 0;
    for (SNotification& r : pFeed->m_aRecords)
    {
        r.m_fTimeLeft = 0.0f;
        r.m_bActive = false;
    }
}

void CHUDNotifications::AddNotification(const GlyphCode* pText, const uint64_t* pSteamId, int32_t nSoundKind)
{
    SNotification& added = m_aRecords[m_nWriteIndex];
    CopyNotificationText(added.m_szText, kTextCapacity, pText);
    // The height is needed before anything moves, because the older boxes make room by exactly
    // this height and the padding.
    float fWidth = 0.0f, fHeight = 0.0f;
    CEIHM_DrawInterface::MeasureText(added.m_szText, kDefaultFontId, kFontSize, &fWidth, &fHeight);

    // With the feed full, the record kMaxShown places before the write index gets only a short
    // time left. Adding kRecordCount before the modulo keeps the index from going negative: with 8
    // records and 4 shown, index 1 would give (1 - 4 + 8) % 8 = 5.
    if (m_nShownCount == kMaxShown)
        m_aRecords[(m_nWriteIndex - kMaxShown + kRecordCount) % kRecordCount].m_fTimeLeft = kShortenedSeconds;
    // Only the targets move here; DrawFeed raises the boxes to them over the following frames. The
    // new record is shifted too, so its own target has to be set after this loop.
    for (SNotification& r : m_aRecords)
        r.m_fTargetY -= fHeight + kBoxPadding;

    added.m_bActive = true;
    added.m_bWaitingForName = false;
    added.m_fTimeLeft = kShowSeconds;
    added.m_fX = 0.0f;
    added.m_fY = added.m_fTargetY = kStartY;
    added.m_bHasPlayer = pSteamId != nullptr;
    added.m_nSteamId = pSteamId ? *pSteamId : 0;
    added.m_nSlot = m_nWriteIndex;

    m_nWriteIndex = (m_nWriteIndex + 1) % kRecordCount;
    if (m_nShownCount < kMaxShown)
        ++m_nShownCount;
    // A kind outside 0 to 3 adds the message without a sound.
    if (nSoundKind >= 0 && nSoundKind < 4)
        PlayMenuSound(kKindSounds[nSoundKind]);
}

void CHUDNotifications::AddNotificationText(int32_t nTextId, int32_t nSoundKind)
{
    // Checked here because AddNotification takes a null text as an empty one and would still add a
    // record.
    const GlyphCode* pText = CTextTable::GetText(nTextId);
    if (!pText)
    {
        LogPrintf("Notification: text 0x%X names no text\n", static_cast<unsigned>(nTextId));
        return;
    }
    AddNotification(pText, nullptr, nSoundKind);
}

void CHUDNotifications::AddNotificationString(const char* pText, int32_t nSoundKind)
{
    GlyphCode aText[kTextCapacity] = {};
    if (pText)
        CZorvFont::ToGlyphs(pText, aText, kTextCapacity);
    aText[kTextCapacity - 1] = 0;
    AddNotification(aText, nullptr, nSoundKind);
}

void CHUDNotifications::Open()
{
    CGameMenu::Open();
    m_nWriteIndex = 0;
    m_nShownCount = 0;
    TrackPresentPlayers(false); // the players present at the opening raise no message
    m_bInvitation = false;
    m_fInvitationTime = m_fHoldTime = 0.0f;
    CheckRaidInvitations(false); // nor do the quests already running
    if (m_pMenuList && m_pMenuList->IsMenuInStack(kFirstHud))
        if (const CEIHM_Menu* pHud = m_pMenuList->GetMenu(kFirstHud))
            m_nLayer = pHud->GetLayer();
}

void CHUDNotifications::Update(float dt)
{
    CGameMenu::Update(dt);
    TrackPresentPlayers();
    UpdateTimers(dt);
    if (QuestMenus::GetLevelKind() == e_LevelKind_Camp)
    {
        CheckRaidInvitations();
        UpdateInvitation(dt);
    }
}

void CHUDNotifications::CheckRaidInvitations(bool bOffer)
{
    if (!s_PresenceHooks.pfnGetPresentRaids)
        return;
    SPresentRaid aRaids[kMaxPresent];
    const int32_t nCount = std::clamp(s_PresenceHooks.pfnGetPresentRaids(aRaids, kMaxPresent), 0, kMaxPresent);
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SPresentRaid& raid = aRaids[i];
        const int32_t nQuest = pData ? pData->FindObjectIndexById(uint32_t(raid.nQuestId)) : -1;
        // Compared by position in the list, not by owner: an offer is made when the quest at a
        // position changes to a known one whose raid has room. Should several change at once, the
        // last one is kept.
        if (bOffer && nQuest != m_anLastQuest[i] && nQuest >= 0 && raid.nPlayers < raid.nMaxPlayers)
        {
            m_bInvitation = true;
            m_fInvitationTime = kInvitationSeconds;
            m_nInviteQuest = nQuest;
            m_nInviteLevel = raid.nRaidLevel;
            m_nInvitePosition = i;
            LogPrintf("Notification: the raid of peer %d (quest %d, level %d) is offered\n", int(raid.nOwner), nQuest,
                      raid.nRaidLevel);
        }
        // Remembered whether or not it was offered, so an unchanged quest at this position is not
        // offered again at the next update.
        m_anLastQuest[i] = nQuest;
    }
}

void CHUDNotifications::UpdateInvitation(float dt)
{
    // Holding stops the offer's own countdown, so it cannot run out while the player is confirming
    // it.
    if (s_PresenceHooks.pfnIsInvitationHeld && s_PresenceHooks.pfnIsInvitationHeld())
    {
        m_fHoldTime += dt;
    }
    else if (m_fInvitationTime > 0.0f)
    {
        // Run out, the offer ends (also when the time lands on 0 exactly, so that no offer stays for ever).
        m_fInvitationTime -= dt;
        if (m_fInvitationTime <= 0.0f)
        {
            m_fInvitationTime = 0.0f;
            m_bInvitation = false;
        }
    }
    // Tested before the release below clears the hold time, so a hold that has reached its length
    // still launches on the frame of the release.
    if (m_fHoldTime >= kInvitationHoldSeconds && MainGameGetState() == IMainGameValues::e_StatePlay && m_bInvitation)
        LaunchInvitedRaid();
    if (s_PresenceHooks.pfnIsInvitationReleased && s_PresenceHooks.pfnIsInvitationReleased())
        m_fHoldTime = 0.0f;
}

void CHUDNotifications::LaunchInvitedRaid()
{
    // The offer keeps only a position, so the list is fetched again to find the owner; a list now
    // too short for that position ends the attempt.
    SPresentRaid aRaids[kMaxPresent];
    const int32_t nCount = s_PresenceHooks.pfnGetPresentRaids
                               ? std::clamp(s_PresenceHooks.pfnGetPresentRaids(aRaids, kMaxPresent), 0, kMaxPresent)
                               : 0;
    if (m_nInvitePosition < 0 || m_nInvitePosition >= nCount)
    {
        MessageBoxPrintf("Cannot launch raid : the player you want to join is not connected anymore. (Player id : %i)",
                         m_nInvitePosition);
        return;
    }
    const CGameDataXML* pData = CGameDataXML::Get();
    // m_nInviteQuest is an index into the game data, while the session is started with the quest's
    // own nId.
    const SQuestRecord* pQuest = pData ? pData->GetQuest(m_nInviteQuest) : nullptr;
    if (!pQuest)
    {
        MessageBoxPrintf("Cannot launch raid with the given quest id! (Id : %i)", m_nInviteQuest);
        return;
    }
    const QuestMenus::SHooks& hooks = QuestMenus::GetHooks();
    const uint8_t nOwner = aRaids[m_nInvitePosition].nOwner;
    const bool bStarted =
        hooks.pfnStartQuestSession && hooks.pfnStartQuestSession(nOwner, pQuest->nId, m_nInviteLevel, -1);
    // Dropped even when the session was refused, so that a button still held does not try again at
    // the next update.
    m_bInvitation = false;
    LogPrintf("Notification: joining the raid of peer %d (quest %s, level %d)%s\n", int(nOwner), pQuest->szQuestId,
              m_nInviteLevel, bStarted ? "" : " refused");
    if (bStarted && hooks.pfnShowConnection)
        hooks.pfnShowConnection(pQuest->nLevelId, nullptr);
}

// The number of owners decides what is looked for: more means an arrival, the same number a change
// of session, fewer a departure. A call raises at most one message. With owners 1 and 2 kept and
// 1, 2 and 3 now present, 3 is the newcomer.
void CHUDNotifications::TrackPresentPlayers(bool bAnnounce)
{
    if (!s_PresenceHooks.pfnGetPresentOwners)
        return;
    uint8_t aOwners[kMaxPresent];
    const int32_t nCount = std::clamp(s_PresenceHooks.pfnGetPresentOwners(aOwners, kMaxPresent), 0, kMaxPresent);
    const auto wasPresent = [this](int32_t nOwner) {
        for (int32_t i = 0; i < m_nPresentCount; ++i)
            if (m_aPresent[i].nOwner == nOwner)
                return true;
        return false;
    };
    const uint8_t nLocal = s_PresenceHooks.pfnGetLocalPeer ? s_PresenceHooks.pfnGetLocalPeer() : uint8_t(255);
    if (bAnnounce && nCount > m_nPresentCount)
    {
        for (int32_t i = 0; i < nCount; ++i)
        {
            if (wasPresent(aOwners[i]))
                continue;
            uint64_t nSteamId = 0;
            if (aOwners[i] != nLocal && s_PresenceHooks.pfnGetPlayerSteamId &&
                s_PresenceHooks.pfnGetPlayerSteamId(aOwners[i], &nSteamId))
                AddNotification(CTextTable::GetText(kTextPlayerArrived), &nSteamId, 0);
            break;
        }
    }
    else if (bAnnounce && nCount > 0 && nCount == m_nPresentCount && s_PresenceHooks.pfnGetPlayerSession)
    {
        // Moves into or out of the local player's session: the last such mover of the list is told.
        const int32_t nLocalSession = s_PresenceHooks.pfnGetPlayerSession(nLocal);
        int32_t nText = -1;
        uint8_t nMover = nLocal;
        for (int32_t i = 0; i < nCount && nLocalSession >= 0; ++i)
            for (int32_t j = 0; j < m_nPresentCount; ++j)
            {
                if (m_aPresent[j].nOwner != aOwners[i])
                    continue;
                const int32_t nNow = s_PresenceHooks.pfnGetPlayerSession(aOwners[i]);
                if (nNow == m_aPresent[j].nSession)
                    break;
                // With the local player in session 7, a peer going from 5 to 7 has joined and one
                // going from 7 to 5 has left; a move between two other sessions is not told.
                if (nNow == nLocalSession)
                    nText = kTextPlayerJoinedSession, nMover = aOwners[i];
                else if (m_aPresent[j].nSession == nLocalSession)
                    nText = kTextPlayerLeftSession, nMover = aOwners[i];
                break;
            }
        uint64_t nSteamId = 0;
        if (nText != -1 && nMover != nLocal && s_PresenceHooks.pfnGetPlayerSteamId &&
            s_PresenceHooks.pfnGetPlayerSteamId(nMover, &nSteamId))
            AddNotification(CTextTable::GetText(nText), &nSteamId, 0);
    }
    else if (bAnnounce && nCount < m_nPresentCount)
    {
        for (int32_t i = 0; i < m_nPresentCount; ++i)
        {
            if (std::find(aOwners, aOwners + nCount, uint8_t(m_aPresent[i].nOwner)) != aOwners + nCount)
                continue;
            // The ID comes from the kept list, because the current one no longer holds this
            // player.
            if (m_aPresent[i].nOwner != nLocal)
                AddNotification(CTextTable::GetText(kTextPlayerLeft), &m_aPresent[i].nSteamId, 0);
            break;
        }
    }
    // This frame's owners for the next.
    m_nPresentCount = nCount;
    for (int32_t i = 0; i < nCount; ++i)
    {
        m_aPresent[i].nOwner = aOwners[i];
        m_aPresent[i].nSession = s_PresenceHooks.pfnGetPlayerSession ? s_PresenceHooks.pfnGetPlayerSession(aOwners[i]) : -1;
        m_aPresent[i].nSteamId = 0;
        if (s_PresenceHooks.pfnGetPlayerSteamId)
            s_PresenceHooks.pfnGetPlayerSteamId(aOwners[i], &m_aPresent[i].nSteamId);
    }
}

void CHUDNotifications::UpdateTimers(float dt)
{
    for (SNotification& r : m_aRecords)
    {
        // A record waiting for its name keeps its time, so a late name does not shorten the
        // message on screen.
        if (!r.m_bActive || r.m_bWaitingForName)
            continue;
        if (r.m_fTimeLeft > 0.0f)
        {
            // A record is retired one update after its time has run out: with 0.01 left and a
            // frame of 0.016 it falls to -0.006 now and becomes inactive at the next call.
            r.m_fTimeLeft -= dt;
            continue;
        }
        r.m_fTimeLeft = 0.0f;
        r.m_bActive = false;
        if (m_nShownCount > 0)
            --m_nShownCount;
    }
}

void CHUDNotifications::FollowOverlayLayer()
{
    if (!m_pMenuList)
        return;
    // The first of these screens found in the stack decides, so the table's order is a priority;
    // with none found the layer stays as it was.
    for (const int32_t nIndex : kFollowedOverlays)
        if (m_pMenuList->IsMenuInStack(nIndex))
            if (const CEIHM_Menu* pOverlay = m_pMenuList->GetMenu(nIndex))
            {
                m_nLayer = pOverlay->GetLayer();
                return;
            }
}

void CHUDNotifications::DrawMain()
{
    CGameMenu::DrawMain();
    FollowOverlayLayer();
    if (MainGameGetState() != IMainGameValues::e_StatePlay)
        return;
    DrawFeed(GetGameFrameTime());
    if (m_bInvitation && QuestMenus::GetLevelKind() == e_LevelKind_Camp)
        DrawInvitation();
}

void CHUDNotifications::DrawInvitation()
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static constexpr float kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The box keeps the pad prompt's height; its width is the prompt's shown.
    float fPadWidth = 0.0f, fPadHeight = 0.0f;
    const GlyphCode* pPad = CTextTable::GetText(kTextInvitationPad);
    CEIHM_DrawInterface::MeasureText(pPad, kDefaultFontId, kFontSize, &fPadWidth, &fPadHeight);
    const GlyphCode* pText = QuestMenus::IsKeyboardMouse() ? CTextTable::GetText(kTextInvitationKeyboard) : pPad;
    float fWidth = 0.0f, fHeight = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kFontSize, &fWidth, &fHeight);
    draw.DrawQuad(0.0f, kInvitationY, fWidth + kBoxPadding, fPadHeight + kBoxPadding, kWholeTexture, kBlankTexture,
                  FadeColour(kBoxColour, kBoxAlpha));
    if (!pText)
        return;
    const uint32_t nText = FadeColour(kTextColour, 1.0f);
    draw.DrawText(kTextInset + kShadowOffset, kInvitationY + kTextInset + kShadowOffset, pText, kDefaultFontId, kFontSize,
                  FadeColour(kShadowColour, 1.0f), 0.0f, 0u);
    draw.DrawText(kTextInset, kInvitationY + kTextInset, pText, kDefaultFontId, kFontSize, nText, 0.0f, 0u);
}

void CHUDNotifications::DrawFeed(float fFrameTime)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static constexpr float kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const uint32_t nBox = FadeColour(kBoxColour, kBoxAlpha);
    for (SNotification& r : m_aRecords)
    {
        if (!r.m_bActive)
            continue;
        // A player's record shows once the platform has delivered the player's name, written into the
        // player-name text its text stands for; until then it is neither drawn nor counted down.
        if (r.m_bHasPlayer && s_PresenceHooks.pfnGetPlayerName)
        {
            GlyphCode aName[kPlayerNameChars + 1] = {};
            r.m_bWaitingForName = !s_PresenceHooks.pfnGetPlayerName(r.m_nSteamId, aName, kPlayerNameChars + 1);
            if (r.m_bWaitingForName)
                continue;
            aName[kPlayerNameChars] = 0;
            // The name text is shared by the records, so it is set anew for each one just before
            // that record is measured and drawn.
            SetInlineTagNestedText(uint32_t(kTextPlayerName), aName);
        }
        float fWidth = 0.0f, fHeight = 0.0f;
        CEIHM_DrawInterface::MeasureText(r.m_szText, kDefaultFontId, kFontSize, &fWidth, &fHeight);
        const float w = fWidth + kBoxPadding;
        const float h = fHeight + kBoxPadding;
        // The box rises by speed times frame time and is stopped at its target: from 500 to 460 in
        // steps of 15 it passes 485 and 470, then 455 is put back to 460.
        if (r.m_fY >= r.m_fTargetY)
            r.m_fY -= fFrameTime * kRiseSpeed;
        if (r.m_fY < r.m_fTargetY)
            r.m_fY = r.m_fTargetY;
        const float s = NotificationSlide(r.m_fTimeLeft);
        // The box hangs off the left edge by the part not yet slid in: a width of 200 at a slide
        // of 0.25 gives x = -150.
        r.m_fX = -(1.0f - s) * w;
        draw.DrawQuad(r.m_fX, r.m_fY, w, h, kWholeTexture, kBlankTexture, nBox);
        draw.DrawText(r.m_fX + kTextInset + kShadowOffset, r.m_fY + kTextInset + kShadowOffset, r.m_szText, kDefaultFontId,
                      kFontSize, kShadowColour, 0.0f, 0u);
        draw.DrawText(r.m_fX + kTextInset, r.m_fY + kTextInset, r.m_szText, kDefaultFontId, kFontSize, kTextColour, 0.0f, 0u);
    }
}
