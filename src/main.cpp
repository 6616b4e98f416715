#include "shell/run.h"

int main(int argc, char** argv) { return voxlane::shell::run(argc, argv); }
