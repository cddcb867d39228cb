#pragma once
// The XML data sets made at start-up, in their order: weapon animation sets, melee combos, finishing
// moves, the game database, character appearances and achievements.
#include "game/data/AchievementsInfo.h"
#include "game/data/FinishMoves.h"
#include "game/data/GameDataXML.h"
#include "game/data/MeleeCombos.h"
#include "game/data/PersoApparence.h"
#include "game/data/WeaponAnimSets.h"
