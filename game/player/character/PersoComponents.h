#pragma once
// The player character's own components, attached by its constructor in a fixed order beside the
// inventory, network and camp components it shares with others. Each grows with the behaviour of its
// kind; until then it carries its kind and, where it is given one, the player it belongs to. Main thread.
#include <cstdint>
#include <functional>

#include "game/entities/entity/GameComponent.h"
#include "game/player/presentation/HitFlash.h"

class CPersonnage;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
class XMLNode;
}

// Messages 130 and 131 (save and load) of a component that keeps saved state: true for them with a
// document, which is handed out with the element given (null: the document's top level).
bool IsSaveXmlMessage(int32_t nId, void* pPayload, int32_t nLength, tinyxml2::XMLDocument** ppDoc,
                      tinyxml2::XMLElement** ppParent);
// Messages 130 and 131 handed to the component's save or load with the document and element they carry;
// false (nothing called) for any other message.
bool HandleSaveXmlMessage(int32_t nId, void* pPayload, int32_t nLength,
                          const std::function<void(tinyxml2::XMLDocument&, tinyxml2::XMLElement*)>& save,
                          const std::function<void(tinyxml2::XMLDocument&, tinyxml2::XMLElement*)>& load);
// The element appended as the parent's last child (the document's when the parent is null).
void AppendSaveElement(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent, tinyxml2::XMLElement* pElement);

// A player component that knows its player.
class CPersoComponent : public CGameComponent
{
public:
    CPersoComponent(int32_t nKind, CPersonnage* pPlayer, CGC_DrawInterface* pDraw = nullptr,
                    CGC_GameplayInterface* pGameplay = nullptr)
        : CGameComponent(nKind, pGameplay, pDraw), m_pPlayer(pPlayer)
    {
    }
    CPersonnage* GetPlayer() const { return m_pPlayer; }

private:
    CPersonnage* m_pPlayer;
};

// The player's entity network events and gameplay messages. The gameplay half takes the events addressed
// to the player (hits, building placement, revival, chat, item pickups, rewards, quest results, kills made
// by this player on other peers, the state sync of a newly activated player) and the gameplay messages of
// its entity; the presentation half takes the presentation events (sounds, the hit flash, the flashlight,
// the clock and the level number) and runs the hit flash. Records are read by their declared layout: a
// payload shorter than its record is dropped with a log line; unknown ids are ignored. Main thread.
class CPersoComponent_NetworkEvent : public CPersoComponent
{
public:
    // Events of the gameplay half.
    enum EEvent : uint16_t
    {
        e_Event_Hit = 1,
        e_Event_Flashlight = 14,
        e_Event_Blast = 113, // a 12-byte point and the strength (float), from the player's owner
        e_Event_OpenPlacement = 251,
        e_Event_PlacementRequest = 252,
        e_Event_PlacementAnswer = 253,
        e_Event_EndTalk = 254,
        e_Event_Revived = 255,
        e_Event_CampBuildingNews = 256,
        e_Event_PlayerNews = 257,
        e_Event_PlacingNotice = 258,
        e_Event_Chat = 259,
        e_Event_ItemEffect = 260,
        e_Event_Activated = 267,
        e_Event_Save = 268,
        e_Event_ItemUse = 294,
        e_Event_ItemPickedUp = 295,
        e_Event_ItemUseOther = 298,
        e_Event_Points = 309,
        e_Event_QuestResult = 310,
        e_Event_Screen11 = 312,
        e_Event_TrackerItem = 316,
        e_Event_AnnounceItems = 320,
        e_Event_Screen17 = 326,
        e_Event_MultiChest = 336,
        e_Event_MultiChestValue = 337,
        e_Event_KilledEntity = 341,
    };
    // Events of the presentation half.
    enum EDrawEvent : uint16_t
    {
        e_DrawEvent_Sound = 5,
        e_DrawEvent_HitFeedback = 12,
        e_DrawEvent_Clock = 175,
        e_DrawEvent_Level = 177,
    };
    // Gameplay messages.
    enum EMessage : int32_t
    {
        e_Message_RemoveItem = 79,
        e_Message_LevelUp = 126,
        e_Message_Tutorial = 145,
        e_Message_EndClimb = 156,
        e_Message_FireFeedback = 169,
        e_Message_LeaveBusyStates = 170,
    };
    static constexpr float kMaxBlastStrength = 10.0f; // a blast lasts its strength in seconds

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        // Puts a picked-up weapon or its ammunition in a free slot of the equipment (item database index).
        void AutoEquipPickedItem(int32_t nIndex);
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        void Reset() override;
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        // The player's hit flash, on the player's character instance.
        const SHitFlash& GetFlash() const { return m_Flash; }

    private:
        // Event 5: a sound at a point.
        void PlaySound(const void* pData, int32_t nLength);
        SHitFlash m_Flash;
    };

    CPersoComponent_NetworkEvent();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
};

// The replicated animation state (PersoAnimState.h): the gameplay half packs what the owner's animation
// player plays every frame; the record travels as the component's state, its length given by its mask;
// the presentation half of a remote copy plays it on the copy's character instance and answers the
// replicated action state (message 150). A record whose length disagrees with its mask or with what was
// received is dropped with a log line. Nothing here allocates. Main thread.
class CPersoComponent_NetworkObject : public CPersoComponent
{
public:
    static constexpr int32_t kMessageActionState = 150; // {state byte out}
    static constexpr uint16_t kEventRestart = 126;      // row 0 of a remote copy starts over

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void Update() override;
        const uint8_t* GetRecord() const { return m_aRecord; }
        int32_t GetLength() const { return m_nLength; }

    private:
        uint8_t m_aRecord[106] = {};
        int32_t m_nLength = 0;
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        explicit CDrawClass(const CGameplayClass* pGameplay);
        void Reset() override;
        void Deactivate() override;
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        // The length the received record's mask asks for, -1 (logged) when it is not a record.
        int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp) override;
        int32_t ReadState(const void* pSrc, int32_t nLeft) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        const uint8_t* GetRecord() const { return m_aRecord; }
        int32_t GetLength() const { return m_nLength; }
        bool IsRestartPending() const { return m_bRestart != 0; }

    private:
        const CGameplayClass* m_pGameplay;
        uint8_t m_aRecord[106] = {};
        int32_t m_nLength = 0;
        uint8_t m_bRestart = 0;
    };

    explicit CPersoComponent_NetworkObject(CPersonnage* pPlayer);
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
};

// The part of a player's look that other peers need to draw it, 112 bytes replicated as the component's
// state: the item shown in each of the 32 equipment slots, the modules of the weapons, the attach points
// of the two weapon slots, the in-hands slot, the aim code with its load state and the animation of the
// weapon in the hands. The owner fills it every frame; remote copies rebuild their equipment meshes and
// the weapon's animation from it. An item outside the game database shows nothing; an aim-code index
// outside the codes selects the firearms code. Main thread.
// Little-endian on the wire, in the order of the fields.
struct SArmorWeaponBlock
{
    static constexpr int32_t kBytes = 112;
    static constexpr int32_t kSlots = 32;
    static constexpr int32_t kModules = 5;
    static constexpr uint8_t kAimCodeBits = 0x1F;
    static constexpr int32_t kCounterShift = 5;
    int16_t anItems[kSlots];           // game-database index shown in each slot, -1 none
    int16_t anModules[3][kModules];    // slots 9, 10 and 30 (the in-hands slot)
    uint8_t nAttachPoint9;
    uint8_t nAttachPoint10;
    int8_t nInHands;
    uint8_t nLoadState;
    uint8_t nAimCodeAndCounter;        // bits 0-4 aim-code index, 5-7 weapon-animation change counter
    uint8_t nUnused99;
    int16_t nAnim;                     // row 0 of the weapon mesh in the hands, -1 none
    int16_t nAnimSpeed;                // x 10,000
    uint8_t bAnimLoop;
    uint8_t nUnused105;
    int16_t nQueuedAnim;
    int16_t nQueuedSpeed;
    uint8_t bQueuedLoop;
    uint8_t nUnused111;
    int32_t GetAimCode() const { return nAimCodeAndCounter & kAimCodeBits; }
    int32_t GetCounter() const { return nAimCodeAndCounter >> kCounterShift; }

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, anItems);
        Get(in, anModules);
        Get(in, nAttachPoint9);
        Get(in, nAttachPoint10);
        Get(in, nInHands);
        Get(in, nLoadState);
        Get(in, nAimCodeAndCounter);
        Get(in, nUnused99);
        Get(in, nAnim);
        Get(in, nAnimSpeed);
        Get(in, bAnimLoop);
        Get(in, nUnused105);
        Get(in, nQueuedAnim);
        Get(in, nQueuedSpeed);
        Get(in, bQueuedLoop);
        Get(in, nUnused111);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, anItems);
        Put(out, anModules);
        Put(out, nAttachPoint9);
        Put(out, nAttachPoint10);
        Put(out, nInHands);
        Put(out, nLoadState);
        Put(out, nAimCodeAndCounter);
        Put(out, nUnused99);
        Put(out, nAnim);
        Put(out, nAnimSpeed);
        Put(out, bAnimLoop);
        Put(out, nUnused105);
        Put(out, nQueuedAnim);
        Put(out, nQueuedSpeed);
        Put(out, bQueuedLoop);
        Put(out, nUnused111);
    }
};
static_assert(sizeof(SArmorWeaponBlock) == 112, "the replicated settings block is 112 bytes");

class CPersoComponent_ArmorAndWeaponSettings : public CPersoComponent
{
public:
    static constexpr int32_t kMessageSlotItem = 155; // SSlotItemQuery
    struct SSlotItemQuery
    {
        int32_t nSlot = -1;
        int16_t nItem = -1;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void Reset() override;
        // Fills the block from the owner's equipment.
        void Update() override;
        const SArmorWeaponBlock& GetBlock() const { return m_Block; }

    private:
        SArmorWeaponBlock m_Block;
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        void Reset() override;
        // Remote copies: the equipment meshes and the weapon's animation rebuilt from the block.
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        // Event 43 (the shooter's weapon type, 4 bytes): a remote copy shows the shot's muzzle flash; the
        // shooter's own peer showed it with the shot. A short payload is dropped, logged.
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        const SArmorWeaponBlock& GetBlock() const { return m_Block; }
        SArmorWeaponBlock& GetBlock() { return m_Block; }
        int32_t GetAppliedCounter() const { return m_nAppliedCounter; }

    private:
        void ApplyWeaponAnimation(CPersonnage& player);
        SArmorWeaponBlock m_Block;
        int32_t m_nAppliedCounter = -2;
    };

    explicit CPersoComponent_ArmorAndWeaponSettings(CPersonnage* pPlayer);
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
    // The load state of the player's aim code as the player's own peer sees it (gameplay half for the
    // owner, the received block elsewhere).
    int32_t GetLoadState(bool bOwner) const;
};

// One potion whose effect or cooldown runs on the character.
struct SPotionBuff
{
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kRunning = 1;
    static constexpr int32_t kCooldown = 2;
    int32_t nStatus = kFree;
    float fTime = 0.0f;  // seconds left of the current phase
    int32_t nItem = -1;  // the potion's object record
    bool IsRunning() const { return nStatus == kRunning; }
};

// The potions running on the character, in the order they were drunk (gameplay half only, not
// replicated): the stat calculator combines the values of every running one into the character's stats.
class CPersoComponent_Potion : public CPersoComponent
{
public:
    static constexpr int32_t kMaxBuffs = 64;
    static constexpr int32_t kMessageStart = 144; // {item int32 in, accepted byte out}, 8 bytes
    static constexpr const char* kSaveElement = "buffs";

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        void Reset() override;
        // Each phase counts down by the frame time; a finished effect starts its cooldown (when the potion
        // has one), a finished cooldown frees the entry; free entries leave the list, the order kept.
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        // Starts the potion's effect: a running entry of a potion without cooldown starts over; one with a
        // cooldown, or a full list, refuses.
        bool Start(int32_t nItem);
        int32_t GetCount() const { return m_nCount; }
        const SPotionBuff& GetBuff(int32_t n) const { return m_aBuffs[n]; }
        // Messages 130 and 131: the "buffs" element of the character save, one "b" per potion in use
        // ("item" its code name, "status", "time" the phase's remaining seconds); a load clears the list
        // first, skips unknown items and keeps the first 64.
        void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLNode& parent) const;
        void Load(const tinyxml2::XMLNode& parent);

    private:
        SPotionBuff m_aBuffs[kMaxBuffs];
        int32_t m_nCount = 0;
    };

    CPersoComponent_Potion();
    const CGameplayClass* GetBuffs() const { return static_cast<const CGameplayClass*>(GetGameplay()); }
};
