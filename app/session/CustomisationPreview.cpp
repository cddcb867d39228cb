#include "app/session/CustomisationPreview.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/player/character/Personnage.h"
#include "game/player/presentation/PersoApparenceComponent.h"
#include "game/player/presentation/WeaponModulesModel.h"
#include "online/stats/Trophy.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/frontend/coop/MenuPlayerCustomization.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kCustomisationPreviewAnim = 119;
constexpr int32_t kCustomisationPreviewFlagSemantic = 9; // the engine list's render-flag value
constexpr int32_t kCustomisationPreviewRenderFlags = 32;
constexpr int32_t kScreenPreviewRenderFlags = 36; // the equipment and modules screens' models

class CShellCustomisationPreview : public ICustomisationPreview
{
public:
    bool IsOnTop() const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && pMenus->GetTopMenu() == kMenuPlayerCustomization;
    }
    void SetPreviewInstance(CMorvaInstance* pInstance) override { m_pInstance = pInstance; }
    CMorvaInstance* m_pInstance = nullptr; // not owned: the appearance component's
};
CShellCustomisationPreview s_Preview; // main thread
CMenuPlayerCustomization::SShellHooks s_PreviousCustoHooks;
CMenuCharacterSlots::SPreviewHooks s_PreviousEquipmentHooks;
CMenuModules::SPreviewHooks s_PreviousModuleHooks;

// A placement that moves the model by pCentre (an affine matrix of axis rows and a translation row) before
// it places it: rows and position of the two combined, the scale kept.
void ApplyPreviewCentre(const float* pCentre, SCustomisationPreviewPlacement* pPlacement)
{
    float afPlaced[12], afCombined[12];
    for (int32_t i = 0; i < 9; ++i)
        afPlaced[i] = pPlacement->afOrientation[i] * pPlacement->fScale;
    std::memcpy(afPlaced + 9, pPlacement->afPosition, sizeof(pPlacement->afPosition));
    MultiplyAffineMatrix(afCombined, pCentre, afPlaced);
    if (!(pPlacement->fScale != 0.0f))
        return;
    for (int32_t i = 0; i < 9; ++i)
        pPlacement->afOrientation[i] = afCombined[i] / pPlacement->fScale;
    std::memcpy(pPlacement->afPosition, afCombined + 9, sizeof(pPlacement->afPosition));
}

// An instance on a menu stage: placed there (moved by pCentre first, when given), built for this frame with
// the screen's render flag (the engine list's semantic 9), then drawn. False when the stage gives no place.
bool SubmitMenuPreview(CMorvaInstance* pInstance, const SMenuPreviewStage& stage, float fRotation, int32_t nRenderFlags,
                       const float* pCentre = nullptr)
{
    SCustomisationPreviewPlacement placement;
    if (!PlaceMenuPreview(stage, fRotation, GetPlayerOptions().m_fInterfaceScale, &placement))
        return false;
    if (pCentre)
        ApplyPreviewCentre(pCentre, &placement);
    pInstance->m_vPosition = SVec3(placement.afPosition[0], placement.afPosition[1], placement.afPosition[2]);
    std::memcpy(pInstance->m_aPosition, placement.afPosition, sizeof(placement.afPosition));
    std::memcpy(pInstance->m_aOrientation, placement.afOrientation, sizeof(placement.afOrientation));
    pInstance->m_aScale[0] = pInstance->m_aScale[1] = pInstance->m_aScale[2] = placement.fScale;
    pInstance->m_nBuildFrame = -1;
    pInstance->m_nDrawFrame = -2;
    pInstance->m_nBoundsFrame = -2;
    pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    if (RenderRecord* pItem = pInstance->GetRenderItem())
        SetSemanticValue(EngineSemantic(kCustomisationPreviewFlagSemantic), pItem, &nRenderFlags);
    pInstance->SubmitDraw();
    return true;
}

// A character's preview on a menu stage: the instance stands in front of the camera under the stage's
// foot, as large as the interface, facing the camera and turned about the vertical by the screen's
// rotation; it draws with the screen's render flag, and message 163 draws it with its hair and beard.
// The customisation screen loops the idle animation on it. The instance drawn; null when nothing was.
CMorvaInstance* DrawCharacterPreview(CGameEntity* pCharacter, const SMenuPreviewStage& stage, float fRotation,
                                     int32_t nRenderFlags, bool bIdle)
{
    if (!pCharacter)
        return nullptr;
    // The second of the current variant's instances (message 164); the one the appearance handed over
    // when it gives none.
    CPersoComponent_Apparence::SVariantRefs refs;
    pCharacter->SendDrawMessage(CPersoComponent_Apparence::kDrawTakeVariant, &refs, int32_t(sizeof(refs)));
    if (refs.pSecond)
        s_Preview.m_pInstance = refs.pSecond;
    CMorvaInstance* pInstance = s_Preview.m_pInstance;
    if (!pInstance)
        return nullptr;
    if (CAnimPlayer* pPlayer = pInstance->GetAnimPlayer(); bIdle && pPlayer && pPlayer->GetRowCount() > 0)
    {
        int32_t nBase = 0;
        if (pPlayer->GetCurrentAnim(0) != kCustomisationPreviewAnim &&
            pPlayer->FindAnimSet(kCustomisationPreviewAnim, &nBase))
            pPlayer->PlayLoop(kCustomisationPreviewAnim, 1.0f, 0, -1, 1.0f);
    }
    if (!SubmitMenuPreview(pInstance, stage, fRotation, nRenderFlags))
        return nullptr;
    pCharacter->SendDrawMessage(CPersoComponent_Apparence::kDrawPreviewAccessories, &pInstance,
                                int32_t(sizeof(pInstance)));
    return pInstance;
}

void DrawCustomisationPreview(CGameEntity* pCharacter, float fRotation)
{
    DrawCharacterPreview(pCharacter, kCustomisationStage, fRotation, kCustomisationPreviewRenderFlags, true);
}

// The equipment screen's preview of its player, drawn with render flag 36.
void DrawEquipmentPreview(CPersonnage* pPlayer, float fAngle)
{
    // The preview wears what the player wears.
    if (CMorvaInstance* pInstance = DrawCharacterPreview(pPlayer, kEquipmentStage, fAngle, kScreenPreviewRenderFlags, false))
        pPlayer->AttachEquipmentTo(pInstance, true);
}

// Where the equipment screen's preview stands and camera 0's rows, for its lights.
bool EquipmentPreviewPlace(float* pPosition, float* pCameraRows)
{
    SCustomisationPreviewPlacement placement;
    if (!PlaceMenuPreview(kEquipmentStage, 0.0f, GetPlayerOptions().m_fInterfaceScale, &placement))
        return false;
    std::memcpy(pPosition, placement.afPosition, sizeof(placement.afPosition));
    const float afIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(pCameraRows, afIdentity, sizeof(afIdentity));
    CKelvarCamera::GetCameraMatrix(0, pCameraRows);
    return true;
}

// The equipment screen's pose: an animation looped on row 0 of the player's preview instance, blend 1.0,
// when its animations have it and it is not playing it already. The screen asks each frame: the instance
// also serves the character's other variant, whose animations may take the row meanwhile.
void PlayEquipmentPreviewAnim(CPersonnage* pPlayer, int32_t nAnim)
{
    if (!pPlayer)
        return;
    CPersoComponent_Apparence::SVariantRefs refs;
    pPlayer->SendDrawMessage(CPersoComponent_Apparence::kDrawTakeVariant, &refs, int32_t(sizeof(refs)));
    if (refs.pSecond)
        s_Preview.m_pInstance = refs.pSecond;
    CAnimPlayer* pAnims = s_Preview.m_pInstance ? s_Preview.m_pInstance->GetAnimPlayer() : nullptr;
    int32_t nBase = 0;
    if (pAnims && pAnims->GetRowCount() > 0 && pAnims->GetCurrentAnim(0) != nAnim && pAnims->FindAnimSet(nAnim, &nBase))
        pAnims->PlayLoop(nAnim, 1.0f, 0, -1, 1.0f);
}

// The modules screen's weapon: the record's first model on the screen's stage at the screen's depth, sized
// by the weapon's kind and centred on its "SK_Center" bone, drawn with render flag 36 with its fitted
// modules on it. A record without a model draws nothing.
void DrawWeaponPreview(const SObjectRecord* pWeapon, const CMenuModules::SWeaponView& view)
{
    if (!pWeapon || pWeapon->meshes.empty())
        return;
    CMorvaInstance* pInstance = pWeapon->meshes.front().pInstance;
    if (!pInstance || pInstance->m_nMesh < 0)
        return;
    const SMenuPreviewStage stage{CMenuModules::kWeaponX, CMenuModules::kWeaponY, view.fDepth,
                                  CMenuModules::WeaponPreviewScale(pWeapon->weapon.nWeaponType)};
    // The model is shared with the weapon worn in the world, whose skinning follows its carrier: the
    // preview is built rigid at its own place, and the worn skinning comes back for the world's draw.
    float* pBones = pInstance->m_pBoneMatrices;
    float* pSkin = pInstance->m_pSkinMatrices;
    pInstance->m_pBoneMatrices = nullptr;
    pInstance->m_pSkinMatrices = nullptr;
    if (SubmitMenuPreview(pInstance, stage, view.fRotation, kScreenPreviewRenderFlags, view.afCentre) && view.bModules)
        ApplyWeaponModulesToModel(*pInstance, view.anModules, kScreenPreviewRenderFlags);
    pInstance->m_pBoneMatrices = pBones;
    pInstance->m_pSkinMatrices = pSkin;
}

// The pressure of a goal on the edited character's own controller (in a split game the second player's
// pad turns the second player's model).
float CustomisationPressure(CGameEntity* pCharacter, int32_t nGoal)
{
    const auto* pPlayer = dynamic_cast<const CPersonnage*>(pCharacter);
    const CPaddleManager* pPads = CPaddleManager::Get();
    return pPlayer && pPads && pPlayer->GetPadIndex() >= 0 ? pPads->GetPressure(pPlayer->GetPadIndex(), nGoal)
                                                           : 0.0f;
}
} // namespace

void InstallCustomisationPreview()
{
    CPersoComponent_Apparence::SetCustomisationPreview(&s_Preview);
    CMenuPlayerCustomization::SShellHooks hooks;
    hooks.pfnAskConfirmation = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPage(nTextId, pfnAnswer);
    };
    hooks.pfnTriggerTrophy = [](int32_t nTrophy) { CTrophy::Trigger(nTrophy); };
    hooks.pfnReturnToPlay = [] {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(1);
    };
    hooks.pfnDrawPreview = DrawCustomisationPreview;
    hooks.pfnIsPadPlayer = [] {
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst && !pFirst->IsKeyboardMouseMode();
    };
    hooks.pfnGetPressure = CustomisationPressure;
    s_PreviousCustoHooks = CMenuPlayerCustomization::SetShellHooks(hooks);
    CMenuCharacterSlots::SPreviewHooks equipment;
    equipment.pfnDrawPreview = DrawEquipmentPreview;
    equipment.pfnGetPreviewPlace = EquipmentPreviewPlace;
    equipment.pfnPlayPreviewAnim = PlayEquipmentPreviewAnim;
    equipment.pfnGetPressure = [](const CPersonnage* pPlayer, int32_t nGoal) {
        const CPaddleManager* pPads = CPaddleManager::Get();
        return pPlayer && pPads && pPlayer->GetPadIndex() >= 0 ? pPads->GetPressure(pPlayer->GetPadIndex(), nGoal)
                                                               : 0.0f;
    };
    s_PreviousEquipmentHooks = CMenuCharacterSlots::SetPreviewHooks(equipment);
    CMenuModules::SPreviewHooks modules;
    modules.pfnDrawWeapon = DrawWeaponPreview;
    s_PreviousModuleHooks = CMenuModules::SetPreviewHooks(modules);
}

void UninstallCustomisationPreview()
{
    if (CPersoComponent_Apparence::GetCustomisationPreview() == &s_Preview)
        CPersoComponent_Apparence::SetCustomisationPreview(nullptr);
    s_Preview.m_pInstance = nullptr;
    CMenuPlayerCustomization::SetShellHooks(s_PreviousCustoHooks);
    CMenuCharacterSlots::SetPreviewHooks(s_PreviousEquipmentHooks);
    CMenuModules::SetPreviewHooks(s_PreviousModuleHooks);
}

CMorvaInstance* GetCustomisationPreviewInstance()
{
    return s_Preview.m_pInstance;
}

bool PlaceCustomisationPreview(float fRotation, float fInterfaceScale, SCustomisationPreviewPlacement* pOut)
{
    return PlaceMenuPreview(kCustomisationStage, fRotation, fInterfaceScale, pOut);
}

bool PlaceMenuPreview(const SMenuPreviewStage& stage, float fRotation, float fInterfaceScale,
                      SCustomisationPreviewPlacement* pOut)
{
    if (!CEIHM_DrawInterface::ScreenToWorld(stage.fX, stage.fY, pOut->afPosition, stage.fDepth))
        return false;
    const float fDesignHeight = CEIHM_DrawInterface::GetDisplayDesignHeight();
    if (!(fDesignHeight > 0.0f) || !std::isfinite(fRotation))
        return false;
    pOut->fScale = 1080.0f / fDesignHeight * stage.fScale * (0.7f + 0.3f * fInterfaceScale);
    // The camera's rows, right and forward turned round so that the model faces the camera.
    float afCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, afCamera);
    for (int32_t i = 0; i < 3; ++i)
    {
        afCamera[i] = -afCamera[i];
        afCamera[6 + i] = -afCamera[6 + i];
    }
    const float* pUp = afCamera + 3;
    CameraMath::RotateAroundAxis(pUp, fRotation, afCamera, pOut->afOrientation);
    std::memcpy(pOut->afOrientation + 3, pUp, 3 * sizeof(float));
    CameraMath::RotateAroundAxis(pUp, fRotation, afCamera + 6, pOut->afOrientation + 6);
    return true;
}
