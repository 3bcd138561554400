#pragma once

#include "CommandLine.h"

// Each command returns the process's exit status and reports problems by throwing HostError.
int runInfo (const HostOptions& options);
int runRender (const HostOptions& options);
int runEditor (const HostOptions& options);

/** Lets the message thread run for a moment, as a DAW's would between audio blocks. */
void pumpMessages (int milliseconds);
