/*
 * Hands the arguments over unconverted; the result becomes the exit status.
 */
#include "program.h"

int main(int argc, char *argv[]) { return osmira::runProgram(argc, argv); }
