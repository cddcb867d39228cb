# CMake generated Testfile for 
# Source directory: /work/wt/a3/bench/frame
# Build directory: /work/wt/a3/build-rel/bench/frame
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
