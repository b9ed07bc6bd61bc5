#pragma once

#include <QLockFile>
#include <memory>

namespace varnatel {

/// Keeps the program to one instance per user: the first instance holds a lock file in the
/// user's runtime folder for as long as it runs. A lock left behind by an instance that was
/// killed is taken over at once, since its process no longer exists.
///
/// Works before QApplication exists, so that a second start ends within milliseconds.
///
/// Example:
///     SingleInstance instance;
///     if (!instance.IsFirst())
///         return 0; // another instance runs: end silently
class SingleInstance
{
public:
    SingleInstance();

    /// True when this process holds the lock, that is when no other instance runs.
    bool IsFirst() const { return m_first; }

    /// Gives the lock up before the program ends without running destructors.
    void Release();

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_first = false;
};

} // namespace varnatel
