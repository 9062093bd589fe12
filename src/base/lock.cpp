/*
 * Logs the warning that lock_or_recover() gives for a poisoned mutex.
 */
#include "base/lock.hpp"

#include "base/log.hpp"

namespace base {

void log_poisoned_mutex() {
    logging::warn(logging::kConfig, "Mutex was poisoned, recovering");
}

}  // namespace base
