#pragma once
// Start-up: the placed fires and wells read the day-and-night clock and borrow their lights from the
// level's effect light pool through the services installed here. Main thread.
void InstallFireServices();
