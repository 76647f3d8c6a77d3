// What the log says about why Connect found no unit, from what Windows itself knows (SystemLook).
#pragma once

#include <string>
#include <vector>

#include "model/log_book.h"
#include "platform/system_look.h"

namespace ta {

// What adb said before the look: it answered and listed no unit at all, or it could not be
// asked (`adb devices` failed or ran past its limit).
enum class ADBAnswer { ListedNoUnit, Failed };

// A running program as the log names it: its full path, or, where it could not be looked at, its
// image name and process ID (DevADBProcess in `l`).
std::string describeADBProcess(const ADBProcess& process, const Lang& l);

// Whether a running adb is a rival of the program's own: one that can keep the program's adb
// from the unit. Never the program's own adb file (its server, or a client of it). The process
// listening on adb's port is the server the program's adb client talks to: when adb answered,
// that server served it (an older copy's server, say, of the same adb version, left running
// from another folder), so it is no rival; when adb could not be asked, a server of another
// file holding the port is the likely reason (a foreign server on 5037 that our adb cannot use).
// An adb connected to the port is a client of that same server: no rival after adb answered (a
// client of another version would have killed the server and started its own), named when adb
// could not be asked. Any other adb is a rival: a second server, on a port of its own, competes
// for the unit's interface, and a client of another adb version kills the server it meets.
bool isRivalADB(const ADBProcess& process, ADBAnswer answer);

// The lines for the causes the look shows, in this order, each at most once:
// - a USB debugging interface (adb's kind, protocol 01) without a working driver, naming the
//   vendor and product of each such interface ("VID_2207 PID_0006");
// - rival adb programs (isRivalADB), each named by its full path or, where it could not be
//   looked at, by its image name and process ID (DevADBProcess);
// - a unit in its boot loader (adb's kind, protocol 03);
// - when adb answered with no unit and no rival is named: a debugging interface with a working
//   driver, naming each such interface (adb should see it, and does not).
// Nothing shown, no line: after adb listed no unit, no line means Windows shows no debugging
// interface and no rival adb. Each line follows the language it is rendered in.
std::vector<Render> notFoundCauseLines(const SystemLook& look, ADBAnswer answer);

}  // namespace ta
