/*
 * Shows that a guarded value stays usable after a lock holder throws: the mutex is marked as
 * poisoned, and later lockers get the data with a logged warning.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/lock.hpp"
#include "unit/log_capture.hpp"

namespace {
int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(LockOrRecover, AHolderThatThrowsPoisonsTheMutexAndTheDataStaysUsable) {
    TempDir dir;
    LogCapture log(dir.path());
    base::Guarded<int> value(1);
    EXPECT_FALSE(value.is_poisoned());
    try {
        // The exception destroys this guard while the stack unwinds, which is what marks the
        // mutex. The value 2 written before it is not rolled back.
        auto guard = base::lock_or_recover(value);
        *guard = 2;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.is_poisoned());
    // Every later lock warns again, so ten rounds give exactly ten lines.
    for (int i = 0; i < 10; ++i) {
        auto guard = base::lock_or_recover(value);
        EXPECT_EQ(*guard, 2);  // as the failed holder left it
    }
    EXPECT_TRUE(value.is_poisoned());  // never cleared
    EXPECT_EQ(count(log.text(), "WARN quillora_lib::config: Mutex was poisoned, recovering"), 10);
}

TEST(LockOrRecover, OrdinaryUseNeverPoisons) {
    base::Guarded<std::string> text("a");
    { *base::lock_or_recover(text) += "b"; }
    EXPECT_EQ(*base::lock_or_recover(text), "ab");
    EXPECT_FALSE(text.is_poisoned());
}
