// The data builder's command line. A fatal error of the engine ends the program: its message is already
// on standard error (the engine's log goes there without a platform log), and the exit code is 1.
#include "engine/core/GameShell.h"
#include "tools/ashdata/AshdataCommands.h"

#include <cstdio>
#include <cstdlib>

namespace {

class AshdataFatalShell : public qel::GameShell {
public:
    int ShowFailDialog(const char*, int) override {
        fflush(stdout);
        fflush(stderr);
        std::_Exit(1);
    }
};

} // namespace

int main(int argc, char** argv) {
    static AshdataFatalShell shell;
    qel::SetGameShell(&shell);
    return ashdata::RunAshdata(argc, argv, stdout, stderr);
}
