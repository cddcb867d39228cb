# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/engine/scene
# Build directory: /work/wt/a3/build-rel/tests/engine/scene
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/engine/scene/test_scene[1]_include.cmake")
