#include "io/UncachedRead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "LocalFSTestSupport.h"
#include "TempDir.h"

using marlox::LocalSystemCalls;
using marlox::PosixError;
using marlox::test::FailingCalls;
using marlox::test::TempDir;
namespace CopyPipeline = marlox::CopyPipeline;
namespace UncachedRead = marlox::UncachedRead;

namespace {

bool directOn(int fd) { return (::fcntl(fd, F_GETFL) & O_DIRECT) != 0; }

// An open descriptor of a small file, closed at the end of the scope.
struct OpenFile {
    explicit OpenFile(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { ::close(fd); }
    int fd;
};

// Refuses to switch O_DIRECT on or off, as a file system without it does.
void refuseDirect(FailingCalls& calls) {
    calls.table->fcntl = [](int fd, int command, int argument) {
        if (command == F_SETFL && ((argument ^ ::fcntl(fd, F_GETFL)) & O_DIRECT)) {
            errno = EINVAL;
            return -1;
        }
        return ::fcntl(fd, command, argument);
    };
}

}  // namespace

TEST(UncachedRead, BeginDropsThePagesAndReadsPastTheCacheWhereItCan) {
    TempDir dir;
    const auto file = dir.write("A001.mov", std::string(8192, 'x'));
    FailingCalls calls;
    std::vector<int> advice;
    calls.table->fadvise = [&](int fd, off_t offset, off_t length, int what) {
        advice.push_back(what);
        return LocalSystemCalls::real()->fadvise(fd, offset, length, what);
    };
    {
        const OpenFile opened(file);
        const bool direct = UncachedRead::begin(opened.fd, *calls.table);
        EXPECT_EQ(direct, directOn(opened.fd));
        EXPECT_EQ(advice, std::vector<int>{POSIX_FADV_DONTNEED});
        EXPECT_EQ(UncachedRead::fallBack(opened.fd, *calls.table), direct);
        EXPECT_FALSE(directOn(opened.fd));
        EXPECT_FALSE(UncachedRead::fallBack(opened.fd, *calls.table)) << "nothing left to switch off";
    }
    // A file system without O_DIRECT: the pages are still dropped and the reads stay cached.
    refuseDirect(calls);
    advice.clear();
    const OpenFile opened(file);
    EXPECT_FALSE(UncachedRead::begin(opened.fd, *calls.table));
    EXPECT_FALSE(directOn(opened.fd));
    EXPECT_EQ(advice, std::vector<int>{POSIX_FADV_DONTNEED});
}

// The first alignment refusal falls back to cached reads once; any other failure, a second
// refusal, or a fall-back the system refuses reaches the caller unchanged.
TEST(UncachedRead, FallingBackRetriesOnceAfterAnAlignmentRefusal) {
    TempDir dir;
    const auto file = dir.write("A001.mov", "frames");
    struct Case {
        const char* what;
        std::vector<int> failures;  // errno of each read in turn; 0 reads
        bool refuseFallBack;
        int thrown;  // 0: the read answers
    };
    const std::vector<Case> cases = {
        {"odd tail", {EINVAL, 0}, false, 0},
        {"refused twice", {EINVAL, EINVAL}, false, EINVAL},
        {"other failure", {EIO}, false, EIO},
        {"fall-back refused", {EINVAL}, true, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OpenFile opened(file);
        ASSERT_EQ(::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) | O_DIRECT), 0);
        auto calls = std::make_shared<FailingCalls>();
        if (c.refuseFallBack) refuseDirect(*calls);
        std::size_t call = 0;
        const CopyPipeline::Reader inner = [&](std::span<std::byte> into) -> std::int64_t {
            const int failure = c.failures.at(call++);
            if (failure != 0) throw PosixError(failure, file.string());
            return CopyPipeline::standardReader(opened.fd, file.string())(into);
        };
        const CopyPipeline::Reader reader = UncachedRead::fallingBack(inner, opened.fd, calls->table);
        std::vector<std::byte> buffer(64);
        if (c.thrown == 0) {
            EXPECT_EQ(reader(buffer), 6);
            EXPECT_FALSE(directOn(opened.fd));
        } else {
            try {
                reader(buffer);
                ADD_FAILURE() << "no failure";
            } catch (const PosixError& e) { EXPECT_EQ(e.code().value(), c.thrown); }
        }
        EXPECT_EQ(call, c.failures.size());
    }
}
