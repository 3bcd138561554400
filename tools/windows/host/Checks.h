#pragma once

// The host's results: one line per check, and the closing "N passed, N failed, N skipped".

#include <string>

bool check (bool ok, const std::string& what);
void skip (const std::string& what);
void summary();
int failures();

/** Turns a crash inside the module into a failing run instead of Wine's crash handling. */
void failOnUnhandledExceptions();
