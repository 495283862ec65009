# The demo's runner: starts the launcher, prints and dismisses any dialog it
# shows after a short time, and prints its full exit code.
starter_standin_program(demo_runner ${CMAKE_SOURCE_DIR}/demo/runner/demo_runner.cpp)
