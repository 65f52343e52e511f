#pragma once

class QCoreApplication;

// Turns core dumps off for this process: it holds the database password in
// memory, and a core file would keep it on disk. Call first thing in main,
// before anything reads the settings. Programs it starts are not affected.
void keepCoreDumpsOff();

// SIGTERM (a session's logout), SIGINT and SIGHUP end the program as its
// close button does: the event loop ends, main returns 0. installEndSignals()
// takes them first thing in main, before the application object exists, so
// none is lost; endOnSignals() hands them, and one that came before, to the
// application's loop (installing them first if need be).
void installEndSignals();
void endOnSignals(QCoreApplication& app);

// Asks for the same end from any thread, a signal handler included
// (async-signal-safe). signal is the number that caused it.
void requestEnd(int signal);

// Whether an end has been asked for: from then on nothing new may wait for
// the user (no message box, no modal window).
bool endRequested();
