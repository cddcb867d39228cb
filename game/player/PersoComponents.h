#pragma once
// The player character's own components, attached by its constructor in a fixed order beside the
// inventory, network and camp components it shares with others. Each grows with the behaviour of its
// kind; until then it carries its kind and, where it is given one, the player it belongs to. Main thread.
#include <cstdint>

#include "game/entities/GameComponent.h"

class CPersonnage;

enum EPersoComponentKind : int32_t
{
    e_ComponentKind_ArmorAndWeaponSettings = 38,
    e_ComponentKind_Potion = 39,
    e_ComponentKind_Apparence = 40,
};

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

class CPersoComponent_Jauges : public CPersoComponent
{
public:
    CPersoComponent_Jauges() : CPersoComponent(e_ComponentKind_Generic, nullptr) {}
};

// The player's entity network events. Its presentation half answers the activation event (the first
// update after the player got its network id) by having the dispatcher announce its next entity number.
class CPersoComponent_NetworkEvent : public CPersoComponent
{
public:
    CPersoComponent_NetworkEvent();
};

class CPersoComponent_NetworkObject : public CPersoComponent
{
public:
    explicit CPersoComponent_NetworkObject(CPersonnage* pPlayer) : CPersoComponent(e_ComponentKind_Generic, pPlayer) {}
};

class CPersoComponent_ArmorAndWeaponSettings : public CPersoComponent
{
public:
    explicit CPersoComponent_ArmorAndWeaponSettings(CPersonnage* pPlayer)
        : CPersoComponent(e_ComponentKind_ArmorAndWeaponSettings, pPlayer)
    {
    }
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

    private:
        SPotionBuff m_aBuffs[kMaxBuffs];
        int32_t m_nCount = 0;
    };

    CPersoComponent_Potion();
    const CGameplayClass* GetBuffs() const { return static_cast<const CGameplayClass*>(GetGameplay()); }
};

class CPersoComponent_Tutorials : public CPersoComponent
{
public:
    CPersoComponent_Tutorials() : CPersoComponent(e_ComponentKind_Generic, nullptr) {}
};

class CPersoComponent_TeleportBase : public CPersoComponent
{
public:
    CPersoComponent_TeleportBase() : CPersoComponent(e_ComponentKind_Generic, nullptr) {}
};

class CPersoComponent_ItemsLog : public CPersoComponent
{
public:
    CPersoComponent_ItemsLog() : CPersoComponent(e_ComponentKind_Generic, nullptr) {}
};
