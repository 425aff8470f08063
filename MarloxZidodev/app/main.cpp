// The process entry: the dispatcher chooses between the window and the command-line modes.
#include "app/LaunchMode.h"

int main(int argc, char** argv) { return marlox::zidodev::runLaunchMode(argc, argv); }
