#include "single_line_validator.h"

namespace varnatel {

namespace {

bool IsLineBreak(QChar character)
{
    return character == QLatin1Char('\n') || character == QLatin1Char('\r');
}

} // namespace

QValidator::State SingleLineValidator::validate(QString &input, int &position) const
{
    // The cursor keeps its place among the characters that stay.
    int removedBeforeCursor = 0;
    for (int index = 0; index < position && index < input.size(); ++index) {
        if (IsLineBreak(input.at(index))) {
            ++removedBeforeCursor;
        }
    }
    input.removeIf(IsLineBreak);
    position -= removedBeforeCursor;
    return Acceptable;
}

} // namespace varnatel
