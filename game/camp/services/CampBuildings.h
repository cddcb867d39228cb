#pragma once
// The camp's workshops and storage in the level pools. Installs the maker of the session's pooled camp
// buildings (type 2010: a CGameEntity_Building with its building, life, skills, shared 1,024-slot
// inventory, crafting and saved-status components) from here on; Uninstall takes it away again. Main
// thread only.
void InstallCampBuildingsInSession();
void UninstallCampBuildingsFromSession();
