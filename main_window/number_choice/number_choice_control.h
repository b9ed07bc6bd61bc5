#pragma once

#include "number_choice.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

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

    /// What count steps from address would give, one after another, each from the one before
    /// (NumberChoice::StepsOf); the choice stays as it is until the window lands on one of them.
    std::vector<NumberChoice::Stepped> StepsOf(const QString &address, std::int32_t step,
                                               std::size_t count) const;
    /// The box is about to hold, in place of `from`, one of the addresses StepsOf gave: a chosen
    /// run moves onto its new digits there.
    void Land(const QString &from, const NumberChoice::Stepped &stepped);

    /// How far BACK and NEXT step now (1 to 2,147,483,647): the previews show it.
    void SetStepSize(std::int32_t size);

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
