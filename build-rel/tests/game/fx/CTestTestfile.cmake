# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/game/fx
# Build directory: /work/wt/a3/build-rel/tests/game/fx
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/game/fx/test_fx[1]_include.cmake")
