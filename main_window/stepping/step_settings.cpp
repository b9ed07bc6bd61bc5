#include "step_settings.h"

#include "step_size.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QWidget>

namespace varnatel {

namespace {

/// The sizes the menu offers as they are.
constexpr std::array<std::int32_t, 4> kUsualSizes{1, 2, 5, 10};

const QString kStepSizeKey = QStringLiteral("STEP-SIZE");
const QString kSkipMissingKey = QStringLiteral("SKIP-MISSING");
const QString kSkipOn = QStringLiteral("1");
const QString kSkipOff = QStringLiteral("0");

} // namespace

StepSettings::StepSettings(QWidget &window) : QObject(&window), m_window(window) {}

void StepSettings::Read(const Reader &read)
{
    m_sizeRead = read(kStepSizeKey, QStringLiteral("1"));
    m_sizeAsRead = ReadStepSize(m_sizeRead.toStdU16String()).value_or(1);
    m_skipRead = read(kSkipMissingKey, kSkipOff);
    m_skipAsRead = m_skipRead == kSkipOn;
    m_skip = m_skipAsRead;
    SetSize(m_sizeAsRead);
}

bool StepSettings::Store(const Writer &write) const
{
    const bool size =
        write(kStepSizeKey, m_size == m_sizeAsRead ? m_sizeRead : QString::number(m_size));
    const bool skip =
        write(kSkipMissingKey, m_skip == m_skipAsRead ? m_skipRead : (m_skip ? kSkipOn : kSkipOff));
    return size && skip;
}

std::int32_t StepSettings::Step(int direction)
{
    const std::int32_t size = m_onceSize > 0 ? m_onceSize : m_size;
    m_onceSize = 0;
    return direction < 0 ? -size : size;
}

void StepSettings::AddTo(QMenu &menu)
{
    menu.addSeparator();
    m_sizes = new QActionGroup(&menu);
    m_sizes->setExclusive(true);
    for (std::size_t i = 0; i < kUsualSizes.size(); ++i) {
        const std::int32_t size = kUsualSizes[i];
        QAction *item = menu.addAction(tr("Step by %L1").arg(size));
        item->setObjectName(QStringLiteral("popStepSize%1").arg(size));
        item->setCheckable(true);
        m_sizes->addAction(item);
        connect(item, &QAction::triggered, this, [this, size] { SetSize(size); });
        m_usualSizes[i] = item;
    }
    m_otherSize = menu.addAction(QString());
    m_otherSize->setObjectName(QStringLiteral("popStepSizeOther"));
    m_otherSize->setCheckable(true);
    m_sizes->addAction(m_otherSize);
    // Queued, so that the dialog opens once the menu has closed.
    connect(m_otherSize, &QAction::triggered, this, &StepSettings::AskForSize,
            Qt::QueuedConnection);

    m_skipItem = menu.addAction(tr("Skip missing pages"));
    m_skipItem->setObjectName(QStringLiteral("popSkipMissing"));
    m_skipItem->setCheckable(true);
    connect(m_skipItem, &QAction::toggled, this, [this](bool on) { m_skip = on; });
    ShowInMenu();
}

void StepSettings::SetSize(std::int32_t size)
{
    m_size = size;
    ShowInMenu();
    Q_EMIT sizeChanged(size);
}

void StepSettings::AskForSize()
{
    // The size the menu shows stays checked until the dialog gives another.
    ShowInMenu();
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_dialog = new QInputDialog(&m_window);
    m_dialog->setObjectName(QStringLiteral("stepSizeDialog"));
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowTitle(tr("Step size"));
    m_dialog->setLabelText(
        tr("BACK and NEXT step the number by (1 to %L1):").arg(kLargestStepSize));
    m_dialog->setInputMode(QInputDialog::IntInput);
    m_dialog->setIntRange(1, kLargestStepSize);
    m_dialog->setIntValue(m_size);
    connect(m_dialog, &QInputDialog::intValueSelected, this, &StepSettings::SetSize);
    // Window-modal and without an event loop of its own: the window's events, its commands
    // from outside and its end go on while it shows.
    m_dialog->open();
}

void StepSettings::ShowInMenu()
{
    if (!m_sizes) {
        return;
    }
    bool usual = false;
    for (std::size_t i = 0; i < kUsualSizes.size(); ++i) {
        const bool chosen = kUsualSizes[i] == m_size;
        m_usualSizes[i]->setChecked(chosen);
        usual = usual || chosen;
    }
    m_otherSize->setChecked(!usual);
    m_otherSize->setText(usual ? tr("Step by another number…")
                               : tr("Step by %L1…").arg(m_size));
    m_skipItem->setChecked(m_skip);
}

} // namespace varnatel
