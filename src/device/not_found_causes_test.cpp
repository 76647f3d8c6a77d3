/*
 * Builds device nodes and process records by hand, passes them through readDebugInterface and
 * notFoundCauseLines, and compares the rendered lines with full sentences. The helpers at the top
 * make the inputs and the expected English text, so that a table row reads as a situation and its
 * outcome. Smaller tests pin the server port lookup, the match between a listed and an opened
 * process, and the reading of single interfaces. The last test renders the same lines in each
 * language.
 */
#include "device/not_found_causes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/lang.h"
#include "model/text_format.h"

namespace ta {
namespace {

using Lines = std::vector<std::string>;
using IDs = std::vector<std::string>;

// Node states as Windows reports them (CM_Get_DevNode_Status): flags and problem code.
constexpr uint32_t kNoDriverFlags = 0x01802400;   // NT enumerator and driver, disableable, problem
// Compared with kNoDriverFlags, bits 0x2 (driver loaded) and 0x8 (started) are set and 0x400 (has
// a problem) is clear.
constexpr uint32_t kWorkingFlags = 0x0180200A;    // ... driver loaded, started
const NodeStatus kProblem28{kNoDriverFlags, 28};  // no driver installed
const NodeStatus kWorking{kWorkingFlags, 0};
// Wine answers every node with status 0 and problem 0: it cannot show a started node.
const NodeStatus kWineStatus{0, 0};

// An interface of a composite unit: MTP on MI_00, adb on MI_01, as Windows lists them.
const IDs kCompositeADB{"USB\\VID_2207&PID_0006&REV_0310&MI_01", "USB\\VID_2207&PID_0006&MI_01"};
// Listed from the most specific to the least: class, subclass and protocol, then without the
// protocol, then the class alone. Only the first entry tells adb from the boot loader.
const IDs kADBClass{"USB\\Class_ff&SubClass_42&Prot_01", "USB\\Class_ff&SubClass_42",
                    "USB\\Class_ff"};
// Differs from kADBClass in the protocol alone, 03 for 01.
const IDs kBootLoaderClass{"USB\\Class_ff&SubClass_42&Prot_03", "USB\\Class_ff&SubClass_42",
                           "USB\\Class_ff"};
// Also ends in Prot_01, so a reader that looked at the protocol without class and subclass would
// take this interface for adb.
const IDs kMTPClass{"USB\\Class_06&SubClass_01&Prot_01", "USB\\Class_06&SubClass_01",
                    "USB\\Class_06"};

// Takes the ID lists by value, so the shared constants are copied in and can serve many rows. An
// empty `status` is a state that could not be read, which is not the same as kWineStatus, a status
// that was read as zero.
DeviceNode node(IDs hardware, IDs compatible, bool driverBound, std::optional<NodeStatus> status) {
  return {std::move(hardware), std::move(compatible), driverBound, status};
}
// The compatible IDs default to adb's class, so most rows need to give only the hardware IDs that
// supply vendor and product.
DeviceNode driverless(IDs hardware, IDs compatible = kADBClass) {
  return node(std::move(hardware), std::move(compatible), false, kProblem28);
}
// Bound and started, the two things that together make driverWorks true; kWineStatus rows show
// that being bound is not enough when the node reports it has not started.
DeviceNode working(IDs hardware, IDs compatible = kADBClass) {
  return node(std::move(hardware), std::move(compatible), true, kWorking);
}

// The expected sentences are written out here and not built from Lang, so a change to the English
// wording fails these tests and has to be repeated here, curly quotes included.
std::string noDriver(const std::string& named) {
  return "Windows sees a USB debugging interface (" + named +
         ") but has no working driver for it: in Device Manager, install the head unit maker's USB "
         "driver (or Google's USB driver) for this device, then click “Connect” again.";
}
// `paths` is the joined list, in the order the processes were found, with ", " between entries.
std::string otherADB(const std::string& paths) {
  return "Another adb is running (" + paths +
         ") and may be holding the head unit: close the program that started it, then click "
         "“Connect” again.";
}
// A constant, since this line names no interface: two units in the boot loader still give one
// identical line.
const std::string kBootLoader =
    "The head unit is in its boot loader (fastboot mode): restart it normally, then click "
    "“Connect” again.";

// Expected only when adb answered and no rival is named; the rows with kFailed or with kSuiteADB
// and a working driver leave it out.
std::string workingDriver(const std::string& named) {
  return "Windows has the head unit's debugging interface (" + named +
         ") with a working driver, yet adb sees no unit: unplug the USB cable, plug it back in "
         "and click “Connect” again; if that does not help, choose Google's “Android ADB "
         "Interface” driver for this device in Device Manager.";
}

// Nothing in this path marks the file as the program's own; only the ownADBFile flag does. One row
// passes it through adbAt, without the flag, and expects it to be named like any other adb.
const std::string kOwnADB = "C:\\Users\\Ana\\AppData\\Local\\Temp\\TirvaActivator_v1.6\\adb.exe";
const std::string kOldCopyADB =
    "C:\\Users\\Ana\\AppData\\Local\\Temp\\TirvaActivator_v1.5\\adb.exe";
const std::string kSuiteADB = "C:\\Program Files (x86)\\PhoneSuite\\adb.exe";

// Running programs as the Windows look describes them.
ADBProcess adbAt(const std::string& path, uint32_t pid = 2100) {
  // With no flag set, isRivalADB counts this process as a rival whatever adb answered.
  return {pid, "adb.exe", path, false, false};
}
// Sets ownADBFile, which rules the process out as a rival before its port flags are looked at. The
// path plays no part, so the row with an S: path gives no line either.
ADBProcess ownFileAt(const std::string& path) { return {2200, "adb.exe", path, true, false}; }
// Works on a copy and returns it, so the helpers nest: holdingPort(ownFileAt(kOwnADB)) is the
// program's own server on the port.
ADBProcess holdingPort(ADBProcess p) {
  p.holdsADBPort = true;
  return p;
}
// Has the same effect on isRivalADB as holding the port: a rival only when adb failed.
ADBProcess connectedToPort(ADBProcess p) {
  p.clientOfADBPort = true;
  return p;
}
// Another user's, or a service's: the look could not open it.
ADBProcess unopenable(uint32_t pid, const std::string& name = "adb.exe") {
  // The empty path makes describeADBProcess fall back to the name and ID, so PID 4242 reads
  // "adb.exe with PID 4242".
  return {pid, name, "", false, false};
}

constexpr ADBAnswer kListed = ADBAnswer::ListedNoUnit;
constexpr ADBAnswer kFailed = ADBAnswer::Failed;

// From the device nodes and processes Windows shows, and what adb said, to the lines the log
// gets, in English.
TEST(NotFoundCauses, TheShapesWindowsReportsGiveTheLinesInOrderEachCauseOnce) {
  const struct {
    const char* what;
    // Nodes go in as raw IDs, so the rows also cover readDebugInterface. Among the near misses,
    // Prot_011 shows that the protocol must match as a whole field and not as a prefix, and VID_11
    // that a short vendor number is refused.
    std::vector<DeviceNode> nodes;
    // The port rows come in pairs that differ in the answer. An older copy's server on the port
    // gives no line with kListed, but its path with kFailed. With PIDs 10 and 11 sharing
    // kSuiteADB, both are rivals after a failure, and the path still appears once because addOnce
    // drops the second.
    std::vector<ADBProcess> adbProcesses;
    // Compared as a whole vector, so a missing line, an extra one or a changed order fails the
    // row.
    Lines lines;
    // Last and defaulted, so that only the rows where adb could not be asked have to set it.
    ADBAnswer answer = kListed;
  } cases[] = {
      {"nothing of adb's kind, no adb: no line", {}, {}, {}},
      {"nothing of adb's kind, no adb, adb failed: no line", {}, {}, {}, kFailed},
      {"composite unit, adb interface without a driver (problem 28)",
       {node({"USB\\VID_2207&PID_0006"},
             {"USB\\DevClass_00&SubClass_00&Prot_00", "USB\\DevClass_00", "USB\\COMPOSITE"}, true,
             kWorking),
        working({"USB\\VID_2207&PID_0006&REV_0310&MI_00", "USB\\VID_2207&PID_0006&MI_00"},
                kMTPClass),
        driverless(kCompositeADB)},
       {},
       {noDriver("VID_2207 PID_0006")}},
      {"without a driver, adb failed: the driver line all the same",
       {driverless(kCompositeADB)},
       {},
       {noDriver("VID_2207 PID_0006")},
       kFailed},
      {"single-interface unit without a driver",
       {driverless({"USB\\VID_18D1&PID_4EE7&REV_0440", "USB\\VID_18D1&PID_4EE7"})},
       {},
       {noDriver("VID_18D1 PID_4EE7")}},
      {"hardware IDs in lower-case hex are named in upper case",
       {driverless({"usb\\vid_0e8d&pid_201c&rev_ffff&mi_01", "usb\\vid_0e8d&pid_201c&mi_01"},
                   {"usb\\class_FF&subclass_42&prot_01"})},
       {},
       {noDriver("VID_0E8D PID_201C")}},
      {"working driver, adb listed nothing: the working-driver line",
       {working(kCompositeADB)},
       {},
       {workingDriver("VID_2207 PID_0006")}},
      {"working driver, adb failed: adb was not asked, no such line",
       {working(kCompositeADB)},
       {},
       {},
       kFailed},
      {"working driver and a rival adb: the rival alone explains it",
       {working(kCompositeADB)},
       {adbAt(kSuiteADB)},
       {otherADB(kSuiteADB)}},
      {"driver bound but not configured (problem 1)",
       {node(kCompositeADB, kADBClass, true, NodeStatus{kNoDriverFlags, 1})},
       {},
       {noDriver("VID_2207 PID_0006")}},
      {"driver that cannot start (problem 10)",
       {node(kCompositeADB, kADBClass, true, NodeStatus{kNoDriverFlags, 10})},
       {},
       {noDriver("VID_2207 PID_0006")}},
      {"driver bound, not started, no problem (as Wine reports every node)",
       {node(kCompositeADB, kADBClass, true, kWineStatus)},
       {},
       {noDriver("VID_2207 PID_0006")}},
      {"no driver bound, state unknown",
       {node(kCompositeADB, kADBClass, false, {})},
       {},
       {noDriver("VID_2207 PID_0006")}},
      {"driver bound, state unknown: nothing says it fails",
       {node(kCompositeADB, kADBClass, true, {})},
       {},
       {workingDriver("VID_2207 PID_0006")}},
      {"other classes and near misses: no line",
       {driverless({"USB\\VID_2207&PID_0006&MI_00"}, kMTPClass),
        driverless({"USB\\VID_1111&PID_2222"}, {"USB\\Class_ff&SubClass_43&Prot_01"}),
        driverless({"USB\\VID_1111&PID_2222"}, {"USB\\Class_ff&SubClass_42&Prot_011"}),
        driverless({"USB\\VID_1111&PID_2222"}, {"USB\\Class_fe&SubClass_42&Prot_01"}),
        driverless({"HID\\VID_1111&PID_2222"}), driverless({"USB\\VID_11&PID_2222"})},
       {},
       {}},
      {"two units without a driver, one listed twice: each named once",
       {driverless(kCompositeADB), driverless({"USB\\VID_18D1&PID_4EE7"}),
        driverless(kCompositeADB)},
       {},
       {noDriver("VID_2207 PID_0006, VID_18D1 PID_4EE7")}},
      {"one unit without a driver, one with: each line names its own",
       {driverless(kCompositeADB), working({"USB\\VID_18D1&PID_4EE7"})},
       {},
       {noDriver("VID_2207 PID_0006"), workingDriver("VID_18D1 PID_4EE7")}},
      {"boot loader with a working driver",
       {working({"USB\\VID_18D1&PID_4EE0&REV_0100", "USB\\VID_18D1&PID_4EE0"}, kBootLoaderClass)},
       {},
       {kBootLoader}},
      {"boot loader without a driver: the restart is what helps",
       {driverless({"USB\\VID_18D1&PID_4EE0"}, kBootLoaderClass),
        driverless({"USB\\VID_18D1&PID_4EE0"}, kBootLoaderClass)},
       {},
       {kBootLoader}},
      {"another adb", {}, {adbAt(kSuiteADB)}, {otherADB(kSuiteADB)}},
      {"another adb, adb failed", {}, {adbAt(kSuiteADB)}, {otherADB(kSuiteADB)}, kFailed},
      {"the program's own adb file, reached by another path (a junction, a subst drive): no line",
       {},
       {ownFileAt("S:\\TirvaActivator_v1.6\\ADB.EXE"), ownFileAt(kOwnADB)},
       {}},
      {"the program's own server holding the port, adb failed: no line",
       {},
       {holdingPort(ownFileAt(kOwnADB))},
       {},
       kFailed},
      {"an older copy's server on adb's port served our adb: no line",
       {},
       {holdingPort(adbAt(kOldCopyADB))},
       {}},
      {"an older copy's server on adb's port, and adb failed: named",
       {},
       {holdingPort(adbAt(kOldCopyADB))},
       {otherADB(kOldCopyADB)},
       kFailed},
      {"another installation's adb client of the server that served our adb: no line",
       {},
       {holdingPort(adbAt(kSuiteADB, 10)), connectedToPort(adbAt(kSuiteADB, 11))},
       {}},
      {"the same client and server, adb failed: named once",
       {},
       {holdingPort(adbAt(kSuiteADB, 10)), connectedToPort(adbAt(kSuiteADB, 11))},
       {otherADB(kSuiteADB)},
       kFailed},
      {"an adb of another file on no port (a server on a port of its own): named",
       {},
       {holdingPort(ownFileAt(kOwnADB)), adbAt(kSuiteADB)},
       {otherADB(kSuiteADB)}},
      {"a phone suite's renamed adb holding the port, adb failed: named",
       {},
       {holdingPort({3100, "tadb.exe", "C:\\Program Files\\Suite\\tadb.exe", false, false})},
       {otherADB("C:\\Program Files\\Suite\\tadb.exe")},
       kFailed},
      {"an adb that cannot be opened: named by its name and process ID",
       {},
       {unopenable(4242)},
       {otherADB("adb.exe with PID 4242")}},
      {"an adb that cannot be opened holding the port served our adb: no line",
       {},
       {holdingPort(unopenable(4242))},
       {}},
      {"an adb that cannot be opened holding the port, adb failed: named",
       {},
       {holdingPort(unopenable(4242)), adbAt(kSuiteADB)},
       {otherADB("adb.exe with PID 4242, " + kSuiteADB)},
       kFailed},
      {"own adb beside two others, one of them twice: the two, once each",
       {},
       {adbAt(kSuiteADB, 10), ownFileAt(kOwnADB), adbAt("D:\\sdk\\platform-tools\\adb.exe"),
        adbAt(kSuiteADB, 11)},
       {otherADB(kSuiteADB + ", D:\\sdk\\platform-tools\\adb.exe")}},
      {"own adb not known: every adb is named", {}, {adbAt(kOwnADB)}, {otherADB(kOwnADB)}},
      {"every cause: driver, other adb, boot loader, in this order",
       {working({"USB\\VID_18D1&PID_4EE0"}, kBootLoaderClass), driverless(kCompositeADB)},
       {adbAt(kSuiteADB)},
       {noDriver("VID_2207 PID_0006"), otherADB(kSuiteADB), kBootLoader}},
  };
  for (const auto& c : cases) {
    // Adds the row's description to a failure, which would otherwise show only the differing
    // lines.
    SCOPED_TRACE(c.what);
    // Starts with no interfaces; the loop below fills them from the nodes.
    SystemLook look{{}, c.adbProcesses};
    // A node that is not adb's or the boot loader's kind reads as nullopt and is dropped here, so
    // notFoundCauseLines never sees it.
    for (const DeviceNode& n : c.nodes)
      if (const auto found = readDebugInterface(n)) look.interfaces.push_back(*found);
    Lines lines;
    // The expected sentences are English, so langs[0] has to stay the English entry.
    for (const Render& line : notFoundCauseLines(look, c.answer)) lines.push_back(line(langs[0]));
    EXPECT_EQ(lines, c.lines);
  }
}

// adb's client finds its server on ANDROID_ADB_SERVER_PORT, else on 5037.
TEST(NotFoundCauses, ADBsPortIsTheEnvironmentsElse5037) {
  // The whole value must be a decimal number from 1 to 65535; otherwise the default applies. 65536
  // must not wrap to 0 in the 16-bit result, "50x7" must not be read as 50, and the blank in "
  // 5038" is not trimmed away.
  const struct {
    // Unset and empty are separate cases with the same result, 5037.
    std::optional<std::string> value;
    uint16_t port;
  } cases[] = {{std::nullopt, 5037}, {"", 5037},   {"5038", 5038},  {"1", 1},
               {"65535", 65535},     {"0", 5037},  {"65536", 5037}, {"50x7", 5037},
               {" 5038", 5037},      {"-1", 5037}, {"123456", 5037}};
  for (const auto& c : cases)
    EXPECT_EQ(adbServerPort(c.value), c.port) << (c.value ? *c.value : "(unset)");
}

// A process list's ID may end and go to another program before it is opened: only the same
// image name, created no later than the list, is the listed process.
TEST(NotFoundCauses, AListedProcessIsTheOneOpenedOnlyByNameAndCreationTime) {
  // The name compared is what follows the last slash or backslash, without regard to case.
  // "xadb.exe" rules out a match on the ending alone, "adb.exe.bak" a match on the beginning, and
  // an empty listed name matches nothing.
  const struct {
    const char* image;
    const char* listed;
    // Measured against a list time of 100: 99 and 100 are accepted, 101 is refused.
    uint64_t created;
    bool same;
  } cases[] = {
      {"C:\\Tools\\adb.exe", "adb.exe", 100, true},
      {"C:\\Tools\\ADB.EXE", "adb.exe", 100, true},
      {"D:/tools/adb.exe", "adb.exe", 99, true},
      {"C:\\Tools\\adb.exe", "adb.exe", 101, false},      // created after the list
      {"C:\\Windows\\notepad.exe", "adb.exe", 1, false},  // the ID went to another program
      {"C:\\Tools\\adb.exe.bak", "adb.exe", 1, false},
      {"C:\\Tools\\xadb.exe", "adb.exe", 1, false},
      {"adb.exe", "adb.exe", 1, true},
      {"C:\\Tools\\adb.exe", "", 1, false},
  };
  // The fixed last argument, 100, is the time of the list in every row.
  for (const auto& c : cases)
    EXPECT_EQ(sameProcessAsListed(c.image, c.listed, c.created, 100), c.same)
        << c.image << " / " << c.listed << " created " << c.created;
}

TEST(NotFoundCauses, InterfacesAreReadWithVendorProductProtocolAndDriverState) {
  // The hardware IDs also carry a revision and an interface number; only vendor and product are
  // kept. Problem 28 makes the last field false.
  EXPECT_EQ(readDebugInterface(driverless(kCompositeADB)),
            (DebugInterface{"2207", "0006", kADBProtocol, false}));
  // Lower-case hex is turned to upper case, 18d1 to 18D1, so one unit is always named the same
  // way.
  EXPECT_EQ(readDebugInterface(working({"USB\\VID_18d1&PID_4ee0"}, kBootLoaderClass)),
            (DebugInterface{"18D1", "4EE0", kBootLoaderProtocol, true}));
  // The hardware IDs are the same as in the first check, so it is the compatible IDs that decide
  // whether a node is a debugging interface.
  EXPECT_EQ(readDebugInterface(working(kCompositeADB, kMTPClass)), std::nullopt);
}

// Every language names what it was given, in its own words.
TEST(NotFoundCauses, EveryLanguageNamesTheInterfaceAndThePath) {
  // Shaped to give three causes at once: an adb interface without a driver, two rivals and a boot
  // loader. The working-driver line cannot appear beside them, since a rival suppresses it.
  const SystemLook look{
      {{"2207", "0006", kADBProtocol, false}, {"18D1", "4EE0", kBootLoaderProtocol, true}},
      {adbAt(kSuiteADB), unopenable(4242)}};
  const std::vector<Render> lines = notFoundCauseLines(look, kListed);
  // ASSERT, because the loop indexes lines[0] to lines[2] and must not run on a shorter vector.
  ASSERT_EQ(lines.size(), 3u);
  // A second look without any process, the only way to get the working-driver line. From here on
  // the name hides the helper function working().
  const std::vector<Render> working =
      notFoundCauseLines({{{"2207", "0006", kADBProtocol, true}}, {}}, kListed);
  ASSERT_EQ(working.size(), 1u);
  // The same Render objects are called once for each language, so rendering must not use up what
  // they captured.
  for (const Lang& lang : langs) {
    EXPECT_NE(lines[0](lang).find("VID_2207 PID_0006"), std::string::npos) << lang.Name;
    // Pins the order and the separator as well: the path first, then ", ", then the process
    // without a path. The argument is an int64_t, as in describeADBProcess.
    EXPECT_NE(lines[1](lang).find(kSuiteADB + ", " +
                                  formatText(lang.DevADBProcess, {"adb.exe", int64_t{4242}})),
              std::string::npos)
        << lang.Name;
    // The check above builds its expected text from the same lang.DevADBProcess, so it would pass
    // even if a translation left out the process ID. This one fails in that case.
    EXPECT_NE(lines[1](lang).find("4242"), std::string::npos) << lang.Name;
    EXPECT_EQ(lines[2](lang), lang.DevBootLoader);
    // Both sides use the language's own text, so this checks the argument and the choice of line,
    // not the wording.
    EXPECT_EQ(working[0](lang), formatText(lang.DevDriverNoUnit, {"VID_2207 PID_0006"}));
  }
  // Full Russian sentences, to show the names placed inside real translated text. The index is
  // fixed, so reordering langs breaks these two checks.
  EXPECT_EQ(
      lines[0](langs[8]),
      "Windows видит интерфейс USB-отладки (VID_2207 PID_0006), но рабочего драйвера для него "
      "нет: в диспетчере устройств установите для этого устройства USB-драйвер производителя "
      "ГУ (или USB-драйвер Google), затем снова нажмите «Подключить».");
  // Both rivals share one line, and the fallback for the process without a path is translated too.
  EXPECT_EQ(lines[1](langs[8]),
            "Запущен другой adb (" + kSuiteADB +
                ", adb.exe с ИД процесса 4242), он может занимать ГУ: закройте программу, которая "
                "его запустила, затем снова нажмите «Подключить».");
}

}  // namespace
}  // namespace ta
