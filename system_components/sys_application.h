#pragma once

#include "sys_profile.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace varnatel {

struct ApplicationObject;

/// Application services of the system component library: the settings file, opening a web
/// address and taking the one the browser shows. Every operation reports a failure by throwing
/// ComponentError.
class SysApplication
{
public:
    virtual ~SysApplication() = default;

    /// A settings store for one read or write.
    virtual std::unique_ptr<SysProfile> Profile() = 0;

    /// Called once, right after creation, before any other operation.
    virtual void Init(QString &componentCode, ApplicationObject &application, QString &nullText,
                      bool &flag, QString &emptyText, QVariant &outValue) = 0;

    /// Opens the web address for the user to view.
    virtual void OpenAddress(QString address) = 0;

    /// Names whom to tell when an address that OpenAddress accepted could not be opened after
    /// all (the browser ended with an error after OpenAddress had returned). The receiver gets
    /// the reason as a sentence; it is called on the user-interface thread. Components that
    /// learn of no such failures keep this default, which does nothing.
    ///
    /// Example:
    ///     application.SetOpenFailureReceiver([](const QString &reason) { ShowHint(reason); });
    virtual void SetOpenFailureReceiver(std::function<void(const QString &reason)> receiver)
    {
        static_cast<void>(receiver);
    }

    /// Tells the receiver how the hand-off that the last successful OpenAddress started ends:
    /// an empty text once the address has reached the browser, or the reason as a sentence
    /// when it could not be opened after all (the same sentence that the open failure receiver
    /// gets). Called on the user-interface thread, perhaps at once, perhaps never (a hand-off
    /// that runs as long as the browser). Components that learn nothing of hand-offs keep
    /// this default, which tells success at once.
    ///
    /// Example:
    ///     application.OpenAddress(address);
    ///     application.WhenLastOpenEnds([](const QString &failure) { /* "" or the reason */ });
    virtual void WhenLastOpenEnds(std::function<void(const QString &failure)> receiver)
    {
        receiver(QString());
    }

    /// The address of the web page that the user's browser shows, for the address box: an empty
    /// text when no browser answers, or when its page has no http or https address. Called on
    /// the user-interface thread, which it holds up for a short bound at most. Components that
    /// know no browser keep this default, which finds none.
    ///
    /// Example:
    ///     if (const QString address = application.TakeBrowserAddress(); !address.isEmpty())
    ///         box.setText(address);
    virtual QString TakeBrowserAddress() { return {}; }

    /// The identity of the settings file, the same in every run.
    virtual QString ProfilePath() = 0;
};

} // namespace varnatel
