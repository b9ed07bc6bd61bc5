#include "step_address_number.h"

#include <QObject>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <new>

using varnatel::StepAddressNumber;

namespace {

/// While set, every allocation of this program fails as if memory were exhausted.
bool memoryExhausted = false;

/// The allocations asked for while memoryExhausted was set.
int refusedAllocations = 0;

} // namespace

void *operator new(std::size_t size)
{
    if (memoryExhausted) {
        ++refusedAllocations;
        throw std::bad_alloc();
    }
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

class TestStepAddressNumberMemory : public QObject
{
    Q_OBJECT

private slots:
    void exhaustedMemory_data();
    void exhaustedMemory();
};

void TestStepAddressNumberMemory::exhaustedMemory_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("needsMemory");
    QTest::addColumn<QString>("expected");

    QTest::newRow("next within the width steps in place")
        << "dir/img009.jpg" << +1 << false << "dir/img010.jpg";
    QTest::newRow("back within the width steps in place")
        << "dir/img010.jpg" << -1 << false << "dir/img009.jpg";
    QTest::newRow("a long run within its width steps in place")
        << "dir/p1" + QString(39, u'0') + ".jpg" << -1 << false
        << "dir/p0" + QString(39, u'9') + ".jpg";
    QTest::newRow("widening needs memory") << "dir/img999.jpg" << +1 << true << "dir/img1000.jpg";
    QTest::newRow("crossing zero needs memory")
        << "dir/img000.jpg" << -1 << true << "dir/img-001.jpg";
}

void TestStepAddressNumberMemory::exhaustedMemory()
{
    QFETCH(QString, address);
    QFETCH(int, step);
    QFETCH(bool, needsMemory);
    QFETCH(QString, expected);

    // Without memory, a step that must build a longer address fails and leaves it untouched;
    // one that fits in place still succeeds, and does not even ask for memory.
    std::u16string text = address.toStdU16String();
    refusedAllocations = 0;
    memoryExhausted = true;
    const bool result = StepAddressNumber(text, step);
    memoryExhausted = false;
    QCOMPARE(result, !needsMemory);
    QCOMPARE(QString::fromStdU16String(text), needsMemory ? address : expected);
    QCOMPARE(refusedAllocations > 0, needsMemory);

    // With memory back, the same step succeeds.
    text = address.toStdU16String();
    QVERIFY(StepAddressNumber(text, step));
    QCOMPARE(QString::fromStdU16String(text), expected);
}

QTEST_APPLESS_MAIN(TestStepAddressNumberMemory)
#include "tst_step_address_number_memory.moc"
