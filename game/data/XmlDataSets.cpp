/*
 * Holds the constructors of three data sets; their bodies only trace the call and read no file.
 */
#include "game/data/XmlDataSets.h"

#include "platform/CallTrace.h"

CFinishMovesXML::CFinishMovesXML()
{
    TraceCall("CFinishMovesXML::CFinishMovesXML");
}

CPersoApparenceXML::CPersoApparenceXML()
{
    TraceCall("CPersoApparenceXML::CPersoApparenceXML");
}

CAchievementsInfoXML::CAchievementsInfoXML()
{
    TraceCall("CAchievementsInfoXML::CAchievementsInfoXML");
}
