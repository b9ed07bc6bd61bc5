#include "number_choice.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace varnatel {

std::optional<DigitRun> NumberChoice::Chosen(const std::u16string &address) const
{
    if (m_choice && m_choice->address == address) {
        return m_choice->run;
    }
    return std::nullopt;
}

std::optional<NumberChoice::Stepped> NumberChoice::StepOf(std::u16string address,
                                                          std::int32_t lngStep) const
{
    const std::optional<DigitRun> run = Chosen(address);
    Stepped stepped{std::move(address), 0, std::nullopt};
    if (run) {
        stepped.chosen = StepDigitRun(stepped.address, run->begin, lngStep);
        if (!stepped.chosen) {
            return std::nullopt;
        }
        stepped.numberEnd = stepped.chosen->end;
        return stepped;
    }
    if (!StepAddressNumber(stepped.address, lngStep)) {
        return std::nullopt;
    }
    // The number ends at the extension's ".", the address's last.
    stepped.numberEnd = stepped.address.rfind(u'.');
    return stepped;
}

std::optional<std::size_t> NumberChoice::Step(std::u16string &address, std::int32_t lngStep)
{
    std::optional<Stepped> stepped = StepOf(address, lngStep);
    if (!stepped) {
        return std::nullopt;
    }
    // What the address had when the step left it is what an undo of the step brings back.
    if (m_choice && m_choice->address == address) {
        Keep(*m_choice);
    } else {
        Forget(address);
    }
    address = std::move(stepped->address);
    if (stepped->chosen) {
        // The new digits are the chosen run of the address as it is now.
        m_choice = Choice{address, *stepped->chosen};
    }
    return stepped->numberEnd;
}

void NumberChoice::Select(const std::u16string &address, std::size_t start, std::size_t length)
{
    if (length == 0) {
        return;
    }
    const std::vector<DigitRun> runs = FindDigitRuns(address, start, start + length);
    if (runs.size() == 1) {
        m_choice = Choice{address, runs.front()};
    } else {
        m_choice.reset();
        // Ended by the user, the choice does not come back with this address.
        Forget(address);
    }
}

std::optional<DigitRun> NumberChoice::Move(const std::u16string &address, int direction)
{
    std::optional<DigitRun> run = Chosen(address);
    if (run) {
        const std::vector<DigitRun> runs = direction < 0 ? FindDigitRuns(address, 0, run->begin)
                                                         : FindDigitRuns(address, run->end);
        // At the first or the last run the choice stays where it is.
        if (!runs.empty()) {
            run = direction < 0 ? runs.back() : runs.front();
        }
    } else {
        // The first press takes the run that BACK and NEXT step now, else the address's last.
        run = FindClassicRun(address);
        if (!run) {
            const std::vector<DigitRun> runs = FindDigitRuns(address);
            if (!runs.empty()) {
                run = runs.back();
            }
        }
    }
    if (run) {
        m_choice = Choice{address, *run};
    } else {
        m_choice.reset();
    }
    return run;
}

void NumberChoice::Follow(const std::u16string &address)
{
    if (m_choice && m_choice->address != address) {
        Keep(std::move(*m_choice));
        m_choice.reset();
    }
}

std::optional<DigitRun> NumberChoice::Restore(const std::u16string &address)
{
    Follow(address);
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&address](const Choice &each) {
        return each.address == address;
    });
    if (kept != m_kept.end()) {
        m_choice = std::move(*kept);
        m_kept.erase(kept);
    }
    return Chosen(address);
}

void NumberChoice::Keep(Choice choice)
{
    Forget(choice.address);
    m_kept.push_front(std::move(choice));
    if (m_kept.size() > kKeptChoices) {
        m_kept.pop_back();
    }
}

void NumberChoice::Forget(const std::u16string &address)
{
    std::erase_if(m_kept, [&address](const Choice &each) { return each.address == address; });
}

} // namespace varnatel
