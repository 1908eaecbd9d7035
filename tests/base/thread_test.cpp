/*
 * Checks how thread names are cut to the system's limit, first through the pure shortening
 * function and then on a running thread that reads its own name back. The second test also throws
 * inside the thread, passing the name out through a promise beforehand.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <future>
#include <string>

#include "base/thread.hpp"

namespace dizirev::base {
namespace {

TEST(ThreadNameTest, NamesLongerThanFifteenBytesAreShortened) {
    struct Row {
        std::string name;
        std::string os_name;
    };
    const Row rows[] = {
        {"", ""},
        {"Dizirev I/O", "Dizirev I/O"},
        {"desktop-path-re", "desktop-path-re"},  // exactly 15 bytes
        {"desktop-path-reveal", "desktop-path-re"},
        {"desktop-path-opener", "desktop-path-op"},
        {"Dizirev comparison", "Dizirev compari"},
        {"audio-core output worker", "audio-core outp"},
        // A two-byte letter across the limit is left out whole rather than split.
        {"abcdefghijklmn\xC3\xB6p", "abcdefghijklmn"},
        {"abcdefghijklm\xC3\xB6p", "abcdefghijklm\xC3\xB6"},
    };
    // With fourteen letters before it, the two-byte letter would fill bytes 15 and 16, so 14 bytes
    // remain; with thirteen it ends exactly at 15 and stays.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(os_thread_name(row.name), row.os_name);
    }
}

TEST(ThreadNameTest, SpawnedThreadRunsUnderItsNameAndSurvivesAFault) {
    std::promise<std::string> seen;
    auto future = seen.get_future();
    auto thread = spawn_named_thread("desktop-path-opener", [&seen] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        // The value must be set before the throw, or the future would have no name to give.
        seen.set_value(buffer);
        throw std::runtime_error("fault inside the thread");
    });
    ASSERT_TRUE(thread);
    thread->join();  // the fault ended the thread, not the process
    EXPECT_EQ(future.get(), "desktop-path-op");
}

}  // namespace
}  // namespace dizirev::base
