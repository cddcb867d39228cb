// The player character: construction, destruction, the player table, life, points, rumble and the small
// operations. The per-frame update is in PersoUpdate.cpp, the movement resolution in PersoMovement.cpp.
#include "game/player/character/Personnage.h"

#include "game/camp/services/GlobalLevel.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/npc/finishing/NpcFinishServices.h"

#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Pad.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/services/CampComponents.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/player/character/PadGoals.h"
#include "game/player/presentation/PersoApparenceComponent.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/save/PersoItemsLog.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/weapons/PersoEquipment.h"
#include "game/player/save/PersoSaveServices.h"
#include "game/player/actions/PersoTeleportBase.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/player/network/PersoVisibleInterface.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Life and points live in memory XOR this mask.
constexpr uint32_t kValueMask = 0x5A3C9E71u;
constexpr int32_t kInventoryCapacity = 1024;
constexpr int32_t kDrawAppearanceApplied = 160;
// Carries an SVariantRefs for the receiver to fill, so SwapCharacterInstances uses this message as
// a question and reads the answer out of its own payload.
constexpr int32_t kDrawTakeVariant = 164;

// Holds plain pointers and owns nothing: the constructor appends the new player, and GetPlayerAt
// is the bounds-checked way to read it.
std::vector<CPersonnage*> s_apPlayers;   // the player table; main thread
// The player constructed last; it goes back to null when that same player is destroyed.
CPersonnage* s_pCurrentPlayer = nullptr; // main thread
// The number the next constructed player takes; a destructor sets it back to 1, so numbering
// starts again with the next set of players.
int32_t s_nRunningNumber = 1;            // main thread

// The player table as the entity layer's list of the session's player characters.
class CSessionPlayerTable : public ISessionPlayers
{
public:
    int32_t GetPlayerCount() const override { return CPersonnage::GetPlayerCount(); }
    CGameEntity* GetPlayer(int32_t nIndex) const override { return CPersonnage::GetPlayerAt(nIndex); }
    // An index that names no player answers 255 instead of failing.
    uint8_t GetPlayerOwner(int32_t nIndex) const override
    {
        const CPersonnage* pPlayer = CPersonnage::GetPlayerAt(nIndex);
        return pPlayer ? pPlayer->GetOwner() : 255;
    }

    // Entities of another type, and null, give null here; the two queries below rely on the same
    // cast and answer false.
    CPersonnage* AsPlayer(CGameEntity* pEntity) const override { return dynamic_cast<CPersonnage*>(pEntity); }
    bool IsLampOn(CGameEntity* pEntity) const override
    {
        const CPersonnage* pPlayer = dynamic_cast<CPersonnage*>(pEntity);
        return pPlayer && pPlayer->GetFlashlightByte() != 0;
    }
    bool IsSprinting(CGameEntity* pEntity) const override
    {
        const CPersonnage* pPlayer = dynamic_cast<CPersonnage*>(pEntity);
        return pPlayer && pPlayer->IsSprinting();
    }
    void ResetCharacter(CPersonnage* p) override { p->InstanceReset(); }
    void InitialiseCharacter(CPersonnage* p, int32_t nSlot) override { p->Init(nSlot); }
    void SaveAndReset(CPersonnage* p) override
    {
        p->SetSavedPosition(nullptr, false, nullptr);
        p->InstanceReset();
    }
    void ReturnToStart(CPersonnage* p) override { p->ReturnToStartPosition(); }
    SVec3 GetCharacterPosition(const CPersonnage* p) const override { return p->GetLogicalPosition(); }
    // Full from half life upwards: with a maximum of 100, a life of 50 or more gives 1.0 and a
    // life of 25 gives 0.5. A maximum of 0 or less also answers 1.0, which avoids the division.
    float GetHealthRatio(const CPersonnage* p) const override
    {
        auto* q = const_cast<CPersonnage*>(p); // reading the life does not change the character
        const float fMax = q->GetMaxLife();
        return fMax > 0.0f ? std::min(1.0f, 2.0f * q->GetLife() / fMax) : 1.0f;
    }
    void Vibrate(CPersonnage* p, float fFirst, float fSecond, float fHold, float fFade) override
    {
        p->Vibrate(fFirst, fSecond, fHold, fFade);
    }
    void TeleportTo(CPersonnage* p, const SVec3& vPosition) override { p->TeleportTo(vPosition); }
    void MarkSpawned(CPersonnage* p) override { p->MarkSpawned(); }
    // The pad goes through SetPadIndex, not a plain store, because the mover and the attack button
    // history keep their own copy of it.
    void SetControl(CPersonnage* p, int32_t nPad, int32_t nIndex, int32_t nProfile) override
    {
        p->SetPadIndex(nPad);
        p->SetLocalIndex(nIndex);
        p->SetProfileIndex(nProfile);
    }
    // The character of the player's profile, as the save manager holds it (none yet: the defaults).
    void LoadCharacter(CPersonnage* p) override
    {
        // The profile index doubles as the save slot. Both the save services and the character are
        // told the slot before anything is read, so later saves and the chest refer to the same
        // one.
        ICharacterSaveServices& services = GetCharacterSaveServices();
        const int32_t nSlot = p->GetProfileIndex();
        services.SetCurrentSaveSlot(nSlot);
        p->SetSaveSlot(nSlot);
        // The private chest is bound once and before the load; a second load of the same character
        // keeps the chest it has.
        if (!p->GetPrivateChest())
            p->BindPrivateChest();
        tinyxml2::XMLDocument doc;
        // A failed read may leave a half-filled document; clearing it makes LoadCharacter see an
        // empty one and fall back to the defaults.
        if (!services.ReadCharacterDocument(nSlot, doc))
            doc.Clear();
        p->LoadCharacter(doc);
    }
    int32_t GetPad(const CPersonnage* p) const override { return p->GetPadIndex(); }
    int32_t GetPlayerIndex(const CPersonnage* p) const override { return p->GetLocalIndex(); }
    int32_t GetProfile(const CPersonnage* p) const override { return p->GetProfileIndex(); }
    bool IsLocalCharacter(const CPersonnage* p) const override { return p->IsLocallyOwned(); }
    // Null is accepted here and counts as not alive, unlike in the neighbouring calls, which need
    // a valid character.
    bool IsAlive(const CPersonnage* p) const override { return p && p->IsInGame(); }
    void SetActionState(CPersonnage* p, int32_t nState) override { p->SetActionState(nState); }
    void EnterSpawnState(CPersonnage* p) override { p->EnterSpawnState(); }
    int32_t GetActionState(const CPersonnage* p) const override { return p->GetActionState(); }
    // Both timers are set without force, so a longer protection already running is kept and not
    // cut short.
    void SetProtection(CPersonnage* p, float fSeconds) override
    {
        p->SetHitImmunity(fSeconds, false);
        p->SetMovementLock(fSeconds, false);
    }
    void SetMultiPlayer(CPersonnage* p, bool bOn) override { p->SetMultiPlayer(bOn); }
    void ClearMenuInput(CPersonnage* p) override { p->SetMenuInput(false); }
    int32_t GetNetworkId(const CPersonnage* p) const override { return p->GetNetworkId(); }
};
// Holds no data of its own; each call goes to the static table or to the character passed in, so
// one instance serves all players.
CSessionPlayerTable s_SessionPlayers; // main thread

// Copies the bytes, because reading a float through an integer pointer would break the language's
// aliasing rules. Together with BitsFloat it lets the life be XORed without any rounding.
uint32_t FloatBits(float f)
{
    uint32_t n;
    std::memcpy(&n, &f, sizeof(n));
    return n;
}

float BitsFloat(uint32_t n)
{
    float f;
    std::memcpy(&f, &n, sizeof(f));
    return f;
}

// A component made without throwing; null (logged by name) when it cannot be made.
template <class T, class... Args> T* MakeComponent(const char* pName, Args... args)
{
    // The arguments are taken by value and the allocation returns null on failure, so the
    // constructor can list the components in a row and sort out the missing ones afterwards.
    T* p = new (std::nothrow) T(args...);
    if (!p)
        LogPrintf("CPersonnage: component %s could not be created, the player goes without it\n", pName);
    return p;
}
// Makes the owned object when it is missing (logged by name when it cannot be made); true when it exists.
template <class T, class... Args> bool MakeOwned(std::unique_ptr<T>& p, const char* pName, Args... args)
{
    // An existing object is left as it is, and its constructor arguments are then ignored; this is
    // what allows Init to run again on a living player.
    if (!p)
    {
        p.reset(new (std::nothrow) T(args...));
        if (!p)
            LogPrintf("CPersonnage: %s could not be created\n", pName);
    }
    return p != nullptr;
}
} // namespace

// ---- construction and destruction ----

CPersonnage::CPersonnage() : Network::NetworkObject(1, Network::kPeerNone)
{
    // The raw member is never the life itself: read it through GetLife and write it through
    // SetLife, or the mask is applied once too often or not at all.
    m_nMaskedLife = FloatBits(kMaxLife) ^ kValueMask;
    // Zero XOR the mask is the mask, so this stores 0 points.
    m_nMaskedPoints = kValueMask;
    // The tuning gets its values before Init runs below, since Init copies the standard height,
    // base radius and step height out of it.
    m_Params.SetDefaults(false, 0.0f);
    m_Mover.Bind(this, &m_Params);
    m_Mover.Reset(nullptr);
    m_Fall.Bind(this);
    m_Fall.Reset();
    m_Shuffle100.Init();
    SetTeam(kTeamSurvivors); // a player is a survivor: his side's strikes and aim pass him by
    SCharacterRainSplash::Init(&m_RainSplash);
    m_RainSplash.m_pInstance = this;
    AddPlayerRainSplashRows(&m_RainSplash); // points the mesh lacks yet are looked up again each frame
    SetRainSplash(&m_RainSplash);
    CWaterFxTracker::Init(&m_WaterFx);
    CWaterFxTracker::Attach(&m_WaterFx, this);

    s_apPlayers.push_back(this);
    // A table that is already registered stays; this covers a player made before InstallInSession
    // has run.
    if (!GetSessionPlayers())
        SetSessionPlayers(&s_SessionPlayers);
    SetEntityType(kEntityTypePlayer);
    SetGameTypeKind(kPlayerKind);

    // The fifteen components, in their fixed order.
    CGameComponent* apComponents[kComponentCount] = {
        MakeComponent<CPersoComponent_Jauges>("CPersoComponent_Jauges", this),
        MakeComponent<CGameComponent_Inventory>("CGameComponent_Inventory", kInventoryCapacity, 0),
        MakeComponent<CPersoComponent_NetworkEvent>("CPersoComponent_NetworkEvent"),
        MakeComponent<CPersoComponent_NetworkObject>("CPersoComponent_NetworkObject", this),
        MakeComponent<CGameComponent_NetworkPos>("CGameComponent_NetworkPos"),
        MakeComponent<CPersoComponent_ArmorAndWeaponSettings>("CPersoComponent_ArmorAndWeaponSettings", this),
        MakeComponent<CGameComponent_Skills>("CGameComponent_Skills"),
        MakeComponent<CGameComponent_GlobalLevel>("CGameComponent_GlobalLevel"),
        MakeComponent<CPersoComponent_Potion>("CPersoComponent_Potion"),
        MakeComponent<CPersoComponent_Tutorials>("CPersoComponent_Tutorials"),
        MakeComponent<CPersoComponent_TeleportBase>("CPersoComponent_TeleportBase"),
        MakeComponent<CPersoComponent_Apparence>("CPersoComponent_Apparence", this),
        MakeComponent<CPersoComponent_ItemsLog>("CPersoComponent_ItemsLog"),
        MakeComponent<CGameComponent_NetworkStat>("CGameComponent_NetworkStat"),
        MakeComponent<CGameComponent_Craft>("CGameComponent_Craft"),
    };
    // Entries that could not be made are null and skipped. One that the entity refuses has no
    // other owner, so it is deleted here.
    for (CGameComponent* pComponent : apComponents)
        if (pComponent && AddComponent(pComponent) < 0)
        {
            LogPrintf("CPersonnage: a component of kind %d could not be attached\n", pComponent->GetKind());
            delete pComponent;
        }

    // Sent only after the components are attached, so that they are there to receive it.
    uint32_t nPlayerId = HashStringId("ID_PLAYER");
    SendGameplayMessage(kMessagePlayerId, &nPlayerId, sizeof(nPlayerId));

    s_pCurrentPlayer = this;
    m_nRunningNumber = s_nRunningNumber++;
    // Second argument of Init for patterns 0 to 2. The fourth pattern has other values and is made
    // in CreateOwnedObjects.
    static constexpr int32_t kPatternSet[3] = {10, 20, 0};
    for (int32_t i = 0; i < 3; ++i)
    {
        m_apPatterns[i].reset(new (std::nothrow) SRandomPattern);
        if (m_apPatterns[i])
            m_apPatterns[i]->Init(100, kPatternSet[i]);
        else
            LogPrintf("CPersonnage: random pattern %d could not be created\n", i);
    }

    // Registration comes before Init, which passes m_nId on to the network-visible object.
    if (g_pKelvarWorld)
        g_pKelvarWorld->AddInstance(this);

    // Slot -1 means no slot yet: local index 0, no pad and no screen. The real slot arrives with a
    // later Init.
    Init(-1);
    SendDrawMessage(kDrawAppearanceApplied, nullptr, 0);

    // A temporary on the heap: ApplyPlayerInfo copies it into m_Info, so it can be deleted
    // straight after. If it cannot be allocated, no info is applied here and the player is still
    // put in play.
    SPlayerInfo* pInfo = new (std::nothrow) SPlayerInfo;
    if (pInfo)
    {
        if (!LoadPlayerInfo(*pInfo, kInfoFolder, kInfoFile))
            LogPrintf("CPersonnage: player info %s/%s did not load whole; what was read is applied\n", kInfoFolder,
                      kInfoFile);
        ApplyPlayerInfo(*pInfo);
        delete pInfo;
    }
    m_bInPlay = 1;
}

CPersonnage::~CPersonnage()
{
    // A player destroyed while listed (outside the pools' end) leaves the session first.
    if (CGameSession* pSession = CGameSession::Get())
        pSession->RemovePlayer(this);
    if (s_pCurrentPlayer == this)
        s_pCurrentPlayer = nullptr;
    if (s_pFirstLocalPlayer == this)
        s_pFirstLocalPlayer = nullptr;
    s_nRunningNumber = 1;
    // The light pool may already be gone at shutdown; then there is no flashlight to hand back.
    if (CFxLightPool::Get())
        ReleaseFlashlight();
    // Releases the world's entry only when it still holds this very player, so an id that now
    // belongs to another instance is left alone.
    if (g_pKelvarWorld && m_nId >= 0 && g_pKelvarWorld->GetInstance(m_nId) == this)
        g_pKelvarWorld->ReleaseInstance(this);
    // The players go together with the session's pools: the table empties.
    s_apPlayers.clear();
    // The splash record is a member of this object, so the base is made to forget it before its
    // contents are freed.
    SetRainSplash(nullptr);
    SCharacterRainSplash::Free(&m_RainSplash);
}

// Prepares the player for a slot and may run more than once. Only slot 0 gets a pad and a screen:
// slot 0 gives index 0 and pad 0, slot 1 gives index 1 and pad -1, slot -1 gives index 0 and pad
// -1. The positions are all taken from where the instance stands now, so it has to be placed
// before the call.
void CPersonnage::Init(int32_t nSlot)
{
    m_fFrameTime = 0.0f;
    m_nSlot = nSlot;
    m_nLocalIndex = nSlot < 0 ? 0 : nSlot;
    m_nPad = nSlot == 0 ? 0 : -1;
    m_bScreenBound = m_nPad >= 0 ? 1 : 0;
    m_fSpeedRatio = 0.0f;
    CWaterFxTracker::Init(&m_WaterFx);
    CWaterFxTracker::Attach(&m_WaterFx, this);
    // With x first and z second, the angle is 0 along +Z and a quarter turn (about 1.571) along
    // +X. SetDirection uses the same convention.
    m_fFacingAngle = std::atan2(m_Mover.GetFacing().x, m_Mover.GetFacing().z);
    m_vLogical = m_vPosition;
    m_vPreviousLogical = m_vPosition;
    m_Mover.Bind(this, &m_Params);
    m_Mover.SetPadIndex(m_nPad);
    m_Fall.Bind(this);
    m_vStartPosition = m_vLogical;
    m_vSavedPosition = m_vLogical;
    // The third row of the orientation is the forward axis. It is brought to length 1, which also
    // removes any scale in the matrix; a zero row falls back to +Z instead of dividing by zero.
    const SVec3 vForward(m_mOrientation[6], m_mOrientation[7], m_mOrientation[8]);
    const float fLength = std::sqrt(vForward.x * vForward.x + vForward.y * vForward.y + vForward.z * vForward.z);
    m_vSavedDirection = fLength > 0.0f ? vForward * (1.0f / fLength) : SVec3(0.0f, 0.0f, 1.0f);
    m_Attach.Reset();
    m_nDeaths = 0;
    m_nFrameCountdown = -1;
    m_fStandardHeight = m_fCurrentHeight = m_Params.Get(SPersoMoveParams::e_StandardHeight);
    m_fBaseRadius = m_Params.Get(SPersoMoveParams::e_BaseRadius);
    m_fStepHeight = m_Params.Get(SPersoMoveParams::e_StepHeight);
    // Needs m_nPad from above, because the attack button history is bound to it.
    CreateOwnedObjects();
    CreateAimCodes();
    CGameComponent_Inventory* pInventory = GetInventory();
    // The equipment works on the inventory component's own data; without that component it is
    // bound to null.
    m_Equipment.Bind(this, pInventory ? &pInventory->GetInventory() : nullptr);
    // Comes after the position and the tuning are set, since the reset copies m_vLogical as the
    // last safe place.
    ResetState(true);
    SetMaskedPoints(0);
    MakeOwned(m_pStats, "stats", this);
    // The network-visible object, made once for the player's instance id, owned by nobody yet.
    if (!GetVisibleInterface())
    {
        std::unique_ptr<CPersoVisibleInterface> pVisible(new (std::nothrow) CPersoVisibleInterface(this, m_nId));
        if (pVisible)
            SetVisibleInterface(std::move(pVisible));
        else
            LogPrintf("CPersonnage: network-visible object could not be created\n");
    }
    SetOwner(Network::kPeerNone);
}

void CPersonnage::CreateOwnedObjects()
{
    // Made once; an object that cannot be made is logged by name and stays null.
    if (MakeOwned(m_pBorderWalls, "border walls", this))
        CreateBorderWalls(*m_pBorderWalls, this);
    MakeOwned(m_pStamina, "stamina gauge", this);
    if (MakeOwned(m_pProgressBar, "progress bar"))
        m_pProgressBar->Bind(this, 0.0f);
    // The null check in front keeps Init from running again on an existing pattern, where
    // MakeOwned alone would answer true each time. The shuffled indices below are guarded the same
    // way, while the Bind calls are repeated on purpose to pick up the current pad.
    if (!m_apPatterns[3] && MakeOwned(m_apPatterns[3], "random pattern 3"))
        m_apPatterns[3]->Init(10, 3);
    if (MakeOwned(m_pAttachments, "equipment meshes"))
        m_pAttachments->Bind(this);
    if (MakeOwned(m_pWeaponBones, "weapon bones"))
        m_pWeaponBones->Bind(this);
    if (MakeOwned(m_pAttackHistory, "attack button history"))
        m_pAttackHistory->Bind(m_nPad, &m_WeaponTracker);
    if (!m_pShuffled && MakeOwned(m_pShuffled, "shuffled indices"))
        m_pShuffled->Init(3);
}

void CPersonnage::ApplyPlayerInfo(const SPlayerInfo& info)
{
    // Callers may pass the player's own m_Info to apply it again; the copy onto itself is then
    // skipped.
    if (&info != &m_Info)
        m_Info = info;
    // Applying an info has a side effect on play: the life goes back to its maximum.
    RefillLife();
    SwapCharacterInstances();
}

// Shows or removes the info's texture replacements. They are recorded per instance id, so they
// touch this player's character and not others with the same textures, and they have to be taken
// off with the id they were put on with.
void CPersonnage::SetMaterialVariants(bool bOn)
{
    InstanceTextureOverrides* pOverrides = InstanceTextureOverrides::Get();
    if (!pOverrides || !m_pCharacter)
        return;
    const int32_t nInstance = m_pCharacter->m_nId;
    if (!HasTextureOverrides(nInstance))
    {
        LogPrintf("Player %d: the character's instance has no texture records, its variants are not %s\n",
                  GetNetworkId(), bOn ? "shown" : "taken off");
        return;
    }
    // The count comes from loaded data, so it is held to the size of the arrays before it is used
    // as a loop bound.
    const int32_t nCount = std::clamp(m_Info.m_nTextureCount, 0, SPlayerInfo::kMaxTextureVariants);
    for (int32_t i = 0; i < nCount; ++i)
    {
        const char* szSource = m_Info.m_asTextureSource[i];
        if (!szSource[0])
            continue;
        if (bOn)
            pOverrides->ReplaceTexture(szSource, m_Info.m_asTextureFile[i], nInstance);
        else
            pOverrides->ClearTexture(szSource, nInstance);
    }
}

// Asks the components for the instances of the current look and puts them in place of the old
// ones. Pose and animation are carried over first, then the members, the instance table and the
// bone lookups are switched to the new character.
void CPersonnage::SwapCharacterInstances()
{
    CPersoComponent_Apparence::SVariantRefs refs;
    SendDrawMessage(kDrawTakeVariant, &refs, sizeof(refs));
    // The new instance takes over where the current one stands and what it plays.
    const auto takeOver = [](CMorvaInstance* pOld, CMorvaInstance* pNew) {
        // Nothing to carry over on the first swap, when there is no old instance, or when the look
        // kept the same one.
        if (!pOld || !pNew || pOld == pNew)
            return;
        pNew->m_vPosition = pOld->m_vPosition;
        std::memcpy(pNew->m_aPosition, pOld->m_aPosition, sizeof(pNew->m_aPosition));
        std::memcpy(pNew->m_aOrientation, pOld->m_aOrientation, sizeof(pNew->m_aOrientation));
        pNew->m_nFloorZone = pOld->m_nFloorZone;
        CAnimPlayer* pFrom = pOld->GetAnimPlayer();
        CAnimPlayer* pTo = pNew->GetAnimPlayer();
        // A negative animation index means layer 0 plays nothing, and the new instance is then
        // left with its own state.
        if (pFrom && pTo && pFrom->GetCurrentAnim(0) >= 0)
        {
            pTo->PlayLoop(pFrom->GetCurrentAnim(0), pFrom->GetSpeed(0), 0, 0, 1.0f);
            // Set after PlayLoop, so that the loop goes on from the old instance's moment and does
            // not start over.
            pTo->SetTime(pFrom->GetTime(0), 0);
        }
        // An old instance whose draw was submitted for the frame being built is about to be
        // replaced, so the new one is submitted too; otherwise the character could be missing for
        // that frame.
        if (pOld->m_nDrawFrame >= 0 && pOld->m_nDrawFrame == pOld->m_nBuildFrame)
            pNew->SubmitDraw();
        // The renderer's level list asks the new instance where it asked the old one.
        if (CLevelRenderList* pList = CLevelRenderList::Get())
            pList->Replace(pOld, pNew);
    };
    // Must run before the members are overwritten below, as they still name the old instances
    // here.
    takeOver(m_pCharacter, refs.pCharacter);
    takeOver(m_apCompanions[0], refs.pSecond);
    takeOver(m_apCompanions[1], refs.pThird);
    m_pCharacter = refs.pCharacter;
    m_apCompanions[0] = refs.pSecond;
    m_apCompanions[1] = refs.pThird;
    m_pMoverAnim = refs.pMover;
    m_pMoverAnim2 = refs.pMover2;
    m_nCharacterType = refs.nCharacterType;
    // The level's table draws the character instance as the player's engine instance.
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    // The player needs a registered id that lies inside the table; otherwise the character keeps
    // its own id and the table is not touched.
    if (pTable && m_pCharacter && m_nId >= 0 && pTable->IsInside(uint32_t(m_nId)))
    {
        // The character takes over the player's id. SetMaterialVariants uses this id as its key,
        // so a change here affects which texture records it finds.
        m_pCharacter->m_nId = m_nId;
        pTable->Set(uint32_t(m_nId), m_pCharacter);
        SetEngineHandle(uint32_t(m_nId));
    }
    // The equipment meshes follow the new skeleton; the hands are the info's helpers on it.
    if (m_pCharacter && m_pCharacter->m_nMesh >= 0 && m_pAttachments)
        m_pAttachments->ResolveAttachBones(m_pCharacter->m_nMesh);
    // Bone indices belong to one skeleton, so the hands are looked up again by name after each
    // swap.
    if (m_pCharacter && m_pWeaponBones)
        m_pWeaponBones->SetHandHelpers(m_pCharacter->FindBone(m_Info.m_asBones[SPlayerInfo::e_Bone_RightHandProps]),
                                       m_pCharacter->FindBone(m_Info.m_asBones[SPlayerInfo::e_Bone_LeftHandProps]));
}

void CPersonnage::UpdateEquipmentMeshes()
{
    if (!m_pCharacter || !m_pAttachments)
        return;
    m_pAttachments->AttachFromEquipment(m_pCharacter, false);
    FollowWeaponInHands();
}

// Dresses another instance with this player's equipment; the weapon tracker is not changed, as the
// instance is not the one that fights.
void CPersonnage::AttachEquipmentTo(CMorvaInstance* pInstance, bool bPreview)
{
    if (pInstance && m_pAttachments)
        m_pAttachments->AttachFromEquipment(pInstance, bPreview);
}

// Brings the weapon tracker and the network-visible object in line with the mesh in the hands. The
// weapon is set only when the item changes, while the hit spheres are refreshed on each call
// because the bones move.
void CPersonnage::FollowWeaponInHands()
{
    if (!m_pAttachments)
        return;
    // The tracker follows the weapon in the hands.
    const int32_t nItem = m_pAttachments->GetInHandsItem();
    CMorvaInstance* pWeapon = m_pAttachments->GetInHandsMesh();
    if (nItem != m_WeaponTracker.GetItem())
    {
        // A missing mesh is passed as -1. This has to come before the effect is set below, since
        // GetFireBone answers for the tracker's current weapon.
        m_WeaponTracker.SetWeapon(nItem, pWeapon ? pWeapon->m_nMesh : -1);
        // The visible object shows the weapon's continuous effect at its fire bone, and the peers learn the
        // object in the hands (the flamethrower's damage is that object's). The record is the shown item's,
        // which a remote copy knows from the replicated look without the owner's bag.
        if (CPersoVisibleInterface* pVisible = GetPersoVisible())
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            const SObjectRecord* pRecord = pData && nItem >= 0 ? pData->GetObjectRecord(nItem) : nullptr;
            const bool bFlame = pRecord && pRecord->weapon.nWeaponType == e_WeaponType_Flamethrower;
            pVisible->SetWeaponEffect(bFlame ? CPersoVisibleInterface::e_WeaponEffectFlamethrower
                                             : CPersoVisibleInterface::e_WeaponEffectNone,
                                      m_WeaponTracker.GetFireBone());
            pVisible->SetHeldObject(int16_t(nItem));
            // The trigger starts released for the new weapon, so a held flame does not carry over
            // from the previous one.
            pVisible->SetTriggerHeld(false);
        }
    }
    int32_t nBones = 0;
    const float* pBones = m_pAttachments->GetInHandsBones(&nBones);
    if (pBones)
        m_WeaponTracker.UpdateHitSpheres(pBones, nBones);
}

// Returns the player to free movement with timers and fall state cleared. With bFull false, the
// mover's state, the life and m_bStoodOnce are kept; points, deaths and equipment are not touched
// in either case.
void CPersonnage::ResetState(bool bFull)
{
    s_bHealed = false;
    // The mover is handed its own facing, so the reset does not turn the player.
    if (bFull)
        m_Mover.Reset(&m_Mover.GetFacing());
    m_bOnGround = 1;
    m_nDown = 0;
    m_nLastStandPhase = 0;
    m_bDeathPenalty = 1;
    m_fDyingTimer = 0.0f;
    m_fHitImmunity = 0.0f;
    m_fBusyTimer = 0.0f;
    // Forced, because an unforced lock can only grow and 0 would leave the running one in place.
    SetMovementLock(0.0f, true);
    if (bFull)
    {
        RefillLife();
        m_bStoodOnce = 0;
    }
    SetActionState(e_PersoState_Free);
    m_Fall.Reset();
    // The finish move: no target or record, the check idle, no recent use press, the camera's own zoom.
    m_Finish.pTarget = nullptr;
    m_Finish.nRecord = -1;
    m_Finish.nMode = SPersoFinish::kModeOffered;
    m_Finish.nCheckCountdown = -1;
    m_Finish.bChecked = 0;
    m_Finish.fSavedZoom = 1.0f;
    m_fLastUsePress = -100.0f;
    m_fCurrentMaxSpeed = 0.0f;
    m_fScreenInputHold = 0.0f;
    // The fall logic restarts from the present spot; a caller that moves the player should do so
    // before the reset.
    m_vLastSafe = m_vLogical;
    m_fFallAccumulator = 0.0f;
    m_fVerticalSpeed = 0.0f;
    m_vRequestedMove = {};
}

// The base class resets first, so that the player's own values are the last ones written.
void CPersonnage::InstanceReset()
{
    CCharacterMessage::InstanceReset();
    ResetState(true);
}

// The components write their parts in answer to the message, and the equipment, which is not a
// component, is saved directly. A null pCharacter reaches the components as null, while the
// equipment falls back to the document's root.
void CPersonnage::SaveCharacterElements(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pCharacter)
{
    SSaveXmlMessage payload{&doc, pCharacter};
    SendGameplayMessage(e_MsgSaveXML, &payload, sizeof(payload));
    m_Equipment.Save(doc, pCharacter ? pCharacter : doc.RootElement());
}

// Mirrors SaveCharacterElements. The components go first, because the equipment is bound to the
// inventory component's data and so should find it loaded.
void CPersonnage::LoadCharacterElements(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pCharacter)
{
    SSaveXmlMessage payload{&doc, pCharacter};
    SendGameplayMessage(e_MsgLoadXML, &payload, sizeof(payload));
    m_Equipment.Load(pCharacter ? pCharacter : doc.RootElement());
}

// ---- the game session ----

void CPersonnage::InstallInSession()
{
    // Replaces whatever is registered, where the constructor only fills an empty place.
    SetSessionPlayers(&s_SessionPlayers);
    CGameSession::SetEntityFactory(kEntityTypePlayer, []() -> CGameEntity* { return new (std::nothrow) CPersonnage; });
    CGameComponent_MovableObject::SetPushDistanceSource(&CPersonnage::GetSessionPushDistance);
    SetNpcFinishPlayer(GetNpcFinishPlayer());
    // A character crafts with its own stats; a camp station with the skills it holds.
    CGameComponent_Craft::SetMaxCraftsSource([](CGameEntity* pStation) -> float {
        // A player whose stats object could not be made fails this test and is handled like a
        // station, by the skills it holds. No entity at all gives 1.
        if (const auto* pPlayer = dynamic_cast<const CPersonnage*>(pStation); pPlayer && pPlayer->GetStats())
            return pPlayer->GetStats()->GetStat(e_PersoStat_MaxCrafts);
        return pStation ? CPersoStats::GetStatWithSkills(e_PersoStat_MaxCrafts, pStation) : 1.0f;
    });
    // A player's shots carry its experience bonuses.
    static_assert(CBulletNetworkManager::kStatHelpingTeammateBonus == e_PersoStat_BonusXPHelpingTeammate &&
                      CBulletNetworkManager::kStatLastChanceBonus == e_PersoStat_BonusXPLastChance,
                  "the bullets read the player's bonus statistics");
    // The bullets hand over a plain stat number that goes straight into GetStat, which is why the
    // assertion above ties the two enumerations together. A shooter that is not a player, or has
    // no stats, gets 1.
    CBulletNetworkManager::SetShooterStatSource([](CGameEntity* pShooter, int32_t nStat) -> float {
        const auto* pPlayer = dynamic_cast<const CPersonnage*>(pShooter);
        return pPlayer && pPlayer->GetStats() ? pPlayer->GetStats()->GetStat(nStat) : 1.0f;
    });
}

// Puts null where InstallInSession placed its factory, stat sources, push distance and finish
// player, so that nothing calls into the player code through them afterwards.
void CPersonnage::UninstallFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypePlayer, nullptr);
    CGameComponent_MovableObject::SetPushDistanceSource(nullptr);
    CGameComponent_Craft::SetMaxCraftsSource(nullptr);
    CBulletNetworkManager::SetShooterStatSource(nullptr);
    SetNpcFinishPlayer(nullptr);
}

// ---- the player table ----

int32_t CPersonnage::GetPlayerCount()
{
    return static_cast<int32_t>(s_apPlayers.size());
}

// The session's count wins when there is one, and it may differ from the table, which lists each
// constructed player whether or not it has joined.
int32_t CPersonnage::GetGamePlayerCount()
{
    const CGameSession* pSession = CGameSession::Get();
    return pSession ? pSession->GetPlayerCount() : GetPlayerCount();
}

CPersonnage* CPersonnage::GetPlayerAt(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < GetPlayerCount() ? s_apPlayers[static_cast<size_t>(nIndex)] : nullptr;
}

CPersonnage* CPersonnage::GetCurrentPlayer()
{
    return s_pCurrentPlayer;
}

// Writes the players in game one after another, so an output index is not a player index. With
// players 0 and 2 in game, pOut[0] and pOut[1] are filled and 2 is returned. A null pOut or a
// capacity of 0 gives 0.
int32_t CPersonnage::CollectActivePositions(SVec3* pOut, int32_t nCapacity)
{
    int32_t nCount = 0;
    for (int32_t i = 0; i < GetPlayerCount() && nCount < nCapacity && pOut; ++i)
    {
        const CPersonnage* pPlayer = GetPlayerAt(i);
        if (pPlayer && pPlayer->IsInGame())
            pOut[nCount++] = pPlayer->GetLogicalPosition();
    }
    return nCount;
}

// The record is first reset, so fields other than the position hold their defaults and nothing
// left by the caller.
void CPersonnage::EntityGetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
    pOut->x = m_vLogical.x;
    pOut->y = m_vLogical.y;
    pOut->z = m_vLogical.z;
}

// Can only shorten the interval; one that is already below the limit stays as it is.
void CPersonnage::AdjustSyncInterval(float* pInterval, CGameEntity*, uint8_t)
{
    *pInterval = std::min(*pInterval, kMaxSyncInterval);
}

// Null when the component could not be made or attached, so callers have to check.
CGameComponent_Inventory* CPersonnage::GetInventory() const
{
    const int32_t n = FindComponentIndex(e_ComponentKind_Inventory);
    return n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(GetComponent(n)) : nullptr;
}

// ---- life and points ----

float CPersonnage::GetLife()
{
    return BitsFloat(m_nMaskedLife ^ kValueMask);
}

// Stores the value as given, with no limits; keeping it between 0 and the maximum is up to the
// callers.
void CPersonnage::SetLife(float fLife)
{
    m_nMaskedLife = FloatBits(fLife) ^ kValueMask;
}

// The result tells whether the life was below the maximum before the call, not whether it changed.
// With a maximum of 100, adding 20 to 90 gives 100 and true; adding 20 to 100 gives false. A
// negative amount is applied with no floor at 0 and does not start the last stand.
bool CPersonnage::AddLife(float fAmount, bool bNotify)
{
    if (fAmount == 0.0f)
        return false;
    const float fLife = GetLife();
    const bool bWasBelow = m_fMaxLife > fLife;
    SetLife(std::min(fLife + fAmount, m_fMaxLife));
    // Only a real gain raises the flag: the life had room, the amount is positive and the caller
    // wants it noticed.
    if (bWasBelow && bNotify && fAmount > 0.0f)
        s_bHealed = true;
    return bWasBelow;
}

void CPersonnage::RefillLife()
{
    SetLife(m_fMaxLife);
}

int32_t CPersonnage::QueryLevel()
{
    CGameComponent_GlobalLevel::SLevelQuery query; // level 1 when no component answers
    SendDrawMessage(CPersoEquipment::kMessagePlayerLevel, &query, int32_t(sizeof(query)));
    return query.nLevel;
}

float CPersonnage::UpdateMaxLife()
{
    // The player's level as its components answer it (1 when none does), and that level's maximum life
    // from the game database's life-by-level curve; a new maximum refills the life.
    const int32_t nLevel = QueryLevel();
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return m_fMaxLife;
    const float fMax = pData->GetCurve(e_CurvePersoLevelLife).Evaluate(nLevel);
    // A missing or broken curve must not leave the player with a zero or undefined maximum, so the
    // old one stays in force.
    if (!std::isfinite(fMax) || fMax <= 0.0f)
    {
        LogPrintf("CPersonnage: no maximum life for level %d (%f), the maximum stays %f\n", nLevel, double(fMax),
                  double(m_fMaxLife));
        return m_fMaxLife;
    }
    // The refill depends on a change, so calling this repeatedly at the same level does not heal
    // the player.
    if (fMax != m_fMaxLife)
    {
        m_fMaxLife = fMax;
        RefillLife();
    }
    return m_fMaxLife;
}

int32_t CPersonnage::GetPoints() const
{
    return static_cast<int32_t>(m_nMaskedPoints ^ kValueMask);
}

void CPersonnage::SetMaskedPoints(int32_t nPoints)
{
    m_nMaskedPoints = static_cast<uint32_t>(nPoints) ^ kValueMask;
}

// The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then limited: 10
// points and an amount of -25 give 0, and anything above kMaxPoints becomes kMaxPoints.
void CPersonnage::AddPoints(int32_t nAmount)
{
    const int64_t nSum = int64_t(GetPoints()) + int64_t(nAmount);
    SetMaskedPoints(nSum < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(nSum, kMaxPoints)));
}

bool CPersonnage::AddBonusFraction(int32_t nIndex, float fAmount)
{
    if (nIndex < 0 || nIndex > 2)
        return false;
    const bool bResult = m_afBonus[nIndex] < 1.0f && fAmount != 0.0f;
    m_afBonus[nIndex] = std::clamp(m_afBonus[nIndex] + fAmount, 0.0f, 1.0f);
    return bResult;
}

// Takes the life, adds to the running total of fall damage, plays the effects and, at 0 or below,
// puts the player down. The rumble is started before EnterLastStand because Vibrate refuses a
// dying player.
void CPersonnage::TakeFallDamage(float fDamage)
{
    SetLife(GetLife() - fDamage);
    m_fFallDamageTotal += fDamage;
    const float fStrength = m_Params.Get(SPersoMoveParams::e_LandingRumbleStrength);
    Vibrate(fStrength, fStrength, m_Params.Get(SPersoMoveParams::e_LandingRumbleTime), 0.0f);
    // The camera shake is an optional hook, and its position is read as floats starting at the x
    // of the logical position.
    if (const auto pfnShake = CInstance_Game::GetKeyEffects().pfnCameraShake)
        pfnShake(&m_vLogical.x, 30.0f, 0.5f, 0.0f);
    if (GetLife() <= 0.0f)
    {
        // An overshoot such as 10 - 35 = -25 is set to 0 before the last stand begins, so nothing
        // after this sees a negative life.
        SetLife(0.0f);
        EnterLastStand(2, &m_Mover.GetFacing());
    }
}

bool CPersonnage::IsDownOrDead() const
{
    return m_nDown != 0 || m_nActionState == e_PersoState_Dying || m_nActionState == e_PersoState_Dead;
}

// ---- pad, rumble, timers ----

void CPersonnage::Vibrate(float fFirst, float fSecond, float fHold, float fFade)
{
    // No rumble for a dying player, while game time stands still, without a pad, or when keyboard
    // and mouse are in use.
    if (m_nActionState == e_PersoState_Dying || GetGameFrameTime() == 0.0f || m_nPad < 0 || IsKeyboardMouseMode())
        return;
    const CPaddleManager* pPads = CPaddleManager::Get();
    CPCPaddle* pPad = pPads ? CPCPaddle::Get(pPads->GetPlayerDeviceIndex(m_nPad)) : nullptr;
    if (!pPad)
        return;
    // A negative fade asks for a fade as long as the hold; 0 ends the rumble right after it.
    if (fFade < 0.0f)
        fFade = fHold;
    // The pad takes the two strengths in the opposite order from this method, so the swap is
    // intended.
    pPad->Vibrate(fSecond, fFirst, fHold, fFade);
}

// The one place to change the pad: the screen flag, the mover and the attack history all follow
// from it, and a direct write to m_nPad would leave them behind.
void CPersonnage::SetPadIndex(int32_t nPad)
{
    m_nPad = nPad;
    m_bScreenBound = nPad >= 0 ? 1 : 0;
    m_Mover.SetPadIndex(nPad);
    if (m_pAttackHistory)
        m_pAttackHistory->Bind(nPad, &m_WeaponTracker);
}

bool CPersonnage::IsAnyMoveInputHeld() const
{
    for (int32_t nGoal : {3, 2, 0, 1})
        if (PadGoalHeld(m_nPad, nGoal))
            return true;
    return false;
}

// Unforced, the longer time wins: with 2 seconds left, a request for 1 keeps 2 and a request for 3
// gives 3. Forced, the request replaces the rest, which is the only way here to shorten the lock.
void CPersonnage::SetMovementLock(float fSeconds, bool bForce)
{
    m_fMovementLock = bForce ? fSeconds : std::max(m_fMovementLock, fSeconds);
}

void CPersonnage::SetHitImmunity(float fSeconds, bool bForce)
{
    m_fHitImmunity = bForce ? fSeconds : std::max(m_fHitImmunity, fSeconds);
}

// Carried weight as a share of the limit, so 30 against a limit of 40 gives 0.75 and values above
// 1 mean overloaded. Developer mode answers a fixed 0.1 before any weight is looked at, and an
// empty or missing inventory gives 0 even without a limit.
float CPersonnage::GetEncumbrance() const
{
    const CGameConfig* pConfig = GetGameConfig();
    if (pConfig && pConfig->m_nDeveloperMode)
        return 0.1f;
    const CGameComponent_Inventory* pInventory = GetInventory();
    const float fWeight = pInventory ? pInventory->GetCarriedWeight() : 0.0f;
    if (fWeight <= 0.0f)
        return 0.0f;
    // The carrying limit: stat 44, whose default is the tuning's weight limit plus the bonuses.
    const float fLimit = m_pStats ? m_pStats->GetStat(e_PersoStat_WeightBonus) : 0.0f;
    // Written as a negated comparison so that an undefined number is caught as well. Missing stats
    // arrive here as a limit of 0.
    if (!(fLimit > 0.0f) || !std::isfinite(fLimit))
    {
        // No limit to divide by (tuning or bonuses at 0 or below): whatever is carried overloads.
        return kOverloadedEncumbrance;
    }
    return fWeight / fLimit;
}

float CPersonnage::GetGroundAnimSpeedFactor() const
{
    // Half speed while the last ground animation change settles.
    return m_fAnimChangeTimer > 0.0f ? kGroundAnimChangeFactor : 1.0f;
}

// Tells whether the player may start an action: the visible object must allow it, the busy timer
// and movement lock must have run out, and the player must be neither idle over the network nor
// down. A missing visible object does not block.
bool CPersonnage::CanAct() const
{
    const CPersoVisibleInterface* pVisible = GetPersoVisible();
    if (pVisible && pVisible->GetState() == CPersoVisibleInterface::kStateNoAction)
        return false;
    return m_nActionState != e_PersoState_NetIdle && m_fBusyTimer <= 0.0f && m_fMovementLock <= 0.0f &&
           !IsDownOrDead();
}

// ---- character operations ----

void CPersonnage::GetEyePoint(float* pOut3) const
{
    // A fixed 1 unit above the logical position; the current height plays no part, unlike in
    // GetCentrePoint.
    pOut3[0] = m_vLogical.x;
    pOut3[1] = m_vLogical.y + 1.0f;
    pOut3[2] = m_vLogical.z;
}

void CPersonnage::GetCentrePoint(float* pOut3) const
{
    // Half the scaled height above the instance's position: a height of 1.8 at scale 1 puts the
    // centre 0.9 up.
    pOut3[0] = m_vPosition.x;
    pOut3[1] = m_vPosition.y + m_fCurrentHeight * m_vScale[0] * 0.5f;
    pOut3[2] = m_vPosition.z;
}

void CPersonnage::GetDirection(float* pOut3)
{
    const SVec3& v = m_Mover.GetFacing();
    pOut3[0] = v.x;
    pOut3[1] = v.y;
    pOut3[2] = v.z;
}

// Facing vector and facing angle describe the same thing and have to change together. The angle
// does not depend on the vector's length, but the vector is passed on without being normalised
// here.
void CPersonnage::SetDirection(const float* pDirection3)
{
    m_Mover.SetFacing(SVec3(pDirection3[0], pDirection3[1], pDirection3[2]));
    m_fFacingAngle = std::atan2(pDirection3[0], pDirection3[2]);
}

// Twice as wide while dying, so callers should not keep the value across a change of state.
float CPersonnage::GetRadius()
{
    return m_nActionState == e_PersoState_Dying ? 2.0f * m_fBaseRadius : m_fBaseRadius;
}

float CPersonnage::GetHeight()
{
    return m_fCurrentHeight * m_vScale[0];
}

void CPersonnage::GetVelocity(float* pOut3)
{
    // Taken as a copy, since the state checked next turns it round and the mover's own facing must
    // not change.
    SVec3 v = m_Mover.GetFacing();
    if (m_nActionState == e_PersoState_Reserved4)
        v = v * -1.0f;
    const float fHorizontal = std::sqrt(m_vRequestedMove.x * m_vRequestedMove.x + m_vRequestedMove.z * m_vRequestedMove.z);
    const float fSpeed = m_fFrameTime > 0.0f ? fHorizontal / m_fFrameTime : 0.0f;
    pOut3[0] = v.x * fSpeed + m_vExtraVelocity.x;
    pOut3[1] = v.y * fSpeed + m_vExtraVelocity.y;
    pOut3[2] = v.z * fSpeed + m_vExtraVelocity.z;
}

// Based on the distance covered in the last frame; it is never negative, and it is 0 after Init,
// which sets the frame time to 0.
float CPersonnage::GetSpeed()
{
    return m_fFrameTime > 0.0f ? std::max(m_fMoved / m_fFrameTime, 0.0f) : 0.0f;
}
