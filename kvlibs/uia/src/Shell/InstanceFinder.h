#pragma once
// Finds other running instances of this program: processes of the current user whose
// executable is ours, not processes whose name merely resembles our name.

#include <string>
#include <vector>
#include <sys/types.h>

namespace KV::UIA::DETAIL {

class InstanceFinder
{
public:
    struct tInstance
    {
        pid_t pid = 0;
        unsigned long long startTime = 0; // clock ticks after boot
    };

    // The processes of user `uid`, other than this one, whose executable is `executable`,
    // oldest first.
    static std::vector<tInstance> findInstances(const std::string& executable, uid_t uid);
    // The oldest other instance of this program for the current user that started before
    // this process, so that of two instances started at once exactly one survives. False
    // when there is none.
    static bool findOlderInstanceOfSelf(tInstance& found);
    // The executable of this process as the kernel names it; empty when unknown.
    static std::string selfExecutable();

    // Asks the instance to come to the front. Sent only when the process still is an
    // instance of this program and is ready to handle the request; false otherwise.
    static bool requestFront(const tInstance& instance);
};

} // namespace KV::UIA::DETAIL
