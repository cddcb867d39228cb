#pragma once
// The XML data sets made at start-up: weapon animation sets, melee combos, finishing moves, the game
// database, character appearances and achievements. Their contents come later; until then each records
// its construction.

class CWeaponAnimSetsXML
{
public:
    CWeaponAnimSetsXML();
};

class CMeleeCombosXML
{
public:
    CMeleeCombosXML();
};

class CFinishMovesXML
{
public:
    CFinishMovesXML();
};

class CGameDataXML
{
public:
    CGameDataXML();
};

class CPersoApparenceXML
{
public:
    CPersoApparenceXML();
};

class CAchievementsInfoXML
{
public:
    CAchievementsInfoXML();
};
