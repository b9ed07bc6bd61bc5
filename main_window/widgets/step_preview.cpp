/*
 * Turns the address a step would lead to into a button's tooltip and accessible description.
 * Update hands the address, the step and the number choice to Split, which cuts the stepped
 * address around its changed digits and shortens the outer parts; Update then joins the parts as
 * rich text and as plain text. Without a result, both say so instead.
 */
#include "step_preview.h"

#include "box_text.h"

#include <QAbstractButton>
#include <algorithm>
#include <string>

namespace varnatel {

namespace {

/// The most characters shown in front of the digits that change: the beginning of the address
/// and the stretch just before them.
constexpr qsizetype kLeadLength = 24;
constexpr qsizetype kNearLength = 40;
/// The most characters shown behind them.
constexpr qsizetype kTailLength = 40;

const QChar kEllipsis(0x2026);

QString ShortenedFront(const QString &text)
{
    // The extra 1 is the ellipsis: 65 characters stay whole, since cutting them would save
    // nothing, while 66 become 24 + 1 + 40 = 65.
    if (text.size() <= kLeadLength + kNearLength + 1) {
        return text;
    }
    return text.left(kLeadLength) + kEllipsis + text.right(kNearLength);
}

QString ShortenedBack(const QString &text)
{
    return text.size() <= kTailLength + 1 ? text : text.left(kTailLength) + kEllipsis;
}

} // namespace

// The button's tooltip is read only here, so it must be set before the preview is made; each
// Update writes over it.
StepPreview::StepPreview(QAbstractButton &button, std::int32_t step)
    : QObject(&button), m_button(button), m_step(step), m_ownToolTip(button.toolTip())
{
}

bool StepPreview::Split(const QString &address, std::int32_t step, const NumberChoice &choice,
                        Parts &parts)
{
    // Cleared first, so that a failed step leaves no parts from an earlier call.
    parts = {};
    const std::optional<NumberChoice::Stepped> result =
        choice.StepOf(address.toStdU16String(), step);
    if (!result) {
        return false;
    }
    const QString stepped = QString::fromStdU16String(result->address);
    // Both lengths are applied to the stepped address, which may be longer than the old one. For
    // a/img010.jpg, front 6 and back 4 leave mid(6, 2), "10".
    const auto [front, back] = DifferenceOf(address, stepped);
    parts.before = ShortenedFront(stepped.left(front));
    parts.changed = stepped.mid(front, stepped.size() - back - front);
    parts.after = ShortenedBack(stepped.right(back));
    return true;
}

void StepPreview::Update(const QString &address, const NumberChoice &choice)
{
    Parts parts;
    if (!Split(address, m_step, choice, parts)) {
        const QString none = tr("no number");
        m_button.setToolTip(QStringLiteral("<qt>%1<br>%2</qt>")
                                .arg(m_ownToolTip.toHtmlEscaped(), none.toHtmlEscaped()));
        m_button.setAccessibleDescription(none);
        return;
    }
    // One arg call fills all the places in a single pass, so an escape such as %2F in the address
    // is not taken for a place marker.
    m_button.setToolTip(
        QStringLiteral("<qt>%1<div style=\"white-space:pre\">%2<b>%3</b>%4</div></qt>")
            .arg(m_ownToolTip.toHtmlEscaped(), parts.before.toHtmlEscaped(),
                 parts.changed.toHtmlEscaped(), parts.after.toHtmlEscaped()));
    m_button.setAccessibleDescription(parts.before + parts.changed + parts.after);
}

} // namespace varnatel
