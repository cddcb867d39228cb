// The main game's services as the player characters call them (game/player/PersoShell.h): the platform
// statistics and achievements, the return to play, the camera blends and the shot's camera kick on the
// game cameras, the fades, the hold-progress displays on the HUD's world gauges, the aiming beam in the
// world and the accurate-shot reticle on the screen's 2D list. The other requests keep the interface's
// defaults until their screens and effects are connected.
#include "app/MainGame.h"
#include "app/startup/MainStatistics.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/frame/SpriteBatch.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/HudProgressGauge.h"
#include "game/levels/DebugDraw.h"
#include "game/levels/RaidInfo.h"
#include "game/player/PersoShell.h"
#include "game/player/Personnage.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"
#include "ui/framework/MenuList.h"

#include <cmath>

namespace
{
constexpr float kCursorDepth = 30.0f;
constexpr float kHoldGaugeHeight = 100.0f;   // above the player's feet
constexpr uint32_t kHoldGaugeColour = 0xFF800000u;
constexpr float kHoldGaugeSpeed = 0.5f;
constexpr int32_t kHoldGaugeMode = 1;
constexpr int32_t kScreenLayer = 8;          // the frame's 2D list
constexpr float kUntexturedReticle = 32.0f;  // virtual pixels of a reticle whose texture is not loaded

class CPlayerShell : public IPersoShell
{
public:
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
    // The kick is a short shake of the target camera along the screen direction.
    void CameraKick(int32_t nCamera, float fSeconds, float fStrength, float fScreenX, float fScreenY) override
    {
        const float afDirection[3] = {fScreenX, fScreenY, 0.0f};
        CKelvarCamera_Target::StartDirectionalShake(CKelvarCamera::GetTargetCamera(nCamera), fSeconds, fStrength,
                                                    afDirection);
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
        SSpriteRecord sprite;
        sprite.m_nResourceId = int32_t(nSprite);
        sprite.m_fRight = sprite.m_fBottom = 1.0f;
        float fWidth = GetSpriteWidth(sprite), fHeight = GetSpriteHeight(sprite);
        if (fWidth <= 1.0f || fHeight <= 1.0f)
            fWidth = fHeight = kUntexturedReticle;
        const float fHalfW = 0.5f * fWidth * fSize / CameraMath::kVirtualScreenW;
        const float fHalfH = 0.5f * fHeight * fSize / CameraMath::kVirtualScreenH;
        const float x = afScreen[0] / CameraMath::kVirtualScreenW, y = afScreen[1] / CameraMath::kVirtualScreenH;
        const float aCorners[4][2] = {{x - fHalfW, y - fHalfH}, {x + fHalfW, y - fHalfH}, {x - fHalfW, y + fHalfH},
                                      {x + fHalfW, y + fHalfH}};
        static const float kUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
        SubmitQuadToDrawLists(aCorners, kUv, nColour, ResourceTextureHandle(nSprite), true, kScreenLayer);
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
    bool ProjectToScreen(const float* pPoint3, float* pScreen2) const override
    {
        if (CKelvarCamera::GetDepthInFront(0, pPoint3) <= 0.0f)
            return false;
        CKelvarCamera::ProjectToScreen(0, pPoint3, pScreen2);
        return true;
    }
};
CPlayerShell s_PlayerShell;              // main thread
IPersoShell* s_pPreviousShell = nullptr; // main thread
} // namespace

void InstallPlayerShell()
{
    s_pPreviousShell = SetPersoShell(&s_PlayerShell);
}

void UninstallPlayerShell()
{
    SetPersoShell(s_pPreviousShell);
    s_pPreviousShell = nullptr;
}
