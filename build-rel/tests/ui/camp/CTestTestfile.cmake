# CMake generated Testfile for 
# Source directory: /work/wt/a3/tests/ui/camp
# Build directory: /work/wt/a3/build-rel/tests/ui/camp
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
