// tavrelin-cli whose exports always write through a hidden named temporary,
// the way taken where the file system has no O_TMPFILE, so tests can watch
// that way on any file system.
#include "app/cli_console.h"

int main(int argc, char** argv) {
    const auto media = tavrelin::makeMediaServices({.namedTemporaryOnly = true});
    return tavrelin::runConsole(argc, argv, *media);
}
