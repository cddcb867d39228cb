/*
 * Keeps one process-wide options object, built on the first call.
 */
#include "app/PlayerOptions.h"

SPlayerOptions& GetPlayerOptions()
{
    static SPlayerOptions s_options;
    return s_options;
}
