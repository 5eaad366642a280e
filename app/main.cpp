/*
 * Hands the process arguments to ProcessEntry, with Program as its type argument.
 */
#include "Program.h"

int main(int argc, char** argv) { return winrt::ProcessEntry<Corvanta::Program>(argc, argv); }
