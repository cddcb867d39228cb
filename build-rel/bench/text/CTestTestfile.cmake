# CMake generated Testfile for 
# Source directory: /work/wt/a3/bench/text
# Build directory: /work/wt/a3/build-rel/bench/text
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
