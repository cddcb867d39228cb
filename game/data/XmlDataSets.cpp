#include "game/data/XmlDataSets.h"

#include "platform/CallTrace.h"

CWeaponAnimSetsXML::CWeaponAnimSetsXML()
{
    TraceCall("CWeaponAnimSetsXML::CWeaponAnimSetsXML");
}

CMeleeCombosXML::CMeleeCombosXML()
{
    TraceCall("CMeleeCombosXML::CMeleeCombosXML");
}

CFinishMovesXML::CFinishMovesXML()
{
    TraceCall("CFinishMovesXML::CFinishMovesXML");
}

CGameDataXML::CGameDataXML()
{
    TraceCall("CGameDataXML::CGameDataXML");
}

CPersoApparenceXML::CPersoApparenceXML()
{
    TraceCall("CPersoApparenceXML::CPersoApparenceXML");
}

CAchievementsInfoXML::CAchievementsInfoXML()
{
    TraceCall("CAchievementsInfoXML::CAchievementsInfoXML");
}
