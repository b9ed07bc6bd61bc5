#pragma once

#include <QValidator>

namespace varnatel {

/// Keeps a line edit to one line: line breaks in typed, pasted or dropped text are removed,
/// as a browser's address bar does, so that the address never holds a break that the settings
/// file could not store as one line. Every other character is accepted as it is.
///
/// Example:
///     lineEdit->setValidator(new SingleLineValidator(lineEdit));
///     // pasting "http://a/\nimg1.jpg" leaves "http://a/img1.jpg"
class SingleLineValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override;
};

} // namespace varnatel
