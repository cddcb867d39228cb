#pragma once
// The XML data sets made at start-up, in their order: weapon animation sets, melee combos, finishing
// moves, the game database, character appearances and achievements.
#include "game/data/quests/AchievementsInfo.h"
#include "game/data/combat/FinishMoves.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/characters/PersoApparence.h"
#include "game/data/combat/WeaponAnimSets.h"
