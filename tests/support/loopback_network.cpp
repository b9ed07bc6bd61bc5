/*
 * Moves the test program into a network namespace of its own during static initialisation, before
 * main runs. The steps go in order: leave the old network, raise loopback, check that no other
 * interface is there. The first failure ends them, and its text is kept for
 * LoopbackOnlyNetworkError; an empty text means success throughout.
 */
#include "loopback_network.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnatel::xtest {

namespace {

std::string SystemError(const char *what)
{
    // Reads errno, so it must be called before another system call can change it.
    return std::string(what) + ": " + std::strerror(errno);
}

/// Brings the namespace's loopback interface up, as `ip link set lo up` does.
std::string RaiseLoopback()
{
    // Only a handle for the ioctl calls; nothing is sent through it.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        return SystemError("socket");
    }
    struct ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(control, SIOCGIFFLAGS, &request) != 0) {
        error = SystemError("reading the loopback interface's flags");
    } else {
        // Setting replaces the whole set of flags, so IFF_UP is added to those just read.
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        if (::ioctl(control, SIOCSIFFLAGS, &request) != 0) {
            error = SystemError("bringing the loopback interface up");
        }
    }
    ::close(control);
    return error;
}

/// The names of the interfaces other than the loopback one; none in a namespace of our own.
std::string OtherInterfaces()
{
    std::string others;
    struct if_nameindex *interfaces = ::if_nameindex();
    if (interfaces == nullptr) {
        // Not empty, so the caller takes a failed listing as an error and not as an absence of
        // interfaces.
        return "(the interfaces could not be listed)";
    }
    for (const struct if_nameindex *entry = interfaces; entry->if_index != 0; ++entry) {
        if (std::strcmp(entry->if_name, "lo") != 0) {
            others += std::string(others.empty() ? "" : ", ") + entry->if_name;
        }
    }
    ::if_freenameindex(interfaces);
    return others;
}

std::string EnterLoopbackOnlyNetwork()
{
    // Moves only the calling thread; threads and processes it creates later inherit the namespace.
    // Loopback starts out down there, hence the next step.
    if (::unshare(CLONE_NEWNET) != 0) {
        return SystemError("unshare(CLONE_NEWNET)") +
               "; the tests with a real browser run as root, in a network namespace of their own";
    }
    if (std::string error = RaiseLoopback(); !error.empty()) {
        return error;
    }
    if (const std::string others = OtherInterfaces(); !others.empty()) {
        return "the network namespace has interfaces besides the loopback one: " + others;
    }
    return {};
}

/// Entered while the program loads, on its only thread.
const std::string kLoopbackOnlyNetworkError = EnterLoopbackOnlyNetwork();

} // namespace

QString LoopbackOnlyNetworkError()
{
    return kLoopbackOnlyNetworkError.empty()
               ? QString()
               : QStringLiteral("no network namespace of the test's own, so no real browser is "
                                "started: ") +
                     QString::fromStdString(kLoopbackOnlyNetworkError);
}

} // namespace varnatel::xtest
