/*
 * Runs the gameplay side of a door: a state machine that swings, shakes and is destroyed, together
 * with its padlocks, placement and health steps. Network events and gameplay messages change one
 * shared state; where the door is simulated, the frame update times the moving states and settles
 * them in open or closed. After an entry the state is encoded into a fixed byte block, which is
 * the half's network data, and a received block is decoded back into the state. Saved XML comes in
 * two elements: the list must load before the info, because the info's health step needs the mesh
 * count and maximum life. An editor panel draws and edits the same settings.
 */
#include "game/camp/world/Door.h"
#include "game/camp/world/Door_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <new>

#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampSaveXml.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypeTable.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/RaidLoader.h"

namespace
{
constexpr int32_t kMeshTypeFlag = 12;  // the entity type flag of a mesh with its animation file

// The life messages take five bytes, a float and a trailing byte that stays zero here. A null
// entity makes the call do nothing.
void DoorLifeMessage(CGameEntity* pEntity, int32_t nMessage, float fValue)
{
    uint8_t aPayload[5] = {};
    std::memcpy(aPayload, &fValue, 4);
    if (pEntity)
        pEntity->SendGameplayMessage(nMessage, aPayload, int32_t(sizeof(aPayload)));
}

// The answer comes back in the same buffer that goes out. It is preset to -1, so a null entity or
// a message that nobody answers returns -1 rather than a plausible life of 0.
float DoorAsk(CGameEntity* pEntity, int32_t nMessage, bool bDraw)
{
    uint8_t aPayload[5] = {};
    const float fPreset = -1.0f;
    std::memcpy(aPayload, &fPreset, 4);
    if (pEntity)
        (bDraw ? pEntity->SendDrawMessage(nMessage, aPayload, 5) : pEntity->SendGameplayMessage(nMessage, aPayload, 5));
    float f = 0.0f;
    std::memcpy(&f, aPayload, 4);
    return f;
}

} // namespace

// The count is a signed 3-bit number in flag bits 3 to 5, so it runs from -4 to 3. Stored 3 reads
// as 3, stored 7 reads as 7 - 8 = -1.
int32_t SDoorState::GetLockCount() const
{
    const int32_t n = (nFlags >> 3) & 7;
    return n >= 4 ? n - 8 : n;
}

// Clears bits 3 to 5 (mask 0x0038) and leaves the other flags alone. Just the low three bits of
// the count are kept: -1 is stored as 7 and reads back as -1, but 4 would read back as -4, so
// callers keep to 3 or less.
void SDoorState::SetLockCount(int32_t nCount)
{
    nFlags = uint16_t((nFlags & ~0x0038) | ((nCount & 7) << 3));
}

// The order here is the wire layout and must match Write field for field. All tool slots are read
// whatever nToolCount says, which keeps the record at one fixed size.
void SDoorState::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, nFlags), Get(in, bIndestructible), Get(in, anMeshTypes), Get(in, nToolCount);
    for (STool& tool : aTools)
        Get(in, tool.nObject), Get(in, tool.bKey);
    Get(in, nGridKey), Get(in, nState), Get(in, nOpener), Get(in, fParameter);
    Get(in, afPosition), Get(in, afRotation), Get(in, fTimer);
}

void SDoorState::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, nFlags), Put(out, bIndestructible), Put(out, anMeshTypes), Put(out, nToolCount);
    for (const STool& tool : aTools)
        Put(out, tool.nObject), Put(out, tool.bKey);
    Put(out, nGridKey), Put(out, nState), Put(out, nOpener), Put(out, fParameter);
    Put(out, afPosition), Put(out, afRotation), Put(out, fTimer);
}

// The copy takes exactly kBytes, so Write has to produce at least that many; a field added to the
// state must change kBytes, Read and Write together. Clearing the vector keeps its capacity, so
// later calls reuse the storage.
void DoorWriteBlock(const SDoorState& state, std::vector<uint8_t>& wire, uint8_t* pBlock)
{
    wire.clear();
    state.Write(wire);
    std::memcpy(pBlock, wire.data(), size_t(SDoorState::kBytes));
}

void DoorReadBlock(const uint8_t* pBlock, SDoorState& state)
{
    LittleEndian::CReader in(pBlock, size_t(SDoorState::kBytes));
    state.Read(in);
}

// ---- gameplay ----

class CGameComponent_Door::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass()
    {
        // The half hands over a pointer to its own array, so the block lives as long as the half.
        // It is encoded at once because the array starts as zeros, which need not equal the
        // default state.
        SetNetworkData(m_aBlock, SDoorState::kBytes);
        DoorWriteBlock(m_State, m_Wire, m_aBlock);
    }

    // The state block follows the state at the end of every entry into the half.
    struct SBlockWriter
    {
        CGameplayClass& half;
        // Being a destructor, this also runs on the early returns, so a method that declares the
        // writer first cannot leave with a stale block.
        ~SBlockWriter() { DoorWriteBlock(half.m_State, half.m_Wire, half.m_aBlock); }
    };

    void OnNetworkDataReceived() override { DoorReadBlock(m_aBlock, m_State); }

    void Reset() override
    {
        const SBlockWriter write{*this};
        std::fill(std::begin(m_State.anMeshTypes), std::end(m_State.anMeshTypes), int16_t(-1));
        m_State.SetLockCount(0);
        m_nLockConfig = e_ConfigXml;
        m_nHealthMode = 0;
        m_nStep = 0;
        m_bConfiguredLocked = 0;
        m_bConfiguredOpen = 0;
        m_nMaxLocks = 0;
        m_nMeshes = 0;
        m_nPreviousState = 0;
        m_fHealth = 100.0f;
        // Forgetting the mesh makes the next timed state ask the draw half again; a pointer kept
        // from the previous use of this entity could belong to another mesh.
        m_pInstance = nullptr;
    }

    // Times the moving states. The frame that first sees a new state loads the timer with the full
    // length and subtracts nothing; later frames count down. At zero an opening door becomes open,
    // while a closing or shaken one becomes closed.
    void Update() override
    {
        const SBlockWriter write{*this};
        if (!m_pEntity || !m_pEntity->IsSimulatedHere())
            return;
        const float dt = GetGameFrameTime();
        // Events and messages only set nState; this comparison is what notices the change. Opening
        // a door in mid-shake therefore restarts the timer with the swing's length instead of
        // using up the rest of the shake.
        const bool bFirst = m_State.nState != m_nPreviousState;
        if (m_State.nState == e_Opening || m_State.nState == e_Closing || m_State.nState == e_Shaken)
        {
            if (bFirst)
                m_State.fTimer = TimedStateSeconds(m_State.nState);
            else
                m_State.fTimer -= dt;
            if (m_State.fTimer <= 0.0f)
            {
                m_State.nState = m_State.nState == e_Opening ? e_Open : e_Closed;
                m_State.fTimer = 0.0f;
                m_pEntity->SetStateChanged();
            }
        }
        // Recorded after the transition above, so a door that has just settled counts as already
        // seen in its resting state, and the next shake or swing is recognised as new.
        m_nPreviousState = m_State.nState;
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        const SBlockWriter write{*this};
        if (!m_pEntity || !m_pEntity->IsSimulatedHere())
            return;
        switch (nEventId)
        {
        case kEventHit:
            // Only a door at rest and closed shakes. A hit during a shake does not restart it, and
            // a hit during a swing does not interrupt it.
            if (m_State.nState == e_Closed)
            {
                m_State.nState = e_Shaken;
                m_pEntity->SetStateChanged();
            }
            break;
        case kEventUse:
        {
            STwoIntTwoFlagEvent use;
            if (!CampEvent::Read(pData, nLength, use, "Door", kEventUse))
                return;
            // In the use event the second flag means forced, the first flag carries the variant
            // and the integer is the opener.
            Use(use.bFlag2 != 0, use.bFlag, use.nValue);
            break;
        }
        case kEventLock:
        case kEventUnlock:
            if (!CampEvent::ReadEmpty(nLength))
                return;
            nEventId == kEventLock ? Lock() : Unlock();
            m_pEntity->SetStateChanged();
            break;
        default:
            break;
        }
    }

    // Unlike the network events, these messages are handled without asking whether the entity is
    // simulated here. Payload lengths are checked before most reads, and a message that is too
    // short is ignored.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        const SBlockWriter write{*this};
        switch (nId)
        {
        case kMessagePosition:
            if (pPayload && nLength >= 12)
                SetPosition(static_cast<const float*>(pPayload));
            break;
        case kMessageRotation:
            if (pPayload && nLength >= 36)
                SetRotation(static_cast<const float*>(pPayload));
            break;
        case kMessageBeforeDamage:
            // The hit is edited in place through the sender's pointer, so an indestructible door
            // has the damage zeroed before it is applied.
            if (pPayload && m_State.bIndestructible)
                static_cast<HitInfo*>(pPayload)->m_fDamage = 0.0f;
            break;
        case kMessageKilled:
            m_State.nState = e_Destroyed;
            Changed();
            break;
        case kMessageSetState:
            if (pPayload && nLength >= 2)
            {
                int16_t n = 0;
                std::memcpy(&n, pPayload, 2);
                // Values outside the range from e_Open to e_Destroyed are dropped, as is the
                // present state. Setting a moving state this way is enough to start it: Update
                // sees the change and loads the timer.
                if (n != m_State.nState && n >= e_Open && n <= e_Destroyed)
                    m_State.nState = n, Changed();
            }
            break;
        case kMessageLock:
            Lock(), Changed();
            break;
        case kMessageUnlock:
            Unlock(), Changed();
            break;
        case kMessageIndestructible:
            if (pPayload && nLength >= 1)
                m_State.bIndestructible = *static_cast<const uint8_t*>(pPayload);
            break;
        case kMessageParameter:
            if (pPayload && nLength >= 4)
                std::memcpy(&m_State.fParameter, pPayload, 4);
            break;
        case kMessageLockConfig:
            if (pPayload && nLength >= 4)
                std::memcpy(pPayload, &m_nLockConfig, 4);
            break;
        case kMessageSetLockConfig:
            if (pPayload && nLength >= 4)
            {
                int32_t n = 0;
                std::memcpy(&n, pPayload, 4);
                if (n >= 0 && n < 3)
                    m_nLockConfig = n;
            }
            break;
        case kMessageLockCount:
            if (pPayload && nLength >= 4)
            {
                int32_t n = 0;
                std::memcpy(&n, pPayload, 4);
                // A count of -1 leaves the padlocks as they are; other values are clamped, so 5
                // becomes 3 and -2 becomes 0.
                if (n != -1)
                {
                    // More padlocks than the 3-bit count holds would wrap it negative: a door takes three.
                    if (n < 0 || n > kMaxLocks)
                        LogPrintf("Door: %d padlocks asked, %d kept\n", n, std::clamp(n, 0, kMaxLocks));
                    n = std::clamp(n, 0, kMaxLocks);
                    m_State.SetLockCount(n);
                    // The count set here is also the ceiling for Lock, so locking again later
                    // cannot add more padlocks than the door was given. The locked bit is not
                    // touched: only Lock sets it.
                    m_nMaxLocks = int16_t(n);
                    Changed();
                }
            }
            break;
        case kMessageDebugPanel:
            if (pPayload && nLength >= 16)
                DrawDebugPanel(static_cast<const float*>(pPayload));
            break;
        case kMessageDebugClick:
            if (pPayload && nLength >= 16)
                if (const CMouseZozUre* pMouse = CMouseZozUre::Get(0))
                    DebugClick(static_cast<const float*>(pPayload), pMouse->m_Cursor.m_fX / kPanelScreenWidth,
                               pMouse->m_Cursor.m_fY / kPanelScreenHeight);
            break;
        case e_MsgSaveXML:
            Save(pPayload, nLength);
            break;
        case e_MsgLoadXML:
            if (pPayload && nLength == int32_t(sizeof(SSaveXmlMessage)))
                Load(static_cast<const SSaveXmlMessage*>(pPayload)->pElement);
            break;
        default:
            break;
        }
    }

    SDoorState m_State;
    uint8_t m_aBlock[SDoorState::kBytes] = {}; // the state's wire form: the half's network block
    std::vector<uint8_t> m_Wire;               // kept to write the block without allocating
    int32_t m_nLockConfig = e_ConfigXml;
    int16_t m_nMeshes = 0;

private:
    // The length of the state's animation on the shown mesh (the longer swing for 3 and 4), or the default
    // while the door shows no animated mesh.
    float TimedStateSeconds(int16_t nState)
    {
        // The lookup is repeated only while the pointer is null, so a door whose mesh is not there
        // yet uses the default length now and can find the mesh at a later swing.
        if (!m_pInstance && m_pEntity)
            m_pEntity->SendDrawMessage(kDrawMessageInstance, &m_pInstance, int32_t(sizeof(m_pInstance)));
        CAnimPlayer* pPlayer = m_pInstance && m_pInstance->m_nMesh >= 0 ? m_pInstance->GetAnimPlayer() : nullptr;
        // The state does not tell which of the two swings, animation 1 or 2, is being shown, so
        // the longer one is taken and neither is cut short. Animation 5 is the shake.
        const float fLength = !pPlayer                ? 0.0f
                              : nState == e_Shaken ? pPlayer->GetAnimLength(5)
                                                   : std::max(pPlayer->GetAnimLength(1), pPlayer->GetAnimLength(2));
        if (fLength > 0.0f)
            return fLength;
        return nState == e_Shaken ? kDefaultShakeSeconds : kDefaultSwingSeconds;
    }

    void Changed()
    {
        if (m_pEntity)
            m_pEntity->SetStateChanged();
    }

    // Adds one padlock up to m_nMaxLocks and sets the locked bit in any case, so a door without
    // padlocks can still be locked. With a maximum of 0, the count stays 0 on the first lock.
    void Lock()
    {
        if (m_State.GetLockCount() < m_nMaxLocks)
            m_State.SetLockCount(m_State.GetLockCount() + 1);
        m_State.nFlags |= SDoorState::kLockedBit;
    }

    // Takes one padlock off and clears the locked bit once none is left. From 2 padlocks the first
    // call leaves 1 and the door locked, the second leaves 0 and unlocks it. A door locked with a
    // count of 0 goes to -1, and the next Lock brings it back to 0.
    void Unlock()
    {
        if (!m_State.IsLocked())
            return;
        m_State.SetLockCount(m_State.GetLockCount() - 1);
        if (m_State.GetLockCount() <= 0)
            m_State.nFlags &= uint16_t(~SDoorState::kLockedBit);
    }

    // Toggles the door. Open starts closing; closed or shaken takes off one padlock and starts
    // opening, with no test here of how many remain. A door already swinging or destroyed ignores
    // the use, and its opener and variant stay as they were, though a forced use has by then set
    // the forced bit.
    void Use(bool bForced, uint8_t nVariant, int32_t nOpener)
    {
        if (bForced)
            m_State.nFlags |= SDoorState::kForcedBit;
        if (m_State.nState == e_Open)
            m_State.nState = e_Closing;
        else if (m_State.nState == e_Closed || m_State.nState == e_Shaken)
        {
            Unlock();
            m_State.nState = e_Opening;
        }
        else
            return;
        m_State.nOpener = nOpener;
        m_State.SetLastVariant(nVariant);
        Changed();
    }

    void SetPosition(const float* p)
    {
        float d = 0.0f;
        for (int i = 0; i < 3; ++i)
            d += (p[i] - m_State.afPosition[i]) * (p[i] - m_State.afPosition[i]);
        // The limit is on the squared distance, about 0.32 units: a move of 0.3 gives 0.09 and is
        // ignored, 0.4 gives 0.16 and is taken. The comparison is with the stored position, so
        // small moves add up until they count. The negated form also rejects NaN.
        if (!(d > 0.1f))
            return;
        std::memcpy(m_State.afPosition, p, 12);
        Changed();
    }

    void SetRotation(const float* m)
    {
        // The quaternion of the rotation matrix (rows).
        float q[4];
        QuaternionOfRotationRows(m, q);
        float d = 0.0f;
        for (int i = 0; i < 4; ++i)
            d += (q[i] - m_State.afRotation[i]) * (q[i] - m_State.afRotation[i]);
        // Also a squared difference, equal to a turn of roughly 3.6 degrees: 2 degrees gives about
        // 0.0003 and is ignored, 5 degrees about 0.0019 and is taken. NaN fails the first test and
        // infinity the second, so a degenerate matrix never reaches the state.
        if (!(d > 0.001f) || !std::isfinite(d))
            return;
        std::memcpy(m_State.afRotation, q, sizeof(q));
        Changed();
    }

    void Save(void* pPayload, int32_t nLength)
    {
        tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
        if (!pParent)
            return;
        tinyxml2::XMLElement* pInfo = pParent->GetDocument()->NewElement("info");
        pInfo->SetAttribute("conf", m_nLockConfig);
        // LoadInfo reads these two attributes only for the manual configuration, so they are
        // written only then.
        if (m_nLockConfig == e_ConfigManual)
        {
            pInfo->SetAttribute("lock", m_bConfiguredLocked ? "1" : "0");
            pInfo->SetAttribute("open", m_bConfiguredOpen ? "1" : "0");
        }
        pInfo->SetAttribute("health", m_nHealthMode);
        if (m_nHealthMode == 0)
            pInfo->SetAttribute("step", m_nStep);
        // The element was created by the parent's own document, as tinyxml2 requires for
        // insertion; the document owns its memory.
        pParent->InsertEndChild(pInfo);
    }

    void Load(const tinyxml2::XMLElement* pElement)
    {
        if (!pElement || !pElement->Name())
            return;
        if (!std::strcmp(pElement->Name(), "list"))
            LoadList(*pElement);
        else if (!std::strcmp(pElement->Name(), "info"))
            LoadInfo(*pElement);
    }

    // Sets up the door from its definition: meshes, opening tools and life. It leaves the step at
    // the last mesh, meaning full life, which stands unless an info element follows.
    void LoadList(const tinyxml2::XMLElement& list)
    {
        float fHealth = 100.0f;
        list.QueryFloatAttribute("health", &fHealth);
        // A negative or non-finite health marks the door as indestructible. It still gets a life
        // of 100 so that the life messages below carry a usable number.
        if (fHealth < 0.0f || !std::isfinite(fHealth))
        {
            m_State.bIndestructible = 1;
            fHealth = 100.0f;
        }
        m_fHealth = fHealth;
        m_State.nToolCount = 0;
        m_nMeshes = 0;
        for (const tinyxml2::XMLElement* p = list.FirstChildElement("mesh"); p && m_nMeshes < SDoorState::kMaxMeshes;
             p = p->NextSiblingElement("mesh"))
        {
            // The mesh and its animations as a level entity type; -1 (nothing shown) outside a level.
            CEntityTypeTable* pTypes = CEntityTypeTable::Get();
            const char* pFile = p->Attribute("file");
            const char* pAnim = p->Attribute("anim");
            const int16_t nType = pTypes ? int16_t(pTypes->Register(pFile ? pFile : "", kMeshTypeFlag, pAnim ? pAnim : ""))
                                         : int16_t(-1);
            m_State.anMeshTypes[m_nMeshes] = nType;
            ++m_nMeshes;
        }
        m_nStep = std::max(m_nMeshes - 1, 0);
        const CGameDataXML* pData = CGameDataXML::Get();
        for (const tinyxml2::XMLElement* p = list.FirstChildElement("toolID");
             p && m_State.nToolCount < SDoorState::kMaxTools; p = p->NextSiblingElement("toolID"))
        {
            const int32_t nObject = pData && p->GetText() ? pData->FindObjectIndexByName(p->GetText()) : -1;
            // A name the game data does not know takes no slot, so the tools stay packed from
            // index 0 and nToolCount counts valid entries only.
            if (nObject < 0)
                continue;
            SDoorState::STool& tool = m_State.aTools[m_State.nToolCount++];
            tool.nObject = nObject;
            tool.bKey = p->BoolAttribute("key", false) || p->IntAttribute("key", 0) == 1 ? 1 : 0;
        }
        // The life is scaled by a curve at the profile level: health 100 with a factor of 1.5
        // gives a maximum and a current life of 150. Without game data the factor is 1.
        const float fFactor =
            pData ? pData->GetCurve(e_CurveBreakableObjectsLifeFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
        DoorLifeMessage(m_pEntity, e_MsgLifeSetMaximum, fFactor * fHealth);
        DoorLifeMessage(m_pEntity, e_MsgLifeSet, fFactor * fHealth);
    }

    // Applies the saved settings over what LoadList prepared, using its mesh count and the maximum
    // life it sent.
    void LoadInfo(const tinyxml2::XMLElement& info)
    {
        m_nLockConfig = info.IntAttribute("conf", 0);
        if (m_nLockConfig == e_ConfigManual)
        {
            const char* pLock = info.Attribute("lock");
            m_bConfiguredLocked = pLock && !std::strcmp(pLock, "1") ? 1 : 0;
            m_bConfiguredLocked ? Lock() : Unlock();
            m_bConfiguredOpen = 0;
            const char* pOpen = info.Attribute("open");
            if (pOpen && !std::strcmp(pOpen, "1") && m_pEntity)
            {
                STwoIntTwoFlagEvent open;
                open.nValue = -1;
                open.bFlag2 = 1;
                // The door is opened by the same forced use event that a player's use goes
                // through, so it swings and is timed as usual instead of jumping to open. The
                // opener -1 stands for nobody.
                CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), kEventUse, &open.list, true, false);
                m_bConfiguredOpen = 1;
            }
        }
        // A single mesh has no steps to choose from, and the division by m_nMeshes - 1 below would
        // be by zero.
        if (m_nMeshes > 1)
        {
            m_nStep = m_nMeshes - 1;
            m_nHealthMode = info.IntAttribute("health", 0);
            if (m_nHealthMode == e_HealthRandom)
            {
                // A fresh draw for every door: it stands in the level at any of its steps.
                std::mt19937 generator{std::random_device{}()};
                m_nStep = std::uniform_int_distribution<int32_t>(0, m_nMeshes - 1)(generator);
            }
            else
                m_nStep = std::clamp(info.IntAttribute("step", m_nStep), 0, m_nMeshes - 1);
            const float fMax = DoorAsk(m_pEntity, e_MsgLifeGetMaximum, false);
            // The step becomes a share of the maximum life: with 4 meshes, a maximum of 150 and
            // step 2, the life is 2 / 3 * 150 = 100. Step 0 is no life and step 3 is full life.
            DoorLifeMessage(m_pEntity, e_MsgLifeSet, float(m_nStep) / float(m_nMeshes - 1) * fMax);
        }
        Changed();
    }

    // ---- the level editor's options panel: three columns of rows a tenth of its height apart ----
    static constexpr float kPanelScreenWidth = 640.0f;  // the cursor's units across the screen
    static constexpr float kPanelScreenHeight = 480.0f;
    static constexpr float kPanelTextScale = 7.0f;
    static constexpr uint32_t kPanelWhite = 0xFFFFFF;
    static constexpr uint32_t kPanelChosen = 0x00F0FF;
    static constexpr float kPanelColumns[3] = {0.05f, 0.35f, 0.65f}; // fractions of the width
    static constexpr int32_t kPanelLockedRow = 4;                    // "Locked :" under "Open :"
    static constexpr int32_t kPanelFirstStepRow = 3;                 // the steps under the two modes

    // The four floats are left, top, right and bottom. Text starts half a row down, at 0.05 of the
    // height, so it lies inside the band that DebugClick assigns to the same row.
    void PanelText(const float* c, int32_t nColumn, int32_t nRow, bool bChosen, const char* pText) const
    {
        const float w = c[2] - c[0], h = c[3] - c[1];
        DrawDebugText(c[0] + kPanelColumns[nColumn] * w, c[1] + 0.05f * h + 0.1f * h * float(nRow), kPanelTextScale,
                      bChosen ? kPanelChosen : kPanelWhite, "%s", pText);
    }

    void DrawDebugPanel(const float* c) const
    {
        PanelText(c, 0, 0, false, "Lock config :");
        // The index in this list is the value of m_nLockConfig, and DebugClick stores the clicked
        // row minus 1, so the three names must stay in the order of the values.
        const char* const apConfigs[3] = {"Manual", "Random", "XML"};
        for (int32_t i = 0; i < 3; ++i)
            PanelText(c, 0, 1 + i, m_nLockConfig == i, apConfigs[i]);
        if (m_nLockConfig == e_ConfigManual)
        {
            PanelText(c, 1, 0, false, "Open :");
            PanelText(c, 1, 1, m_bConfiguredOpen != 0, "Yes");
            PanelText(c, 1, 2, m_bConfiguredOpen == 0, "No");
            PanelText(c, 1, kPanelLockedRow, false, "Locked :");
            PanelText(c, 1, kPanelLockedRow + 1, m_bConfiguredLocked != 0, "Yes");
            PanelText(c, 1, kPanelLockedRow + 2, m_bConfiguredLocked == 0, "No");
        }
        PanelText(c, 2, 0, false, "Health step :");
        PanelText(c, 2, 1, m_nHealthMode == e_HealthRandom, "Random");
        PanelText(c, 2, 2, m_nHealthMode == e_HealthStep, "Step");
        if (m_nHealthMode != e_HealthStep)
            return;
        for (int32_t i = 0; i < m_nMeshes; ++i)
        {
            char aNumber[16];
            std::snprintf(aNumber, sizeof(aNumber), "%d", i);
            PanelText(c, 2, kPanelFirstStepRow + i, m_nStep == i, aNumber);
        }
    }

public:
    // Maps a point to a row and column of the drawn panel and applies that option. It keeps its
    // own block writer because DebugClickAt calls it without going through HandleMessage.
    void DebugClick(const float* c, float mx, float my)
    {
        const SBlockWriter write{*this};
        const float w = c[2] - c[0], h = c[3] - c[1];
        if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(mx) || !std::isfinite(my) || mx < c[0] || mx > c[2])
            return;
        // Rows are a tenth of the height. With the top at 0.2, a height of 0.5 and the cursor at
        // 0.38, the row is 0.18 / 0.05 = 3.6, so row 3. Row 0 holds the headings and is refused;
        // the limit of 20 lets step rows run below the panel and keeps the integer cast in range.
        const float fRow = (my - c[1]) / (0.1f * h);
        if (!(fRow >= 1.0f && fRow < 20.0f))
            return;
        const int32_t nRow = int32_t(fRow);
        const float fAcross = (mx - c[0]) / w;
        if (fAcross < kPanelColumns[1])
        {
            if (nRow <= 3)
                m_nLockConfig = nRow - 1;
        }
        else if (fAcross < kPanelColumns[2])
        {
            if (m_nLockConfig != e_ConfigManual)
                return;
            if (nRow == 1 || nRow == 2)
            {
                // Open: the door swings (a forced use) when it does not stand as asked.
                m_bConfiguredOpen = nRow == 1 ? 1 : 0;
                const bool bOpen = m_State.nState == e_Open || m_State.nState == e_Opening;
                // A use toggles the door, so it is sent only when the door's state differs from
                // the choice; a door already opening counts as open and is not sent back.
                if (bOpen != (m_bConfiguredOpen != 0) && m_pEntity)
                {
                    STwoIntTwoFlagEvent use;
                    use.nValue = -1;
                    use.bFlag2 = 1;
                    CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), kEventUse, &use.list, true, false);
                }
            }
            else if (nRow == kPanelLockedRow + 1 || nRow == kPanelLockedRow + 2)
            {
                m_bConfiguredLocked = nRow == kPanelLockedRow + 1 ? 1 : 0;
                m_bConfiguredLocked ? Lock() : Unlock();
            }
        }
        else if (nRow == 1 || nRow == 2)
            m_nHealthMode = nRow == 1 ? e_HealthRandom : e_HealthStep;
        else if (m_nHealthMode == e_HealthStep && nRow - kPanelFirstStepRow < m_nMeshes && m_nMeshes > 1)
        {
            m_nStep = nRow - kPanelFirstStepRow;
            const float fLife = float(m_nStep) / float(m_nMeshes - 1) * DoorAsk(m_pEntity, e_MsgLifeGetMaximum, false);
            DoorLifeMessage(m_pEntity, e_MsgLifeSet, fLife);
            // Choosing a step with life left brings a destroyed door back as closed; otherwise it
            // would stay destroyed despite its new life.
            if (m_State.nState == e_Destroyed && fLife > 0.0f)
                m_State.nState = e_Closed;
        }
        Changed();
    }

    int32_t m_nHealthMode = 0;
    // Counts upwards with life, from 0 for none to m_nMeshes - 1 for full. StepSlot numbers the
    // meshes the other way, with slot 0 for full life.
    int32_t m_nStep = 0;
    uint8_t m_bConfiguredLocked = 0;
    uint8_t m_bConfiguredOpen = 0;
    // The ceiling for Lock, set by the lock count message.
    int16_t m_nMaxLocks = 0;
    int16_t m_nPreviousState = 0;
    float m_fHealth = 100.0f;
    CMorvaInstance* m_pInstance = nullptr; // the shown mesh, looked up once (draw message 135)
};

CGameComponent_Door::CGameComponent_Door() : CGameComponent(e_ComponentKind_Door, nullptr, nullptr)
{
    m_pGameplay = new CGameplayClass;
    m_pDraw = new CDrawClass;
}

const SDoorState& CGameComponent_Door::GetState() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_State;
}

const SDoorState& CGameComponent_Door::GetDrawState() const
{
    return static_cast<const CDrawClass*>(GetDraw())->m_State;
}

int32_t CGameComponent_Door::GetLockConfig() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nLockConfig;
}

int32_t CGameComponent_Door::GetMeshCount() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nMeshes;
}

int32_t CGameComponent_Door::GetHealthMode() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nHealthMode;
}

int32_t CGameComponent_Door::GetStep() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nStep;
}

void CGameComponent_Door::DebugClickAt(const float* pCorners4, float mx, float my)
{
    if (pCorners4)
        static_cast<CGameplayClass*>(GetGameplay())->DebugClick(pCorners4, mx, my);
}

// Picks the mesh slot for a life: slot 0 is whole, the last slot is shown at no life. With 4
// meshes, full life gives 3 - int(2.9 + 1) = 0, two thirds gives 3 - int(2.93) = 1, one third
// gives 3 - int(1.97) = 2, and zero life gives 3.
int32_t CGameComponent_Door::StepSlot(float fLife, float fMaximum, int32_t nMeshes)
{
    const int32_t nLast = nMeshes - 1;
    int32_t nSlot = nLast;
    if (fLife > 0.0f && fMaximum > 0.0f)
    {
        // Subtracting 1.1 rather than 1 keeps each exact step just under the next whole number.
        // With a plain 1, two thirds of the life with 4 meshes would reach int(2 + 1) = 3 and show
        // the whole mesh.
        nSlot = nLast - int32_t(fLife * (float(nMeshes) - 1.1f) / fMaximum + 1.0f);
        // Reached with a single mesh: the factor is then -0.1, full life gives int(0.9) = 0, and
        // the slot stays 0.
        if (nSlot == nLast)
            nSlot = std::min(nLast, 1);
    }
    return std::max(nSlot, 0);
}

// Chooses the swing by the side the opener stands on, from the sign of the door's z axis against
// the vector from opener to door. With the door at the origin and its axis (0, 0, 1), an opener at
// z -2 gives 2 and animation 2; at z 2 it gives -2 and animation 1. An opener exactly in the
// door's plane gets 2.
int32_t CGameComponent_Door::OpeningAnimation(const float* pDoor3, const float* pAxisZ3, const float* pOpener3)
{
    float fDot = 0.0f;
    for (int i = 0; i < 3; ++i)
        fDot += pAxisZ3[i] * (pDoor3[i] - pOpener3[i]);
    return fDot >= 0.0f ? 2 : 1;
}

void InstallDoorsInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeDoor, []() -> CGameEntity* {
        // The non-throwing new gives null when memory runs out, so Assemble can receive null for
        // the entity or for either component.
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Item(kEntityTypeDoor),
                                     {new (std::nothrow) CGameComponent_Door,
                                      new (std::nothrow) CGameComponent_Life(CGameComponent_Door::kMaximumLife, true)});
    });
}
