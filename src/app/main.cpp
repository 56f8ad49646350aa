/*
 * Entry point: hands the arguments to QuorbelApp::main and returns its exit code.
 */
#include "app/QuorbelApp.h"

int main(int argc, char** argv)
{
    return QuorbelApp::main(argc, argv);
}
