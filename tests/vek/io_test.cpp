#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/file.h"
#include "support/expect.h"
#include "support/temp_dir.h"
#include "vek/io/file_io.h"
#include "vek/io/memory_io.h"

namespace wirehub::test {
namespace {

using namespace vek::system;
using namespace std::string_view_literals;
using vek::SeekOrigin;

TEST(Streams, MemoryAndFileBehaveAlike) {
    const TempDir folder;
    const vek::objptr_t<vek::IIO> streams[] = {
        vek::MakeObject<vek::MemoryIo>("abc"),
        OpenFileIo(folder.Write("file", "abc").native(), FileAccess::kReadWrite, FileDisposition::kOpenExisting)};
    for (const auto& stream : streams) {
        std::uint64_t position = 0;
        std::uint32_t count = 0;
        char buffer[16];
        EXPECT_OK(stream->Seek(SeekOrigin::kEnd, 2, position));
        EXPECT_OK(stream->Write("z", 1, count));
        EXPECT_RESULT(stream->Seek(SeekOrigin::kCurrent, -7, position), vek::kInvalidArgument);
        EXPECT_OK(stream->Seek(SeekOrigin::kCurrent, -5, position));
        EXPECT_OK(stream->Read(buffer, sizeof(buffer), count));
        EXPECT_EQ(std::string_view(buffer, count), "bc\0\0z"sv);
        EXPECT_OK(stream->SetSize(1));
        EXPECT_OK(stream->Read(buffer, sizeof(buffer), count));
        EXPECT_EQ(count, 0u);
    }
    EXPECT_RESULT(ResultOf([&] {
                      return OpenFileIo((folder / "file").native(), FileAccess::kWrite, FileDisposition::kCreateNew);
                  }),
                  vek::kAlreadyExists);
}

bool IsPipeSignalIn(const sigset_t& signals) {
    return sigismember(&signals, SIGPIPE) == 1;
}

TEST(Streams, AWriteToAPipeWithoutAReaderFailsAndRaisesNoSignal) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    platform::File pipe{platform::Descriptor(ends[1])};
    std::size_t written = 1;
    // The default action of the signal would end the test.
    EXPECT_NE(pipe.Write("x", 1, written), platform::OsError::kSuccess);
    EXPECT_EQ(written, 0u);
    sigset_t pending;
    sigset_t blocked;
    ASSERT_EQ(::sigpending(&pending), 0);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_FALSE(IsPipeSignalIn(pending));
    EXPECT_FALSE(IsPipeSignalIn(blocked));

    // One that was pending before is left to its owner.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr), 0);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGPIPE), 0);
    EXPECT_NE(pipe.Write("x", 1, written), platform::OsError::kSuccess);
    const timespec now{};
    EXPECT_EQ(::sigtimedwait(&pipeSignal, nullptr, &now), SIGPIPE);
    ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr), 0);
}

TEST(Streams, AWholeFileTooLargeForOneBlockFailsAndIsNeverCutShort) {
    const TempDir folder;
    const std::filesystem::path path = folder.Write("large", "");
    std::filesystem::resize_file(path, std::uint64_t{5} << 30);  // Sparse.
    EXPECT_TRUE(vek::Failed(ResultOf([&] { ReadWholeFile(path.native()); })));
}

TEST(Streams, MemoryWriteThatWouldWrapIsRefused) {
    const auto stream = vek::MakeObject<vek::MemoryIo>("abc");
    std::uint64_t position = 0;
    std::uint32_t written = 0;
    ASSERT_OK(stream->Seek(SeekOrigin::kBegin, -1, position));
    EXPECT_RESULT(stream->Write("xy", 2, written), vek::kOutOfMemory);
    EXPECT_EQ(stream->Content(), "abc");
}

}  // namespace
}  // namespace wirehub::test
