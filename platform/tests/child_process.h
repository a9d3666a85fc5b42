#pragma once
// Running another program from a test: started from an argument vector, never through a
// shell, with its standard output and error captured.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace varnola::testing {

struct ChildRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;  // stdout and stderr, interleaved as written
};

// Starts argv[0] with `argv`; its stdout and stderr go to out_fd. `in_child` runs in the
// child before the program starts (to drop privileges, say); when it returns false the child
// ends with status 126, and with 127 when the program cannot be started. Returns the pid,
// or -1 when no child could be made.
inline pid_t start_child(const std::vector<std::string>& argv, int out_fd,
                         const std::function<bool()>& in_child = {}) {
    // The argument vector is made before the fork: the child of a threaded process should
    // do no more than it must before exec.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_fd, 1);
        ::dup2(out_fd, 2);
        if (in_child && !in_child()) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Runs argv to its end. The output goes to a temporary file rather than a pipe, so a
// descendant that keeps the output open cannot keep the test waiting.
inline ChildRun run_child(const std::vector<std::string>& argv,
                          const std::function<bool()>& in_child = {}) {
    char name[] = "/tmp/varnola-child-out-XXXXXX";
    const int fd = ::mkstemp(name);
    ChildRun r;
    if (fd < 0) return r;
    const pid_t pid = start_child(argv, fd, in_child);
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    ::close(fd);
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    ::unlink(name);
    return r;
}

}  // namespace varnola::testing
