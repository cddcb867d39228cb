# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/platform
# Build directory: /work/wt/a3/build-rel/tests/platform
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/platform/test_platform[1]_include.cmake")
