// Time per call of StepAddressNumber on the addresses it meets and on long ones, and of
// StepDigitRun and FindDigitRuns, which step and find a number the user chose.

#include "step_address_number.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

/// Steps the address by firstStep, then by its opposite, and so on, so that it never drifts
/// and every call does the same work: each iteration is one call.
void StepBackAndForth(benchmark::State &state, std::u16string address, std::int32_t firstStep)
{
    std::int32_t step = firstStep;
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnatel::StepAddressNumber(address, step));
        benchmark::ClobberMemory();
        step = -step;
    }
}

/// An address of the given length whose last "." lies far from its end, behind a long query:
/// the search for the extension has to cross nearly the whole address.
std::u16string AddressWithLongQuery(std::size_t length)
{
    std::u16string address = u"https://www.example.com/gallery/img0042.jpg?q="s;
    address.resize(std::max(length, address.size()), u'a');
    return address;
}

/// An address of the given length made of a long path in front of a typical file name.
std::u16string AddressWithLongPath(std::size_t length)
{
    const std::u16string fileName = u"img0042.jpg"s;
    std::u16string address = u"https://www.example.com/"s;
    while (address.size() + 8 + fileName.size() <= length)
        address += u"segment/";
    address.resize(length - fileName.size(), u'x');
    return address + fileName;
}

const std::u16string kTypicalAddress = u"https://www.example.com/gallery/2023/img0042.jpg"s;

std::u16string AddressWith40Digits()
{
    return u"https://www.example.com/ids/" + std::u16string(39, u'7') + u"4.jpg";
}

void TypicalAddress(benchmark::State &state)
{
    StepBackAndForth(state, kTypicalAddress, +1);
}

void Run40Digits(benchmark::State &state)
{
    StepBackAndForth(state, AddressWith40Digits(), +1);
}

/// 1 followed by 39 zeros: every BACK borrows through all 40 digits and every NEXT carries back.
void Run40DigitsBorrowingThroughAll(benchmark::State &state)
{
    StepBackAndForth(state, u"https://www.example.com/ids/1" + std::u16string(39, u'0') + u".jpg",
                     -1);
}

/// StepDigitRun on the run of "2023" in the typical address, back and forth.
void ChosenRunTypicalAddress(benchmark::State &state)
{
    std::u16string address = kTypicalAddress;
    const std::size_t year = address.find(u"2023");
    std::int32_t step = +1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnatel::StepDigitRun(address, year, step));
        benchmark::ClobberMemory();
        step = -step;
    }
}

/// What a selection of the user's costs: the runs of a stretch of 20 characters in the middle
/// of an address of the given length. It does not grow with the length.
void RunsOfASelection(benchmark::State &state)
{
    const std::u16string address = AddressWithLongQuery(static_cast<std::size_t>(state.range(0)));
    const std::size_t middle = address.size() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnatel::FindDigitRuns(address, middle, middle + 20));
    }
}

void LongPath(benchmark::State &state)
{
    StepBackAndForth(state, AddressWithLongPath(static_cast<std::size_t>(state.range(0))), +1);
    state.SetComplexityN(state.range(0));
}

void LongQuery(benchmark::State &state)
{
    StepBackAndForth(state, AddressWithLongQuery(static_cast<std::size_t>(state.range(0))), +1);
    state.SetComplexityN(state.range(0));
}

/// NEXT on img999.jpg makes the address one character longer, so the new address is built
/// aside. Each iteration copies the original back first (into the capacity already there);
/// the copy is part of the time.
void WideningStep(benchmark::State &state)
{
    std::u16string original = AddressWithLongPath(static_cast<std::size_t>(state.range(0)));
    original.replace(original.size() - 11, 7, u"img0999");
    std::u16string address;
    for (auto _ : state) {
        address = original;
        benchmark::DoNotOptimize(varnatel::StepAddressNumber(address, +1));
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}

/// The reference for the times above: copying the address into a string that already has the
/// room for it, the least that writing an address of that length back costs. It grows linearly
/// with the length, so a step whose time keeps the same ratio to it is linear too.
void CopyAddress(benchmark::State &state, const std::u16string &address)
{
    std::u16string copy;
    copy.reserve(address.size());
    for (auto _ : state) {
        copy = address;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void CopyTypicalAddress(benchmark::State &state)
{
    CopyAddress(state, kTypicalAddress);
}

void Copy40Digits(benchmark::State &state)
{
    CopyAddress(state, AddressWith40Digits());
}

void CopyLongPath(benchmark::State &state)
{
    CopyAddress(state, AddressWithLongPath(static_cast<std::size_t>(state.range(0))));
}

void CopyLongQuery(benchmark::State &state)
{
    CopyAddress(state, AddressWithLongQuery(static_cast<std::size_t>(state.range(0))));
}

} // namespace

BENCHMARK(TypicalAddress);
BENCHMARK(Run40Digits);
BENCHMARK(Run40DigitsBorrowingThroughAll);
BENCHMARK(LongPath)->Arg(2000);
BENCHMARK(ChosenRunTypicalAddress);
BENCHMARK(RunsOfASelection)->Arg(2000)->Arg(1 << 20);
BENCHMARK(LongQuery)->RangeMultiplier(4)->Range(64, 16384)->Arg(2000)->Complexity(benchmark::oN);
BENCHMARK(WideningStep)->RangeMultiplier(4)->Range(64, 16384)->Arg(2000)->Complexity(benchmark::oN);

BENCHMARK(CopyTypicalAddress);
BENCHMARK(Copy40Digits);
BENCHMARK(CopyLongPath)->Arg(2000);
BENCHMARK(CopyLongQuery)->Arg(2000)->Arg(16384);

BENCHMARK_MAIN();
