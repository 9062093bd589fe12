#pragma once

#include <functional>
#include <string>

namespace app {

// Starts a detached thread with the default stack. A name longer than Linux allows
// (15 bytes) is cut; naming never fails a start. False when no thread could start.
bool spawn_thread(const std::string& name, std::function<void()> body);

// The same, but a thread that cannot start ends the process ("failed to spawn thread").
void spawn_thread_or_die(const std::string& name, std::function<void()> body);

}  // namespace app
