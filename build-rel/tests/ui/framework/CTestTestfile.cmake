# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/ui/framework
# Build directory: /work/wt/a3/build-rel/tests/ui/framework
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/ui/framework/test_ui_framework[1]_include.cmake")
