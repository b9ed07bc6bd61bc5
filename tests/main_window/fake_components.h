#pragma once

// A system component library for tests: it keeps settings in memory and writes every call it
// receives, in order, into one log, so that tests can check what the main window asks for and
// in which order. It can be told to fail at a chosen operation.

#include "application_object.h"
#include "component_error.h"
#include "system_component_library.h"

#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <stdexcept>

namespace varnatel::testing {

/// The settings file identity that the fake hands out: in the temporary folder, where this
/// user may create it, so that the window finds its settings writable.
inline QString FakeProfilePath()
{
    return QDir::tempPath() + QStringLiteral("/varnatel-fake-profile/Varnatel.ini");
}

struct FakeState
{
    QStringList log;
    QMap<QString, QString> settings; ///< key -> value, section "SYSTEM" only
    QString failAt;                  ///< name of the operation that throws, empty for none
    int failNumber = ComponentError::kCannotCreateComponent;
    bool failWithStdException = false;
    QString refuseAddress;           ///< OpenAddress throws for this address
    std::optional<QPoint> placement; ///< where RestorePlacement puts the window, if anywhere
    std::optional<QPoint> savedPlace; ///< where the window stood when SavePlacement was called
    QString refusal = QStringLiteral("Only http and https addresses can be opened.");
    int refusalNumber = ComponentError::kInvalidArgument;
    QString profilePath = FakeProfilePath();
    bool readFails = false;  ///< GetValue reports no success
    bool writeFails = false; ///< PutValue reports no success
    QString browserAddress;  ///< what TakeBrowserAddress finds
    /// Whom OpenAddress's later failures go to, as the window named it.
    std::function<void(const QString &)> openFailureReceiver;
    /// The page search running now, as the window started it: its candidates and receivers,
    /// for the test to answer; none once it has ended or was cancelled.
    struct PageSearch
    {
        QStringList candidates;
        std::function<void(int)> asking;
        std::function<void(const PageSearchResult &)> done;
    };
    std::optional<PageSearch> pageSearch;

    /// Ends the running page search with the result, as the library does.
    void AnswerPageSearch(const PageSearchResult &result)
    {
        const PageSearch search = *pageSearch;
        pageSearch.reset();
        search.done(result);
    }

    // Logs before it may throw, so a failed operation still appears in the log. The whole first
    // word is compared: failAt "Profile" stops the entry "Profile" but not "ProfilePath". The
    // failure repeats on every matching call until failAt is changed.
    void Call(const QString &entry)
    {
        log << entry;
        const QString operation = entry.section(QLatin1Char(' '), 0, 0);
        if (!failAt.isEmpty() && operation == failAt) {
            if (failWithStdException) {
                throw std::runtime_error("failing on purpose");
            }
            throw ComponentError(failNumber, QStringLiteral("failing on purpose"));
        }
    }

    /// The log entries that start with the given operation name.
    QStringList Calls(const QString &operation) const
    {
        QStringList found;
        for (const QString &entry : log) {
            if (entry.section(QLatin1Char(' '), 0, 0) == operation) {
                found << entry;
            }
        }
        return found;
    }
};

// Keeps null and empty strings apart in the log: QString() gives <null>, while an empty but
// non-null string gives a pair of quotes.
inline QString Describe(const QString &text)
{
    return text.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + text + QLatin1Char('"');
}

class FakeProfile : public SysProfile
{
public:
    explicit FakeProfile(FakeState &state) : m_state(state) {}
    // Appends to the log directly instead of through Call, because an exception leaving a
    // destructor would end the program. Release entries therefore can't be chosen with failAt.
    ~FakeProfile() override { m_state.log << QStringLiteral("Profile.Release"); }

    void GetValue(QString file, QString section, QString key, QString &value, QString &defaultValue,
                  bool &success) override
    {
        m_state.Call(QStringLiteral("GetValue %1 %2 %3 default=%4")
                         .arg(file, section, key, Describe(defaultValue)));
        value = m_state.settings.value(key, defaultValue);
        success = !m_state.readFails;
    }

    void PutValue(QString file, QString section, QString key, QString value, bool &success) override
    {
        m_state.Call(
            QStringLiteral("PutValue %1 %2 %3 %4").arg(file, section, key, Describe(value)));
        m_state.settings.insert(key, value);
        success = !m_state.writeFails;
    }

private:
    FakeState &m_state;
};

class FakeApplication : public SysApplication
{
public:
    explicit FakeApplication(FakeState &state) : m_state(state) {}
    ~FakeApplication() override { m_state.log << QStringLiteral("SysApplication.Release"); }

    std::unique_ptr<SysProfile> Profile() override
    {
        m_state.Call(QStringLiteral("Profile"));
        // Every call makes a new profile owned by the caller, yet values persist between profiles
        // because they live in the shared state.
        return std::make_unique<FakeProfile>(m_state);
    }

    void Init(QString &componentCode, ApplicationObject &application, QString &nullText, bool &flag,
              QString &emptyText, QVariant &) override
    {
        m_state.Call(QStringLiteral("SysApplication.Init %1 %2 %3 %4 %5")
                         .arg(componentCode, application.ProductName, Describe(nullText),
                              flag ? QStringLiteral("True") : QStringLiteral("False"),
                              Describe(emptyText)));
    }

    void OpenAddress(QString address) override
    {
        m_state.Call(QStringLiteral("OpenAddress ") + Describe(address));
        if (address == m_state.refuseAddress) {
            throw ComponentError(m_state.refusalNumber, m_state.refusal);
        }
    }

    void SetOpenFailureReceiver(std::function<void(const QString &)> receiver) override
    {
        m_state.openFailureReceiver = std::move(receiver);
    }

    QString TakeBrowserAddress() override
    {
        m_state.Call(QStringLiteral("TakeBrowserAddress"));
        return m_state.browserAddress;
    }

    QString ProfilePath() override
    {
        m_state.Call(QStringLiteral("ProfilePath"));
        return m_state.profilePath;
    }

    void FindPresentPage(QStringList candidates, std::function<void(int)> asking,
                         std::function<void(const PageSearchResult &)> done) override
    {
        m_state.Call(QStringLiteral("FindPresentPage ") + candidates.join(u' '));
        m_state.pageSearch = FakeState::PageSearch{candidates, std::move(asking), std::move(done)};
    }

    void CancelPageSearch() override
    {
        // Only a search that runs is cancelled: the log shows what the window ended.
        if (m_state.pageSearch) {
            m_state.Call(QStringLiteral("CancelPageSearch"));
        }
        m_state.pageSearch.reset();
    }

private:
    FakeState &m_state;
};

class FakeWindow : public SysWindow
{
public:
    explicit FakeWindow(FakeState &state) : m_state(state) {}
    ~FakeWindow() override { m_state.log << QStringLiteral("SysWindow.Release"); }

    void Init(QString &componentCode, ApplicationObject &application, QString &nullText,
              bool &flag) override
    {
        m_state.Call(QStringLiteral("SysWindow.Init %1 %2 %3 %4")
                         .arg(componentCode, application.ProductName, Describe(nullText),
                              flag ? QStringLiteral("True") : QStringLiteral("False")));
    }

    std::int32_t SetWindowOption(std::int32_t &windowHandle, bool flag) override
    {
        // Logs only whether the handle is zero, as real handle values differ between runs and
        // could not be compared with a fixed text.
        m_state.Call(QStringLiteral("SetWindowOption %1 %2")
                         .arg(windowHandle != 0 ? QStringLiteral("handle") : QStringLiteral("0"),
                              flag ? QStringLiteral("True") : QStringLiteral("False")));
        return 0;
    }

    void SavePlacement(QWidget *window, QString file, QVariant &) override
    {
        m_state.Call(QStringLiteral("SavePlacement %1 %2").arg(window->objectName(), file));
        m_state.savedPlace = window->pos();
    }

    void RestorePlacement(QWidget *window, QString file, std::int32_t &mode, QVariant &) override
    {
        m_state.Call(
            QStringLiteral("RestorePlacement %1 %2 %3").arg(window->objectName(), file).arg(mode));
        // Without a placement the window stays where it is, and the call is only logged.
        if (m_state.placement) {
            window->move(*m_state.placement);
        }
    }

    void SelectText(QLineEdit &textBox) override
    {
        m_state.Call(QStringLiteral("SelectText ") + textBox.objectName());
        // Once more after the event that brought the focus, as the library does: a mouse press
        // that focused the box has placed the caret by then.
        textBox.selectAll();
        // The text box is also the timer's context object, so Qt drops the pending call if the box
        // is destroyed first. The second selection needs a running event loop.
        QTimer::singleShot(0, &textBox, [&textBox] { textBox.selectAll(); });
    }

private:
    FakeState &m_state;
};

class FakeLibrary : public SystemComponentLibrary
{
public:
    explicit FakeLibrary(FakeState &state) : m_state(state) {}

    std::unique_ptr<SysApplication> CreateSysApplication() override
    {
        // Logged before the object exists, so a creation that fails here leaves no matching
        // Release entry.
        m_state.Call(QStringLiteral("CreateSysApplication"));
        return std::make_unique<FakeApplication>(m_state);
    }

    std::unique_ptr<SysWindow> CreateSysWindow() override
    {
        m_state.Call(QStringLiteral("CreateSysWindow"));
        return std::make_unique<FakeWindow>(m_state);
    }

private:
    FakeState &m_state;
};

} // namespace varnatel::testing
