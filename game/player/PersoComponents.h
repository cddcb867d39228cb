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
    CPersoComponent(int32_t nKind, CPersonnage* pPlayer, CGC_DrawInterface* pDraw = nullptr)
        : CGameComponent(nKind, nullptr, pDraw), m_pPlayer(pPlayer)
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

class CPersoComponent_Potion : public CPersoComponent
{
public:
    CPersoComponent_Potion() : CPersoComponent(e_ComponentKind_Potion, nullptr) {}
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

class CPersoComponent_Apparence : public CPersoComponent
{
public:
    explicit CPersoComponent_Apparence(CPersonnage* pPlayer) : CPersoComponent(e_ComponentKind_Apparence, pPlayer) {}
};

class CPersoComponent_ItemsLog : public CPersoComponent
{
public:
    CPersoComponent_ItemsLog() : CPersoComponent(e_ComponentKind_Generic, nullptr) {}
};
