#pragma once

namespace quorin {

// SIGTERM, SIGINT and SIGHUP end a run at its next frame rather than at once: the launcher
// asks the frame loop to quit, the world is taken down in its order, the summary is printed
// and the progress is as last saved. A second signal of the kind ends the program at once,
// for a game stuck in its teardown. The window's SDL is told to leave these signals alone, so
// they mean the same in a window and headless.
//
// A run ended so exits with 0, the run having ended as asked, except SIGINT (Ctrl-C), which
// exits with 130 as shells expect of an interrupted program, so a script that runs the game
// stops too.
class StopSignals {
public:
    static void Install();
    // The signal received, 0 while none has come.
    static int Received();
    // The exit status for the signal received (0 or 130).
    static int ExitStatus();
    // "SIGTERM", "SIGINT" or "SIGHUP".
    static const char* Name(int signal);
};

}  // namespace quorin
