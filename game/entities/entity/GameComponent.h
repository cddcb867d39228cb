#pragma once
// Components of a game entity. A component (CGameComponent) holds two halves: the gameplay half
// (CGC_GameplayInterface) runs only on the peer that simulates the entity, the presentation half
// (CGC_DrawInterface) runs on every peer and shows the entity from the state it last received. Each half
// may declare a network data block (a fixed record among its own members); the two halves of a component
// declare blocks of the same length, and the gameplay blocks are what the entity's state packet carries.
// Components never call each other: they talk through the entity's message broadcasts and entity network
// events. Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/network/EventRecord.h"

class CGameEntity;

// Kinds updated and replicated every frame, and kinds entered at entity reset.
constexpr int32_t kFirstUpdatedKind = 15;
constexpr int32_t kLastUpdatedKind = 46;
constexpr int32_t kFirstEnteredKind = 16;
constexpr int32_t kLastEnteredKind = 45;
inline bool IsUpdatedKind(int32_t nKind)
{
    return nKind >= kFirstUpdatedKind && nKind <= kLastUpdatedKind;
}
inline bool IsEnteredKind(int32_t nKind)
{
    return nKind >= kFirstEnteredKind && nKind <= kLastEnteredKind;
}

// How a half's block travels when it is a record that reads and writes itself little-endian (a struct
// with kBytes, Read(LittleEndian::CReader&) and Write(std::vector<uint8_t>&), as the event records):
// the state packet carries the record's own form, never the struct's bytes.
struct SBlockAccess
{
    int32_t nBytes = 0; // the record's length on the wire
    void (*pfnWrite)(const void* pBlock, std::vector<uint8_t>& out) = nullptr;
    void (*pfnRead)(void* pBlock, LittleEndian::CReader& in) = nullptr;
};
template <class TRecord>
inline constexpr SBlockAccess kBlockAccess = {
    int32_t(TRecord::kBytes),
    [](const void* pBlock, std::vector<uint8_t>& out) { static_cast<const TRecord*>(pBlock)->Write(out); },
    [](void* pBlock, LittleEndian::CReader& in) { static_cast<TRecord*>(pBlock)->Read(in); },
};

// Messages the framework itself broadcasts or forwards.
enum EComponentMessage : int32_t
{
    e_ComponentMessage_GameplayUpdated = 139,
    e_ComponentMessage_DrawUpdated = 140,
    e_ComponentMessage_AnimEvent10 = 185,
    e_ComponentMessage_AnimEvent11 = 186,
    e_ComponentMessage_AnimEvent8 = 187,
    e_ComponentMessage_AnimEvent12 = 188,
    e_ComponentMessage_AnimEvent13 = 189,
    e_ComponentMessage_AnimEvent14 = 190,
    e_ComponentMessage_AnimEvent15 = 191,
};

class CGC_GenericInterface
{
public:
    CGC_GenericInterface() = default;
    virtual ~CGC_GenericInterface() = default;
    CGC_GenericInterface(const CGC_GenericInterface&) = delete;
    CGC_GenericInterface& operator=(const CGC_GenericInterface&) = delete;

    virtual void Reset() {}
    virtual void Deactivate() {}
    // The half starts acting (entity reset for kinds 16..45; the NPC brain for a switched behaviour).
    virtual void Enter() {}
    virtual void Update() {}
    virtual void Leave() {}
    virtual void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength);
    // Copies the other half's block over this one's when both exist with equal lengths, then
    // OnNetworkDataReceived (also called alone when the blocks cannot be copied).
    virtual void CopyStateFrom(const CGC_GenericInterface* pOther);
    virtual void OnNetworkDataReceived() {}

    // Declares the half's network data block (bytes among its own members, laid out as they travel).
    void SetNetworkData(void* pBlock, int32_t nLength);
    // Declares the half's block as a record that reads and writes itself (see SBlockAccess).
    template <class TRecord> void SetNetworkRecord(TRecord* pRecord)
    {
        SetNetworkData(pRecord, TRecord::kBytes);
        m_pBlockAccess = pRecord ? &kBlockAccess<TRecord> : nullptr;
    }
    void* GetNetworkData() const { return m_pNetworkData; }
    int32_t GetNetworkDataLength() const { return m_nNetworkDataLength; }

    CGameEntity* GetEntity() const { return m_pEntity; }
    void SetEntity(CGameEntity* pEntity) { m_pEntity = pEntity; }

protected:
    void* m_pNetworkData = nullptr;
    int32_t m_nNetworkDataLength = 0;
    const SBlockAccess* m_pBlockAccess = nullptr; // set when the block is a record
    CGameEntity* m_pEntity = nullptr;
};

class CGC_GameplayInterface : public CGC_GenericInterface
{
public:
    // A broadcast gameplay message; clearing *pContinue stops the broadcast after this half.
    virtual void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue);

    // Copies the block to pDst; returns its length.
    int32_t WriteState(void* pDst) const;
    void SendMessageToEntity(int32_t nId, void* pPayload, int32_t nLength);
};

class CGC_DrawInterface : public CGC_GenericInterface
{
public:
    // Reads the block from the state packet at pSrc, of which nLeft bytes are left, through the bounded
    // reader; returns the bytes it took, or -1 when the bytes left cannot hold it (logged with the unpack
    // line; the block keeps what it held).
    virtual int32_t ReadState(const void* pSrc, int32_t nLeft);
    // Sees a state block when its packet arrives, before it is applied (nLeft bytes of the packet are left
    // at pSrc); returns the bytes the block takes in the packet, or a negative value to reject the packet.
    virtual int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp);
    virtual void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue);

    void SendMessageToEntity(int32_t nId, void* pPayload, int32_t nLength);

    // A block of nBytes that the nLeft bytes left in a state packet cannot hold: logged with the unpack
    // line; always -1.
    int32_t RefuseBlock(int32_t nLeft, int32_t nBytes) const;
};

class CGameComponent
{
public:
    // Takes ownership of both halves (either may be null).
    CGameComponent(int32_t nKind, CGC_GameplayInterface* pGameplay, CGC_DrawInterface* pDraw);
    virtual ~CGameComponent();
    CGameComponent(const CGameComponent&) = delete;
    CGameComponent& operator=(const CGameComponent&) = delete;

    // Reset of the gameplay half, then of the presentation half.
    virtual void Reset();

    int32_t GetKind() const { return m_nKind; }
    CGameEntity* GetEntity() const { return m_pEntity; }
    // Sets the owner entity of the component and of both halves.
    void SetEntity(CGameEntity* pEntity);
    CGC_GameplayInterface* GetGameplay() const { return m_pGameplay; }
    CGC_DrawInterface* GetDraw() const { return m_pDraw; }

protected:
    int32_t m_nKind;
    CGameEntity* m_pEntity = nullptr;
    CGC_GameplayInterface* m_pGameplay;
    CGC_DrawInterface* m_pDraw;
};

// What the sound component asks of the levels and effects above the entity layer, installed by them (none
// installed: the sound and the shake are skipped).
struct SEntitySoundServices
{
    // A 3D sound at the point: volume, minimum distance, attenuation.
    void (*pPlaySound3D)(int32_t nSoundId, const float* pPosition3, float fVolume, float fMinDistance,
                         float fAttenuation) = nullptr;
    // A shake of that camera for that long (seconds) with that intensity.
    void (*pShakeCamera)(int32_t nCamera, float fSeconds, float fIntensity) = nullptr;
};

// Event 3: a sound played at the entity, 8 bytes: float volume, int32 sound id.
struct SEntitySoundEvent
{
    static constexpr uint16_t kId = 3;
    static constexpr int32_t kBytes = 8;
    static constexpr const char* kName = "Entity sound";
    float fVolume = 1.0f;
    int32_t nSound = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, fVolume), NetworkRecord::Get(in, nSound); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, fVolume), NetworkRecord::Put(out, nSound); }
};

// The sound component every entity starts with (index 0): a presentation half only, with no state. It plays
// the sounds peers send to the entity (event 3, SendFloatEvent: the volume then the sound id) at the entity's
// position, and turns the engine instance's feedback record (message 187) into the entity's own messages.
class CGameComponent_Sounds : public CGameComponent
{
public:
    static constexpr uint16_t kEventSound = SEntitySoundEvent::kId;
    static constexpr int32_t kMessageFeedback = 187;     // 48 bytes
    static constexpr int32_t kMessageRagdoll = 112;      // draw: SRagdollLaunch
    static constexpr int32_t kMessageHeadExplode = 49;   // draw, no payload
    static constexpr int32_t kMessageCutFirst = 50;      // draw 50..53: body parts, no payload
    static constexpr float kMinDistance = 600.0f;
    static constexpr float kAttenuation = 1.5f;
    static constexpr float kShakeSeconds = 0.3f;
    static constexpr float kShakeIntensity = 20.0f;

    // Message 112's record.
    struct SRagdollLaunch
    {
        int32_t nFirst = 0;
        int32_t nSecond = 0;
        float fForce = 20.0f;
        float fTime = 0.5f;
        float afDirection[3] = {0.0f, 0.0f, 0.0f};
    };
    static_assert(sizeof(SRagdollLaunch) == 28, "message 112's record");

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
    };

    CGameComponent_Sounds();
    // The services from here on (null: none); they outlive every entity.
    static void SetServices(const SEntitySoundServices* pServices);
};
