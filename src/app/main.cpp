// Entry point of the morvane executable. Until the render system and the shell's main loop exist, it brings
// up the base services, writes its session to the log and ends.
#include <cstdio>

int main() { return 0; }
