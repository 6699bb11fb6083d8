// The desktop program: hands over to the app's start-up and returns its exit code.
#include "app/app_main.h"

int main(int argc, char **argv) { return tamsel::runApp(argc, argv); }
