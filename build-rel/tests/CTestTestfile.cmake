# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests
# Build directory: /work/wt/a3/build-rel/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("platform")
subdirs("engine/foundation")
subdirs("engine/scene")
subdirs("engine/render")
subdirs("engine/media")
subdirs("net")
subdirs("online")
subdirs("game/entities")
subdirs("game/data")
subdirs("game/levels")
subdirs("game/player")
subdirs("game/npc")
subdirs("game/camp")
subdirs("game/fx")
subdirs("ui/framework")
subdirs("ui/hud")
subdirs("ui/frontend")
subdirs("ui/camp")
subdirs("app")
subdirs("tools")
