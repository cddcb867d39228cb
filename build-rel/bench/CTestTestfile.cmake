# CMake generated Testfile for 
# Source directory: /work/wt/a3/bench
# Build directory: /work/wt/a3/build-rel/bench
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("anim")
subdirs("camera")
subdirs("contact")
subdirs("foundation")
subdirs("foundation_names")
subdirs("frame")
subdirs("jobs")
subdirs("lights")
subdirs("media")
subdirs("mesh")
subdirs("physics")
subdirs("posteffects")
subdirs("render")
subdirs("scene")
subdirs("script")
subdirs("text")
