#pragma once
// A tavrelin-cli started in the background, read while it runs.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrelin::test {

// The lines of what a program printed, each without its newline; a last line
// that no newline ends is not one (a console that stops mid-line loses it).
std::vector<std::string> linesOf(const std::string& text);

class CliChild {
public:
    enum class ErrorStream { Pipe, Terminal };

    // Starts the CLI with `arguments` (its own path is added), stdin closed,
    // stdout a pipe, stderr a pipe or the slave side of a pseudo-terminal.
    // `extraEnv` entries ("NAME=value") are added, each in place of an
    // inherited one of that name. The child runs under a CPU
    // limit, so a runaway can never hold the suite. `program` is the path of
    // another build of the CLI (one made with test options); empty for tavrelin-cli.
    CliChild(const std::vector<std::string>& arguments, ErrorStream errorStream,
             const std::vector<std::string>& extraEnv = {}, const std::string& program = {});
    ~CliChild();
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of standard output, without its newline; nullopt once
    // the output has ended.
    std::optional<std::string> readLine();
    // Reads until standard error holds `text`; false when it ended first.
    bool waitForError(const std::string& text);
    const std::string& error() const { return err_; }

    // Stops the child (SIGSTOP) and waits until it has; false when it had
    // exited before.
    bool pause();
    void resume();
    void signal(int number);

    struct Ending {
        int exitCode = -1;  // when it exited normally
        int signal = 0;     // when a signal ended it
        std::string out;    // the output not read by readLine
        std::string err;    // all of standard error
    };
    // Reads to the end and waits for the child.
    Ending finish();

private:
    // Waits for more output of either stream; false when both have ended.
    bool pump();

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace tavrelin::test
