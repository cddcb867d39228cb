#pragma once
// Threads, events, mutexes and semaphores of the engine: the interfaces of the platform layer, made only
// through CKelvarThread::Create, CKelvarEvent::Create, CKelvarMutex::Create and CKelvarSemaphore::Create.
#include "platform/process/KelvarThread.h"
