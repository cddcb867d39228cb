# CMake generated Testfile for 
# Source directory: /work/wt/a3/bench/jobs
# Build directory: /work/wt/a3/build-rel/bench/jobs
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
