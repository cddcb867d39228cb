#pragma once
// What the placed objects' level-wide lists share: each is singly linked through a member of its class,
// newest first, and dropped whole when the level's instances are destroyed together. Also the treatment
// of large invisible volumes. Main thread.
#include <cstdint>

class CInstance_Game;

namespace levellists
{
// Puts the item at the head unless it is listed already (the flag says so and becomes true).
template <class T>
void Join(T*& pHead, T* pItem, T* T::*pNext, bool* pListed)
{
    if (*pListed)
        return;
    *pListed = true;
    pItem->*pNext = pHead;
    pHead = pItem;
}

template <class T>
void Unlink(T*& pHead, T* pItem, T* T::*pNext)
{
    for (T** pp = &pHead; *pp; pp = &((*pp)->*pNext))
        if (*pp == pItem)
        {
            *pp = pItem->*pNext;
            return;
        }
}

template <class T>
int32_t Count(const T* p, T* T::*pNext)
{
    int32_t n = 0;
    for (; p; p = p->*pNext)
        ++n;
    return n;
}
} // namespace levellists

// A large invisible volume (a virtual spawner, a sound environment) keeps its placed scale x 200 as its
// extents and takes a scale too small to draw; one whose up axis leans (vertical part below 0.8) measures
// distances to its sides wrongly and is written to the screen log.
void TakeVolumeExtents(CInstance_Game& volume, float* pExtents3);
