#pragma once
// The start-up status pipe: while the main window is being prepared, the program tells a
// start-up animation (another program, which it never starts or waits for) how far it has
// come, in lines of UTF-8 text:
//
//   progress:<percent>\n    state:<text>\n    exit:\n
//
// The pipe is the FIFO "Pressa" in the data folder, beside the single-instance lock, so that
// programs with different data folders each have their own. Whoever has it open for reading receives the lines written
// from then on; with nobody reading they are lost, and nothing waits.
#include <string>

#include "platform/os/os_named_pipe.h"

class CStartupPipe {
public:
    // The pipe's file name in its folder.
    static constexpr char kPipeName[] = "Pressa";

    // Makes the FIFO at `path`; a pipe that cannot be made drops every line.
    explicit CStartupPipe(const std::string& path);
    CStartupPipe(const CStartupPipe&) = delete;
    CStartupPipe& operator=(const CStartupPipe&) = delete;

    // "progress:" and the percent; a negative percent is written as 0.
    void SendProgress(int percent);
    // "state:" and the text, byte for byte.
    void SendState(const std::string& text);
    // "exit:", then the trace lines of the animation's end.
    void SendExit();

    bool IsCreated() const { return pipe_.IsCreated(); }
    const std::string& Path() const { return pipe_.Path(); }

private:
    void SendLine(const std::string& line);

    pressa::os::NamedPipeWriter pipe_;
};

// Where the program's pipe is made: the private folder the single-instance guard uses, then
// the pipe's name; empty when there is no such folder.
std::string StartupPipePath();

// The program's pipe, made on the first call; it is removed when the process exits.
CStartupPipe& GetStartupPipe();
