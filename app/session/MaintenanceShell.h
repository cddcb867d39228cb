#pragma once
// The screens as the maintenance notices use them: the text bank, the notification feed (menu 45) and the
// start-menu pop-up.
void InstallMaintenanceShell();
