#pragma once
// The test shells' common base: every hook of the chat polls' shell answered as a game without screens
// would (the default settings, no poll file, nothing drawn); a test overrides only what it checks.
#include <string>

#include "online/chat/ScreenlessTwitchShell.h"

class CTestTwitchShell : public CScreenlessTwitchShell
{
};
