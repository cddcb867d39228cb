# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/engine/render
# Build directory: /work/wt/a3/build-rel/tests/engine/render
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/engine/render/test_render[1]_include.cmake")
