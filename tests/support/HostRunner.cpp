/*
 * Starts a program with posix_spawn, with its standard output and error sent to two pipes, and
 * reads both until each closes. It then waits for the child and records its exit code. HostRun
 * holds the captured text, and values/value pick "key: value" lines out of the standard output.
 */
#include "HostRunner.h"

#include <cerrno>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Entries left at -1 are skipped, so a pair where only one pipe was made can still be passed in.
void closeBoth (int pipe[2])
{
    for (int i = 0; i < 2; ++i)
        if (pipe[i] >= 0)
            close (pipe[i]);
}
} // namespace

std::vector<std::string> HostRun::values (const std::string& key) const
{
    std::vector<std::string> found;
    const std::string prefix = key + ":";
    size_t start = 0;

    while (start < out.size())
    {
        size_t end = out.find ('\n', start);
        if (end == std::string::npos)
            end = out.size();

        const std::string line = out.substr (start, end - start);
        // Compares only the first prefix.size() characters, so the key must open the line; a
        // shorter line never matches.
        if (line.compare (0, prefix.size(), prefix) == 0)
        {
            // Spaces after the colon are dropped; "key:" with nothing after gives an empty string.
            const size_t first = line.find_first_not_of (' ', prefix.size());
            found.push_back (first == std::string::npos ? std::string() : line.substr (first));
        }
        // Steps over the newline; a last line without one ends the loop because end equals
        // out.size().
        start = end + 1;
    }

    return found;
}

std::string HostRun::value (const std::string& key) const
{
    const auto found = values (key);
    return found.empty() ? std::string() : found.front();
}

HostRun runProgram (const std::string& program, const std::vector<std::string>& arguments)
{
    HostRun run;
    // Starting at -1 lets closeBoth tell descriptors that were never created.
    int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 };

    if (pipe (outPipe) != 0 || pipe (errPipe) != 0)
    {
        closeBoth (outPipe);
        closeBoth (errPipe);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child writes into the pipes' write ends; its copies of the read ends are closed so that
    // only the parent reads.
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, outPipe[0]);
    posix_spawn_file_actions_addclose (&actions, errPipe[0]);

    std::vector<char*> argv;
    // posix_spawn takes non-const char*; the strings outlive the call, and argv[0] is the program
    // path itself.
    argv.push_back (const_cast<char*> (program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent must drop its write ends, or read would never see end of file once the child
    // exits.
    close (outPipe[1]);
    close (errPipe[1]);

    if (spawned != 0)
    {
        close (outPipe[0]);
        close (errPipe[0]);
        run.err = "cannot start " + program;
        return run;
    }

    // Drain both pipes together so neither can fill up and stall the child.
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* sinks[2] = { &run.out, &run.err };
    int open = 2;

    while (open > 0)
    {
        // No timeout: waits as long as the child keeps a pipe open.
        if (poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        for (int i = 0; i < 2; ++i)
        {
            // POLLHUP and POLLERR count too, so a closed pipe gets read and reaches end of file.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            char chunk[4096];
            const ssize_t n = read (fds[i].fd, chunk, sizeof chunk);
            if (n > 0)
            {
                sinks[i]->append (chunk, static_cast<size_t> (n));
            }
            else if (n == 0 || errno != EINTR)
            {
                close (fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }

    // Closes what is still open when poll failed and broke out of the loop.
    for (auto& fd : fds)
        if (fd.fd >= 0)
            close (fd.fd);

    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        run.exitCode = 128 + WTERMSIG (status);

    return run;
}
