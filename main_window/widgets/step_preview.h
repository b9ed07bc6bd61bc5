#pragma once

#include "number_choice.h"

#include <QObject>
#include <QString>
#include <cstdint>

class QAbstractButton;

namespace varnatel {

/// Tells on a BACK or NEXT button where it would go now: its tooltip shows, under the button's
/// own tooltip, the address that a step would open, with the digits that change in bold, and
/// its accessible description is that address; both say "no number" when there is nothing to
/// step. Which run the step steps is the number choice's to say. Whoever changes the address or
/// the choice shows it with Update. A long address is shortened around the digits that change.
/// It belongs to the button.
///
/// Example:
///     auto *preview = new StepPreview(*Button(Command::Next), +1);
///     const QString address = QStringLiteral("https://e.example/2024/05/img009.jpg");
///     NumberChoice choice;
///     preview->Update(address, choice);
///     // NEXT's tooltip reads "Next (Alt+Right)" and "https://e.example/2024/05/img0<b>10</b>.jpg"
///     choice.Select(address.toStdU16String(), 23, 2); // the run "05"
///     preview->Update(address, choice);
///     // "https://e.example/2024/0<b>6</b>/img009.jpg"
class StepPreview : public QObject
{
    Q_OBJECT

public:
    StepPreview(QAbstractButton &button, std::int32_t step);

    /// Shows where a step from address goes, of the run that choice steps in it.
    void Update(const QString &address, const NumberChoice &choice);

    /// The step the button takes now (-N for BACK, +N for NEXT); the next Update shows it.
    void SetStep(std::int32_t step) { m_step = step; }

    /// The address a step would open, in three parts: before the digits that change, the
    /// digits that change, and after them; each outer part shortened with an ellipsis when it
    /// is long. The step is of the run that choice steps in address. Nothing (three empty parts
    /// and false) when there is no number to step.
    /// Example: Split(u"a/img009.jpg", +1, NumberChoice(), parts) gives true and
    ///          {"a/img0", "10", ".jpg"}.
    struct Parts
    {
        QString before;
        QString changed;
        QString after;
    };
    static bool Split(const QString &address, std::int32_t step, const NumberChoice &choice,
                      Parts &parts);

private:
    QAbstractButton &m_button;
    std::int32_t m_step;
    QString m_ownToolTip;
};

} // namespace varnatel
