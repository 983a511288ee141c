// The data builder's command line.
#include "tools/ashdata/AshdataCommands.h"

#include <cstdio>

int main(int argc, char** argv) {
    ashdata::InstallFatalExit();
    return ashdata::RunAshdata(argc, argv, stdout, stderr);
}
