# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/net
# Build directory: /work/wt/a3/build-rel/tests/net
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/net/test_net[1]_include.cmake")
