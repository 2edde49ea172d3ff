#pragma once

// A program on a terminal of its own, as a console window runs it: it sees a
// terminal on 0, 1 and 2, that terminal is its controlling terminal, and it
// leads a session of its own. We hold the other side of the terminal, read
// what the program writes and learn how it ended.

#include "detached.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace launch {

// What another program image needs to take a run over, across exec(): the
// run stays the same process's child.
struct TerminalHandle {
    int output = -1;  // our side of the terminal
    int end = -1;     // readable once the program has ended
    pid_t pid = -1;
};

// How a program ended: its exit status, or the signal that ended it.
struct Ending {
    bool signalled = false;
    int code = 0;            // the exit status, or the signal's number
    std::string signalName;  // "SIGHUP", when signalled
    // It ended, but how could not be learnt (waitpid's errno: ECHILD when
    // something else collected it); 0 otherwise.
    int unknown = 0;
};

// The line that tells how a program ended.
std::string describeEnd(const Ending &ending);

// What the program is told the terminal is: what the window emulates.
inline constexpr const char *kTerminalType = "xterm-256color";

class TerminalRun
{
public:
    TerminalRun() = default;
    // Takes over the run that `handle` describes.
    explicit TerminalRun(const TerminalHandle &handle);
    // A program still running is hung up on, as when its window goes.
    ~TerminalRun();
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    // Starts `command` on a new terminal of `columns` x `rows` characters. The
    // program gets the terminal on 0, 1 and 2 and no other descriptor, TERM
    // set to kTerminalType, default
    // handling for every signal with nothing blocked, its own session, and the
    // working directory `command` asks for (ours otherwise). A start that
    // fails comes back with the system's reason, and nothing is left running.
    StartResult start(const Command &command, int columns, int rows);

    // The run's descriptors, made to survive exec(), for the program that
    // takes it over; until then the run stays ours.
    TerminalHandle handle() const;

    // Readable when output waits, and once the terminal has no writer left.
    int outputDescriptor() const { return master_; }
    // Readable once the program has ended.
    int endDescriptor() const { return ended_ ? -1 : pidfd_; }

    // What the program wrote since the last call, at most `limit` bytes; empty
    // when nothing waits. Never blocks.
    std::string read(std::size_t limit);
    // No writer is left on the terminal: nothing more will come.
    bool outputClosed() const { return outputClosed_; }

    bool running() const { return pid_ > 0 && !ended_; }
    // How the program ended, once it has, collecting it if it has just
    // ended; never blocks.
    std::optional<Ending> reap();

    // What a terminal window does when it is closed under a running program:
    // the terminal hangs up, and the program's process group gets SIGHUP.
    // Returns at once; reap() tells when the program has gone.
    void sendHangUp();
    // sendHangUp(), then waits for the program to end, and kills it should it
    // outlive the hang-up by more than `graceMs`. Unknown (Ending::unknown)
    // when how it ended could not be learnt.
    Ending hangUpAndReap(int graceMs = kHangUpGraceMs);
    // Kills what is left of the program after a hang-up.
    void kill();
    static constexpr int kHangUpGraceMs = 5000;

    // Typed bytes for the terminal, as far as it takes them now; returns how
    // many it took. Never blocks. Whether keys still go to the terminal once
    // the program has ended is the window's to say.
    std::size_t writeInput(std::string_view bytes);

    // The window's new size in characters; false if the terminal refused it.
    bool resize(int columns, int rows);

private:
    std::optional<Ending> collect(int flags);

    pid_t pid_ = -1;
    int master_ = -1;
    int pidfd_ = -1;
    bool outputClosed_ = false;
    std::optional<Ending> ended_;
};

} // namespace launch
