// The desktop program on Linux; the Windows program is host/win32/main.cpp.
#include "linux/program.h"

int main(int argc, char **argv) { return tamsel::host::runHost(argc, argv); }
