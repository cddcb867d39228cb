#pragma once
// The XML data sets made at start-up, in their order: weapon animation sets, melee combos, finishing
// moves, the game database, character appearances and achievements. Finishing moves, appearances and
// achievements record their construction until their readers come.
#include "game/data/GameDataXML.h"
#include "game/data/MeleeCombos.h"
#include "game/data/WeaponAnimSets.h"

class CFinishMovesXML
{
public:
    CFinishMovesXML();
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
