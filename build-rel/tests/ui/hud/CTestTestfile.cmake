# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/ui/hud
# Build directory: /work/wt/a3/build-rel/tests/ui/hud
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
