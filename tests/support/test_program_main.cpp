// The program for end-to-end tests: the shipped program's code, with its servers taken from the
// environment when ZR_TEST_BACKEND_URL or ZR_TEST_STORE_URL are set, so that a test can run it
// against loopback servers.
#include <cstdlib>

#include "main/app.h"

int main(int argc, char** argv) {
    zr::AppAddresses addresses = zr::AppAddresses::compiled_in();
    if (const char* url = std::getenv("ZR_TEST_BACKEND_URL")) addresses.backend_url = url;
    if (const char* url = std::getenv("ZR_TEST_STORE_URL")) addresses.store_url = url;
    zr::exit_process(zr::run_app(argc, argv, addresses));
}
