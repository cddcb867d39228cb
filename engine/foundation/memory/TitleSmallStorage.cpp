#include "engine/foundation/memory/TitleSmallStorage.h"

CTitleSmallStoragePC* CTitleSmallStoragePC::Create(CTitleSmallStoragePC** ppOut)
{
    CTitleSmallStoragePC* p = new CTitleSmallStoragePC();
    if (ppOut)
        *ppOut = p;
    return p;
}
