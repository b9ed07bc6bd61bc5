#include "number_choice_control.h"

#include "address_box.h"
#include "box_text.h"
#include "step_preview.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <string>

namespace varnatel {

NumberChoiceControl::NumberChoiceControl(QWidget &window, AddressBox &box, QAbstractButton &back,
                                         QAbstractButton &next)
    : QObject(&window), m_box(box), m_previews{new StepPreview(back, -1), new StepPreview(next, +1)}
{
    // Received by this object, which is no control: screen readers take every control that
    // receives a control's signal for one it controls.
    connect(&box, &AddressBox::selectedByUser, this, &NumberChoiceControl::SelectedByUser);
    connect(&box, &QLineEdit::textChanged, this, &NumberChoiceControl::TextChanged);
    connect(&box, &AddressBox::restoredByUndo, this, &NumberChoiceControl::RestoredByUndo);
    const auto moveOnKey = [this, &window](const QKeySequence &keys, int direction) {
        auto *shortcut = new QShortcut(keys, &window);
        connect(shortcut, &QShortcut::activated, this, [this, direction] { Move(direction); });
    };
    moveOnKey(QKeySequence(Qt::ALT | Qt::Key_Up), -1);
    moveOnKey(QKeySequence(Qt::ALT | Qt::Key_Down), +1);
    Show();
}

std::optional<qsizetype> NumberChoiceControl::Step(QString &address, std::int32_t step)
{
    std::u16string text = address.toStdU16String();
    const std::optional<std::size_t> numberEnd = m_choice.Step(text, step);
    if (!numberEnd) {
        return std::nullopt;
    }
    address = QString::fromStdU16String(text);
    return qsizetype(*numberEnd);
}

std::vector<NumberChoice::Stepped>
NumberChoiceControl::StepsOf(const QString &address, std::int32_t step, std::size_t count) const
{
    return m_choice.StepsOf(address.toStdU16String(), step, count);
}

void NumberChoiceControl::Land(const QString &from, const NumberChoice::Stepped &stepped)
{
    m_choice.Land(from.toStdU16String(), stepped);
}

void NumberChoiceControl::SetStepSize(std::int32_t size)
{
    m_previews[0]->SetStep(-size);
    m_previews[1]->SetStep(size);
    Show();
}

void NumberChoiceControl::SelectedByUser(int start, int length)
{
    const std::u16string address = m_box.text().toStdU16String();
    m_choice.Select(address, std::size_t(start), std::size_t(length));
    Show();
    if (m_choice.Chosen(address)) {
        Q_EMIT numberChosen();
    }
}

void NumberChoiceControl::TextChanged(const QString &text)
{
    m_choice.Follow(text.toStdU16String());
    Show();
}

void NumberChoiceControl::RestoredByUndo()
{
    const bool chosen = m_choice.Restore(m_box.text().toStdU16String()).has_value();
    Show();
    if (chosen) {
        Q_EMIT numberChosen();
    }
}

void NumberChoiceControl::Move(int direction)
{
    const std::optional<DigitRun> run = m_choice.Move(m_box.text().toStdU16String(), direction);
    if (!run) {
        Q_EMIT nothingToChoose();
        return;
    }
    Show();
    PutCaretInSight(m_box, qsizetype(run->end));
    Q_EMIT numberChosen();
}

void NumberChoiceControl::Show()
{
    const QString text = m_box.text();
    const std::optional<DigitRun> run = m_choice.Chosen(text.toStdU16String());
    m_box.MarkRange(run ? qsizetype(run->begin) : 0, run ? qsizetype(run->end - run->begin) : 0);
    for (StepPreview *preview : m_previews) {
        preview->Update(text, m_choice);
    }
}

} // namespace varnatel
