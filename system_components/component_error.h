#pragma once

#include <QString>

#include <stdexcept>

namespace varnatel {

/// An error that a system component reports to its caller, with an error number.
///
/// Example:
///     throw ComponentError(ComponentError::kClassAutomationError,
///                          QStringLiteral("interface 1.2 found, 1.3 expected"));
class ComponentError : public std::runtime_error
{
public:
    /// A component is present but does not offer the interface the program expects.
    static constexpr int kClassAutomationError = 430;
    /// A component could not be created at all (missing, not loadable).
    static constexpr int kCannotCreateComponent = 429;
    /// A component refused an argument (for instance an address it will not open).
    static constexpr int kInvalidArgument = 5;

    ComponentError(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number),
          m_description(description)
    {
    }

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }

private:
    int m_number;
    QString m_description;
};

} // namespace varnatel
