// tavrelin-cli: the batch of the desktop app, driven from a console.
#include "app/cli_console.h"

int main(int argc, char** argv) { return tavrelin::runConsole(argc, argv, tavrelin::defaultMediaServices()); }
