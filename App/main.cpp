/*
 * Runs Program::Main and passes its result through Program::EndProcess.
 */
#include "App/Program.h"

int main(int argc, char** argv) { return vc::app::Program::EndProcess(vc::app::Program::Main(argc, argv)); }
