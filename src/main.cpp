#include "shell/run.h"

// VOXLANE_LOCAL_SERVICE: the command of the local service a build for it starts ("" for none).
int main(int argc, char** argv) { return voxlane::shell::run(argc, argv, VOXLANE_LOCAL_SERVICE); }
