# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/engine/media
# Build directory: /work/wt/a3/build-rel/tests/engine/media
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/a3/build-rel/tests/engine/media/test_media[1]_include.cmake")
