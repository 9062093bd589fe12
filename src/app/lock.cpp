/*
 * Logs a warning that a poisoned mutex is being recovered.
 */
#include "app/lock.hpp"

#include "app/log.hpp"

namespace app {

void log_poisoned_mutex() {
    logging::warn(logging::kConfig, "Mutex was poisoned, recovering");
}

}  // namespace app
