#pragma once

#include <string>
#include <vector>

/// Sequences in turn of two front ends on one camera or card: the holder, whose close gives up only a connection that
/// its own open made, and another front end, which closes the holder's camera and connects it again, or connects it
/// first. Whatever the holder does, the other's camera stays connected until the other closes it.
namespace Held {

enum class Actor { holder, other };
/// A destroy ends the holder's handle, and the holder goes on with a new one, where its front end has a destroy.
enum class Action { open, close, isOpen, destroy };

/// What a step answers: success, one of the holder's own answers, or what isOpen tells.
enum class Answer { ok, openOfAConnectedCamera, closeOfACameraFoundOpen, closeOfAClosedCamera, connected, closed };

struct Step {
    Actor actor;
    Action action;
    Answer answer;
};

enum class Sequence {
    cutAndConnectedAgain,     ///< the other closes the holder's camera and connects it again; the holder closes
    failedCloseThenFoundOpen, ///< the other closes it; the holder's close fails; the other connects; the holder opens
                              ///< and closes
    foundOpen,                ///< the other connects first; the holder opens and closes
    cutAndClosedTwice,        ///< the other closes the holder's camera; the holder's close fails, and the next ends it
    destroyedWhileHolding,  ///< the holder's handle is destroyed while it holds the camera; a new one opens and closes
    destroyedBesideAnother, ///< the other connects first; the holder opens, and its handle is destroyed
};

/// The holder's answers where its front end differs from the others.
struct HolderAnswers {
    int openOfAConnectedCamera;
    int closeOfACameraFoundOpen;
    int closeOfAClosedCamera;
};

inline const std::vector<Step>& stepsOf(Sequence sequence)
{
    using enum Actor;
    using enum Action;
    using enum Answer;
    // Each ends with the other's close, which leaves nothing connected.
    static const std::vector<Step> cutAndConnectedAgain = {
        {holder, open, ok},         {other, close, ok}, {other, open, ok},       {holder, close, ok},
        {other, isOpen, connected}, {other, close, ok}, {other, isOpen, closed},
    };
    static const std::vector<Step> failedCloseThenFoundOpen = {
        {holder, open, ok},
        {other, close, ok},
        {holder, close, closeOfAClosedCamera},
        {other, open, ok},
        {holder, open, openOfAConnectedCamera},
        {holder, close, ok},
        {other, isOpen, connected},
        {other, close, ok},
        {other, isOpen, closed},
    };
    static const std::vector<Step> foundOpen = {
        {other, open, ok},
        {holder, open, openOfAConnectedCamera},
        {holder, close, closeOfACameraFoundOpen},
        {other, isOpen, connected},
        {other, close, ok},
        {other, isOpen, closed},
    };
    // A handle that holds nothing any more is not kept for good by a camera that stays closed.
    static const std::vector<Step> cutAndClosedTwice = {
        {holder, open, ok},  {other, close, ok},      {holder, close, closeOfAClosedCamera},
        {holder, close, ok}, {other, isOpen, closed},
    };
    // A destroyed handle gives up the connection that it holds, and no other.
    static const std::vector<Step> destroyedWhileHolding = {
        {holder, open, ok}, {holder, destroy, ok}, {other, isOpen, closed},
        {holder, open, ok}, {holder, close, ok},   {other, isOpen, closed},
    };
    static const std::vector<Step> destroyedBesideAnother = {
        {other, open, ok},     {holder, open, openOfAConnectedCamera},
        {holder, destroy, ok}, {other, isOpen, connected},
        {other, close, ok},    {other, isOpen, closed},
    };
    switch (sequence) {
    case Sequence::destroyedWhileHolding: return destroyedWhileHolding;
    case Sequence::destroyedBesideAnother: return destroyedBesideAnother;
    case Sequence::cutAndConnectedAgain: return cutAndConnectedAgain;
    case Sequence::failedCloseThenFoundOpen: return failedCloseThenFoundOpen;
    case Sequence::cutAndClosedTwice: return cutAndClosedTwice;
    case Sequence::foundOpen: break;
    }
    return foundOpen;
}

inline const char* nameOf(Sequence sequence)
{
    switch (sequence) {
    case Sequence::cutAndConnectedAgain: return "CutAndConnectedAgain";
    case Sequence::failedCloseThenFoundOpen: return "FailedCloseThenFoundOpen";
    case Sequence::cutAndClosedTwice: return "CutAndClosedTwice";
    case Sequence::destroyedWhileHolding: return "DestroyedWhileHolding";
    case Sequence::destroyedBesideAnother: return "DestroyedBesideAnother";
    case Sequence::foundOpen: break;
    }
    return "FoundOpen";
}

/// The answer that the step must give: a result code, or 1 and 0 for a camera that isOpen finds connected or closed.
inline int expected(const Step& step, const HolderAnswers& holder)
{
    switch (step.answer) {
    case Answer::ok: return 0;
    case Answer::openOfAConnectedCamera: return holder.openOfAConnectedCamera;
    case Answer::closeOfACameraFoundOpen: return holder.closeOfACameraFoundOpen;
    case Answer::closeOfAClosedCamera: return holder.closeOfAClosedCamera;
    case Answer::connected: return 1;
    case Answer::closed: break;
    }
    return 0;
}

/// As "holder.close", the words by which a step is named.
inline std::string describe(const Step& step)
{
    const char* action = step.action == Action::open      ? "open"
                         : step.action == Action::close   ? "close"
                         : step.action == Action::destroy ? "destroy"
                                                          : "isOpen";
    return std::string(step.actor == Actor::holder ? "holder." : "other.") + action;
}

} // namespace Held
