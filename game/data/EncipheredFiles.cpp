#include "game/data/EncipheredFiles.h"

namespace
{
bool s_bEnciphered = false; // main thread
} // namespace

void SetEncipheredFileMode(bool bOn)
{
    s_bEnciphered = bOn;
}

bool IsEncipheredFileMode()
{
    return s_bEnciphered;
}
