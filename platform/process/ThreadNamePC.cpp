/*
 * Sets the calling thread's system name.
 */
#include "platform/process/ThreadName.h"

#include <pthread.h>

#include <cstring>

void NameCurrentThread(const char* pName)
{
    if (!pName)
        return;
    char sOsName[16];
    std::strncpy(sOsName, pName, sizeof(sOsName) - 1);
    // strncpy writes no terminator when pName has 15 or more characters.
    sOsName[sizeof(sOsName) - 1] = '\0';
    pthread_setname_np(pthread_self(), sOsName);
}
