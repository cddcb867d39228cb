#pragma once
// The warning viewer's view of the application: its thirteen warnings made, the busy flag the save and
// load warnings hold set on the main game object, the save transfer's progress shown as the text warning
// (text 0x1020000 then " % 3d%%") while the transfer is busy and the save warning is not up, and an
// achievement the platform does not know shown as the text warning. Main thread, once the main game
// exists; uninstalling gives the achievement check its previous handler back.

void InstallWarningViewer();
void UninstallWarningViewer();
