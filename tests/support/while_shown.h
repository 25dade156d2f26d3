// Driving a modal window from a test: `open` shows the window and returns only once it closes, so
// the test acts on the window from timers of the modal loop. `find` answers the window once it is
// ready to be acted on (nullptr until then); `act` runs once on it and should close it. Should the
// window still be open after `giveUpAfterMs`, `giveUp` closes it, so that no test hangs; the
// outcome says whether `act` ran and whether the time ran out.
#pragma once

#include <QObject>
#include <QTimer>

namespace kwtest {

struct ModalOutcome {
    bool acted = false;
    bool timedOut = false;
};

template <class Find, class Act, class GiveUp, class Open>
ModalOutcome WhileShown(Find find, Act act, GiveUp giveUp, Open open, int pollMs = 10,
                        int giveUpAfterMs = 10000) {
    ModalOutcome outcome;
    QTimer poll;
    poll.setInterval(pollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (outcome.acted) return;
        auto* window = find();
        if (window == nullptr) return;
        outcome.acted = true;
        poll.stop();
        act(*window);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        outcome.timedOut = true;
        giveUp();
    });
    poll.start();
    watchdog.start(giveUpAfterMs);
    open();
    return outcome;
}

}  // namespace kwtest
