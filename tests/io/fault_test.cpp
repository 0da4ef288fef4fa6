// Writers under faults: a write cut short by a full disk, a writer killed between two
// saves, and a folder it may not write to. Every results table, record, FID result file
// and compound metadata file is written through write_file_atomically (write_json_file
// included), so these cases hold for all of them.
//
// Each fault is made in a child process: a file size limit stands in for a full disk,
// and dropping the file-permission capabilities makes a read-only folder binding even
// for root, which the tests run as.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::io {
namespace {
namespace fs = std::filesystem;

struct ChildOutcome {
    bool exited = false;
    std::string message;  // what the child reported before it ended
};

// Runs body in a child process; the text it returns comes back through a pipe.
ChildOutcome run_in_child(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string message;
        try {
            message = body();
        } catch (const std::exception& error) {
            message = std::string("unexpected exception: ") + error.what();
        }
        (void)!::write(channel[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildOutcome outcome;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        outcome.message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

// The error text of the call, or "no error" when it succeeds.
std::string error_of(const std::function<void()>& write) {
    try {
        write();
    } catch (const WriteError& error) {
        return std::string("WriteError: ") + error.what();
    }
    return "no error";
}

// Without CAP_DAC_OVERRIDE even root is held to the folder's permission bits.
bool drop_file_permission_override() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[capability / 32].effective &= ~(1U << (capability % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool only_the_file_is_left(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
}

class WriteFaults : public ::testing::TestWithParam<const char*> {
protected:
    // Writes content the way the parameter names: plain text, or JSON text.
    static void save(const fs::path& path, const std::string& content) {
        if (std::string(GetParam()) == "json") {
            JsonDocument document;
            document.SetObject();
            add_member(document, "samples", json_string(content, document.GetAllocator()),
                       document.GetAllocator());
            write_json_file(path, document, 4);
        } else {
            write_file_atomically(path, content);
        }
    }

    testing::TempFolder folder;
};

TEST_P(WriteFaults, FullDiskKeepsThePreviousFileAndNamesIt) {
    const fs::path path = folder / "results.csv";
    save(path, "sample 1 complete");
    const std::string before = read_text_file(path);

    const auto outcome = run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing us
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return error_of([&] { save(path, std::string(4096, 'x')); });
    });

    ASSERT_TRUE(outcome.exited);
    EXPECT_NE(outcome.message.find("WriteError: Could not write " + path.string()), std::string::npos)
        << outcome.message;
    EXPECT_NE(outcome.message.find("File too large"), std::string::npos) << outcome.message;
    EXPECT_EQ(read_text_file(path), before);
    EXPECT_TRUE(only_the_file_is_left(folder.path())) << "a temporary file was left behind";
}

TEST_P(WriteFaults, ReadOnlyFolderGivesAnErrorNamingThePath) {
    const fs::path path = folder / "records" / "S1.json";
    fs::create_directories(path.parent_path());
    save(path, "sample 1 complete");
    const std::string before = read_text_file(path);
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

    const auto outcome = run_in_child([&] {
        if (!drop_file_permission_override()) {
            return std::string("cannot drop capabilities");
        }
        return error_of([&] { save(path, "sample 2"); });
    });
    fs::permissions(path.parent_path(), fs::perms::owner_all);

    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.message, "WriteError: Could not write " + path.string() + ": Permission denied");
    EXPECT_EQ(read_text_file(path), before);
}

TEST_P(WriteFaults, MissingFolderGivesAnErrorNamingThePath) {
    const fs::path path = folder / "gone" / "results.csv";
    EXPECT_EQ(error_of([&] { save(path, "data"); }),
              "WriteError: Could not write " + path.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(TextAndJson, WriteFaults, ::testing::Values("text", "json"));

// The content of save number k: k sample lines and a closing line naming k.
std::string version(int k) {
    std::string text;
    for (int i = 1; i <= k; ++i) {
        text += "sample " + std::to_string(i) + "," + std::string(200, 'v') + "\n";
    }
    return text + "end " + std::to_string(k) + "\n";
}

TEST(KilledWriter, LeavesTheLastCompleteSaveAtEveryMoment) {
    testing::TempFolder folder;
    const fs::path path = folder / "results.csv";
    // A writer that saves a growing table over and over is killed at different moments;
    // the file must always be exactly one of the complete saves, never a mix or a stub.
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            try {
                for (int k = 1;; ++k) {
                    write_file_atomically(path, version(k));
                    if (k == 1) {
                        (void)!::write(ready[1], "1", 1);
                    }
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "writer failed: %s\n", error.what());
            }
            ::_exit(1);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string content = read_text_file(path);
        const auto last = content.rfind("end ");
        ASSERT_NE(last, std::string::npos) << "round " << round << ": no complete save";
        const int k = std::stoi(content.substr(last + 4));
        EXPECT_EQ(content, version(k)) << "round " << round;

        // A later save still works and replaces the file whole.
        write_file_atomically(path, version(1));
        EXPECT_EQ(read_text_file(path), version(1));
    }
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KilledWriter, ItsLeftoverGoesWithTheNextSaveInTheFolder) {
    testing::TempFolder folder;
    // The file size limit with its signal left as it is kills the writer in the middle of a save.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        write_file_atomically(folder / "results.csv", version(3));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    const auto leftovers = names_in(folder.path());
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_TRUE(is_temporary_name(leftovers.front())) << leftovers.front();

    folder.write(".older.csv.123456789.tmp", "from an earlier killed run");
    folder.write(".notes.tmp", "a user's file that only looks alike");
    folder.write("in flight.csv", "");
    const fs::path in_flight = folder / ".in flight.csv.42.tmp";
    folder.write(in_flight.filename().string(), "another writer's save, still going");
    const int held = ::open(in_flight.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    write_file_atomically(folder / "results.csv", version(1));
    EXPECT_EQ(names_in(folder.path()),
              (std::vector<std::string>{".in flight.csv.42.tmp", ".notes.tmp", "in flight.csv", "results.csv"}));
    ::close(held);
    EXPECT_EQ(read_text_file(folder / "results.csv"), version(1));
}

TEST(TemporaryNames, OnlyTheWritersOwnPatternCounts) {
    for (const char* name : {".results.csv.123.tmp", ".a.b.csv.0.tmp", ".x.999999999.tmp"}) {
        EXPECT_TRUE(is_temporary_name(name)) << name;
    }
    for (const char* name : {"results.csv.123.tmp", ".results.csv.12a.tmp", ".123.tmp", ".results.csv..tmp",
                             ".results.csv.123.tmp.bak", ".notes.tmp"}) {
        EXPECT_FALSE(is_temporary_name(name)) << name;
    }
}

}  // namespace
}  // namespace elutra::io
