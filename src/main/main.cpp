#include "main/app.h"

int main(int argc, char** argv) { return zr::run_app(argc, argv); }
