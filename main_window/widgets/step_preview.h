#pragma once

#include "step_address_number.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QAbstractButton;

namespace varnatel {

/// Tells on a BACK or NEXT button where it would go now: its tooltip shows, under the button's
/// own tooltip, the address that a step would open, with the digits that change in bold, and
/// its accessible description is that address; both say "no number" when there is nothing to
/// step. The step is the one of a chosen run of digits when there is one, else the one in
/// front of the file name's extension. Whoever changes the address or the chosen run shows it
/// with Update. A long address is shortened around the digits that change. It belongs to the
/// button.
///
/// Example:
///     auto *preview = new StepPreview(*Button(Command::Next), +1);
///     const QString address = QStringLiteral("https://e.example/2024/05/img009.jpg");
///     preview->Update(address, std::nullopt);
///     // NEXT's tooltip reads "Next (Alt+Right)" and "https://e.example/2024/05/img0<b>10</b>.jpg"
///     preview->Update(address, DigitRun{23, 25}); // the run "05"
///     // "https://e.example/2024/0<b>6</b>/img009.jpg"
class StepPreview : public QObject
{
    Q_OBJECT

public:
    StepPreview(QAbstractButton &button, std::int32_t step);

    /// Shows where a step from address goes: of run when given (a run of address), else of the
    /// number in front of the extension.
    void Update(const QString &address, const std::optional<DigitRun> &run);

    /// The address a step would open, in three parts: before the digits that change, the
    /// digits that change, and after them; each outer part shortened with an ellipsis when it
    /// is long. The step is run's when given, else the one of the number in front of the
    /// extension. Nothing (three empty parts and false) when there is no number to step.
    /// Example: Split(u"a/img009.jpg", +1, {}) gives true and {"a/img0", "10", ".jpg"}.
    struct Parts
    {
        QString before;
        QString changed;
        QString after;
    };
    static bool Split(const QString &address, std::int32_t step, const std::optional<DigitRun> &run,
                      Parts &parts);

private:
    QAbstractButton &m_button;
    std::int32_t m_step;
    QString m_ownToolTip;
};

} // namespace varnatel
