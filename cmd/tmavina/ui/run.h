// The player's terminal interface as the program starts it.
#pragma once

#include <string>

namespace tmavina::server {
class Server;
}
namespace tmavina::cmd {
class LastLine;
struct Ending;
}  // namespace tmavina::cmd

namespace tmavina::ui {

// Runs the interface on the terminal until Ctrl+C or a signal to end; the error text when the
// terminal cannot be used. A signal the program is to end by (see endingSignal in ui.h) comes
// back once the terminal is given back and every connection is closed.
cmd::Ending RunUI(bool pictures);

// The guide's full-screen overview of a room that listens already, on the terminal, until the
// guide ends it or a signal to end comes; the newest line of the room's log shows at the
// bottom. The error text when the terminal cannot be used; a signal as RunUI gives it.
cmd::Ending RunOverview(server::Server& room, cmd::LastLine& log, bool pictures);

// Animals are drawn as pictures only inside Windows Terminal (WT_SESSION set), never on the Linux
// console, and never when letters were asked for.
bool Pictures(bool lettersAsked, const char* term, const char* wtSession);

}  // namespace tmavina::ui
