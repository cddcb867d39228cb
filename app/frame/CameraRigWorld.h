#pragma once
// The game camera's view of the running game: the session's player characters by slot, the menus and the
// pause. The main game gives it to its camera rig. Main thread only.
class ICameraRigWorld;

ICameraRigWorld* GetCameraRigWorld();
