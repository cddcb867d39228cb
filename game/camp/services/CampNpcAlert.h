#pragma once
// Alerting the NPCs around a point of the camp (a container's alarm, a bait's pulse): every living NPC
// listed as a character within the radius is sent the aggro event.
struct SAggroEvent;

namespace CampNpcAlert
{

// Sends aggro to each living NPC (entity types kEntityTypeNpcFirst..kEntityTypeNpcLast) nearer than fRadius
// to afCentre.
void SendAround(const float afCentre[3], float fRadius, const SAggroEvent& aggro);

} // namespace CampNpcAlert
