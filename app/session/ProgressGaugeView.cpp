// The world gauges' view of the game: the camera of the first view, the world-sign display (a show flag of
// the level's screen overlay; no signs outside a level) and the world-sprite drawing of the frame.
#include "app/MainGame.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/levels/items/WorldSprites.h"

namespace
{
class CProgressGaugeView : public IHudProgressGaugeView
{
public:
    bool GetCamera(float* pPosition3, float* pForward3) override
    {
        if (!CKelvarCamera::GetActiveCamera(0))
            return false;
        float aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        CKelvarCamera::GetPosition(0, pPosition3);
        CKelvarCamera::GetCameraMatrix(0, aOrientation);
        for (int i = 0; i < 3; ++i)
            pForward3[i] = aOrientation[6 + i]; // the forward row
        return true;
    }
    bool IsWorldSignDisplayEnabled() override
    {
        const CScreenOverlay* pOverlay = CScreenOverlay::Get();
        return pOverlay && pOverlay->IsWorldSignDisplayOn();
    }
    void DrawWorldSprite(const SWorldSprite& sprite) override { ::DrawWorldSprite(sprite); }
};
CProgressGaugeView s_View; // main thread
} // namespace

void InstallProgressGaugeView()
{
    SetHudProgressGaugeView(&s_View);
}
