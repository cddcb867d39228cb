/*
 * Stores the ambient music mode and counts the frame updates in one instance, built on the first
 * call of Get.
 */
#include "game/entities/AmbientMusic.h"

#include "platform/CallTrace.h"

CAmbientMusic& CAmbientMusic::Get()
{
    static CAmbientMusic s_Music; // main thread
    return s_Music;
}

void CAmbientMusic::SetMode(int32_t nMode)
{
    TraceCall("CAmbientMusic::SetMode");
    m_nMode = nMode;
}

void CAmbientMusic::Update(float)
{
    TraceCall("CAmbientMusic::Update");
    ++m_nUpdates;
}
