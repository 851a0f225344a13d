/*
 * Passes the program's arguments straight to cmd::main_entry and returns its result as the exit
 * code.
 */
#include "command/interp.h"

int main(int argc, char** argv) { return cmd::main_entry(argc, argv); }
