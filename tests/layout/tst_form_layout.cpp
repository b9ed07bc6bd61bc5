// The main window's load-time layout arithmetic: frame, address box width, buttons, window size
// and the "TEXT-WIDTH" text in both directions.

#include "form_layout.h"

#include <QtTest>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

using namespace varnatel::layout;

namespace {

using Int32Limits = std::numeric_limits<std::int32_t>;
using FloatLimits = std::numeric_limits<float>;
using DoubleLimits = std::numeric_limits<double>;

// The window as designed: outer size 8460 x 2685 and client area 8370 x 2310 twips on a window
// system with a 45-twip frame and a 330-twip caption bar; the controls that the layout moves.
constexpr double kDesignOuterWidth = 8460;
// The frame follows from these sizes: (8460 - 8370) / 2 = 45 twips of border, and 2685 - 2310 - 45
// = 330 twips of caption.
constexpr double kDesignClientWidth = 8370;
constexpr double kDesignOuterHeight = 2685;
constexpr double kDesignClientHeight = 2310;
// These are float because the control arithmetic is expected in single precision, as the 2^24 + 1
// row of fitFormToControlLimits shows; the window and screen sizes are double.
constexpr float kBoxLeft = 150;
constexpr float kBackLeft = 150;
constexpr float kBackWidth = 1650;
constexpr float kRenewWidth = 1875;
constexpr float kNextWidth = 1650;
// The buttons' bottom edge, 900 + 450 = 1350, is the base of the expected heights: 1350 + 150
// margin + 330 caption + 45 border = 1875.
constexpr float kButtonTop = 900;
constexpr float kButtonHeight = 450;
constexpr std::int32_t kMargin = 150;

// Outer widths of screens in twips: 3840 and 1920 pixels.
constexpr double kWideScreen = 3840 * 15;
// 28800 twips, narrow enough for the upper bound on the box width to take effect in boundedWidth.
constexpr double kFullHdScreen = 1920 * 15;

// 17 significant digits tell every double apart, so comparing these texts is an exact
// comparison (QCOMPARE on floating point forgives small differences) with readable output.
QByteArray Exact(double value)
{
    // A float argument widens to double without loss, so float results can go through the same
    // exact comparison.
    return QByteArray::number(value, 'g', 17);
}

double Read(const QString &text)
{
    return ReadWidthSetting(text.toStdU16String());
}

// The whole load-time layout for a stored text, as the main window runs it.
struct LoadedLayout
{
    // Kept apart from boxWidth so that a row can tell a text that reads 0 from one that reads
    // 4000, although both end in a 5500 box.
    double valueRead = 0;
    float boxWidth = 0;
    ButtonLefts lefts;
    OuterSize window;
};

// Each step feeds the next: the frame and the screen give the maximum, the maximum bounds the
// value read, the bounded width places the buttons, and the right edge of the next button sets the
// window size. Bounding the width later would place the buttons for a box that does not fit.
LoadedLayout RunLayout(const QString &stored, const FrameMetrics &frame, double availableWidth)
{
    LoadedLayout layout;
    layout.valueRead = Read(stored);
    const float maximum =
        MaximumAddressBoxWidth(availableWidth, kBoxLeft, kMargin, frame.lngBorderWidth);
    layout.boxWidth = AddressBoxWidth(layout.valueRead, maximum);
    layout.lefts =
        ArrangeButtons(kBoxLeft, layout.boxWidth, kBackLeft, kBackWidth, kRenewWidth, kNextWidth);
    // The next button stands for all controls here: its right edge is also the box's right edge,
    // which storedWidthLayout checks.
    layout.window = FitFormToControl({layout.lefts.NextLeft, kNextWidth, kButtonTop, kButtonHeight},
                                     kMargin, kMargin, frame);
    return layout;
}

// m x 10^exponent as a plain decimal text, as someone would enter it.
// Example: DecimalText(12, -3) gives "0.012", DecimalText(12, 2) "1200".
QString DecimalText(int m, int exponent)
{
    // m must be positive: a minus sign would count as a digit when the decimal point is placed
    // below.
    const QString digits = QString::number(m);
    if (exponent >= 0) {
        return digits + QString(exponent, u'0');
    }
    // The number of digits in front of the decimal point. For 1234 and -2 it is 4 - 2 = 2, which
    // gives "12.34"; zero or less means that the number lies below 1.
    const qsizetype point = digits.size() + exponent;
    if (point > 0) {
        return digits.left(point) + u'.' + digits.mid(point);
    }
    // For 12 and -3, point is 2 - 3 = -1, so one zero goes between "0." and "12". With point 0 no
    // zero is added: 12 and -2 give "0.12".
    return QStringLiteral("0.") + QString(-point, u'0') + digits;
}

// A "TEXT-WIDTH" text is well formed when it is a plain decimal with at most 7 significant
// digits and neither a trailing zero after the decimal point nor a bare decimal point.
bool IsWellFormedWidthText(const std::string &text)
{
    // The permitted characters leave out "e" and "+", so a text with an exponent fails, as do
    // "inf" and "nan".
    if (text.empty() || text.find_first_not_of("-.0123456789") != std::string::npos) {
        return false;
    }
    // Rejects texts such as "5500.50" and "5500."; a whole number such as "5500" may end in zeros
    // because it has no point.
    if (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
        return false;
    }
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // Zeros in front are not significant. "0.0001234567" gives the digits 00001234567, with the
    // first nonzero digit at 4 and the last at 10, a span of 7.
    const std::size_t first = digits.find_first_not_of('0');
    // Zero has no significant digit to count, and the subtraction below needs a real position.
    if (first == std::string::npos) {
        return true;
    }
    // At most 7 significant digits; the zeros after them only place the point.
    return digits.find_last_not_of('0') - first < 7;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once per row; a new table
// needs both names to match. The last two slots have no table and loop over many values
// themselves.
class TestFormLayout : public QObject
{
    Q_OBJECT

private slots:
    void storedWidthLayout_data();
    void storedWidthLayout();
    void frameMeasurement_data();
    void frameMeasurement();
    void roundToInt32_data();
    void roundToInt32();
    void roundToInt32Overflow_data();
    void roundToInt32Overflow();
    void fitFormToControlLimits_data();
    void fitFormToControlLimits();
    void boundedWidth_data();
    void boundedWidth();
    void addressBoxWidthEdgeValues_data();
    void addressBoxWidthEdgeValues();
    void readWidthSetting_data();
    void readWidthSetting();
    void formatWidthSetting_data();
    void formatWidthSetting();
    void sevenDigitWidthsComeBackAsTheSameFloat();
    void writtenWidthTextIsStable();
};

// Stored texts with the whole layout expected from them, on the designed frame. The two gaps are
// those on either side of the renew button; together they make up the room that the three buttons
// leave.
void TestFormLayout::storedWidthLayout_data()
{
    // Values are streamed in the order of these columns, and their types must match exactly:
    // 5500.0 fills a double column, 5500.0f a float column.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("valueRead");
    QTest::addColumn<float>("boxWidth");
    QTest::addColumn<int>("gapBeforeRenew");
    QTest::addColumn<int>("gapAfterRenew");
    QTest::addColumn<float>("renewLeft");
    QTest::addColumn<float>("nextLeft");
    QTest::addColumn<int>("outerWidth");
    QTest::addColumn<int>("outerHeight");

    // The box ends at 150 + 5500 = 5650, so the next button starts at 5650 - 1650 = 4000. Between
    // it and the back button's end at 1800 lie 2200 twips; less the renew button's 1875 that
    // leaves 325. Half is 162.5, rounded to the even 162, so renew starts at 1962 and 163 remain
    // behind it. The window is 5650 + 150 + 2 * 45 = 5890 wide.
    QTest::newRow("key missing: the default text 5500")
        << "5500" << 5500.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("empty text reads 0")
        << "" << 0.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("letters only read 0")
        << "abc" << 0.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("4000 is below the minimum")
        << "4000" << 4000.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("-6000 is below the minimum")
        << "-6000" << -6000.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("5499.9 is below the minimum")
        << "5499.9" << 5499.9 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("5500 exactly") << "5500" << 5500.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f
                                  << 5890 << 1875;
    // The next button starts at 4002, which leaves 4002 - 1800 - 1875 = 327. Half is 163.5 and
    // rounds to 164; the gap behind gets the remaining 163, so here the larger gap comes first.
    QTest::newRow("5502: half of 327 goes up to the even 164")
        << "5502" << 5502.0 << 5502.0f << 164 << 163 << 1964.0f << 4002.0f << 5892 << 1875;
    // 4004 - 1800 - 1875 = 329, and half of it, 164.5, rounds to 164 as well. Rounding halves
    // upwards would give 165 and fail this row.
    QTest::newRow("5504: half of 329 goes down to the even 164")
        << "5504" << 5504.0 << 5504.0f << 164 << 165 << 1964.0f << 4004.0f << 5894 << 1875;
    QTest::newRow("6000") << "6000" << 6000.0 << 6000.0f << 412 << 413 << 2212.0f << 4500.0f << 6390
                          << 1875;
    // The number read is 6, not 6000, and the minimum then raises the box to 5500.
    QTest::newRow("6,000: the comma ends the number")
        << "6,000" << 6.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
    QTest::newRow("6000px: the letters end the number")
        << "6000px" << 6000.0 << 6000.0f << 412 << 413 << 2212.0f << 4500.0f << 6390 << 1875;
    QTest::newRow("6 000: the space is skipped")
        << "6 000" << 6000.0 << 6000.0f << 412 << 413 << 2212.0f << 4500.0f << 6390 << 1875;
    // A box well above the minimum: it ends at 10150, and 10150 + 150 + 90 gives the window width
    // of 10390.
    QTest::newRow("1e4: an exponent")
        << "1e4" << 10000.0 << 10000.0f << 2412 << 2413 << 4212.0f << 8500.0f << 10390 << 1875;
    QTest::newRow("1e+4: the sign after E ends the number")
        << "1e+4" << 1.0 << 5500.0f << 162 << 163 << 1962.0f << 4000.0f << 5890 << 1875;
}

void TestFormLayout::storedWidthLayout()
{
    QFETCH(QString, stored);
    QFETCH(double, valueRead);
    QFETCH(float, boxWidth);
    QFETCH(int, gapBeforeRenew);
    QFETCH(int, gapAfterRenew);
    QFETCH(float, renewLeft);
    QFETCH(float, nextLeft);
    QFETCH(int, outerWidth);
    QFETCH(int, outerHeight);

    const FrameMetrics frame = MeasureFrame(kDesignOuterWidth, kDesignClientWidth,
                                            kDesignOuterHeight, kDesignClientHeight);
    // On this screen the widest box is 57600 - 150 - 150 - 90 = 57210 twips, far above the widths
    // in the table, so only the minimum has a say here.
    const LoadedLayout layout = RunLayout(stored, frame, kWideScreen);

    QCOMPARE(Exact(layout.valueRead), Exact(valueRead));
    QCOMPARE(Exact(layout.boxWidth), Exact(boxWidth));
    QCOMPARE(Exact(layout.lefts.RenewLeft), Exact(renewLeft));
    QCOMPARE(Exact(layout.lefts.NextLeft), Exact(nextLeft));
    // The gaps are worked out from the button positions returned, which ties the expected
    // positions to the spacing that a user sees.
    QCOMPARE(layout.lefts.RenewLeft - (kBackLeft + kBackWidth), float(gapBeforeRenew));
    QCOMPARE(layout.lefts.NextLeft - (layout.lefts.RenewLeft + kRenewWidth), float(gapAfterRenew));
    // The next button must end flush with the address box: 4000 + 1650 = 150 + 5500.
    QCOMPARE(layout.lefts.NextLeft + kNextWidth, kBoxLeft + layout.boxWidth);
    QCOMPARE(layout.window.Width, outerWidth);
    QCOMPARE(layout.window.Height, outerHeight);
}

// Window sizes and the frame expected from them. The window columns belong to a fixed button at
// 4000, so differences in them come from the frame alone.
void TestFormLayout::frameMeasurement_data()
{
    QTest::addColumn<double>("outerWidth");
    QTest::addColumn<double>("clientWidth");
    QTest::addColumn<double>("outerHeight");
    QTest::addColumn<double>("clientHeight");
    QTest::addColumn<int>("borderWidth");
    QTest::addColumn<int>("captionHeight");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("windowHeight");

    QTest::newRow("designed window: 45 and 330")
        << 8460.0 << 8370.0 << 2685.0 << 2310.0 << 45 << 330 << 5890 << 1875;
    // 91 / 2 = 45.5 rounds to 46, and the caption gets the rest: 375 - 46 = 329. The width counts
    // the border twice, 5650 + 150 + 92 = 5892. The height stays 1875 because caption and border
    // still add up to 375.
    QTest::newRow("difference 91: 45.5 goes to the even 46, window 2 twips wider")
        << 8461.0 << 8370.0 << 2685.0 << 2310.0 << 46 << 329 << 5892 << 1875;
    // 46.5 also gives 46. Together with the row above this pins rounding to even: rounding halves
    // up would give 47 here, and cutting them off would give 45 above.
    QTest::newRow("difference 93: 46.5 goes to the even 46")
        << 8463.0 << 8370.0 << 2685.0 << 2310.0 << 46 << 329 << 5892 << 1875;
    QTest::newRow("difference 89: 44.5 goes to the even 44")
        << 8459.0 << 8370.0 << 2685.0 << 2310.0 << 44 << 331 << 5888 << 1875;
    // The height difference is 375.5, less the border 45 that is 330.5. The border is rounded
    // before it is subtracted, and the caption is rounded after that.
    QTest::newRow("caption 330.5 goes to the even 330")
        << 8460.0 << 8370.0 << 2685.5 << 2310.0 << 45 << 330 << 5890 << 1875;
    QTest::newRow("caption 331.5 goes to the even 332")
        << 8460.0 << 8370.0 << 2686.5 << 2310.0 << 45 << 332 << 5890 << 1877;
    // Equal outer and client sizes are valid input and leave edges plus margins: 5650 + 150 = 5800
    // and 1350 + 150 = 1500.
    QTest::newRow("no frame reported yet")
        << 8370.0 << 8370.0 << 2310.0 << 2310.0 << 0 << 0 << 5800 << 1500;
    // Both widths lie beyond the 32-bit range, but their difference is the usual 90. Converting
    // either one to an integer before the subtraction would overflow.
    QTest::newRow("differences formed before halving: large sizes")
        << 2147483647.0 + 8460 << 2147483647.0 + 8370 << 2685.0 << 2310.0 << 45 << 330 << 5890
        << 1875;
}

void TestFormLayout::frameMeasurement()
{
    QFETCH(double, outerWidth);
    QFETCH(double, clientWidth);
    QFETCH(double, outerHeight);
    QFETCH(double, clientHeight);
    QFETCH(int, borderWidth);
    QFETCH(int, captionHeight);
    QFETCH(int, windowWidth);
    QFETCH(int, windowHeight);

    const FrameMetrics frame = MeasureFrame(outerWidth, clientWidth, outerHeight, clientHeight);
    QCOMPARE(frame.lngBorderWidth, borderWidth);
    QCOMPARE(frame.lngCaptionHeight, captionHeight);

    // 4000 is where the next button stands for a 5500 box, so the right edge is 5650 and the
    // bottom edge 1350.
    const OuterSize window =
        FitFormToControl({4000, kNextWidth, kButtonTop, kButtonHeight}, kMargin, kMargin, frame);
    QCOMPARE(window.Width, windowWidth);
    QCOMPARE(window.Height, windowHeight);
}

void TestFormLayout::roundToInt32_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");

    // The first two rows belong together: ties go down from 162.5 but up from 163.5, which neither
    // rounding up nor cutting off can do.
    QTest::newRow("162.5 goes down to the even 162") << 162.5 << 162;
    QTest::newRow("163.5 goes up to the even 164") << 163.5 << 164;
    QTest::newRow("0.5 goes to 0") << 0.5 << 0;
    QTest::newRow("1.5 goes to 2") << 1.5 << 2;
    QTest::newRow("-0.5 goes to 0") << -0.5 << 0;
    QTest::newRow("-162.5 goes to -162") << -162.5 << -162;
    QTest::newRow("-163.5 goes to -164") << -163.5 << -164;
    // The nearest doubles on either side of a tie. They must go to their nearer whole number, so a
    // tolerance around the half would fail here.
    QTest::newRow("just below a half goes down") << std::nextafter(162.5, 0.0) << 162;
    QTest::newRow("just above a half goes up") << std::nextafter(162.5, 200.0) << 163;
    QTest::newRow("just inside -0.5 goes to 0") << std::nextafter(-0.5, 0.0) << 0;
    QTest::newRow("just beyond -0.5 goes to -1") << std::nextafter(-0.5, -1.0) << -1;
    QTest::newRow("whole number") << 5650.0 << 5650;
    QTest::newRow("largest int32") << 2147483647.0 << Int32Limits::max();
    // The range applies to the rounded result, not to the input: 2147483647.4 is above the largest
    // int32 but rounds to it.
    QTest::newRow("largest int32 plus 0.4") << 2147483647.4 << Int32Limits::max();
    QTest::newRow("smallest int32") << -2147483648.0 << Int32Limits::min();
    // A tie just outside the range that the even rule brings back in, to -2147483648. At the upper
    // end the same rule leads out of the range, as the first overflow row shows.
    QTest::newRow("smallest int32 minus 0.5 goes to the even smallest")
        << -2147483648.5 << Int32Limits::min();
}

void TestFormLayout::roundToInt32()
{
    QFETCH(double, value);
    QFETCH(int, rounded);

    QCOMPARE(RoundToInt32(value), rounded);
}

void TestFormLayout::roundToInt32Overflow_data()
{
    QTest::addColumn<double>("value");

    // The tie lies between 2147483647 and 2147483648; the even one is 2^31, one more than an int32
    // holds.
    QTest::newRow("largest int32 plus 0.5 goes to the even 2^31") << 2147483647.5;
    QTest::newRow("2^31") << 2147483648.0;
    QTest::newRow("smallest int32 minus 1") << -2147483649.0;
    QTest::newRow("smallest int32 minus 0.6") << -2147483648.6;
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("+infinity") << DoubleLimits::infinity();
    QTest::newRow("-infinity") << -DoubleLimits::infinity();
    // NaN compares false with both limits, so a check that looks for values below or above them
    // would let it through.
    QTest::newRow("NaN") << DoubleLimits::quiet_NaN();
}

void TestFormLayout::roundToInt32Overflow()
{
    QFETCH(double, value);

    // Passes for std::overflow_error or a type derived from it; returning normally or throwing
    // something else fails the row.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, RoundToInt32(value));
}

// Rows at the edges of the integer range. Most overflow rows push one particular sum over the
// limit while the sums before it still fit, so that each addition needs its own check. In rows
// with overflows set, the two window columns are fillers.
void TestFormLayout::fitFormToControlLimits_data()
{
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("height");
    QTest::addColumn<int>("marginX");
    QTest::addColumn<int>("marginY");
    QTest::addColumn<int>("borderWidth");
    QTest::addColumn<int>("captionHeight");
    QTest::addColumn<bool>("overflows");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("windowHeight");

    constexpr int max = Int32Limits::max();
    constexpr int min = Int32Limits::min();
    // 4000.25 + 1650.25 = 5650.5 rounds to 5650. Rounding left and width separately would give
    // 4000 + 1650 as well, but the next row tells the two apart: 5651.5 gives 5652, not 4001 +
    // 1651 = 5652 by luck of the parts.
    QTest::newRow("right edge 5650.5 goes to the even 5650")
        << 4000.25f << 1650.25f << 900.0f << 450.0f << 150 << 150 << 45 << 330 << false << 5890
        << 1875;
    QTest::newRow("right edge 5651.5 goes to the even 5652")
        << 4000.75f << 1650.75f << 900.0f << 450.0f << 150 << 150 << 45 << 330 << false << 5892
        << 1875;
    // A float has 24 significant bits, so 16777217 cannot be held and the sum falls back to
    // 16777216. Adding in double would give 16777217.
    QTest::newRow("right edge summed in single precision: 2^24 + 1 is 2^24")
        << 16777216.0f << 1.0f << 0.0f << 0.0f << 0 << 0 << 0 << 0 << false << 16777216 << 0;
    // The margin is what remains of the largest int32 after the right edge 5650 and the doubled
    // border 90, so the sum meets the limit exactly and must not throw.
    QTest::newRow("width exactly the largest int32")
        << 4000.0f << 1650.0f << 900.0f << 450.0f << max - 5650 - 90 << 150 << 45 << 330 << false
        << max << 1875;
    // The same for the height: bottom edge 1350, and 330 + 45 = 375 for caption and border.
    QTest::newRow("height exactly the largest int32")
        << 4000.0f << 1650.0f << 900.0f << 450.0f << 150 << max - 1350 - 375 << 45 << 330 << false
        << 5890 << max;
    QTest::newRow("width exactly the smallest int32")
        << 0.0f << 0.0f << 0.0f << 0.0f << min << 0 << 0 << 0 << false << min << 0;
    QTest::newRow("right edge beyond int32")
        << 2e9f << 2e9f << 900.0f << 450.0f << 150 << 150 << 45 << 330 << true << 0 << 0;
    // The float sum becomes infinity, which must end in the same overflow_error as a large finite
    // edge.
    QTest::newRow("right edge sum overflows the float range")
        << FloatLimits::max() << FloatLimits::max() << 900.0f << 450.0f << 150 << 150 << 45 << 330
        << true << 0 << 0;
    QTest::newRow("bottom edge beyond int32")
        << 4000.0f << 1650.0f << 3e9f << 450.0f << 150 << 150 << 45 << 330 << true << 0 << 0;
    // max - 5649 + 5650 is one more than the largest int32. The border is 0, so no later addition
    // can be the cause.
    QTest::newRow("margin plus right edge") << 4000.0f << 1650.0f << 900.0f << 450.0f << max - 5649
                                            << 150 << 0 << 330 << true << 0 << 0;
    QTest::newRow("negative margin plus right edge")
        << -1.0f << 0.0f << 900.0f << 450.0f << min << 150 << 0 << 330 << true << 0 << 0;
    // Twice 2^30 is 2^31, so the doubling itself overflows although all other terms are zero.
    QTest::newRow("doubling the border")
        << 0.0f << 0.0f << 0.0f << 0.0f << 0 << 0 << (1 << 30) << 0 << true << 0 << 0;
    // The margin 2^30 and the doubled border 2 * 2^29 = 2^30 each fit; their sum 2^31 does not.
    QTest::newRow("doubled border added to the width")
        << 0.0f << 0.0f << 0.0f << 0.0f << (1 << 30) << 0 << (1 << 29) << 0 << true << 0 << 0;
    QTest::newRow("caption added to the height")
        << 4000.0f << 1650.0f << 900.0f << 450.0f << 150 << max - 1350 << 45 << 1 << true << 0 << 0;
    // Margin, bottom edge and caption add up to exactly the largest int32, so the border of 1 tips
    // the sum over.
    QTest::newRow("border added to the height") << 4000.0f << 1650.0f << 900.0f << 450.0f << 150
                                                << max - 1350 - 330 << 1 << 330 << true << 0 << 0;
}

void TestFormLayout::fitFormToControlLimits()
{
    QFETCH(float, left);
    QFETCH(float, width);
    QFETCH(float, top);
    QFETCH(float, height);
    QFETCH(int, marginX);
    QFETCH(int, marginY);
    QFETCH(int, borderWidth);
    QFETCH(int, captionHeight);
    QFETCH(bool, overflows);
    QFETCH(int, windowWidth);
    QFETCH(int, windowHeight);

    const ControlBox control{left, width, top, height};
    const FrameMetrics frame{borderWidth, captionHeight};
    // Such a row has no window to compare, so it ends here and its filler sizes stay unused.
    if (overflows) {
        QVERIFY_THROWS_EXCEPTION(std::overflow_error,
                                 FitFormToControl(control, marginX, marginY, frame));
        return;
    }
    const OuterSize window = FitFormToControl(control, marginX, marginY, frame);
    QCOMPARE(window.Width, windowWidth);
    QCOMPARE(window.Height, windowHeight);
}

void TestFormLayout::boundedWidth_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("availableWidth");
    QTest::addColumn<float>("boxWidth");

    // On a 1920-pixel screen the widest box is 28800 - 150 - 150 - 2 * 45 = 28410 twips.
    QTest::newRow("1e999 gives the widest box that fits") << "1e999" << kFullHdScreen << 28410.0f;
    QTest::newRow("99999999999 gives the widest box that fits")
        << "99999999999" << kFullHdScreen << 28410.0f;
    QTest::newRow("1e300 gives the widest box that fits") << "1e300" << kFullHdScreen << 28410.0f;
    // 1e40 is finite as a double but too large for a float, so the bound has to apply to the
    // double value before it is narrowed.
    QTest::newRow("1e40, beyond the float range") << "1e40" << kFullHdScreen << 28410.0f;
    QTest::newRow("one twip more than fits") << "28411" << kFullHdScreen << 28410.0f;
    QTest::newRow("exactly the widest box") << "28410" << kFullHdScreen << 28410.0f;
    QTest::newRow("a width that fits stays") << "20000.5" << kFullHdScreen << 20000.5f;
    QTest::newRow("-1e999 gives the minimum") << "-1e999" << kFullHdScreen << 5500.0f;
    // The word is not read as infinity, so it gives the minimum, unlike "1e999" above.
    QTest::newRow("the word inf reads 0") << "inf" << kFullHdScreen << 5500.0f;
    QTest::newRow("the word NaN reads 0") << "NaN" << kFullHdScreen << 5500.0f;
    // 3000 - 150 - 150 - 90 = 2610 is the widest box that fits, but the minimum of 5500 wins over
    // the maximum.
    QTest::newRow("tiny screen still gives 5500") << "6000" << 3000.0 << 5500.0f;
    QTest::newRow("tiny screen and 1e999 give 5500") << "1e999" << 3000.0 << 5500.0f;
    QTest::newRow("no screen at all gives 5500") << "1e999" << 0.0 << 5500.0f;
}

void TestFormLayout::boundedWidth()
{
    QFETCH(QString, stored);
    QFETCH(double, availableWidth);
    QFETCH(float, boxWidth);

    const FrameMetrics frame{45, 330};
    const LoadedLayout layout = RunLayout(stored, frame, availableWidth);
    QCOMPARE(Exact(layout.boxWidth), Exact(boxWidth));
    // A box at the minimum may need a window wider than the screen: 5890 twips against 3000 in the
    // tiny-screen rows. Above the minimum the window must fit; a 28410 box gives 28560 + 150 + 90
    // = 28800, the full screen.
    if (layout.boxWidth > kMinimumAddressBoxWidth) {
        QVERIFY(layout.window.Width <= availableWidth);
    }

    // The bounded width is what the box has, so it is what goes back into the settings file;
    // the next start reads the same width.
    const LoadedLayout nextStart = RunLayout(
        QString::fromStdString(FormatWidthSetting(layout.boxWidth)), frame, availableWidth);
    QCOMPARE(Exact(nextStart.boxWidth), Exact(layout.boxWidth));
}

// Calls AddressBoxWidth directly, with values and maxima that RunLayout does not produce from a
// text, such as NaN and an infinite maximum.
void TestFormLayout::addressBoxWidthEdgeValues_data()
{
    QTest::addColumn<double>("storedValue");
    QTest::addColumn<float>("maximumWidth");
    QTest::addColumn<float>("boxWidth");

    constexpr double inf = DoubleLimits::infinity();
    constexpr double nan = DoubleLimits::quiet_NaN();
    QTest::newRow("NaN value gives the minimum") << nan << 28410.0f << 5500.0f;
    QTest::newRow("+infinity gives the maximum") << inf << 28410.0f << 28410.0f;
    QTest::newRow("-infinity gives the minimum") << -inf << 28410.0f << 5500.0f;
    // This double is a hair above 28410, but its nearest float is 28410 itself, so the result must
    // equal the maximum.
    QTest::newRow("value rounding up past the maximum stays at it")
        << std::nextafter(28410.0, 30000.0) << 28410.0f << 28410.0f;
    QTest::newRow("value in double kept as the nearest float") << 6000.1 << 28410.0f << 6000.1f;
    QTest::newRow("maximum below the minimum gives the minimum") << 6000.0 << -1e6f << 5500.0f;
    // Comparisons with NaN are false, so the result depends on how the bounds are written; the
    // minimum is what must come out.
    QTest::newRow("NaN maximum gives the minimum") << 6000.0 << FloatLimits::quiet_NaN() << 5500.0f;
    // Even without a real upper bound the width must stay finite, since 1e300 lies beyond the
    // float range.
    QTest::newRow("infinite maximum: 1e300 gives the largest float")
        << 1e300 << FloatLimits::infinity() << FloatLimits::max();
    QTest::newRow("infinite maximum: +infinity gives the largest float")
        << inf << FloatLimits::infinity() << FloatLimits::max();
}

void TestFormLayout::addressBoxWidthEdgeValues()
{
    QFETCH(double, storedValue);
    QFETCH(float, maximumWidth);
    QFETCH(float, boxWidth);

    QCOMPARE(Exact(AddressBoxWidth(storedValue, maximumWidth)), Exact(boxWidth));
}

// Texts and the exact double expected. The groups cover signs, skipped characters, characters that
// end the number, exponents, other notations, values outside the double range, and rounding of
// long numbers.
void TestFormLayout::readWidthSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    constexpr double inf = DoubleLimits::infinity();
    const QString zeros500(500, u'0');

    QTest::newRow("plus sign") << "+5" << 5.0;
    QTest::newRow("minus sign") << "-5" << -5.0;
    QTest::newRow("minus zero") << "-0" << -0.0;
    QTest::newRow("two signs read 0") << "+-5" << 0.0;
    QTest::newRow("space after the sign") << "- 5" << -5.0;
    QTest::newRow("sign alone reads 0") << "-" << 0.0;
    QTest::newRow("leading spaces") << "   6000" << 6000.0;
    QTest::newRow("only spaces read 0") << " \t\n " << 0.0;
    // Spaces, tabs and line feeds vanish wherever they stand, so this reads as "6000". A carriage
    // return or another kind of space ends the number instead, as the rows below show.
    QTest::newRow("tabs and line feeds inside") << "\t6\n0 0\t0\n" << 6000.0;
    QTest::newRow("spaces around the point") << "5 5 . 5" << 55.5;
    QTest::newRow("spaces around the exponent") << "1 e 4" << 10000.0;
    QTest::newRow("carriage return ends the number") << "6\r000" << 6.0;
    QTest::newRow("no-break space ends the number") << QString::fromUtf16(u"6\u00a0000") << 6.0;
    QTest::newRow("ideographic space ends the number") << QString::fromUtf16(u"6\u3000000") << 6.0;
    // Joined from pieces because a plain C string would end at the U+0000 and lose the digits
    // behind it.
    QTest::newRow("U+0000 ends the number")
        << QStringLiteral("6") + QChar(0) + QStringLiteral("000") << 6.0;
    QTest::newRow("full-width digits read 0")
        << QString::fromUtf16(u"\uff16\uff10\uff10\uff10") << 0.0;
    QTest::newRow("full-width digits end the number")
        << QString::fromUtf16(u"6\uff10\uff10\uff10") << 6.0;
    QTest::newRow("point then digits") << ".5" << 0.5;
    QTest::newRow("minus point then digits") << "-.5" << -0.5;
    QTest::newRow("digits then point") << "5." << 5.0;
    QTest::newRow("point alone reads 0") << "." << 0.0;
    QTest::newRow("sign and point read 0") << "-." << 0.0;
    QTest::newRow("second point ends the number") << "1.2.3" << 1.2;
    QTest::newRow("E without digits is not an exponent") << "1e" << 1.0;
    QTest::newRow("E and sign without digits") << "1e+" << 1.0;
    QTest::newRow("E and minus without digits") << "1E-x" << 1.0;
    QTest::newRow("capital E") << "1E3" << 1000.0;
    // An exponent may have no sign at all, so "1e+4" reads 1 where strtod would read 10000.
    // Without its digits the E does not belong to the number.
    QTest::newRow("a plus after E ends the number") << "1e+4" << 1.0;
    QTest::newRow("a minus after E ends the number") << "1e-3" << 1.0;
    QTest::newRow("a sign after E ends the number, spaces between") << "6 e - 4" << 6.0;
    QTest::newRow("fraction and exponent") << "1.5e2" << 150.0;
    QTest::newRow("point then exponent") << "5.e2" << 500.0;
    QTest::newRow("second exponent ends the number") << "1e5e3" << 100000.0;
    QTest::newRow("exponent alone reads 0") << "e5" << 0.0;
    QTest::newRow("D is no exponent letter") << "1d3" << 1.0;
    // The length of the exponent says nothing about its size: the zeros must neither overflow a
    // counter nor turn the value into infinity.
    QTest::newRow("leading zeros in the exponent") << "1e00000000000000000000004" << 10000.0;
    QTest::newRow("hexadecimal prefix reads 0") << "0x10" << 0.0;
    QTest::newRow("&H prefix reads 0") << "&H10" << 0.0;
    QTest::newRow("leading zero is no octal prefix") << "010" << 10.0;
    QTest::newRow("the word Infinity reads 0") << "Infinity" << 0.0;
    QTest::newRow("1e999 is +infinity") << "1e999" << inf;
    QTest::newRow("-1e999 is -infinity") << "-1e999" << -inf;
    QTest::newRow("huge exponent is +infinity") << "1e99999999999999999999999" << inf;
    // With 500 zeros after the point the value is 1e-501, far below the smallest double, and
    // becomes 0 without an error.
    QTest::newRow("tiny value is 0") << "0." + zeros500 + "1" << 0.0;
    // Zero stays zero whatever the exponent; scaling it by an infinite power of ten would give
    // NaN.
    QTest::newRow("zero with a huge exponent is 0") << "0e99999999999999999999999" << 0.0;
    QTest::newRow("largest double") << "1.7976931348623157e308" << DoubleLimits::max();
    QTest::newRow("just beyond the largest double") << "1.8e308" << inf;
    // Written out with 323 zeros because a negative exponent would not be read: the first digit
    // stands at place 324, which makes 4.94e-324.
    QTest::newRow("smallest subnormal")
        << "0." + QString(323, u'0') + "49406564584124654" << DoubleLimits::denorm_min();
    QTest::newRow("99999999999") << "99999999999" << 99999999999.0;
    QTest::newRow("0.1 is the nearest double") << "0.1" << 0.1;
    QTest::newRow("5499.9 is the nearest double") << "5499.9" << 5499.9;
    // 9007199254740993 lies midway between the doubles ending in 992 and 994, and the tie goes to
    // the even one.
    QTest::newRow("2^53 + 1 ties to the even 2^53") << "9007199254740993" << 9007199254740992.0;
    // The last digit, far behind the point, lifts the number above the midpoint. A reader that
    // dropped digits after the first 17 or so would return 992 here.
    QTest::newRow("2^53 + 1 and a little rounds up")
        << "9007199254740993.0000000000000000000001" << 9007199254740994.0;
    QTest::newRow("30 digits") << "123456789012345678901234567890" << 1.2345678901234568e29;
    QTest::newRow("500 leading zeros") << zeros500 + "6000" << 6000.0;
    // The 6 stands at place 501 after the point, so the value is 6e-501 * 1e504 = 6000. Computing
    // the digits first would underflow to 0 before the exponent could shift them back.
    QTest::newRow("500 zeros after the point, shifted back") << "0." + zeros500 + "6e504" << 6000.0;
}

void TestFormLayout::readWidthSetting()
{
    QFETCH(QString, text);
    QFETCH(double, value);

    QCOMPARE(Exact(Read(text)), Exact(value));
}

// Widths, the text written for them and the float that the text reads back to. The last differs
// from the first where 7 digits cannot hold the width.
void TestFormLayout::formatWidthSetting_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<float>("readBack");

    QTest::newRow("5500 has no decimal point") << 5500.0f << QByteArray("5500") << 5500.0f;
    QTest::newRow("6000.5") << 6000.5f << QByteArray("6000.5") << 6000.5f;
    QTest::newRow("quarter without trailing zeros")
        << 5500.25f << QByteArray("5500.25") << 5500.25f;
    QTest::newRow("bounded width of a 1920-pixel screen")
        << 28410.0f << QByteArray("28410") << 28410.0f;
    QTest::newRow("7 digits") << 1234567.0f << QByteArray("1234567") << 1234567.0f;
    QTest::newRow("7 digits and a half: the tie goes to the even 8")
        << 1234567.5f << QByteArray("1234568") << 1234568.0f;
    // Rounding to 7 significant digits gives 1234568, and a zero keeps the place of the eighth, so
    // the width read back is 2 twips larger.
    QTest::newRow("8 digits: 7 significant, the rest zeros")
        << 12345678.0f << QByteArray("12345680") << 12345680.0f;
    QTest::newRow("10^7") << 1e7f << QByteArray("10000000") << 1e7f;
    QTest::newRow("largest float")
        << FloatLimits::max() << QByteArray("340282300000000000000000000000000000000")
        << 3.402823e38f;
    // This is the first float above 5500, 2^-11 away. The difference lies beyond the seventh
    // digit, so it is lost in the text.
    QTest::newRow("digits beyond 7 dropped") << 5500.00048828125f << QByteArray("5500") << 5500.0f;
    QTest::newRow("0.1 of a float is 0.1") << 0.1f << QByteArray("0.1") << 0.1f;
    // Small values must be written out: the reader stops at a minus sign after E, so "1e-04" would
    // come back as 1.
    QTest::newRow("0.0001 plain") << 0.0001f << QByteArray("0.0001") << 0.0001f;
    QTest::newRow("0.00001") << 0.00001f << QByteArray("0.00001") << 0.00001f;
    QTest::newRow("7 digits below 1")
        << -0.0001234567f << QByteArray("-0.0001234567") << -0.0001234567f;
    QTest::newRow("negative") << -6000.5f << QByteArray("-6000.5") << -6000.5f;
    QTest::newRow("zero") << 0.0f << QByteArray("0") << 0.0f;
}

void TestFormLayout::formatWidthSetting()
{
    QFETCH(float, width);
    QFETCH(QByteArray, text);
    QFETCH(float, readBack);

    const std::string written = FormatWidthSetting(width);
    QCOMPARE(QByteArray::fromStdString(written), text);
    QCOMPARE(Exact(float(ReadWidthSetting(QString::fromStdString(written).toStdU16String()))),
             Exact(readBack));
}

// Widths as someone would enter them: every decimal with at most 7 significant digits, below
// 2^33, comes back as the same float after writing and reading.
void TestFormLayout::sevenDigitWidthsComeBackAsTheSameFloat()
{
    // Reads the text, writes the resulting float and reads again. The floats are compared with ==
    // and not QCOMPARE, which would forgive small differences.
    const auto roundTrip = [](const std::u16string &entered) {
        const float width = float(ReadWidthSetting(entered));
        const std::string written = FormatWidthSetting(width);
        const float readBack =
            float(ReadWidthSetting(QString::fromStdString(written).toStdU16String()));
        QVERIFY2(readBack == width, qPrintable(QString::fromStdU16String(entered) + " written as " +
                                               QString::fromStdString(written)));
    };

    // Every tenth of a twip from 5500 to 30000.
    for (int tenths = 55000; tenths <= 300000; ++tenths) {
        roundTrip(QString::number(tenths / 10.0, 'f', 1).toStdU16String());
        // QVERIFY2 returns from the lambda alone, so the loop has to ask for the failure itself or
        // it would go on with the remaining widths.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // Seven random digits at every decimal scale from 1e-10 to 1e9.
    std::mt19937 random(20240607);
    // At most seven digits, the most that the written text keeps. The fixed seed repeats the same
    // widths in the next run.
    std::uniform_int_distribution<int> mantissa(1, 9999999);
    // The largest value is 9999999 * 100 = 999999900, below 2^33. From 2^33 up to 10^10 floats lie
    // 1024 apart but 7-digit decimals 1000, so two decimals could share one float and the round
    // trip could not hold.
    for (int exponent = -10; exponent <= 2; ++exponent) {
        for (int i = 0; i < 20000; ++i) {
            roundTrip(DecimalText(mantissa(random), exponent).toStdU16String());
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }
}

// Any float width below 2^33 is written as a well-formed text, and writing the value read back
// from it gives the same text: after one start a width no longer drifts.
void TestFormLayout::writtenWidthTextIsStable()
{
    constexpr std::uint32_t kBitsOf2To33 = 0x50000000; // 2^33 as a float
    std::mt19937 random(7);
    // Positive floats sort like their bit patterns, so these integers cover zero, the subnormals
    // and all normal floats below 2^33, with no infinity or NaN. Drawing bits instead of values
    // gives small magnitudes as much weight as large ones.
    std::uniform_int_distribution<std::uint32_t> bits(0, kBitsOf2To33 - 1);
    std::bernoulli_distribution negative(0.5);
    for (int i = 0; i < 200000; ++i) {
        float width = std::bit_cast<float>(bits(random));
        if (negative(random)) {
            width = -width;
        }
        const std::string written = FormatWidthSetting(width);
        QVERIFY2(IsWellFormedWidthText(written), written.c_str());
        const double readBack = ReadWidthSetting(QString::fromStdString(written).toStdU16String());
        // Rounding to 7 significant digits moves a value by at most half a unit of the seventh
        // digit, 0.0000005 for 1.000000, hence 5e-7 relative. Zero and subnormal widths skip this
        // check but not the others.
        if (std::isnormal(width)) {
            QVERIFY2(std::fabs(readBack - width) <= 5e-7 * std::fabs(width), written.c_str());
        }
        // Compares texts and not floats, because the first writing may change the width: 1234567.5
        // is written as "1234568", and from then on the text stays the same.
        QCOMPARE(QByteArray::fromStdString(FormatWidthSetting(float(readBack))),
                 QByteArray::fromStdString(written));
    }
}

// Runs the tests without creating an application object, which this pure arithmetic does not need.
// The .moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestFormLayout)

#include "tst_form_layout.moc"
