/*
 * Feeds literal `adb devices` output to readDevicesList and checks the DevicesList that comes
 * back. One table pins readySerial(), the other the readySerials, waiting and settling fields;
 * together they fix how the header, daemon notices, CRLF breaks, padding, extra fields and letter
 * case are treated. Both are walked by a plain loop whose expectations print the raw output, which
 * is how a failing row is found.
 */
#include "device/devices_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ta {
namespace {

TEST(ReadDevicesList, TheUnitConnectUsesIsTheFirstInStateDeviceWhateverSurroundsIt) {
  // Taken together, the rows accept a line only when a tab splits it into exactly two fields and
  // the second, once trimmed, is "device" in lower case. Trimming covers more than ASCII blanks:
  // the last row ends in U+3000 and still gives R58M123. Blanks inside a serial stay, as in "my
  // unit 7".
  const struct {
    const char* output;
    // nullopt means no unit is ready.
    std::optional<std::string> serial;
  } cases[] = {
      {"List of devices attached\nR58M123\tdevice\n", "R58M123"},
      {"List of devices attached\r\nR58M123\tdevice\r\n\r\n", "R58M123"},
      {"R58M123\tdevice", "R58M123"},  // no header, no final line break
      {"", std::nullopt},
      {"List of devices attached\n\n", std::nullopt},
      {"List of devices attached\nR58M123\tunauthorized\n", std::nullopt},
      {"List of devices attached\nR58M123\toffline\nEMU5554\tdevice\n", "EMU5554"},
      {"List of devices attached\nFIRST\tdevice\nSECOND\tdevice\n", "FIRST"},
      {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
       "List of devices attached\nR58M123\tdevice\n",
       "R58M123"},
      {"List of devices attached\nR58M123\tdevice\n* daemon started successfully\n", "R58M123"},
      // A third field is not a device line, even with "device" second.
      {"List of devices attached\nR58M123\tdevice\tusb:1-1\nOTHER\tdevice\n", "OTHER"},
      {"List of devices attached\nR58M123\t  device \r\n", "R58M123"},
      {"List of devices attached\n  my unit 7 \tdevice\n", "my unit 7"},
      {"List of devices attached\nR58M123\tDEVICE\n", std::nullopt},
      {"List of devices attached\nR58M123\tdevices\n", std::nullopt},
      {"List of devices attached\nR58M123 device\n", std::nullopt},  // space is not a tab
      {"List of devices attached\xC2\xA0\nR58M123\tdevice\xE3\x80\x80\n", "R58M123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readDevicesList(c.output).readySerial(), c.serial) << "output: " << c.output;
  }
}

// Every ready unit in adb's order; when none is ready, what the user can do about the first unit
// that waits, and whether a unit is still passing through a state on its way.
TEST(ReadDevicesList, ListsReadyUnitsOrNamesTheWaitingUnitAndWhetherOneIsSettling) {
  using enum WaitingUnit;
  using Serials = std::vector<std::string>;
  // A ready serial clears the other two results: R58M123 unauthorized before EMU5554 device gives
  // None and false.
  const struct {
    const char* output;
    Serials ready;
    // Taken from the first unit whose state the user can act on, so "no permissions" on A is
    // passed over and B's unauthorized is reported.
    WaitingUnit waiting;
    // May come from a different unit than `waiting`: with A unauthorized and B authorizing, A
    // supplies Unauthorized and B supplies true. Plain unauthorized does not settle; offline,
    // connecting and authorizing do.
    bool settling;
  } cases[] = {
      {"List of devices attached\r\nR58M123\tunauthorized\r\n\r\n", {}, Unauthorized, false},
      {"List of devices attached\nR58M123\toffline\n", {}, Offline, true},
      {"List of devices attached\nR58M123\tauthorizing\n", {}, Unauthorized, true},
      {"List of devices attached\nR58M123\tconnecting\n", {}, Offline, true},
      {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
       "List of devices attached\nR58M123\tunauthorized\n",
       {},
       Unauthorized,
       false},
      {"List of devices attached\nR58M123\tunauthorized\nEMU5554\tdevice\n",
       {"EMU5554"},
       None,
       false},
      {"List of devices attached\nEMU5554\tdevice\nR58M123\toffline\n", {"EMU5554"}, None, false},
      {"List of devices attached\nA\toffline\nB\tunauthorized\n", {}, Offline, true},
      {"List of devices attached\nA\tunauthorized\nB\tauthorizing\n", {}, Unauthorized, true},
      {"List of devices attached\nA\tno permissions\nB\tunauthorized\n", {}, Unauthorized, false},
      {"List of devices attached\nA\tbootloader\nB\trecovery\n", {}, None, false},
      {"List of devices attached\nR58M123\tunauthorized\tusb:1-1\n", {}, None, false},
      {"List of devices attached\nR58M123\toffline\tusb:1-1\n", {}, None, false},
      {"List of devices attached\nR58M123\tOFFLINE\n", {}, None, false},
      {"List of devices attached\n", {}, None, false},
      {"", {}, None, false},
      // Several ready units: all of them, in adb's order, the first one first.
      {"List of devices attached\r\nR58M\tdevice\r\nemulator-5554\tdevice\r\n"
       "X\toffline\r\n 127.0.0.1:5557 \t device\r\n",
       {"R58M", "emulator-5554", "127.0.0.1:5557"},
       None,
       false},
      {"List of devices attached\nA\tdevice\tusb:1\nB\tdevice\nC\tDevice\n", {"B"}, None, false},
  };
  for (const auto& c : cases) {
    // One parse serves the three checks, so they describe the same result.
    const DevicesList list = readDevicesList(c.output);
    EXPECT_EQ(list.readySerials, c.ready) << "output: " << c.output;
    EXPECT_EQ(list.waiting, c.waiting) << "output: " << c.output;
    EXPECT_EQ(list.settling, c.settling) << "output: " << c.output;
  }
}

}  // namespace
}  // namespace ta
