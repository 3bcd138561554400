#pragma once

#include <string>
#include <vector>

// Runs a program (the test host) with an argument vector, never through a shell,
// and collects what it printed and how it ended.

struct HostRun
{
    int exitCode = -1;          // the exit status, or 128 + signal number if it was killed
    std::string out, err;

    /** The output lines that start with "key:", with the key and the padding removed. */
    std::vector<std::string> values (const std::string& key) const;
    /** The first such value, or an empty string. */
    std::string value (const std::string& key) const;
};

/** Runs `program` with `arguments` (argv[1..]) and waits for it; exitCode is -1 if it could not start. */
HostRun runProgram (const std::string& program, const std::vector<std::string>& arguments);
