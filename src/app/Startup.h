#pragma once

class QApplication;
struct Settings;

// The program's start: the panel (which loads the settings into values, kept
// by the caller for the whole run), shown centred, the hidden preview store,
// the event loop. Returns 0 after a normal end, 1 when the start failed.
int runOrvanto(QApplication& app, Settings& values);
