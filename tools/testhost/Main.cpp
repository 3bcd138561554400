/*
 * Entry point of the test host: it parses the arguments into HostOptions and answers help before
 * JUCE starts. Otherwise it starts JUCE's GUI support and hands over to the info, editor or render
 * command. Usage errors exit with 2, HostError exits with 1, and otherwise the command's own
 * result is returned.
 */
#include "Commands.h"

#include <juce_events/juce_events.h>

#include <cstdio>

void pumpMessages (int milliseconds)
{
    // Runs the message loop for the given time so timers and window events get handled; the menu
    // and render code call this wherever a DAW's message thread would get time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

int main (int argc, char* argv[])
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    HostOptions options;

    try
    {
        options = parseCommandLine (arguments);
    }
    catch (const UsageError& error)
    {
        std::fprintf (stderr, "murmelio_host: %s (see murmelio_host --help)\n", error.what());
        return 2;
    }

    if (options.command == HostOptions::Command::help)
    {
        std::fputs (helpText(), stdout);
        return 0;
    }

    // The plug-in is created, prepared and (like in an offline bounce) processed on this, the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        switch (options.command)
        {
            case HostOptions::Command::info:    return runInfo (options);
            case HostOptions::Command::editor:  return runEditor (options);
            case HostOptions::Command::render:
            case HostOptions::Command::help:    break;
        }
        // Render falls out of the switch to reach this line, and help never gets here because it
        // returned above.
        return runRender (options);
    }
    catch (const UsageError& error)
    {
        std::fprintf (stderr, "murmelio_host: %s (see murmelio_host --help)\n", error.what());
        return 2;
    }
    catch (const HostError& error)
    {
        std::fprintf (stderr, "murmelio_host: error: %s\n", error.what());
        return 1;
    }
}
