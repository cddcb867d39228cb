#pragma once
// The warning viewer's view of the application: its thirteen warnings made, the busy flag the save and
// load warnings hold set on the main game object, and the save transfer's progress shown as the text
// warning (text 0x1020000 then " % 3d%%") while the transfer is busy. Main thread, once the main game
// exists.

void InstallWarningViewer();
void UninstallWarningViewer();
