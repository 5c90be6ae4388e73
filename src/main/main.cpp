/*
 * Runs the app and ends the process with its exit code.
 */
#include "main/app.h"

int main(int argc, char** argv) { zr::exit_process(zr::run_app(argc, argv)); }
