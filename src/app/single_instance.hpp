#pragma once

// One running instance per user: a later launch hands its working folder and
// arguments to the running one and ends; a running one that no longer answers is
// replaced.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace app {

using SecondInstanceCallback =
    std::function<void(shell::App&, const std::vector<std::string>& args, const std::string& cwd)>;

// Waits, all bounded.
inline constexpr std::chrono::milliseconds kGateWait{8000};
inline constexpr std::chrono::milliseconds kDeliveryWait{5000};
inline constexpr std::chrono::milliseconds kAckWait{5000};
inline constexpr std::chrono::milliseconds kTerminatedWait{8000};
inline constexpr std::chrono::milliseconds kTakeoverPause{50};
inline constexpr std::chrono::milliseconds kMainLockWait{8000};

// Bytes the running instance answers with: the message was read, and the main loop
// has taken it.
inline constexpr unsigned char kReceivedByte = 'R';
inline constexpr unsigned char kAckByte = 'A';

// The shell plugin "single-instance": its set-up returns only in the instance that
// becomes (or stays) the running one; its exit hook releases the lock and socket.
shell::Plugin single_instance_plugin(SecondInstanceCallback on_second_instance);

// The running instance's answer to a later launch: shortcuts again, the event, and
// drawing toggled.
void on_second_instance(shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace app
