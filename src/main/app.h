// The whole program: start-up, the automation modes, the main loop and the orderly shutdown.
//
//   int main(int argc, char** argv) { zr::exit_process(zr::run_app(argc, argv)); }
//
// Main thread only.
#pragma once

#include <string>

namespace zr {

// The servers the program talks to, each as scheme and host without a trailing "/".
struct AppAddresses {
    std::string backend_url;
    std::string store_url;

    // The compiled-in addresses, the only ones the shipped program uses.
    static AppAddresses compiled_in();
};

// Ends the process with `status` once the standard streams are flushed, without running the
// destructors of static objects: detached threads (poster workers, the category prefetch, input
// readers) may still be using them, and they end with the process. The flush takes the lock of
// every stdio stream, so no thread may keep one locked while it waits; that is why the terminal
// reader reads standard input's descriptor and not its FILE.
[[noreturn]] void exit_process(int status);

// Runs the program with its process arguments; returns the exit status (0 on every orderly end).
// Its first step opens "/dev/null" onto any standard descriptor the program was started without.
int run_app(int argc, char** argv);
// The same against other servers: test builds point it at loopback servers.
int run_app(int argc, char** argv, const AppAddresses& addresses);

}  // namespace zr
