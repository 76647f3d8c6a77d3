#include "device/devices_list.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(FirstReadySerial, TakesTheFirstUnitInStateDeviceAndSkipsEverythingElse) {
  const struct {
    const char* output;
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
    EXPECT_EQ(firstReadySerial(c.output), c.serial) << "output: " << c.output;
  }
}

// A unit that is listed but not ready tells the user what to do, unless a ready unit is found.
TEST(ReadDevicesList, NamesTheWaitingUnitOnlyWhenNoneIsReady) {
  using enum WaitingUnit;
  const struct {
    const char* output;
    std::optional<std::string> serial;
    WaitingUnit waiting;
  } cases[] = {
      {"List of devices attached\r\nR58M123\tunauthorized\r\n\r\n", std::nullopt, Unauthorized},
      {"List of devices attached\nR58M123\toffline\n", std::nullopt, Offline},
      {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
       "List of devices attached\nR58M123\tunauthorized\n",
       std::nullopt, Unauthorized},
      {"List of devices attached\nR58M123\tunauthorized\nEMU5554\tdevice\n", "EMU5554", None},
      {"List of devices attached\nEMU5554\tdevice\nR58M123\toffline\n", "EMU5554", None},
      {"List of devices attached\nA\toffline\nB\tunauthorized\n", std::nullopt, Offline},
      {"List of devices attached\nA\tno permissions\nB\tunauthorized\n", std::nullopt,
       Unauthorized},
      {"List of devices attached\nR58M123\tunauthorized\tusb:1-1\n", std::nullopt, None},
      {"List of devices attached\n", std::nullopt, None},
      {"", std::nullopt, None},
  };
  for (const auto& c : cases) {
    const DevicesList list = readDevicesList(c.output);
    EXPECT_EQ(list.readySerial, c.serial) << "output: " << c.output;
    EXPECT_EQ(list.waiting, c.waiting) << "output: " << c.output;
  }
}

}  // namespace
}  // namespace ta
