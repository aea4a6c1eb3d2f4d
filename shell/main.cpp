// kvint50: the Kvintaris ear-training program.
#include "shell/main_window/startup.h"

int main(int argc, char** argv) { return kv::RunKvintaris(argc, argv); }
