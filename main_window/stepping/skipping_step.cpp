#include "skipping_step.h"

#include "address_box.h"
#include "box_text.h"
#include "component_error.h"
#include "message_bar.h"
#include "number_choice_control.h"
#include "sys_application.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace varnatel {

namespace {

/// The sentences, by the direction of the step: NEXT's first, BACK's second.
struct Sentences
{
    const char *looking;
    const char *allMissing;
    const char *stopped;
};

const Sentences kNext{
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Looking for the next page: %1"),
    QT_TRANSLATE_NOOP("varnatel::SkippingStep",
                      "The next %1 pages are missing: %2 to %3. The box holds the last of them; "
                      "NEXT goes on from there."),
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Stopped looking for the next page."),
};
const Sentences kBack{
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Looking for the previous page: %1"),
    QT_TRANSLATE_NOOP("varnatel::SkippingStep",
                      "The previous %1 pages are missing: %2 to %3. The box holds the last of "
                      "them; BACK goes on from there."),
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Stopped looking for the previous page."),
};

const char *const kSkippedOne =
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Skipped a missing page: %1");
const char *const kSkippedMany =
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Skipped %1 missing pages: %2 to %3");
const char *const kUnchecked =
    QT_TRANSLATE_NOOP("varnatel::SkippingStep", "Opened %1 unchecked. %2");
const char *const kSkippedOneUnchecked = QT_TRANSLATE_NOOP(
    "varnatel::SkippingStep", "Skipped a missing page: %1; opened %2 unchecked. %3");
const char *const kSkippedManyUnchecked = QT_TRANSLATE_NOOP(
    "varnatel::SkippingStep", "Skipped %1 missing pages: %2 to %3; opened %4 unchecked. %5");

} // namespace

SkippingStep::SkippingStep(QWidget &window, AddressBox &box, NumberChoiceControl &choice,
                           MessageBar &bar, SysApplication &application)
    : QObject(&window), m_box(box), m_choice(choice), m_bar(bar), m_application(application),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), &window))
{
    // Escape belongs to the search only while one runs.
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &SkippingStep::Cancel);
    connect(&m_bar, &MessageBar::closedByUser, this, [this](MessageBar::Kind kind) {
        if (kind == MessageBar::Kind::Outcome) {
            Cancel();
        }
    });
    // The search is about the address as it was: any change of the box ends it.
    connect(&m_box, &QLineEdit::textChanged, this, &SkippingStep::Cancel);
    m_moment.setSingleShot(true);
    connect(&m_moment, &QTimer::timeout, this, &SkippingStep::SayLooking);
}

bool SkippingStep::Start(std::int32_t step, Open open)
{
    Cancel();
    std::vector<NumberChoice::Stepped> candidates =
        m_choice.StepsOf(m_box.text(), step, std::size_t(SysApplication::kMaxPageCandidates));
    if (candidates.empty()) {
        return false;
    }
    m_candidates = std::move(candidates);
    m_direction = step < 0 ? -1 : +1;
    m_open = std::move(open);
    m_asking = 0;
    ++m_search;
    m_running = true;
    m_escape->setEnabled(true);
    QStringList addresses;
    for (const NumberChoice::Stepped &candidate : m_candidates) {
        addresses.append(QString::fromStdU16String(candidate.address));
    }
    try {
        m_application.FindPresentPage(
            addresses, [this](int candidate) { Asking(candidate); },
            [this](const PageSearchResult &result) { Found(result); });
    } catch (const ComponentError &refused) {
        // A library that cannot search: the step opens its first page unchecked, as a search
        // that stopped there does, from the event loop as a search's end comes.
        QTimer::singleShot(0, this, [this, reason = refused.description(), search = m_search] {
            if (m_running && m_search == search) {
                Found({PageSearchResult::Outcome::Stopped, 0, reason});
            }
        });
    }
    return true;
}

void SkippingStep::Cancel()
{
    if (!m_running) {
        return;
    }
    m_application.CancelPageSearch();
    const Sentences &sentences = m_direction < 0 ? kBack : kNext;
    Stop();
    m_open = nullptr;
    Q_EMIT ended(Said(false, sentences.stopped, {}));
}

void SkippingStep::Asking(int candidate)
{
    m_asking = candidate;
    m_moment.start(kMomentMilliseconds);
}

void SkippingStep::SayLooking()
{
    const QString name = NameOf(m_asking);
    m_looking = FillIn(tr((m_direction < 0 ? kBack : kNext).looking), {name});
    m_bar.Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information, m_looking, {name});
}

void SkippingStep::Found(const PageSearchResult &result)
{
    const int last = int(m_candidates.size()) - 1;
    const int landing = std::clamp(result.candidate, 0, last);
    const int skipped = std::clamp(result.MissingCount(), 0, last + 1);
    const Sentences &sentences = m_direction < 0 ? kBack : kNext;
    const Open open = std::move(m_open);
    Stop();
    Land(landing);

    const QString count = QString::number(skipped);
    const QString first = NameOf(0);
    const QString lastSkipped = NameOf(skipped - 1);
    if (result.outcome == PageSearchResult::Outcome::AllMissing) {
        const CommandOutcome outcome =
            Said(false, sentences.allMissing, {count, first, lastSkipped});
        m_bar.Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information, outcome.text,
                   {first, lastSkipped});
        Q_EMIT ended(outcome);
        return;
    }
    const CommandOutcome outcome = open(QString::fromStdU16String(m_candidates[landing].address));
    // A failure to open is told by the opening itself, and says more than what was skipped.
    if (outcome.opened) {
        const bool stopped = result.outcome == PageSearchResult::Outcome::Stopped;
        const QString opened = NameOf(landing);
        CommandOutcome told;
        if (stopped) {
            told = skipped == 0   ? Said(true, kUnchecked, {opened, result.reason})
                   : skipped == 1 ? Said(true, kSkippedOneUnchecked, {first, opened, result.reason})
                                  : Said(true, kSkippedManyUnchecked,
                                         {count, first, lastSkipped, opened, result.reason});
        } else if (skipped > 0) {
            told = skipped == 1 ? Said(true, kSkippedOne, {first})
                                : Said(true, kSkippedMany, {count, first, lastSkipped});
        }
        if (!told.text.isEmpty()) {
            m_bar.Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information, told.text,
                       {first, lastSkipped, opened});
        }
    }
    Q_EMIT ended(outcome);
}

void SkippingStep::Stop()
{
    m_running = false;
    m_escape->setEnabled(false);
    m_moment.stop();
    if (!m_looking.isEmpty() && m_bar.Text(MessageBar::Kind::Outcome) == m_looking) {
        m_bar.Withdraw(MessageBar::Kind::Outcome);
    }
    m_looking.clear();
}

void SkippingStep::Land(int candidate)
{
    const NumberChoice::Stepped &stepped = m_candidates.at(std::size_t(candidate));
    m_choice.Land(m_box.text(), stepped);
    ReplaceBoxText(m_box, QString::fromStdU16String(stepped.address), qsizetype(stepped.numberEnd));
}

QString SkippingStep::NameOf(int candidate) const
{
    if (candidate < 0 || std::size_t(candidate) >= m_candidates.size()) {
        return QString();
    }
    // What follows the last "/" that has something behind it: the file name, or the last
    // folder's name with its "/" (".../chapter/8/" gives "8/").
    const QString address = QString::fromStdU16String(m_candidates[std::size_t(candidate)].address);
    const qsizetype slash = address.lastIndexOf(u'/', address.endsWith(u'/') ? -2 : -1);
    return address.mid(slash + 1);
}

CommandOutcome SkippingStep::Said(bool opened, const char *sentence,
                                  const QStringList &arguments) const
{
    return {opened, FillIn(tr(sentence), arguments), staticMetaObject.className(), sentence,
            arguments};
}

} // namespace varnatel
