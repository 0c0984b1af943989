// Runs a test body in a forked child, so that a crash, a hang or an exhausted
// resource fails the test instead of the test program:
//
//   ChildOptions options;
//   options.timeoutSeconds = 20;
//   options.limits = {{RLIMIT_FSIZE, 4096}};
//   const auto child = runInChild([&] { return imgop_exportgrayimage_c(...); }, options);
//   EXPECT_TRUE(child.completed());
//   EXPECT_EQ(child.value, IMGOP_FAILED);
//   EXPECT_EQ(child.err, "");
//
// The body's result (any trivially copyable value) comes back through a pipe;
// what the child writes to file descriptors 1 and 2 comes back as bytes.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace imgop_test {

// A resource limit the child sets on itself before the body runs (soft and
// hard limit alike), e.g. {RLIMIT_AS, bytes} or {RLIMIT_FSIZE, bytes}.
struct ResourceLimit {
    int resource;
    rlim_t bytes;
};

struct ChildOptions {
    unsigned timeoutSeconds = 60;  // then SIGALRM ends the child (a hang)
    // With RLIMIT_FSIZE among them the child ignores SIGXFSZ: a write past
    // the limit fails with EFBIG instead of killing the child.
    std::vector<ResourceLimit> limits;
};

// Exit status of a child whose limits could not be set.
constexpr int kChildLimitRefused = 125;

template <class T>
struct ChildOutcome {
    bool exited = false;    // ended by _exit, not by a signal
    int exitStatus = -1;    // when exited
    int signal = 0;         // the signal that ended it (SIGALRM: the timeout)
    bool reported = false;  // the body returned and its value arrived
    T value{};
    std::string out, err;   // the bytes written to file descriptors 1 and 2
    long peakRssBytes = 0;  // the child's peak resident memory (ru_maxrss)

    bool completed() const { return exited && exitStatus == 0 && reported; }
    bool timedOut() const { return signal == SIGALRM; }
};

// Sets one limit on the calling process; for limits a child computes itself.
inline bool setLimit(int resource, rlim_t bytes) {
    const rlimit limit = {bytes, bytes};
    return setrlimit(resource, &limit) == 0;
}

namespace child_detail {

inline std::string readAll(std::FILE* file) {
    std::string bytes;
    if (file == nullptr)
        return bytes;
    std::rewind(file);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

inline bool applyLimits(const std::vector<ResourceLimit>& limits) {
    for (const ResourceLimit& limit : limits) {
        if (limit.resource == RLIMIT_FSIZE)
            signal(SIGXFSZ, SIG_IGN);
        if (!setLimit(limit.resource, limit.bytes))
            return false;
    }
    return true;
}

}  // namespace child_detail

template <class Body>
auto runInChild(Body body, const ChildOptions& options = {}) -> ChildOutcome<decltype(body())> {
    using T = decltype(body());
    static_assert(std::is_trivially_copyable<T>::value, "the body's result crosses a pipe");
    ChildOutcome<T> outcome;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int fds[2];
    if (out == nullptr || err == nullptr || pipe(fds) != 0) {
        child_detail::readAll(out);
        child_detail::readAll(err);
        return outcome;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(options.timeoutSeconds);
        if (dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0 ||
            !child_detail::applyLimits(options.limits))
            _exit(kChildLimitRefused);
        const T value = body();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        _exit(write(fds[1], &value, sizeof value) == sizeof value ? 0 : 2);
    }
    close(fds[1]);
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        outcome.exited = WIFEXITED(status);
        outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        outcome.reported = read(fds[0], &outcome.value, sizeof(T)) == sizeof(T);
        if (!outcome.reported)
            outcome.value = T{};
        outcome.peakRssBytes = usage.ru_maxrss * 1024L;
    }
    close(fds[0]);
    outcome.out = child_detail::readAll(out);
    outcome.err = child_detail::readAll(err);
    return outcome;
}

}  // namespace imgop_test
