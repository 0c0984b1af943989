// The forked-child harness the crash, memory and disk-full tests rely on: a
// crash, a hang, a refused limit and the child's output must each reach the
// parent as such.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_process.hpp"
#include "test_support.hpp"

namespace {

using imgop_test::ChildOptions;
using imgop_test::runInChild;

TEST(ChildProcess, ValueAndBothStreamsArrive) {
    const auto child = runInChild([] {
        std::printf("to stdout");
        std::fputs("to stderr", stderr);
        return 42;
    });
    EXPECT_TRUE(child.completed());
    EXPECT_EQ(child.value, 42);
    EXPECT_EQ(child.out, "to stdout");
    EXPECT_EQ(child.err, "to stderr");
}

TEST(ChildProcess, CrashIsReportedWithItsSignal) {
    const auto child = runInChild([]() -> int { std::abort(); });
    EXPECT_FALSE(child.completed());
    EXPECT_FALSE(child.exited);
    EXPECT_FALSE(child.reported);
    EXPECT_EQ(child.signal, SIGABRT);
    EXPECT_FALSE(child.timedOut());
}

TEST(ChildProcess, HangEndsAtTheTimeout) {
    ChildOptions options;
    options.timeoutSeconds = 1;
    const auto child = runInChild(
        [] {
            for (;;)
                pause();
            return 0;
        },
        options);
    EXPECT_FALSE(child.completed());
    EXPECT_TRUE(child.timedOut());
}

TEST(ChildProcess, ExitStatusOfABodyThatExits) {
    const auto child = runInChild([]() -> int { _exit(7); });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, 7);
    EXPECT_FALSE(child.reported);
    EXPECT_FALSE(child.completed());
}

// A write past RLIMIT_FSIZE fails with EFBIG and the child lives on; the
// bytes below the limit are in the file.
TEST(ChildProcess, FileSizeLimitFailsTheWriteInsteadOfKilling) {
    imgop_test::TempDir dir;
    const std::string path = dir.file("limited.bin");
    ChildOptions options;
    options.limits = {{RLIMIT_FSIZE, 100}};
    struct Writes {
        long written;
        int error;
    };
    const auto child = runInChild(
        [&] {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr)
                return Writes{-1, errno};
            const std::string bytes(1000, 'x');
            const long written = long(std::fwrite(bytes.data(), 1, bytes.size(), file));
            std::fflush(file);
            const int error = errno;
            std::fclose(file);
            return Writes{written, error};
        },
        options);
    ASSERT_TRUE(child.completed()) << "signal " << child.signal;
    EXPECT_EQ(child.value.error, EFBIG);
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

// A limit setrlimit refuses (here: no such resource) ends the child before
// the body runs.
TEST(ChildProcess, RefusedLimitIsItsOwnExitStatus) {
    ChildOptions options;
    options.limits = {{-1, 0}};
    const auto child = runInChild([] { return 0; }, options);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, imgop_test::kChildLimitRefused);
    EXPECT_FALSE(child.reported);
}

}  // namespace
