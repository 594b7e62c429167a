#include "app/StopSignals.h"

#include <signal.h>

#include <initializer_list>

namespace quorin {
namespace {

volatile sig_atomic_t gReceived = 0;

void OnStopSignal(int signal) { gReceived = signal; }

}  // namespace

void StopSignals::Install() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler goes after its first signal: the next one of its kind ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignals::Received() { return gReceived; }

int StopSignals::ExitStatus() { return gReceived == SIGINT ? 130 : 0; }

const char* StopSignals::Name(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace quorin
