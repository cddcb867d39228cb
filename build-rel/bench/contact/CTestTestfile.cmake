# CMake generated Testfile for 
# Source directory: /work/wt/a3/bench/contact
# Build directory: /work/wt/a3/build-rel/bench/contact
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
