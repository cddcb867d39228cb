#include "ui/hud/HudRadialChat.h"

#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/hud/ButtonRadialChat.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/MathConstants.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
CHUDRadialChat::SShellHooks s_ChatHooks; // main thread

constexpr int32_t kTextCentre = 0x1023143;
// The disc behind the centre (a quarter opaque at most) and the phrases' dots: lit in gold and larger under
// the pointer, else half opaque.
constexpr float kBackgroundAlpha = 64.0f;
constexpr float kDotScale = 0.5f, kDotLitScale = 0.625f;
constexpr uint32_t kDotLitColour = 0x725604u;
// The header: the category's icon, key hint and title above the centre, the option's below.
constexpr float kHeaderIconDx = -100.0f, kHeaderIconDy = 120.0f;
constexpr float kHeaderTextDx = -60.0f, kHeaderTitleDy = -140.0f, kHeaderOptionDy = 100.0f;
constexpr float kHeaderCategoryHintDy = -210.0f, kHeaderOptionHintDy = 180.0f;
constexpr float kHeaderTextSize = 30.0f, kHeaderHintSize = 24.0f;
constexpr const char* kHintCategoryKeys = "\xA4PC_CONFIG_12";
constexpr const char* kHintCategoryPad = "\xA4" "bs";
constexpr const char* kHintOptionKeys = "\xA4PC_CONFIG_05";
constexpr const char* kHintOptionPad = "\xA4" "bt";

bool ChatAsk(bool (*pfn)())
{
    return pfn && pfn();
}
} // namespace

CHUDRadialChat::SShellHooks CHUDRadialChat::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_ChatHooks, hooks);
}

CHUDRadialChat::CHUDRadialChat()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, kCentreButton + 1), 0, true);
    for (int32_t i = 0; i <= kCentreButton; ++i)
    {
        auto* pButton = new CButtonRadialChat(this, kCentreX - kButtonWidth * 0.5f, kCentreY - kButtonHeight * 0.5f,
                                              kButtonWidth, kButtonHeight, i == kCentreButton, false);
        m_apButtons[i] = AddButton(pButton, 0, i, 0, i) == 0 ? pButton : nullptr;
    }
    RefreshButtons();
}

void CHUDRadialChat::ButtonOffset(float fDx, float fDy, float* pX, float* pY)
{
    constexpr float kBand = 0.1f, kVertical = 0.9f;
    *pX = fDx < -kBand ? -675.0f : fDx > kBand ? 75.0f : -300.0f;
    *pY = fDy < -kVertical ? -90.0f : fDy < -kBand ? -75.0f : fDy > kVertical ? 30.0f : fDy > kBand ? 15.0f : -30.0f;
}

void CHUDRadialChat::RefreshButtons()
{
    const SCategory& category = kCategories[m_nCategory];
    const int32_t nCount = std::min(category.nCount, kMaxEntries);
    const float fSector = nCount > 0 ? 2.0f * kPi / float(nCount) : 0.0f;
    for (int32_t i = 0; i < kMaxEntries; ++i)
    {
        CButtonRadialChat* pButton = m_apButtons[i];
        if (!pButton)
            continue;
        pButton->SetVisible(i < nCount);
        if (i >= nCount)
            continue;
        float dx = 0.0f, dy = 0.0f, ox = 0.0f, oy = 0.0f;
        EntryDirection(i, nCount, &dx, &dy);
        ButtonOffset(dx, dy, &ox, &oy);
        pButton->SetPhrase(CTextTable::GetText(category.nFirstPhrase + i));
        pButton->SetDirection(dx, dy, fSector);
        pButton->MoveTo(kCentreX + kRadius * dx + ox, kCentreY + kRadius * dy + oy);
    }
    if (CButtonRadialChat* pCentre = m_apButtons[kCentreButton])
    {
        pCentre->SetPhrase(CTextTable::GetText(kTextCentre));
        pCentre->MoveTo(kCentreX - kButtonWidth * 0.5f, kCentreY - kButtonHeight * 0.5f);
        pCentre->SetVisible(true);
    }
}

bool CHUDRadialChat::GetPointerOffset(float* pX, float* pY) const
{
    if (!m_bHasPlayer || !m_bPointerRead)
        return false;
    *pX = m_afPointer[0];
    *pY = m_afPointer[1];
    return true;
}

CHUDRadialChat* CHUDRadialChat::Get()
{
    return FindMenu<CHUDRadialChat>(kMenuIndex);
}

void CHUDRadialChat::SetPlayer(uint8_t nOwner, int32_t nNetworkId)
{
    m_bHasPlayer = true;
    m_nOwner = nOwner;
    m_nNetworkId = nNetworkId;
}

void CHUDRadialChat::SetCategory(int32_t nCategory)
{
    if (nCategory >= 0 && nCategory < kCategoryCount && m_abEnabled[nCategory])
        m_nCategory = nCategory;
    RefreshButtons();
}

void CHUDRadialChat::SetRecipientOption(int32_t nOption)
{
    if (nOption >= 0 && nOption < kRecipientOptions)
        m_nRecipientOption = nOption;
}

void CHUDRadialChat::AdvanceOption()
{
    if (kCategories[m_nCategory].nOptionList == 0)
        m_nRecipientOption = (m_nRecipientOption + 1) % kRecipientOptions;
    else
        m_nTargetOption = (m_nTargetOption + 1) % kTargetOptions;
}

void CHUDRadialChat::StickToPointer(float fX, float fY, float* pOutX, float* pOutY)
{
    *pOutX = *pOutY = 0.0f;
    if (!std::isfinite(fX) || !std::isfinite(fY) || std::sqrt(fX * fX + fY * fY) < kStickDeadZone)
        return;
    *pOutX = kStickScale * fX;
    *pOutY = -kStickScale * fY;
}

void CHUDRadialChat::ReadSwitches()
{
    if (!s_ChatHooks.pfnActionPressed)
        return;
    auto pressed = [](int32_t nAction) { return s_ChatHooks.pfnActionPressed(nAction); };
    if (ChatAsk(s_ChatHooks.pfnIsKeyboardMouse))
    {
        if (pressed(kActionNextCategoryKeys))
            StepCategory(1);
        else if (pressed(kActionPreviousCategoryKeys))
            StepCategory(-1);
        else if (pressed(kActionOptionKeys))
            AdvanceOption();
    }
    else if (pressed(kActionNextCategoryPad))
        StepCategory(1);
    else if (pressed(kActionOptionPad))
        AdvanceOption();
}

void CHUDRadialChat::SetCategoryEnabled(int32_t nCategory, bool bEnabled)
{
    if (nCategory >= 0 && nCategory < kCategoryCount)
        m_abEnabled[nCategory] = bEnabled;
}

void CHUDRadialChat::StepCategory(int32_t nStep)
{
    m_nCategory = ListNavigation::NextChoosable(m_nCategory, nStep, kCategoryCount,
                                                [this](int32_t c) { return m_abEnabled[c]; }, m_nCategory);
    RefreshButtons();
}

void CHUDRadialChat::EntryDirection(int32_t nEntry, int32_t nCount, float* pX, float* pY)
{
    const float t = nCount > 0 ? 2.0f * kPi / float(nCount) : 0.0f;
    float x = 1.0f, y = 0.0f;
    const float c = std::cos(t), s = std::sin(t);
    for (int32_t i = 0; i < nEntry; ++i)
    {
        const float nx = x * c + y * s;
        const float ny = y * c - x * s;
        x = nx;
        y = ny;
    }
    *pX = x;
    *pY = y;
}

int32_t CHUDRadialChat::PickEntry(float fX, float fY, int32_t nCount)
{
    if (!std::isfinite(fX) || !std::isfinite(fY))
        return -1;
    if (std::fabs(fX) / kCentreZone <= 1.0f && std::fabs(fY) / kCentreZone <= 1.0f)
        return kCentreButton;
    if (nCount <= 0)
        return -1;
    const float fLength = std::sqrt(fX * fX + fY * fY);
    const float ux = fX / fLength, uy = fY / fLength;
    const float fHalfSector = std::fabs(std::cos(kPi / float(nCount)));
    for (int32_t i = 0; i < std::min(nCount, kMaxEntries); ++i)
    {
        float dx = 0.0f, dy = 0.0f;
        EntryDirection(i, nCount, &dx, &dy);
        if (ux * dx + uy * dy > fHalfSector)
            return i;
    }
    return -1;
}

void CHUDRadialChat::DeclareChatPacket(uint8_t nOwner, int32_t nNetworkId, int32_t nTextId,
                                       uint8_t (&aOut)[kChatBytes])
{
    const uint32_t nId = uint32_t(nNetworkId), nText = uint32_t(nTextId);
    aOut[0] = nOwner;
    aOut[1] = 0;
    for (int32_t b = 0; b < 4; ++b)
    {
        aOut[2 + b] = uint8_t(nId >> (8 * b));
        aOut[6 + b] = uint8_t(nText >> (8 * b));
    }
}

int32_t CHUDRadialChat::SendEntry(int32_t nEntry)
{
    const SCategory& category = kCategories[m_nCategory];
    if (!m_bHasPlayer || nEntry < 0 || nEntry >= std::min(category.nCount, kMaxEntries))
        return 0; // the centre, nothing pointed or no player: nothing is sent
    const int32_t nText = category.nFirstPhrase + nEntry;
    uint8_t aPacket[kChatBytes];
    DeclareChatPacket(m_nOwner, m_nNetworkId, nText, aPacket);
    // Commands reach the sender's session like chat, then their order reaches the targets.
    const int32_t nOption = category.nOptionList == 0 ? m_nRecipientOption : 0;
    uint8_t aOwners[kMaxRecipients];
    const int32_t nCount = s_ChatHooks.pfnRecipients
                               ? std::clamp(s_ChatHooks.pfnRecipients(nOption, m_nOwner, aOwners, kMaxRecipients), 0,
                                            kMaxRecipients)
                               : 0;
    for (int32_t i = 0; i < nCount && s_ChatHooks.pfnSendChat; ++i)
        s_ChatHooks.pfnSendChat(aOwners[i], m_nNetworkId, aPacket, kChatBytes);
    if (m_nCategory == kCommandCategory && s_ChatHooks.pfnSendCompanionEvent)
    {
        int32_t aTargets[kMaxCompanions];
        const int32_t nTargets = CollectTargets(aTargets, kMaxCompanions);
        const bool bFollow = nText == kCommandFollow;
        for (int32_t i = 0; i < nTargets; ++i)
            s_ChatHooks.pfnSendCompanionEvent(aTargets[i], bFollow ? kEventFollow : kEventStay, bFollow, m_nNetworkId);
        LogPrintf("Chat wheel: order %s to %d companion(s)\n", bFollow ? "follow" : "stay", nTargets);
    }
    return nCount;
}

int32_t CHUDRadialChat::CollectTargets(int32_t* pOut, int32_t nCapacity) const
{
    SCompanion aCompanions[kMaxCompanions];
    const int32_t nCompanions =
        s_ChatHooks.pfnCompanions && m_bHasPlayer
            ? std::clamp(s_ChatHooks.pfnCompanions(m_nNetworkId, aCompanions, kMaxCompanions), 0, kMaxCompanions)
            : 0;
    int32_t n = 0, nNearest = -1;
    for (int32_t i = 0; i < nCompanions; ++i)
    {
        const SCompanion& companion = aCompanions[i];
        if (!(companion.fDistanceSq < kCompanionRangeSq))
            continue;
        if (m_nTargetOption == 1 && n < nCapacity)
            pOut[n++] = companion.nNetworkId;
        else if (nNearest < 0 || companion.fDistanceSq < aCompanions[nNearest].fDistanceSq)
            nNearest = i;
    }
    if (m_nTargetOption != 1 && nNearest >= 0 && nCapacity > 0)
        pOut[n++] = aCompanions[nNearest].nNetworkId;
    return n;
}

void CHUDRadialChat::Open()
{
    CGameMenu::Open();
    m_nPointed = -1;
    // The command category is offered while a companion is listed, and shown when one is in range.
    m_abEnabled[kCommandCategory] = false;
    SCompanion aCompanions[kMaxCompanions];
    const int32_t nCompanions =
        s_ChatHooks.pfnCompanions && m_bHasPlayer
            ? std::clamp(s_ChatHooks.pfnCompanions(m_nNetworkId, aCompanions, kMaxCompanions), 0, kMaxCompanions)
            : 0;
    for (int32_t i = 0; i < nCompanions; ++i)
    {
        m_abEnabled[kCommandCategory] = true;
        if (aCompanions[i].fDistanceSq < kCompanionRangeSq)
        {
            m_nCategory = kCommandCategory;
            break;
        }
    }
    // The category shown last stays, unless it is the command category and no companion is left.
    if (!m_abEnabled[m_nCategory])
        m_nCategory = 0;
    m_bPointerRead = false;
    RefreshButtons();
}

void CHUDRadialChat::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_eState == e_MenuState_Closed || !m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex))
        return;
    // Keyboard and mouse: the mouse only (device bit 2); a pad: its own pointer.
    const bool bKeyboard = ChatAsk(s_ChatHooks.pfnIsKeyboardMouse);
    SetMatricesDeviceMask(bKeyboard ? 1 << CEIHM_InputStatus::kMouseDevice
                                    : 1 << (CEIHM_InputStatus::kFirstPadDevice + std::max(GetActiveController(), 0)));
    ReadSwitches();
    const int32_t nCount = kCategories[m_nCategory].nCount;
    if (bKeyboard || !s_ChatHooks.pfnActionPressure)
    {
        // The mouse relative to the screen centre picks the entry.
        if (const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
        {
            const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
            if (mouse.fX >= 0.0f && mouse.fY >= 0.0f)
            {
                float x = 0.0f, y = 0.0f;
                pInput->VirtualToDesign(mouse.fX, mouse.fY, 0, &x, &y);
                m_afPointer[0] = x - kCentreX, m_afPointer[1] = y - kCentreY;
                m_bPointerRead = true;
                m_nPointed = PickEntry(m_afPointer[0], m_afPointer[1], nCount);
            }
        }
    }
    else
    {
        // The stick points from the centre.
        auto pressure = [](int32_t nAction) { return s_ChatHooks.pfnActionPressure(nAction); };
        float x = 0.0f, y = 0.0f;
        StickToPointer(pressure(kActionStickXPlus) - pressure(kActionStickXMinus),
                       pressure(kActionStickYPlus) - pressure(kActionStickYMinus), &x, &y);
        m_afPointer[0] = x, m_afPointer[1] = y;
        m_bPointerRead = true;
        m_nPointed = PickEntry(x, y, nCount);
    }
    // The pointed button is lit, the others not.
    for (int32_t i = 0; i <= kCentreButton; ++i)
        if (m_apButtons[i] && m_apButtons[i]->IsVisible())
        {
            const int32_t nState = i == m_nPointed ? e_ButtonState_Highlighted : e_ButtonState_Normal;
            if (m_apButtons[i]->GetState() != nState)
                m_apButtons[i]->SetState(nState);
        }
    // The companions the order would reach show as its targets.
    if (m_nCategory == kCommandCategory && s_ChatHooks.pfnHighlightCompanion)
    {
        int32_t aTargets[kMaxCompanions];
        const int32_t nTargets = CollectTargets(aTargets, kMaxCompanions);
        for (int32_t i = 0; i < nTargets; ++i)
            s_ChatHooks.pfnHighlightCompanion(aTargets[i]);
    }
    if (m_eState == e_MenuState_Open && !ChatAsk(s_ChatHooks.pfnIsChatHeld))
        StartClosing();
}

void CHUDRadialChat::SelectMenu(int32_t nCode)
{
    if (nCode >= 0 && nCode <= kCentreButton)
    {
        m_nPointed = nCode;
        OnClosed();
        return;
    }
    CGameMenu::SelectMenu(nCode);
}

void CHUDRadialChat::OnClosed()
{
    SendEntry(m_nPointed);
    m_nPointed = -1;
    CGameMenu::OnClosed();
}

void CHUDRadialChat::DrawMain()
{
    // A screen opened in a layer above takes the wheel away, sending nothing.
    if (!IsInTopLayer() && m_pMenuList && m_pMenuList->IsMenuInStack(kMenuIndex))
    {
        m_nPointed = -1;
        ResetMatrices();
        Reset();
        m_pMenuList->RemoveFromStack(kMenuIndex);
        return;
    }
    CGameMenu::DrawMain();
    if (MainGameGetState() != IMainGameValues::e_StatePlay)
        return;
    // The phrases and the centre are the matrix's buttons, drawn by the base; the disc behind the centre,
    // the header and each phrase's dot over them.
    const float a = std::clamp(GetTransitionRatio(), 0.0f, 1.0f);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawMenuSprite(MenuSprites::kChatWheelBackground, true, kCentreX, kCentreY, 1.0f, 1.0f,
                        (uint32_t(a * kBackgroundAlpha) << 24) | CGameMenu::kUntinted, true);
    DrawHeader(a);
    const int32_t nCount = std::min(kCategories[m_nCategory].nCount, kMaxEntries);
    for (int32_t i = 0; i < nCount; ++i)
    {
        float dx = 0.0f, dy = 0.0f;
        EntryDirection(i, nCount, &dx, &dy);
        const CButtonRadialChat* pButton = m_apButtons[i];
        const bool bLit = pButton && (pButton->GetState() == e_ButtonState_Highlighted ||
                                      pButton->GetState() == e_ButtonState_Pressed);
        const float fScale = bLit ? kDotLitScale : kDotScale;
        const uint32_t nColour = bLit ? (uint32_t(a * 255.0f) << 24) | kDotLitColour
                                      : (uint32_t(a * 128.0f) << 24) | CGameMenu::kUntinted;
        draw.DrawMenuSprite(MenuSprites::kChatWheelDot, true, kCentreX + kRadius * dx, kCentreY + kRadius * dy, fScale,
                            fScale, nColour, true);
    }
}

void CHUDRadialChat::DrawHeader(float a) const
{
    const SCategory& category = kCategories[m_nCategory];
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nAlpha = uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f) << 24;
    const uint32_t nColour = nAlpha | 0x808080u;
    const bool bKeyboard = ChatAsk(s_ChatHooks.pfnIsKeyboardMouse);
    // The category: its icon, the key that switches it, its title.
    draw.DrawMenuSprite(category.nSprite, true, kCentreX + kHeaderIconDx, kCentreY - kHeaderIconDy, 1.0f, 1.0f, nColour,
                        true);
    draw.DrawString(kCentreX + kHeaderIconDx, kCentreY + kHeaderCategoryHintDy, e_TextAlignCentre,
                    bKeyboard ? kHintCategoryKeys : kHintCategoryPad, kDefaultFontId, kHeaderHintSize, nColour);
    draw.DrawTextAligned(kCentreX + kHeaderTextDx, kCentreY + kHeaderTitleDy, e_TextAlignLeft,
                         CTextTable::GetText(category.nTitle), kDefaultFontId, kHeaderTextSize, nColour);
    // The option: its icon, the key that advances it, the current choice.
    const int32_t nOption = category.nOptionList == 0 ? kRecipientTexts[m_nRecipientOption] : kTargetTexts[m_nTargetOption];
    draw.DrawMenuSprite(MenuSprites::kChatOptionIcon, true, kCentreX + kHeaderIconDx, kCentreY + kHeaderIconDy, 1.0f,
                        1.0f, nColour, true);
    draw.DrawString(kCentreX + kHeaderIconDx, kCentreY + kHeaderOptionHintDy, e_TextAlignCentre,
                    bKeyboard ? kHintOptionKeys : kHintOptionPad, kDefaultFontId, kHeaderHintSize, nColour);
    draw.DrawTextAligned(kCentreX + kHeaderTextDx, kCentreY + kHeaderOptionDy, e_TextAlignLeft,
                         CTextTable::GetText(nOption), kDefaultFontId, kHeaderTextSize, nColour);
}
