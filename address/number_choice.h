#pragma once

#include "step_address_number.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varnatel {

/// Which run of digits BACK and NEXT step: the run the user chose, or, while none is chosen,
/// the run in front of the file name's extension (the classic rule of StepAddressNumber). A
/// choice belongs to the address it was made in and counts only for that address, character
/// for character; it is never stored.
///
/// How the choice changes:
/// - a selection the user makes that holds digits of exactly one run chooses that run, whole;
///   one that holds none or several ends the choice; an empty one changes nothing;
/// - Alt+Up and Alt+Down (Move) choose the run in front of the chosen one or behind it, and
///   keep it at the first or last run; with nothing chosen, the first press takes the run a
///   step steps now, else the address's last;
/// - a step (Step) moves the choice onto the new digits of the stepped address, and so does
///   landing on a stepped address that StepsOf gave (Land);
/// - any other change of the address (Follow) ends it;
/// - an undo or a redo that brings an address back (Restore) brings back the choice that address
///   had when a step or an edit left it: the choice comes back with the text it belonged to.
///
/// Example:
///     NumberChoice choice;
///     std::u16string address = u"https://e.example/2024/05/img007.jpg";
///     choice.Select(address, 23, 2);           // "05" is chosen
///     choice.Step(address, +1);                // .../2024/06/img007.jpg, "06" chosen
///     choice.Follow(u"https://e.example/");    // another address: nothing is chosen
///     choice.Restore(u"https://e.example/2024/06/img007.jpg"); // undone: "06" is chosen again
class NumberChoice
{
public:
    /// What a step from an address gives: the stepped address, where its new number ends (the
    /// place for the caret), and the chosen run in it when a chosen run was stepped.
    struct Stepped
    {
        std::u16string address;
        std::size_t numberEnd = 0;
        std::optional<DigitRun> chosen;
    };

    /// The run chosen in address; nothing when none is, or the choice belongs to another
    /// address.
    std::optional<DigitRun> Chosen(const std::u16string &address) const;

    /// What a step of lngStep from address would give, the choice left as it is: of the run
    /// chosen in address, else of the number in front of the extension. Nothing when there is
    /// no number to step (or memory runs out).
    /// Example: for u"a/img009.jpg" with nothing chosen, StepOf(..., +1) gives u"a/img010.jpg"
    ///          and numberEnd 9.
    std::optional<Stepped> StepOf(std::u16string address, std::int32_t lngStep) const;

    /// The addresses that count steps of lngStep from address would give one after another,
    /// each stepped from the one before as Step would step it, the choice left as it is: the
    /// pages lngStep apart that a search for one that is there asks about. Fewer (none) when
    /// there is no number to step, or memory runs out. A step never overflows, however many.
    /// Example: for u"a/img009.jpg" with nothing chosen, StepsOf(..., +2, 3) gives
    ///          u"a/img011.jpg", u"a/img013.jpg" and u"a/img015.jpg".
    std::vector<Stepped> StepsOf(std::u16string address, std::int32_t lngStep,
                                 std::size_t count) const;

    /// The address is now one that StepOf or StepsOf gave from the address `from` and the choice
    /// as it is: a chosen run moves onto its new digits there, as Step moves it, and what `from`
    /// had chosen comes back with it (Restore).
    void Land(const std::u16string &from, const Stepped &stepped);

    /// Steps address as StepOf tells and moves a chosen run onto the new digits; returns where
    /// the new number ends. Leaves address and the choice as they were when there is nothing
    /// to step.
    std::optional<std::size_t> Step(std::u16string &address, std::int32_t lngStep);

    /// The user has selected length characters of address from start.
    void Select(const std::u16string &address, std::size_t start, std::size_t length);

    /// Moves the choice in address: towards the address's start for a negative direction,
    /// towards its end otherwise. Returns the run chosen now; nothing, and nothing chosen, when
    /// address has no run of digits at all.
    std::optional<DigitRun> Move(const std::u16string &address, int direction);

    /// The address is now this (an edit, an undo, another address): a choice made in another
    /// address ends, and is kept for that address.
    void Follow(const std::u16string &address);

    /// The box's undo or redo has brought address back: the choice it had when a step or an
    /// edit left it is chosen again (nothing is chosen when it had none). Returns the run chosen
    /// now.
    std::optional<DigitRun> Restore(const std::u16string &address);

    /// How many choices left behind are kept for Restore, the latest ones.
    static constexpr std::size_t kKeptChoices = 16;

private:
    struct Choice
    {
        std::u16string address;
        DigitRun run;
    };
    /// Keeps the choice for its address, in place of whatever was kept for that address.
    void Keep(Choice choice);
    /// Forgets what was kept for the address.
    void Forget(const std::u16string &address);

    std::optional<Choice> m_choice;
    /// The choices that steps and edits left behind, the latest first; one at most for each
    /// address, kKeptChoices at most in all.
    std::deque<Choice> m_kept;
};

} // namespace varnatel
