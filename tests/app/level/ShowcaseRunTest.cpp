// The sample showcase level in the built game, on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it), in stepped game time with injected keys, started as a player starts it:
// "+direct_start +level Raids/Showcase/Showcase/save.xml". The level's script types its placed objects, and the
// player meets them where the level puts them: a camp fire (out), a fuel source, a fish zone, a herb, a quest
// object, a placed camera, a camera collision and a pathfinding collision (hidden: only the path search's sight
// tests see it). Then the player takes the sample flamethrower, stands before the fire and streams flame over it:
// the fire catches, and once the stream is released and its sprites have burned out, the fire burns on by itself,
// its flames warm in the frame ("ShowcaseFire.png", saved beside the test binary). Beyond the fire stands the cart,
// a physic prop whose model the level's script loaded from its path, standing still, and a follower that the script
// glued to the cart's handle by the helper's name stays on it. Last, the player walks up to the herb and presses
// the use key: the herb answers his pick request with its type; the frame then, the cart beyond the herb, is
// "ShowcaseHerb.png". In front of the fire lies the swamp pool of the flat block: its water drawn over the ground,
// but not on the dry patch its water mask marks; and the fish zone murmurs with the water loop that the level's
// script placed there through the sound manager's events. The script also turns up a static light of the level's
// light file (events 70 and 71): its colour, range and lists. Standing by the herb he stands in the level's trigger
// "TRIGGER_SHOWCASE_HERB" (an item of the flat block, whose mesh's trigger node gives its box), which he was not in
// by the fire; the showcase's quest, whose one objective is the player in that trigger, is then given to the quest
// tracker as a session's spawn gives it its quest, and the tracker finds him there and marks the objective done
// ("ShowcaseTrigger.png"). Then he stands on the showcase's lift, a placed mesh whose animation raises and lowers
// its slab: it carries him up and down ("ShowcaseLift.png", at the top); beside it the rope, whose bones stood
// level out from its post at rest, hangs from the post's top as a spring chain. Last, he steps onto the showcase's
// plate: the level's script hands the view to a hand-held rig behind the cart, 300 units from it
// ("ShowcaseHandCamera.png"); stepping off restores the rig's own 400. All along, the cart, a simulated prop, has
// stood still on the ground where it came to rest. Last, the host places the player before the cart (which gives the
// view back to the game camera), and an explosion at the cart reaches his peer (the explosion event of the player's
// network instance): its blast hits the cart, whose life of 50 it takes, and the cart breaks: its broken model (the
// barrel's staves) replaces it, its debris flies and comes down on the ground, then freezes
// ("ShowcaseCartBroken.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/lights/StaticLightLamps.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/scene/world/WorldEvent.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/CameraMotion.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/LevelPlacedMeshes.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/objects/markers/CollisionPathfinding.h"
#include "game/levels/objects/markers/SmallLevelObjects.h"
#include "game/levels/objects/props/Obstacle.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"
#include "game/player/weapons/PersoEquipment.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kShowcaseFrameWidth = 320, kShowcaseFrameHeight = 180;
constexpr int kShowcaseFireScan = 0x39; // space
constexpr int kShowcaseAimScan = 0x2A;  // left shift: the aim key of keyboard-and-mouse play
constexpr int kShowcaseUseScan = 0x12;  // E
// After the fire: the player stands by the herb, presses the use key, and the herb's answer is awaited.
constexpr int32_t kShowcaseHerbPress = 5, kShowcaseHerbRelease = 7, kShowcaseHerbWait = 60;
constexpr float kShowcaseHerbStandOff = 50.0f;
// After the pick: the showcase's quest to the tracker, whose trigger objective is awaited.
constexpr int32_t kShowcaseQuestWait = 30;
constexpr const char* kShowcaseTrigger = "TRIGGER_SHOWCASE_HERB";
constexpr const char* kShowcaseQuest = "QUEST_ID_SHOWCASE_HERB";
// Then the plate: the player on it, the rig's distance taken once it has settled, then off it.
constexpr float kShowcasePlate[3] = {300.0f, 3.0f, -950.0f};
constexpr int32_t kShowcaseHandSettle = 60, kShowcaseHandOffSettle = 60, kShowcaseHandGiveUp = 30;
// Last the lift: the player dropped on it from above its highest point, then carried for a whole period.
constexpr float kShowcaseLiftDrop[3] = {-500.0f, 150.0f, -600.0f};
constexpr int32_t kShowcaseLiftFrames = 150;
// The steps, in frames of play (30 a second).
// The flamethrower is pressed once the level-start fade from black is over (about 2 s into play) and the lamp
// has been looked at, with and without its light.
constexpr int32_t kShowcaseLookAt = 5, kShowcaseEquipAt = 10, kShowcasePressAt = 100, kShowcaseReleaseBy = 220;
// After the release: the stream's sprites burn out within a second; the frame is taken 3 s after.
constexpr int32_t kShowcaseAfterRelease = 90, kShowcaseGiveUpAt = 900;
// The cart: it has come to rest 2 s into play; from then on until the explosion it must not move.
constexpr int32_t kShowcaseCartRestedAt = 60;
// The explosion: the cart must break within a second; its debris is looked at a second after it broke, and again,
// with the frame taken, once it has frozen (4 s after the break) and has had a second more to stay where it froze.
constexpr int32_t kShowcaseBreakWait = 30, kShowcaseBreakLook = 30, kShowcaseDebrisFrozen = 150;
// Before it the player is placed 450 units before the cart (the blast reaches 300), and the view settles a second.
constexpr float kShowcaseBreakStandOff = 450.0f;
constexpr int32_t kShowcasePlaceSettle = 30;
constexpr uint32_t kShowcaseBreakSeed = 5; // the random sequence's start at the explosion
constexpr float kShowcaseStandOff = 200.0f; // the player's distance from the fire, facing it

// The objects the showcase's script types, by their light's slot, and the class each becomes.
struct SShowcaseExpect
{
    int32_t nSlot;
    const char* pClass;
    float aPosition[3];
};
constexpr SShowcaseExpect kShowcaseExpected[] = {
    {4000, "CFireWaterGenerator", {600.0f, 0.0f, -500.0f}},
    {4001, "CFireWaterGenerator", {850.0f, 0.0f, -500.0f}},
    {4002, "CFishZone", {600.0f, 0.0f, -750.0f}},
    {4003, "CHerb", {850.0f, 0.0f, -750.0f}},
    {4004, "CInstance_GameQuest", {600.0f, 0.0f, -950.0f}},
    {4005, "CMorvaCameraInstance", {850.0f, 300.0f, -950.0f}},
    {4006, "CCameraCollision", {725.0f, 0.0f, -850.0f}},
    {4007, "CCollision_Pathfinding", {950.0f, 0.0f, -850.0f}},
};

CInstance_Game* ShowcaseObject(int32_t nSlot)
{
    CKelvarWorld* pWorld = g_pKelvarWorld;
    CKelvarInstance* pInstance = pWorld ? pWorld->GetInstance(nSlot) : nullptr;
    return pInstance ? GetGamePartOf(pInstance) : nullptr;
}

// The objects the script builds from its texts: the cart (a physic prop) and the follower of its handle.
constexpr int32_t kShowcasePropSlot = 4008, kShowcaseFollowerSlot = 4009, kShowcaseObstacleSlot = 4010;
constexpr float kShowcasePropSpot[3] = {940.0f, 35.0f, -600.0f};
constexpr float kShowcasePropLife = 50.0f;

struct SShowcaseProp
{
    std::string sPropClass, sFollowerClass;
    bool bModel = false, bBodies = false, bHandle = false;
    bool bBrokenModel = false, bBrokenHidden = false, bDebris = false; // the broken model the script names
    bool bDynamic = false;
    float fLife = -1.0f;
    float fFromSpot = -1.0f;      // the prop's distance from the spot the level gives it
    float fFollowerOff = -1.0f;   // the follower's distance from the prop's handle
    float fFollowerToProp = -1.0f; // and from the prop itself
};

// The first slot's camera: whether its Target camera runs the hand-held rig, and its eye's horizontal distance
// from the point.
bool ShowcaseHandHeld()
{
    const CKelvarCamera_Target* pTarget = CKelvarCamera::GetTargetCamera(0);
    return pTarget && pTarget->m_Motion.GetMotionType() == e_Motion_HandCamera && CKelvarCamera::GetMode(0) == 1;
}

float ShowcaseEyeDistance(const SVec3& vFrom)
{
    float aEye[3];
    CKelvarCamera::GetPosition(0, aEye);
    return std::hypot(aEye[0] - vFrom.x, aEye[2] - vFrom.z);
}

CGameEntity_QuestTracker* ShowcaseTracker()
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return dynamic_cast<CGameEntity_QuestTracker*>(pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr);
}

SShowcaseProp LookAtShowcaseProp()
{
    SShowcaseProp out;
    CInstance_Game* pObject = ShowcaseObject(kShowcasePropSlot);
    CInstance_Game* pFollowerObject = ShowcaseObject(kShowcaseFollowerSlot);
    out.sPropClass = pObject ? pObject->GetClassName() : "";
    out.sFollowerClass = pFollowerObject ? pFollowerObject->GetClassName() : "";
    CPhysicInstance* pProp = dynamic_cast<CPhysicInstance*>(pObject);
    if (!pProp)
        return out;
    const CMorvaInstance* pModel = pProp->GetEngineInstance();
    out.bModel = pModel && pModel->m_nMesh >= 0;
    out.bBodies = pProp->GetBodySet() != nullptr;
    out.fLife = pProp->GetLife();
    out.bDynamic = pProp->IsDynamic();
    const CMorvaInstance* pBroken = pProp->GetBrokenModel();
    out.bBrokenModel = pBroken && pBroken->m_nMesh >= 0 && pBroken != pModel;
    out.bBrokenHidden = pBroken && (pBroken->m_nFlags & CInstance_Game::kHiddenFlag) != 0;
    out.bDebris = pProp->GetDebrisSet() != nullptr && pProp->GetDebrisSet() != pProp->GetBodySet();
    const SVec3& p = pProp->m_vPosition;
    out.fFromSpot = std::hypot(p.x - kShowcasePropSpot[0], p.y - kShowcasePropSpot[1], p.z - kShowcasePropSpot[2]);
    const int32_t nHandle = pProp->FindHelperIndex("SK_Handle_00");
    out.bHandle = nHandle >= 0;
    if (!pFollowerObject || !out.bHandle)
        return out;
    float m[12];
    pProp->GetHelperMatrix(m, nHandle);
    const SVec3& f = pFollowerObject->m_vPosition;
    out.fFollowerOff = std::hypot(f.x - m[9], f.y - m[10], f.z - m[11]);
    out.fFollowerToProp = std::hypot(f.x - p.x, f.y - p.y, f.z - p.z);
    return out;
}

// The obstacle the script types and whose model it loads by path: the model is loaded hidden and the
// obstacle inactive; the level's start applies the host's state to it (here the game's own, offline), which
// stands it up: shown and blocking paths.
struct SShowcaseObstacle
{
    std::string sClass;
    bool bModel = false, bHidden = true, bActive = false;
    float fFromSpot = -1.0f;
};

SShowcaseObstacle LookAtShowcaseObstacle()
{
    constexpr float kSpot[3] = {-300.0f, 0.0f, 600.0f};
    SShowcaseObstacle out;
    CInstance_Game* pObject = ShowcaseObject(kShowcaseObstacleSlot);
    out.sClass = pObject ? pObject->GetClassName() : "";
    const CObstacle* pObstacle = dynamic_cast<const CObstacle*>(pObject);
    if (!pObstacle)
        return out;
    const CMorvaInstance* pModel = pObstacle->GetEngineInstance();
    out.bModel = pModel && pModel->m_nMesh >= 0;
    out.bHidden = pModel && (pModel->m_nFlags & CInstance_Game::kHiddenFlag) != 0;
    out.bActive = pObstacle->IsActive();
    const SVec3& p = pObstacle->m_vPosition;
    out.fFromSpot = std::hypot(p.x - kSpot[0], p.y - kSpot[1], p.z - kSpot[2]);
    return out;
}

// The cart after the explosion: broken, its broken model shown in place of its own, and its debris bodies (the
// barrel's staves): how far the farthest lies from the cart's spot, the lowest and highest, whether they move.
struct SShowcaseBreak
{
    bool bBrokenShown = false, bIntactHidden = false, bDebrisDynamic = true;
    float fLife = -1.0f;
    int32_t nDebris = 0;
    float fFarthest = -1.0f, fLowest = 1e9f, fHighest = -1e9f;
};

SShowcaseBreak LookAtShowcaseBreak()
{
    SShowcaseBreak out;
    auto* pCart = dynamic_cast<CPhysicInstance*>(ShowcaseObject(kShowcasePropSlot));
    if (!pCart)
        return out;
    out.fLife = pCart->GetLife();
    const CMorvaInstance* pBroken = pCart->GetBrokenModel();
    const CMorvaInstance* pIntact = pCart->GetEngineInstance();
    out.bBrokenShown = pBroken && (pBroken->m_nFlags & CInstance_Game::kHiddenFlag) == 0;
    out.bIntactHidden = pIntact && (pIntact->m_nFlags & CInstance_Game::kHiddenFlag) != 0;
    MorvaEngine::CPhysicsMeshData* pSet = pCart->GetBodySet();
    if (!pSet || pSet != pCart->GetDebrisSet())
        return out;
    out.bDebrisDynamic = pSet->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic);
    out.nDebris = pSet->GetBodyCount();
    for (int32_t b = 0; b < out.nDebris; ++b)
    {
        float p[3];
        pSet->GetPosition(b, p);
        out.fFarthest = std::max(out.fFarthest, std::hypot(p[0] - kShowcasePropSpot[0], p[2] - kShowcasePropSpot[2]));
        out.fLowest = std::min(out.fLowest, p[1]);
        out.fHighest = std::max(out.fHighest, p[1]);
    }
    return out;
}

// The swamp pool of the flat block (its centre, the dry patch's too; 400 units of water, 100 of dry patch)
// and the frame's colour about a world point: the mean of 3 x 3 pixels, or none when it projects off the
// frame.
constexpr float kSwampCentre[3] = {150.0f, 0.0f, -650.0f};
struct SFramePatch
{
    bool bSeen = false;
    int r = 0, g = 0, b = 0;
    int Luma() const { return r + g + b; }
};
SFramePatch FramePatchAt(const std::vector<uint32_t>& texels, float x, float y, float z)
{
    SFramePatch out;
    const float aPoint[3] = {x, y, z};
    float aScreen[2] = {-1.0f, -1.0f}; // the 640 x 480 design screen
    CKelvarCamera::ProjectToScreen(0, aPoint, aScreen);
    const int cx = int(aScreen[0] * kShowcaseFrameWidth / 640.0f), cy = int(aScreen[1] * kShowcaseFrameHeight / 480.0f);
    if (cx < 1 || cy < 1 || cx >= kShowcaseFrameWidth - 1 || cy >= kShowcaseFrameHeight - 1 ||
        texels.size() < size_t(kShowcaseFrameWidth * kShowcaseFrameHeight))
        return out;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const uint32_t t = texels[size_t((cy + dy) * kShowcaseFrameWidth + cx + dx)];
            out.r += int(t & 0xFF), out.g += int((t >> 8) & 0xFF), out.b += int((t >> 16) & 0xFF);
        }
    out.r /= 9, out.g /= 9, out.b /= 9;
    out.bSeen = true;
    return out;
}

// The fish zone's water loop in the game's sound manager: the record that plays the bank's water loop
// nearest the fish zone, as found.
constexpr float kShowcaseFishZone[3] = {600.0f, 0.0f, -750.0f};
struct SShowcaseSound
{
    bool bFound = false, bLooped = false, bPositioned = false, bPlaying = false;
    float fFromZone = -1.0f;
    float fVolume = -1.0f, fFadeIn = -1.0f, fMinDistance = -1.0f, fMaxDistance = -1.0f, fAudible = -1.0f;
};
SShowcaseSound LookAtFishZoneSound(const CSoundManager* m)
{
    SShowcaseSound out;
    const void* pLoop = CResourceBank::Find(PackResourceId(0, e_ResourceSound, 7));
    for (int32_t i = 0; pLoop && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& s = m->m_pSounds[size_t(i)];
        if (s.m_bFree || s.m_pResource != pLoop)
            continue;
        const float d = std::hypot(s.m_vPosition[0] - kShowcaseFishZone[0], s.m_vPosition[1] - kShowcaseFishZone[1],
                                   s.m_vPosition[2] - kShowcaseFishZone[2]);
        if (out.bFound && d >= out.fFromZone)
            continue;
        out.bFound = true;
        out.fFromZone = d;
        out.bLooped = (s.m_nFlags & e_SoundLoop) != 0;
        out.bPositioned = s.IsPositioned();
        out.bPlaying = s.m_bValidated && s.m_bActive;
        out.fVolume = s.m_Listeners[0].m_fTargetVolume;
        out.fFadeIn = s.m_fFadeIn;
        out.fMinDistance = s.m_fMinDistance;
        out.fMaxDistance = s.m_fMaxDistance;
        out.fAudible = s.m_fAudibleRadius;
    }
    return out;
}

// The lamp's hum (the bunker quake's roll) in the game's sound manager, as the script set it up.
constexpr uint32_t kShowcaseHumIndex = 705;
struct SShowcaseHum
{
    int32_t nRecords = 0;
    bool bLooped = false, bPlaying = false, bPositioned = true;
    uint32_t nListenerMask = 0;
    int32_t nContext = -1;
    float fPan = 0.0f, fKey = -1.0f, fSpeed = -1.0f, fPlayLength = -1.0f, fFadeOut = -1.0f;
};
SShowcaseHum LookAtLampHum(const CSoundManager* m)
{
    SShowcaseHum out;
    const void* pHum = CResourceBank::Find(PackResourceId(0, e_ResourceSound, kShowcaseHumIndex));
    for (int32_t i = 0; pHum && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& s = m->m_pSounds[size_t(i)];
        if (s.m_bFree || s.m_pResource != pHum)
            continue;
        ++out.nRecords;
        out.bLooped = (s.m_nFlags & e_SoundLoop) != 0;
        out.bPlaying = s.m_bValidated && s.m_bActive;
        out.bPositioned = s.IsPositioned();
        out.nListenerMask = s.m_nListenerMask;
        out.nContext = s.m_nContext;
        out.fPan = s.m_Listeners[0].m_fPan;
        out.fKey = s.m_Listeners[0].m_fKey;
        out.fSpeed = s.m_fSpeed;
        out.fPlayLength = s.m_fPlayLength;
        out.fFadeOut = s.m_fFadeOut;
    }
    return out;
}

// The ground about the fire, in the lamp's reach (the fire asks for its static lights) and in view from where the
// player stands before the fire; the frames compared, once the level-start fade is over and the view has settled
// (before the flamethrower lights the fire): with the lamp, then with its lists switched off by event 71 (back on
// after).
constexpr float kShowcaseLampGround[3][3] = {{520.0f, 0.0f, -380.0f}, {520.0f, 0.0f, -620.0f}, {680.0f, 0.0f, -620.0f}};
constexpr int32_t kShowcaseLampSlot = 4011;
constexpr int32_t kShowcaseLampOnAt = kShowcasePressAt - 20, kShowcaseLampOffAt = kShowcasePressAt - 10;
static_assert(kShowcaseLampOnAt > 70, "the fade from black lasts about 2 s of play");
// The mean colour of the three ground spots (none seen: not seen).
SFramePatch LampGround(const std::vector<uint32_t>& texels)
{
    SFramePatch out;
    out.bSeen = true;
    for (const float* g : kShowcaseLampGround)
    {
        const SFramePatch p = FramePatchAt(texels, g[0], g[1], g[2]);
        out.bSeen = out.bSeen && p.bSeen;
        out.r += p.r, out.g += p.g, out.b += p.b;
    }
    out.r /= 3, out.g /= 3, out.b /= 3;
    return out;
}

// Sends the lamp the world event 71 (its layer mask) as the level's script does.
void SetShowcaseLampLayers(uint32_t nLayers)
{
    CKelvarLightSystem* pLights = CKelvarLightSystem::GetCurrent();
    const int32_t nIndex = pLights ? pLights->FindLightIndex(kShowcaseLampSlot) : -1;
    CKelvarInstanceLight* pLamp = nIndex >= 0 ? pLights->GetLight(uint32_t(nIndex)) : nullptr;
    if (!pLamp)
        return;
    SWorldEvent event;
    event.m_nId = 71;
    event.m_nArgCount = 2;
    event.m_aArgs[0] = kShowcaseLampSlot;
    event.m_aArgs[1] = nLayers;
    pLamp->HandleMessage(&event);
}

// The lamp of the showcase's light file (faint, 50 units, both lists in the file) as the script left it.
struct SShowcaseLamp
{
    bool bFound = false;
    float aColour[3] = {-1.0f, -1.0f, -1.0f};
    float fRange = -1.0f;
    uint32_t nLayers = 0;
};
SShowcaseLamp LookAtShowcaseLamp()
{
    SShowcaseLamp out;
    CKelvarLightSystem* pLights = CKelvarLightSystem::GetCurrent();
    const int32_t nIndex = pLights ? pLights->FindLightIndex(kShowcaseLampSlot) : -1;
    const CKelvarInstanceLight* pLamp = nIndex >= 0 ? pLights->GetLight(uint32_t(nIndex)) : nullptr;
    if (!pLamp)
        return out;
    out.bFound = true;
    for (int i = 0; i < 3; ++i)
        out.aColour[i] = pLamp->m_aColour[i];
    out.fRange = pLamp->m_fRange;
    out.nLayers = pLamp->m_nLayerMask;
    return out;
}

TEST(ShowcaseRun, ThePlayerMeetsTheShowcasesObjectsAndLightsItsFireWithTheFlamethrower)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "ShowcaseFire.png"; // beside the test binary
    const fs::path keepHerb = fs::current_path() / "ShowcaseHerb.png";
    const fs::path keepLamp = fs::current_path() / "ShowcaseLamp.png";
    const fs::path keepTrigger = fs::current_path() / "ShowcaseTrigger.png";
    CSampleCampRun run(szData, kShowcaseFrameWidth, kShowcaseFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    run.KeepWalkersWhereTheCampPlacesThem();
    run.Startup().args = {"-device", "gl", "+direct_start", "+level", "Raids/Showcase/Showcase/save.xml"};
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 3000, .bCloseTutorial = true});
    int32_t nInPlay = 0, nLitAt = -1, nReleasedAt = -1, nSources = -1, nFishZones = -1, nHerbs = -1;
    int32_t nSpritesAfter = -1, nWarmBefore = -1, nWarmAfter = -1;
    float fLitBefore = -1.0f, fLitAfter = -1.0f, fVisibleAfter = -1.0f, aSpawn[3] = {0, 0, 0};
    bool bSaved = false, bEquipped = false, bPathCollisionHidden = false;
    std::vector<std::string> classes(std::size(kShowcaseExpected));
    std::vector<float> offsets(std::size(kShowcaseExpected), -1.0f);
    CFireWaterGenerator* pFire = nullptr;
    SShowcaseProp propAtStart, propAtEnd;
    SShowcaseObstacle obstacle;
    bool bHerbSaved = false;
    bool bStaticLevel = false, bContinuous = false;
    int32_t nHerbPhase = -1, nHerbsPicked = -1, nHerbType = -2, nHerbTypeGiven = -1;
    // The trigger: active triggers, whether the player is in it by the fire and by the herb, the tracker's
    // quest and objective before the start and once the objective is done (or the wait is over).
    const int32_t nTriggerId = GameplayNameId(kShowcaseTrigger);
    int32_t nTriggers = -1, nTriggerAtFire = -1, nTriggerAtHerb = -1, nQuestPhase = -1, nDoneAfter = -1;
    bool bInTriggerAtFire = true, bInTriggerAtHerb = false, bTriggerSaved = false;
    SQuestTrackerState questBefore{}, questAfter{};
    // The plate: the phase's start, when the rig took the view, its distance on the plate and after stepping off.
    int32_t nHandPhase = -1, nHandAt = -1, nHandOffAt = -1;
    bool bHandBefore = true, bHandHeld = false, bHandStill = false, bHandSaved = false;
    float fHandOn = -1.0f, fHandOff = -1.0f;
    const fs::path keepHand = fs::current_path() / "ShowcaseHandCamera.png";
    // The lift: the phase's start, the frames the player stood on its instance, his lowest and highest feet
    // there.
    int32_t nLiftPhase = -1, nOnLift = 0;
    float fLiftLow = 1e9f, fLiftHigh = -1e9f;
    bool bLiftPlaced = false, bLiftSaved = false;
    const fs::path keepLift = fs::current_path() / "ShowcaseLift.png";
    // The rope's bone heights (post, then the five spring bones) when the lift phase ends; -1 unread.
    float afRope[6] = {-1, -1, -1, -1, -1, -1};
    int32_t nRopeChains = -1;
    // The cart at rest: its body where it stood 2 s into play, how far it moved from there until the explosion,
    // whether its bodies slept then.
    float aCartRested[3] = {0, 0, 0}, fCartMoved = -1.0f;
    bool bCartAsleep = false;
    // The explosion at the cart: the phase's start, when the cart broke, what was shown a second later and once
    // the debris had frozen.
    int32_t nBreakPhase = -1, nBrokenAt = -1;
    SShowcaseBreak breakLook, breakFrozen;
    bool bBreakSaved = false, bHandAfterPlace = true;
    const fs::path keepBreak = fs::current_path() / "ShowcaseCartBroken.png";
    SFramePatch swampWater, swampWater2, swampDry, besideSwamp;
    SShowcaseSound fishZoneSound, fishZoneAtStart;
    SShowcaseHum humAtStart, humAtEnd;
    SFramePatch lampOn, lampOff, refOn, refOff;
    bool bLampSaved = false, bLampShone = false, bLampShoneWhenOff = true;
    SShowcaseLamp lamp;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        const CDisplay* pDisplay = GetDisplay();
        if (!pPlayer)
            return;
        ++nInPlay;
        if (nInPlay == kShowcaseLookAt)
        {
            aSpawn[0] = pPlayer->m_vPosition.x, aSpawn[1] = pPlayer->m_vPosition.y, aSpawn[2] = pPlayer->m_vPosition.z;
            for (size_t i = 0; i < std::size(kShowcaseExpected); ++i)
                if (CInstance_Game* pObject = ShowcaseObject(kShowcaseExpected[i].nSlot))
                {
                    classes[i] = pObject->GetClassName();
                    const float* p = kShowcaseExpected[i].aPosition;
                    offsets[i] = std::hypot(pObject->m_vPosition.x - p[0], pObject->m_vPosition.y - p[1],
                                            pObject->m_vPosition.z - p[2]);
                }
            nSources = CFireWaterGenerator::GetSourceCount();
            nFishZones = CFishZone::GetCount();
            nHerbs = CHerb::GetCount();
            const CCollision_Pathfinding* pPath = CCollision_Pathfinding::GetFirst();
            bPathCollisionHidden = pPath && pPath->IsHidden();
            propAtStart = LookAtShowcaseProp();
            obstacle = LookAtShowcaseObstacle();
            lamp = LookAtShowcaseLamp();
            fishZoneAtStart = LookAtFishZoneSound(game.GetSoundManager());
            humAtStart = LookAtLampHum(game.GetSoundManager());
            const auto* pPhysics =
                dynamic_cast<const MorvaEngine::CPhysicsEngineImpl*>(MorvaEngine::CPhysicsEngine::GetInstance());
            bStaticLevel = pPhysics && pPhysics->HasStaticLevel();
            bContinuous = pPhysics && pPhysics->IsContinuousCollision();
            pFire = dynamic_cast<CFireWaterGenerator*>(ShowcaseObject(kShowcaseExpected[0].nSlot));
            if (!pFire)
            {
                game.RequestQuit();
                return;
            }
            fLitBefore = pFire->GetLitLevel();
        }
        if (!pFire)
            return;
        if (nInPlay >= kShowcaseCartRestedAt && nBreakPhase < 0)
        {
            // The cart's body from the moment it has come to rest until the explosion.
            if (auto* pCart = dynamic_cast<CPhysicInstance*>(ShowcaseObject(kShowcasePropSlot));
                pCart && pCart->GetBodySet())
            {
                float p[3];
                pCart->GetBodySet()->GetPosition(0, p);
                if (nInPlay == kShowcaseCartRestedAt)
                    std::copy(p, p + 3, aCartRested), fCartMoved = 0.0f;
                fCartMoved = std::max(fCartMoved, std::hypot(p[0] - aCartRested[0], p[1] - aCartRested[1],
                                                             p[2] - aCartRested[2]));
                bCartAsleep = pCart->GetBodySet()->IsAsleep(-1);
            }
        }
        if (nInPlay == kShowcaseEquipAt)
        {
            // The sample flamethrower in the hands; the player before the fire, facing it.
            bEquipped = HoldSampleFlamethrower(*pPlayer);
            LinkGoalsToKeys({{e_PadGoal_Fire, kShowcaseFireScan}, {e_PadGoal_AimKey, kShowcaseAimScan}});
            pPlayer->TeleportTo(SVec3(pFire->m_vPosition.x - kShowcaseStandOff, pFire->m_vPosition.y, pFire->m_vPosition.z));
            const float aToFire[3] = {1.0f, 0.0f, 0.0f};
            pPlayer->SetDirection(aToFire);
        }
        // The lamp: the ground about the fire lit by it, then (its lists switched off) without it.
        if ((nInPlay == kShowcaseLampOnAt || nInPlay == kShowcaseLampOffAt) && pDisplay && pDisplay->m_pSwapChain)
        {
            const std::vector<uint32_t> texels = pDisplay->m_pSwapChain->GetFrameImage();
            if (nInPlay == kShowcaseLampOnAt)
            {
                lampOn = LampGround(texels);
                refOn = FramePatchAt(texels, kSwampCentre[0], 0.0f, kSwampCentre[2]);
                const CKelvarLightSystem* pLights = CKelvarLightSystem::GetCurrent();
                bLampShone = pLights && StaticLightLamps::FindLampOf(pLights->FindLightIndex(kShowcaseLampSlot)) != nullptr;
                bLampSaved = pDisplay->m_pSwapChain->SaveFramePng("ShowcaseLamp.png");
                SetShowcaseLampLayers(0);
            }
            else
            {
                lampOff = LampGround(texels);
                const CKelvarLightSystem* pLights = CKelvarLightSystem::GetCurrent();
                bLampShoneWhenOff =
                    pLights && StaticLightLamps::FindLampOf(pLights->FindLightIndex(kShowcaseLampSlot)) != nullptr;
                refOff = FramePatchAt(texels, kSwampCentre[0], 0.0f, kSwampCentre[2]);
                SetShowcaseLampLayers(1);
            }
        }
        if (nInPlay == kShowcaseEquipAt + 1)
        {
            nTriggers = GetActiveTriggerCount();
            nTriggerAtFire = FindTriggerAt(pPlayer->m_vPosition);
            bInTriggerAtFire = IsInTrigger(pPlayer->m_vPosition, nTriggerId);
        }
        if (nInPlay == kShowcasePressAt - 1 && pDisplay && pDisplay->m_pSwapChain)
            nWarmBefore = WarmFlamePixels(pDisplay->m_pSwapChain->GetFrameImage());
        if (nInPlay == kShowcasePressAt)
        {
            input.m_backend.Key(kShowcaseAimScan, true);
            input.m_backend.Key(kShowcaseFireScan, true);
        }
        if (nInPlay > kShowcasePressAt && nLitAt < 0 && pFire->GetLitTarget() >= 1.0f)
            nLitAt = nInPlay;
        // Released once the fire has caught (or at the latest by kShowcaseReleaseBy).
        if (nInPlay > kShowcasePressAt && nReleasedAt < 0 && (nLitAt >= 0 || nInPlay >= kShowcaseReleaseBy))
        {
            nReleasedAt = nInPlay;
            input.m_backend.Key(kShowcaseFireScan, false);
            input.m_backend.Key(kShowcaseAimScan, false);
        }
        if (nReleasedAt >= 0 && nInPlay == nReleasedAt + kShowcaseAfterRelease)
        {
            propAtEnd = LookAtShowcaseProp();
            fishZoneSound = LookAtFishZoneSound(game.GetSoundManager());
            humAtEnd = LookAtLampHum(game.GetSoundManager());
            nSpritesAfter = FlameBurnSprites();
            fLitAfter = pFire->GetLitLevel();
            fVisibleAfter = pFire->GetVisibleLevel();
            if (pDisplay && pDisplay->m_pSwapChain)
            {
                const std::vector<uint32_t> texels = pDisplay->m_pSwapChain->GetFrameImage();
                nWarmAfter = WarmFlamePixels(texels);
                const float* c = kSwampCentre;
                swampWater = FramePatchAt(texels, c[0] + 125.0f, 4.0f, c[2]);
                swampWater2 = FramePatchAt(texels, c[0], 4.0f, c[2] + 125.0f);
                swampDry = FramePatchAt(texels, c[0], 0.0f, c[2]);
                besideSwamp = FramePatchAt(texels, c[0] - 300.0f, 0.0f, c[2]);
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("ShowcaseFire.png");
            }
            nHerbPhase = nInPlay;
            // The player by the herb, facing it.
            if (CHerb* pHerb = dynamic_cast<CHerb*>(ShowcaseObject(kShowcaseExpected[3].nSlot)))
            {
                nHerbTypeGiven = pHerb->m_nHerbType;
                pPlayer->TeleportTo(SVec3(pHerb->m_vPosition.x - kShowcaseHerbStandOff, pHerb->m_vPosition.y,
                                          pHerb->m_vPosition.z));
                const float aToHerb[3] = {1.0f, 0.0f, 0.0f};
                pPlayer->SetDirection(aToHerb);
            }
            if (CPaddleManager* pPads = CPaddleManager::Get())
                pPads->SetLinkKeyboard(0, e_PadGoal_Use, KeyOfScanCode(kShowcaseUseScan));
        }
        if (nHerbPhase >= 0 && nInPlay == nHerbPhase + kShowcaseHerbPress)
            input.m_backend.Key(kShowcaseUseScan, true);
        if (nHerbPhase >= 0 && nInPlay == nHerbPhase + kShowcaseHerbRelease)
            input.m_backend.Key(kShowcaseUseScan, false);
        if (nHerbPhase >= 0 && nQuestPhase < 0 &&
            (pPlayer->GetPickedHerbCount() > 0 || nInPlay >= nHerbPhase + kShowcaseHerbWait))
        {
            nHerbsPicked = pPlayer->GetPickedHerbCount();
            nHerbType = pPlayer->GetPickedHerbType();
            bHerbSaved = pDisplay && pDisplay->m_pSwapChain && pDisplay->m_pSwapChain->SaveFramePng("ShowcaseHerb.png");
            // Standing by the herb: in the trigger. The showcase's quest to the tracker.
            nTriggerAtHerb = FindTriggerAt(pPlayer->m_vPosition);
            bInTriggerAtHerb = IsInTrigger(pPlayer->m_vPosition, nTriggerId);
            nQuestPhase = nInPlay;
            if (CGameEntity_QuestTracker* pTracker = ShowcaseTracker())
            {
                questBefore = pTracker->GetTracker()->GetShownState();
                int32_t nQuestId = int32_t(HashStringId(kShowcaseQuest));
                pTracker->SendGameplayMessage(e_MsgQuestStart, &nQuestId, sizeof(nQuestId));
            }
        }
        if (nQuestPhase >= 0 && nInPlay > nQuestPhase)
        {
            const CGameEntity_QuestTracker* pTracker = ShowcaseTracker();
            if (pTracker)
                questAfter = pTracker->GetTracker()->GetShownState();
            if ((pTracker && questAfter.aObjectives[0].nState == e_ObjectiveDone) ||
                nInPlay >= nQuestPhase + kShowcaseQuestWait)
            {
                nDoneAfter = nInPlay - nQuestPhase;
                bTriggerSaved =
                    pDisplay && pDisplay->m_pSwapChain && pDisplay->m_pSwapChain->SaveFramePng("ShowcaseTrigger.png");
                // Onto the lift, from above it.
                nLiftPhase = nInPlay;
                pPlayer->TeleportTo(SVec3(kShowcaseLiftDrop[0], kShowcaseLiftDrop[1], kShowcaseLiftDrop[2]));
                nQuestPhase = 1 << 30; // done
            }
        }
        CInstance_Game* pCart = nHandPhase >= 0 ? ShowcaseObject(kShowcasePropSlot) : nullptr;
        if (nHandPhase >= 0 && nInPlay > nHandPhase && pCart)
        {
            if (nHandAt < 0 && ShowcaseHandHeld())
                nHandAt = nInPlay;
            if (nHandAt < 0 && nInPlay >= nHandPhase + kShowcaseHandGiveUp)
                game.RequestQuit();
            if (nHandAt >= 0 && nInPlay == nHandAt + kShowcaseHandSettle)
            {
                bHandHeld = ShowcaseHandHeld();
                fHandOn = ShowcaseEyeDistance(pCart->m_vPosition);
                bHandSaved =
                    pDisplay && pDisplay->m_pSwapChain && pDisplay->m_pSwapChain->SaveFramePng("ShowcaseHandCamera.png");
                // Off the plate, away from the cart.
                pPlayer->TeleportTo(SVec3(kShowcasePlate[0] - 300.0f, 0.0f, kShowcasePlate[2]));
                nHandOffAt = nInPlay;
            }
            if (nHandOffAt >= 0 && nInPlay == nHandOffAt + kShowcaseHandOffSettle)
            {
                bHandStill = ShowcaseHandHeld();
                fHandOff = ShowcaseEyeDistance(pCart->m_vPosition);
                // The host places the player before the cart, out of the blast's reach, facing it: the placing
                // gives the view back to the game camera.
                nBreakPhase = nInPlay;
                PersoRecords::SPlace place;
                place.point.af[0] = kShowcasePropSpot[0] - kShowcaseBreakStandOff;
                place.point.af[2] = kShowcasePropSpot[2];
                const NetworkRecord::COutgoing out(place);
                if (!pPlayer->GetVisibleInterface() ||
                    !CNetworkInstance::SendEvent(pPlayer->GetVisibleInterface()->GetNetworkInstanceId(),
                                                 PersoRecords::SPlace::kId, out.List()))
                    game.RequestQuit();
                const float aToCart[3] = {1.0f, 0.0f, 0.0f};
                pPlayer->SetDirection(aToCart);
            }
        }
        if (nBreakPhase >= 0 && nInPlay == nBreakPhase + kShowcasePlaceSettle)
        {
            // An explosion at the cart reaches the player's peer, as another peer sends it. The debris spin at
            // random: the shared sequence starts again here, so the break is the same whatever ran before in
            // this process.
            RandomSeed(kShowcaseBreakSeed);
            bHandAfterPlace = ShowcaseHandHeld();
            const auto* pCart = ShowcaseObject(kShowcasePropSlot);
            PersoRecords::SExplosion explosion;
            if (pCart)
            {
                explosion.point.af[0] = pCart->m_vPosition.x;
                explosion.point.af[1] = pCart->m_vPosition.y;
                explosion.point.af[2] = pCart->m_vPosition.z;
            }
            const NetworkRecord::COutgoing out(explosion);
            if (!pCart || !pPlayer->GetVisibleInterface() ||
                !CNetworkInstance::SendEvent(pPlayer->GetVisibleInterface()->GetNetworkInstanceId(),
                                             PersoRecords::SExplosion::kId, out.List()))
                game.RequestQuit();
        }
        if (nBreakPhase >= 0 && nInPlay > nBreakPhase + kShowcasePlaceSettle)
        {
            const auto* pCart = dynamic_cast<const CPhysicInstance*>(ShowcaseObject(kShowcasePropSlot));
            if (nBrokenAt < 0 && pCart && pCart->IsBroken())
                nBrokenAt = nInPlay;
            if (nBrokenAt < 0 && nInPlay >= nBreakPhase + kShowcasePlaceSettle + kShowcaseBreakWait)
                game.RequestQuit();
            if (nBrokenAt >= 0 && nInPlay == nBrokenAt + kShowcaseBreakLook)
                breakLook = LookAtShowcaseBreak();
            if (nBrokenAt >= 0 && nInPlay == nBrokenAt + kShowcaseDebrisFrozen)
            {
                breakFrozen = LookAtShowcaseBreak();
                bBreakSaved = pDisplay && pDisplay->m_pSwapChain &&
                              pDisplay->m_pSwapChain->SaveFramePng("ShowcaseCartBroken.png");
                game.RequestQuit();
            }
        }
        if (nLiftPhase >= 0 && nInPlay > nLiftPhase && nInPlay <= nLiftPhase + kShowcaseLiftFrames)
        {
            const CLevelPlacedMeshes* pPlaced = CLevelPlacedMeshes::Get();
            const CMorvaInstance* pLift = pPlaced ? pPlaced->GetAt(1) : nullptr;
            bLiftPlaced = pLift != nullptr;
            if (pLift && pPlayer->GetContactRecord().m_pInstance == pLift)
            {
                ++nOnLift;
                fLiftLow = std::min(fLiftLow, pPlayer->m_vPosition.y);
                if (pPlayer->m_vPosition.y > fLiftHigh)
                {
                    fLiftHigh = pPlayer->m_vPosition.y;
                    bLiftSaved = pDisplay && pDisplay->m_pSwapChain &&
                                 pDisplay->m_pSwapChain->SaveFramePng("ShowcaseLift.png");
                }
            }
            if (nInPlay == nLiftPhase + kShowcaseLiftFrames)
            {
                if (CMorvaInstance* pRope = pPlaced ? pPlaced->GetAt(2) : nullptr)
                {
                    nRopeChains = pRope->HasSpringChains() ? pRope->GetSpringChains()->GetChainCount() : 0;
                    for (int32_t b = 0; b < 6 && pRope->m_pBoneMatrices && b < pRope->m_nMatrixCount; ++b)
                        afRope[b] = pRope->m_pBoneMatrices[size_t(b) * 12 + 7] - pRope->m_vPosition.y;
                }
                // Onto the plate.
                nHandPhase = nInPlay;
                bHandBefore = ShowcaseHandHeld();
                pPlayer->TeleportTo(SVec3(kShowcasePlate[0], kShowcasePlate[1], kShowcasePlate[2]));
            }
        }
        if (nInPlay >= kShowcaseGiveUpAt)
            game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    preamble.Restore();
    LogPrintf("ShowcaseRun: prop %s (model %d, bodies %d, life %.0f) %.1f from its spot, follower %s %.1f from the "
              "handle\n",
              propAtEnd.sPropClass.c_str(), int(propAtStart.bModel), int(propAtStart.bBodies), double(propAtStart.fLife),
              double(propAtEnd.fFromSpot), propAtEnd.sFollowerClass.c_str(), double(propAtEnd.fFollowerOff));
    LogPrintf("ShowcaseRun: herbs picked %d, type %d\n", nHerbsPicked, nHerbType);
    LogPrintf("ShowcaseRun: %d active triggers; by the fire in %08x (%d), by the herb in %08x (%d); quest %08x "
              "objective %d after %d frames\n",
              nTriggers, unsigned(nTriggerAtFire), int(bInTriggerAtFire), unsigned(nTriggerAtHerb),
              int(bInTriggerAtHerb), unsigned(questAfter.nQuestId), questAfter.aObjectives[0].nState, nDoneAfter);
    LogPrintf("ShowcaseRun: spawn (%.0f, %.0f, %.0f), fire lit at %d, released at %d, lit %.2f then %.2f, shown %.2f, "
              "%d stream sprites after, warm pixels %d then %d\n",
              double(aSpawn[0]), double(aSpawn[1]), double(aSpawn[2]), nLitAt, nReleasedAt, double(fLitBefore),
              double(fLitAfter), double(fVisibleAfter), nSpritesAfter, nWarmBefore, nWarmAfter);
    const auto rgb = [](const SFramePatch& p) {
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + (p.bSeen ? "" : " (off)");
    };
    LogPrintf("ShowcaseRun: swamp water %s and %s, dry patch %s, ground beside %s\n", rgb(swampWater).c_str(),
              rgb(swampWater2).c_str(), rgb(swampDry).c_str(), rgb(besideSwamp).c_str());
    LogPrintf("ShowcaseRun: fish zone sound found %d, looped %d, positioned %d, playing %d, %.1f from the zone\n",
              int(fishZoneSound.bFound), int(fishZoneSound.bLooped), int(fishZoneSound.bPositioned),
              int(fishZoneSound.bPlaying), double(fishZoneSound.fFromZone));
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_GE(nInPlay, kShowcaseLookAt) << "the showcase level never came into play";
    for (size_t i = 0; i < std::size(kShowcaseExpected); ++i)
    {
        EXPECT_EQ(classes[i], kShowcaseExpected[i].pClass) << "slot " << kShowcaseExpected[i].nSlot;
        EXPECT_GE(offsets[i], 0.0f) << "slot " << kShowcaseExpected[i].nSlot;
        EXPECT_LT(offsets[i], 1.0f) << "slot " << kShowcaseExpected[i].nSlot << " stands where the level puts it";
    }
    EXPECT_EQ(nSources, 2) << "the fire and the fuel source";
    EXPECT_EQ(nFishZones, 1);
    EXPECT_EQ(nHerbs, 1);
    EXPECT_TRUE(bPathCollisionHidden) << "the pathfinding collision is hidden in play";
    // The cart, built from the model path the script names, and the follower glued to its handle.
    EXPECT_TRUE(bStaticLevel) << "the level's ground is in the physics world";
    EXPECT_TRUE(bContinuous) << "the level loads its physics with continuous collision";
    EXPECT_EQ(propAtStart.sPropClass, "CPhysicInstance");
    EXPECT_EQ(propAtStart.sFollowerClass, "CFollowerInstance");
    EXPECT_TRUE(propAtStart.bModel) << "the prop's model is loaded from the script's path";
    EXPECT_TRUE(propAtStart.bBodies) << "the prop's bodies are built from its model";
    EXPECT_TRUE(propAtStart.bHandle) << "the prop's model has the handle the script names";
    EXPECT_FLOAT_EQ(propAtStart.fLife, kShowcasePropLife);
    EXPECT_TRUE(propAtStart.bBrokenModel) << "the prop's broken model is loaded from the script's second path";
    EXPECT_TRUE(propAtStart.bBrokenHidden) << "the broken model is hidden while the prop stands";
    EXPECT_TRUE(propAtStart.bDebris) << "the debris bodies are built from the broken model";
    // The obstacle: typed, its model loaded from the script's path, standing once the level's start has
    // applied its state.
    EXPECT_EQ(obstacle.sClass, "CObstacle");
    EXPECT_TRUE(obstacle.bModel) << "the obstacle's model is loaded from the script's path";
    EXPECT_FALSE(obstacle.bHidden) << "the applied state shows the obstacle";
    EXPECT_TRUE(obstacle.bActive) << "the applied state makes it block paths";
    EXPECT_GE(obstacle.fFromSpot, 0.0f);
    EXPECT_LT(obstacle.fFromSpot, 1.0f) << "the obstacle stands where the level puts it";
    EXPECT_GE(propAtStart.fFollowerOff, 0.0f);
    EXPECT_LT(propAtStart.fFollowerOff, 1.0f) << "the follower is on the handle";
    EXPECT_GT(propAtStart.fFollowerToProp, 50.0f) << "the handle is not the prop's own place";
    EXPECT_GE(propAtEnd.fFromSpot, 0.0f);
    EXPECT_LT(propAtEnd.fFromSpot, 5.0f) << "the cart stands where the level puts it";
    EXPECT_LT(propAtEnd.fFollowerOff, 1.0f) << "the follower stays on the handle";
    // The player meets the objects near where he comes into the level.
    EXPECT_LT(std::hypot(aSpawn[0] - 600.0f, aSpawn[2] + 500.0f), 1500.0f);
    ASSERT_TRUE(pFire);
    EXPECT_EQ(fLitBefore, 0.0f) << "the fire is out until a flame lights it";
    ASSERT_TRUE(bEquipped) << "the sample data has no flamethrower";
    ASSERT_GE(nLitAt, 0) << "the stream over the fire lights it";
    ASSERT_GE(nReleasedAt, 0);
    EXPECT_EQ(nSpritesAfter, 0) << "the stream's sprites burned out";
    EXPECT_FLOAT_EQ(fLitAfter, 1.0f) << "the fire burns on by itself";
    EXPECT_GT(fVisibleAfter, 0.0f) << "its flames are shown";
    EXPECT_TRUE(bSaved);
    if (bSaved)
        fs::copy_file(root / "Bin/ShowcaseFire.png", keep, fs::copy_options::overwrite_existing);
    EXPECT_GT(nWarmAfter, nWarmBefore + 20) << "the burning fire's flames in the frame";
    // The lamp as the script's events 70 and 71 set it.
    ASSERT_TRUE(lamp.bFound) << "the light file's lamp is a static light of the level";
    EXPECT_EQ(lamp.aColour[0], 3.0f);
    EXPECT_EQ(lamp.aColour[1], 3.0f);
    EXPECT_EQ(lamp.aColour[2], 0.0f);
    EXPECT_EQ(lamp.fRange, 600.0f);
    EXPECT_EQ(lamp.nLayers, 1u) << "the first light list only";
    // The swamp: its water, darkened by its colour, over the ground; the dry patch that its mask marks shows
    // the ground as beside the pool.
    ASSERT_TRUE(swampWater.bSeen && swampWater2.bSeen && swampDry.bSeen && besideSwamp.bSeen)
        << "the swamp pool lies in the frame";
    for (const SFramePatch& water : {swampWater, swampWater2})
    {
        EXPECT_LT(water.Luma() + 40, swampDry.Luma()) << "the water is darker than the dry patch";
        EXPECT_LT(water.g + 25, swampDry.g) << "the ground's green is drowned under the water";
        EXPECT_GE(water.b + 5, water.r) << "the swamp's water is blue-green";
    }
    EXPECT_LT(std::abs(swampDry.Luma() - besideSwamp.Luma()), 40) << "the dry patch shows the ground";
    EXPECT_GT(swampDry.g, swampDry.b) << "the dry patch is the ground's green";
    // The fish zone's murmur: the script's sound record, looped, placed at the zone and started.
    EXPECT_TRUE(fishZoneSound.bFound) << "the script's sound plays the water loop";
    EXPECT_TRUE(fishZoneSound.bLooped);
    EXPECT_TRUE(fishZoneSound.bPositioned);
    EXPECT_TRUE(fishZoneSound.bPlaying);
    EXPECT_GE(fishZoneSound.fFromZone, 0.0f);
    EXPECT_LT(fishZoneSound.fFromZone, 1.0f) << "the sound stands at the fish zone";
    EXPECT_FLOAT_EQ(fishZoneSound.fVolume, 0.8f) << "the script's volume for the first listener";
    EXPECT_FLOAT_EQ(fishZoneSound.fFadeIn, 0.5f);
    EXPECT_FLOAT_EQ(fishZoneSound.fMinDistance, 150.0f);
    EXPECT_FLOAT_EQ(fishZoneSound.fMaxDistance, 700.0f);
    EXPECT_FLOAT_EQ(fishZoneSound.fAudible, 1200.0f);
    // The lamp lights the ground about the fire: yellow light (red and green, no blue) that goes with its lists.
    // The lamp shines as a diffuse point light of the lighting pass while the fire's record names it; the swamp's
    // dry patch, beyond its reach, keeps its light.
    std::printf("ShowcaseRun: ground by the fire with the lamp %s (dry patch %s), without %s (dry patch %s)\n",
                rgb(lampOn).c_str(), rgb(refOn).c_str(), rgb(lampOff).c_str(), rgb(refOff).c_str());
    ASSERT_TRUE(lampOn.bSeen && lampOff.bSeen && refOn.bSeen && refOff.bSeen) << "the lamp's ground in view";
    EXPECT_NEAR(refOn.Luma(), refOff.Luma(), 6) << "the view settled: the dry patch the same in both frames";
    EXPECT_GE(lampOn.r + lampOn.g, lampOff.r + lampOff.g + 12) << "the lamp's red and green on the ground";
    EXPECT_GE(lampOn.r, lampOff.r);
    EXPECT_NEAR(lampOn.b, lampOff.b, 4) << "its light is yellow: no blue";
    EXPECT_TRUE(bLampShone) << "the fire's light record names the lamp, which shines as a point light";
    EXPECT_FALSE(bLampShoneWhenOff) << "with its lists switched off no record names the lamp";
    EXPECT_TRUE(bLampSaved);
    if (bLampSaved)
        fs::copy_file(root / "Bin/ShowcaseLamp.png", keepLamp, fs::copy_options::overwrite_existing);
    // Both sounds were asked for during the level load's script pass: the load keeps their records.
    EXPECT_TRUE(fishZoneAtStart.bFound && fishZoneAtStart.bPlaying)
        << "the water loop asked for at the load plays from the first frames of play";
    EXPECT_EQ(humAtStart.nRecords, 1);
    EXPECT_TRUE(humAtStart.bLooped);
    EXPECT_TRUE(humAtStart.bPlaying);
    EXPECT_FALSE(humAtStart.bPositioned);
    EXPECT_EQ(humAtStart.nListenerMask, 1u) << "the first player alone hears it";
    EXPECT_EQ(humAtStart.nContext, 0);
    EXPECT_FLOAT_EQ(humAtStart.fPan, -0.25f);
    EXPECT_FLOAT_EQ(humAtStart.fKey, 5.0f);
    EXPECT_FLOAT_EQ(humAtStart.fSpeed, 0.9f);
    EXPECT_FLOAT_EQ(humAtStart.fPlayLength, 20.0f);
    EXPECT_FLOAT_EQ(humAtStart.fFadeOut, 0.4f);
    EXPECT_EQ(humAtEnd.nRecords, 0) << "the script ended the hum three seconds into the level";
    // The use key by the herb: the herb answers the player's pick request with its type.
    ASSERT_GE(nHerbPhase, 0);
    EXPECT_EQ(nHerbsPicked, 1) << "the use key by the herb picks it once";
    EXPECT_EQ(nHerbType, nHerbTypeGiven);
    EXPECT_TRUE(bHerbSaved);
    if (bHerbSaved)
        fs::copy_file(root / "Bin/ShowcaseHerb.png", keepHerb, fs::copy_options::overwrite_existing);
    LogPrintf("ShowcaseRun: hand-held rig before the plate %d, on it at %d (held %d, %.1f from the cart), off it "
              "(held %d, %.1f)\n",
              int(bHandBefore), nHandAt - nHandPhase, int(bHandHeld), double(fHandOn), int(bHandStill), double(fHandOff));
    LogPrintf("ShowcaseRun: lift placed %d, player on it %d frames, feet from %.1f to %.1f\n", int(bLiftPlaced),
              nOnLift, double(fLiftLow), double(fLiftHigh));
    LogPrintf("ShowcaseRun: rope chains %d, bone heights %.1f %.1f %.1f %.1f %.1f %.1f\n", nRopeChains,
              double(afRope[0]), double(afRope[1]), double(afRope[2]), double(afRope[3]), double(afRope[4]),
              double(afRope[5]));
    // The level's trigger and the quest objective that names it.
    EXPECT_GE(nTriggers, 1) << "the flat block's trigger is active";
    EXPECT_FALSE(bInTriggerAtFire) << "the player by the fire stands outside the trigger";
    EXPECT_EQ(nTriggerAtFire, 0);
    EXPECT_TRUE(bInTriggerAtHerb) << "the player by the herb stands in the trigger";
    EXPECT_EQ(nTriggerAtHerb, nTriggerId);
    ASSERT_GE(nQuestPhase, 0);
    EXPECT_NE(uint32_t(questBefore.nQuestId), HashStringId(kShowcaseQuest)) << "no quest before it is given";
    EXPECT_EQ(uint32_t(questAfter.nQuestId), HashStringId(kShowcaseQuest));
    EXPECT_EQ(questAfter.aObjectives[0].nState, e_ObjectiveDone) << "the tracker finds the player in the trigger";
    EXPECT_TRUE(bTriggerSaved);
    if (bTriggerSaved)
        fs::copy_file(root / "Bin/ShowcaseTrigger.png", keepTrigger, fs::copy_options::overwrite_existing);
    // The plate's hand-held rig behind the cart.
    ASSERT_GE(nHandPhase, 0);
    EXPECT_FALSE(bHandBefore) << "the game camera's own view before the plate";
    ASSERT_GE(nHandAt, 0) << "the plate's script hands the view to the hand-held rig";
    EXPECT_TRUE(bHandHeld);
    EXPECT_NEAR(fHandOn, 300.0f, 15.0f) << "the plate's distance";
    EXPECT_TRUE(bHandStill) << "no command gives the view back";
    EXPECT_NEAR(fHandOff, 400.0f, 15.0f) << "stepping off restores the rig's saved distance";
    EXPECT_TRUE(bHandSaved);
    if (bHandSaved)
        fs::copy_file(root / "Bin/ShowcaseHandCamera.png", keepHand, fs::copy_options::overwrite_existing);
    // The lift carries the player standing on it.
    ASSERT_GE(nLiftPhase, 0);
    EXPECT_TRUE(bLiftPlaced) << "the level's placed-mesh file places the lift";
    EXPECT_GT(nOnLift, kShowcaseLiftFrames / 2) << "the player stands on the lift's instance";
    EXPECT_GT(fLiftHigh - fLiftLow, 80.0f) << "the lift carries him up and down";
    EXPECT_TRUE(bLiftSaved);
    // The rope hangs: its first spring bone stays on the post's top, the last falls well below it.
    EXPECT_EQ(nRopeChains, 1) << "the rope's spring bones make one chain";
    EXPECT_NEAR(afRope[1], 150.0f, 1.0f) << "the chain's first bone is pinned to the post's top";
    EXPECT_LT(afRope[5], 150.0f - 60.0f) << "the rope's end hangs below the post's top";
    EXPECT_GT(afRope[5], 150.0f - 4 * 30.0f - 1.0f) << "no further than the rope's length";
    if (bLiftSaved)
        fs::copy_file(root / "Bin/ShowcaseLift.png", keepLift, fs::copy_options::overwrite_existing);
    LogPrintf("ShowcaseRun: cart at rest at (%.1f, %.1f, %.1f), moved %.2f since, asleep %d; explosion at %d, broken "
              "after %d frames (life %.0f), broken model shown %d, intact hidden %d, %d debris bodies, farthest %.1f "
              "from the spot, heights %.1f to %.1f; %d frames after the break: dynamic %d, heights %.1f to %.1f\n",
              double(aCartRested[0]), double(aCartRested[1]), double(aCartRested[2]), double(fCartMoved),
              int(bCartAsleep), nBreakPhase, nBrokenAt - nBreakPhase, double(breakLook.fLife),
              int(breakLook.bBrokenShown), int(breakLook.bIntactHidden), breakLook.nDebris,
              double(breakLook.fFarthest), double(breakLook.fLowest), double(breakLook.fHighest),
              kShowcaseDebrisFrozen, int(breakFrozen.bDebrisDynamic), double(breakFrozen.fLowest),
              double(breakFrozen.fHighest));
    // The cart, a simulated prop, came to rest on the ground where the level puts it and stayed there.
    EXPECT_TRUE(propAtStart.bDynamic) << "the script makes the cart a simulated prop";
    EXPECT_GE(fCartMoved, 0.0f);
    EXPECT_LT(fCartMoved, 0.5f) << "the cart stays where it came to rest";
    EXPECT_TRUE(bCartAsleep) << "the cart's body sleeps on the ground";
    EXPECT_NEAR(aCartRested[1], kShowcasePropSpot[1], 2.0f) << "the cart rests on the ground";
    EXPECT_LT(std::hypot(aCartRested[0] - kShowcasePropSpot[0], aCartRested[2] - kShowcasePropSpot[2]), 2.0f);
    // The explosion breaks it: its life gone, its broken model in its place, its staves scattered on the ground.
    ASSERT_GE(nBreakPhase, 0);
    EXPECT_FALSE(bHandAfterPlace) << "the host's placing gives the view back to the game camera";
    ASSERT_GE(nBrokenAt, 0) << "the explosion's blast breaks the cart";
    EXPECT_LE(breakLook.fLife, 0.0f) << "the blast took the cart's life of 50";
    EXPECT_TRUE(breakLook.bBrokenShown) << "the broken model is shown";
    EXPECT_TRUE(breakLook.bIntactHidden) << "the intact cart is hidden";
    EXPECT_GT(breakLook.nDebris, 1) << "the debris bodies are the broken model's";
    EXPECT_GT(breakLook.fFarthest, 40.0f) << "the debris flies apart";
    EXPECT_LT(breakLook.fFarthest, 1000.0f) << "and stays on the block";
    EXPECT_TRUE(bBreakSaved);
    if (bBreakSaved)
        fs::copy_file(root / "Bin/ShowcaseCartBroken.png", keepBreak, fs::copy_options::overwrite_existing);
    // 4 s after the break the debris freezes where it came down (the frame then: the staves beyond the player).
    EXPECT_FALSE(breakFrozen.bDebrisDynamic) << "the debris freezes after the break";
    // A stave's body frame is the barrel's bone at the stave's foot, 45 units from its middle: a stave lying on the
    // ground has it no lower than 45 below.
    EXPECT_GT(breakFrozen.fLowest, -45.0f) << "no stave fell through the ground";
    EXPECT_LT(breakFrozen.fHighest, 100.0f) << "the staves came down";
}
} // namespace
