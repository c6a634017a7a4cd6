#pragma once

#include "sim/Socket.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

/// Runs the steps on a thread that has no capability, like an ordinary user's process. Nor have the threads it starts.
inline void withoutPrivileges(const std::function<void()>& steps)
{
    std::jthread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        Sim::checked(syscall(SYS_capset, &header, none), "capset");
        steps();
    }).join();
}
