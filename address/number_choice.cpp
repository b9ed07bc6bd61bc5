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
    Land(address, *stepped);
    address = std::move(stepped->address);
    return stepped->numberEnd;
}

std::vector<NumberChoice::Stepped>
NumberChoice::StepsOf(std::u16string address, std::int32_t lngStep, std::size_t count) const
{
    // Each step from the one before, as a press of the button after another would step: the
    // choice walks along on a copy.
    NumberChoice walking = *this;
    std::vector<Stepped> steps;
    while (steps.size() < count) {
        std::optional<Stepped> stepped = walking.StepOf(std::move(address), lngStep);
        if (!stepped) {
            break;
        }
        walking.Land(address, *stepped);
        address = stepped->address;
        steps.push_back(std::move(*stepped));
    }
    return steps;
}

void NumberChoice::Land(const std::u16string &from, const Stepped &stepped)
{
    // What the address had when the step left it is what an undo of the step brings back.
    if (m_choice && m_choice->address == from) {
        Keep(*m_choice);
    } else {
        Forget(from);
    }
    if (stepped.chosen) {
        // The new digits are the chosen run of the address as it is now.
        m_choice = Choice{stepped.address, *stepped.chosen};
    }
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
