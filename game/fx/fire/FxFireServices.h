#pragma once
// Start-up: the placed fires and wells read the day-and-night clock and the weather's rain, borrow their
// lights from the level's effect light pool, and release their flame, haze and spark sprites and draw their
// flame strips and glow through the services installed here. Main thread.
void InstallFireServices();
