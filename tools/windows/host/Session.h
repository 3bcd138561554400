#pragma once

#include "HostObjects.h"

/** Drives one instance from the factory as a DAW does: describe, create and connect,
    parameters, buses, processing, bypass, state, editor, tear-down. */
void runSession (IPluginFactory* factory, bool expectSignal);

/** Lets the host's message loop run for a moment, as a DAW's would between calls. */
void pumpMessages (DWORD milliseconds);
