#pragma once

#include "number_choice.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QAbstractButton;
class QWidget;

namespace varnatel {

class AddressBox;
class StepPreview;

/// The number choice of the main window's address box: it tells the choice (NumberChoice, whose
/// rules these are) of the selections the user makes in the box, of every change of the box's
/// text, of the box's undo and redo and of Alt+Up and Alt+Down in the window, marks the chosen run
/// in the box and keeps the previews on BACK and NEXT showing where a step goes. The window steps
/// through it, so that a step moves the choice onto the new digits. It belongs to the window.
///
/// Example:
///     auto *choice = new NumberChoiceControl(window, *box, *backButton, *nextButton);
///     QString address = box->text();
///     if (const std::optional<qsizetype> numberEnd = choice->Step(address, +1)) {
///         ReplaceBoxText(*box, address, *numberEnd);
///     }
class NumberChoiceControl : public QObject
{
    Q_OBJECT

public:
    NumberChoiceControl(QWidget &window, AddressBox &box, QAbstractButton &back,
                        QAbstractButton &next);

    /// Steps address, the box's text, by step as the choice says and moves a chosen run onto
    /// the new digits; returns where the new number ends. Nothing, and address unchanged, when
    /// there is no number to step. The caller writes the stepped address into the box.
    std::optional<qsizetype> Step(QString &address, std::int32_t step);

Q_SIGNALS:
    /// Alt+Up or Alt+Down found no run of digits in the address to choose.
    void nothingToChoose();
    /// A selection, Alt+Up or Alt+Down, or an undo has chosen a number of the address.
    void numberChosen();

private:
    void SelectedByUser(int start, int length);
    void TextChanged(const QString &text);
    void RestoredByUndo();
    void Move(int direction);
    void Show();

    AddressBox &m_box;
    NumberChoice m_choice;
    std::array<StepPreview *, 2> m_previews{};
};

} // namespace varnatel
