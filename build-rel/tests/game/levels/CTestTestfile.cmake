# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/game/levels
# Build directory: /work/wt/a3/build-rel/tests/game/levels
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/game/levels/test_levels[1]_include.cmake")
