# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/app
# Build directory: /work/wt/a3/build-rel/tests/app
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/app/test_app[1]_include.cmake")
