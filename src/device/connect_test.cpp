/*
 * Drives Connect against scripted adb answers and compares the ordered window events, the adb
 * argument lists and the device state left behind. Most tests call connectTask directly, so the
 * outcome can be read as soon as it returns. The last group goes through onConnect, which hands
 * the work to another thread, and waits for the task's end before reading. A manual clock replaces
 * real pauses where the timing of repeated listings is checked, and a counting look records when
 * and how the system was examined. Device state is process-wide, so tables set it again for each
 * case.
 */
#include "device/connect.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "device/device_state.h"
#include "test_support/failing_thread_starts.h"
#include "test_support/scripted_adb.h"
#include "test_support/ui_test.h"

namespace ta {
namespace {

using Args = std::vector<std::string>;
using Events = std::vector<std::string>;

const Args kDevices{"devices"};
// The serial is passed with -s because adb refuses a shell command without it when several units
// are attached. It also ties the ID to the unit whose serial Connect records.
Args idQuery(const std::string& serial) {
  return {"-s", serial, "shell", "settings", "get", "secure", "android_id"};
}

// Both units are ready, so readDevicesList yields NEW1 and NEW2 in that order and settling stays
// false. Connect therefore uses NEW1, and NEW2 is left to be named in the line about the others.
constexpr const char* kTwoUnits = "List of devices attached\nNEW1\tdevice\nNEW2\tdevice\n";
// The line that names the other ready units, in English.
std::string othersLine(const std::string& serials) {
  return "log Other ready devices are attached too: " + serials +
         ". If the device above is not the head unit, unplug every device except the head unit "
         "and click “Connect” again.";
}
// Common start of the events for a found unit whose ID is rejected. The closing buttons event is
// left out because it depends on whether an earlier pair is known; the test appends it.
const Events kIDRejected{"log Device: NEW1", "status 200,0,0 Connection error",
                         "log Failed to get Android ID", othersLine("NEW2")};

// A clock that moves only when Connect pauses or adb answers, each answer taking as long as a
// real adb's first `adb devices` on a cold server (about 0.3 s).
class ManualClock {
 public:
  static constexpr std::chrono::milliseconds kADBAnswerTime{300};

  // The first callable reads the time, the second records a pause and moves the time on without
  // sleeping. Both hold the shared state by value, so copies kept by Connect and this object see
  // the same clock.
  SettleClock clock() const {
    return {[s = state_] { return s->now; },
            [s = state_](std::chrono::milliseconds d) {
              s->pauses.push_back(d);
              s->now += d;
            }};
  }
  // Wraps an adb runner so that a call costs time on this clock. Connect must be given clock() of
  // the same object, or the answers' time would not count towards its settling bound.
  RunADB timed(RunADB adb) const {
    return [s = state_, adb = std::move(adb)](std::chrono::seconds limit, const Args& args) {
      // Time moves before the answer is returned, so a caller reading the clock right after the
      // call already sees the 0.3 s spent.
      s->now += kADBAnswerTime;
      return adb(limit, args);
    };
  }
  std::vector<std::chrono::milliseconds> pauses() const { return state_->pauses; }
  std::chrono::steady_clock::duration elapsed() const { return state_->now - kStart; }

 private:
  static constexpr std::chrono::steady_clock::time_point kStart{std::chrono::hours(1)};
  struct State {
    std::chrono::steady_clock::time_point now = kStart;
    std::vector<std::chrono::milliseconds> pauses;
  };
  // Shared rather than held directly: the callables handed out need it after they are copied, and
  // the const methods above change it through the pointer.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ConnectTask : public test::UiTest {};

// Every outcome of one Connect, from a given earlier identification: what the window shows, in
// order, what adb was asked, and which unit Install and Remove act on afterwards.
TEST_F(ConnectTask, OutcomesShowLogAndKeepTheUnitReadTogetherWithItsID) {
  const DeviceIdentity none{};
  const DeviceIdentity earlier{"OLD9", "fedcba9876543210"};
  const struct {
    const char* what;
    DeviceIdentity before;
    // One answer per adb call, in call order: the listings first, then the Android ID if a ready
    // unit was found. An Error stands for a call that failed.
    std::vector<Result<std::string>> answers;
    Events shown;
    std::vector<Args> asked;
    // The pair Install and Remove act on. It changes only when serial and ID were both read, so
    // the failing cases expect the same value as in "before".
    DeviceIdentity after;
    // Kept apart from the pair because deviceSerial() also changes for a unit whose ID is
    // rejected. When no ready unit is found it stays as it was, hence "OLD9" after an unplugged
    // cable.
    std::string serialAfter;
  } cases[] = {
      {"success",
       none,
       {std::string("List of devices attached\r\nR58M\tdevice\r\n"),
        std::string("0123456789abcdef\n")},
       {"log Device: R58M", "id 0123-4567-89ab-cdef", "status 0,160,0 Connected: R58M",
        "log Android ID: 0123-4567-89ab-cdef", "buttons 1 1 1"},
       {kDevices, idQuery("R58M")},
       {"R58M", "0123456789abcdef"},
       "R58M"},
      {"two units: the first listed wins, the other is named after the ID",
       earlier,
       {std::string(kTwoUnits), std::string("abcd")},
       {"log Device: NEW1", "id abcd", "status 0,160,0 Connected: NEW1", "log Android ID: abcd",
        othersLine("NEW2"), "buttons 1 1 1"},
       {kDevices, idQuery("NEW1")},
       {"NEW1", "abcd"},
       "NEW1"},
      {"three ready units among others: both others named, in adb's order",
       none,
       {std::string("List of devices attached\r\nA\tdevice\r\nU\tunauthorized\r\n"
                    "emulator-5554\tdevice\r\n127.0.0.1:5557\tdevice\r\n"),
        std::string("abcd")},
       {"log Device: A", "id abcd", "status 0,160,0 Connected: A", "log Android ID: abcd",
        othersLine("emulator-5554, 127.0.0.1:5557"), "buttons 1 1 1"},
       {kDevices, idQuery("A")},
       {"A", "abcd"},
       "A"},
      {"no device",
       none,
       {std::string("List of devices attached")},
       {"status 200,0,0 Connection error",
        "log Device not found. Check the cable and enable USB debugging in the head unit.",
        "buttons 1 0 0"},
       {kDevices},
       none,
       ""},
      {"unplugged after an earlier success",
       earlier,
       {std::string("List of devices attached\n\n")},
       {"status 200,0,0 Connection error",
        "log Device not found. Check the cable and enable USB debugging in the head unit.",
        "buttons 1 1 1"},
       {kDevices},
       earlier,
       "OLD9"},
      {"unauthorized only: the hint follows",
       none,
       {std::string("List of devices attached\nR58M\tunauthorized\n")},
       {"status 200,0,0 Connection error",
        "log Device not found. Check the cable and enable USB debugging in the head unit.",
        "log " + std::string(langs[0].DevUnauthorized), "buttons 1 0 0"},
       {kDevices},
       none,
       ""},
      {"offline for good: the hint follows",
       earlier,
       std::vector<Result<std::string>>(
           7, std::string("List of devices attached\r\nR58M\toffline\r\n")),
       {"status 200,0,0 Connection error",
        "log Device not found. Check the cable and enable USB debugging in the head unit.",
        "log The head unit is connected but does not answer: unplug the cable, plug it in again "
        "and click “Connect”.",
        "buttons 1 1 1"},
       std::vector<Args>(7, kDevices),
       earlier,
       "OLD9"},
      {"unauthorized beside a ready unit: the ready one, no hint",
       none,
       {std::string("List of devices attached\nR58M\tunauthorized\nEMU1\tdevice\n"),
        std::string("abcd")},
       {"log Device: EMU1", "id abcd", "status 0,160,0 Connected: EMU1", "log Android ID: abcd",
        "buttons 1 1 1"},
       {kDevices, idQuery("EMU1")},
       {"EMU1", "abcd"},
       "EMU1"},
      {"adb failure",
       earlier,
       {Error{"adb.exe: cannot start"}},
       {"status 200,0,0 Connection error", "log ADB: adb.exe: cannot start", "buttons 1 1 1"},
       {kDevices},
       earlier,
       "OLD9"},
      {"adb time-out",
       none,
       {Error{"Timeout (10s)"}},
       {"status 200,0,0 Connection error", "log ADB: Timeout (10s)", "buttons 1 0 0"},
       {kDevices},
       none,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back the window, the identified pair and the last serial. Without it a case expecting
    // an empty serial would still see the one stored by the case before.
    startAfresh(c.before);
    const test::ScriptedADB adb(c.answers);
    // Used without timed(), so answers cost nothing and only pauses move the time. A unit that
    // stays offline is then asked for at 0, 0.5, 1, 1.5, 2, 2.5 and 3 s, which gives the seven
    // listings in that case.
    const ManualClock clock;

    connectTask(adb.runner(), clock.clock());

    EXPECT_EQ(events(), c.shown);
    // Every line of the outcome is said to a screen reader, the found unit's line alone not (the
    // status says it).
    Events outcome;
    // The prefix with the colon matters: "log Device: NEW1" is left out, while "log Device not
    // found..." is kept. substr(4) cuts off "log ", so "log Android ID: abcd" is compared as
    // "Android ID: abcd".
    for (const std::string& e : c.shown)
      if (e.starts_with("log ") && !e.starts_with("log Device: ")) outcome.push_back(e.substr(4));
    EXPECT_EQ(view.announced, outcome);
    // Comparing the whole list also proves that no ID was asked for when no unit was ready, and
    // that no listing was repeated without need.
    EXPECT_EQ(adb.argLists(), c.asked);
    for (const auto& call : adb.calls()) EXPECT_EQ(call.limit, std::chrono::seconds(10));
    EXPECT_EQ(identifiedDevice().serial, c.after.serial);
    EXPECT_EQ(identifiedDevice().androidID, c.after.androidID);
    EXPECT_EQ(deviceSerial(), c.serialAfter);
  }
}

// A unit whose ID cannot be read is recorded as found, but Install and Remove keep acting on
// the earlier unit with its own ID, never on the new serial with the old ID.
TEST_F(ConnectTask, RejectedIDKeepsTheEarlierPairAndTheFieldAndLogsDeviceThenIDErr) {
  // Answers that must not pass for an ID: the settings command prints "null" for a value that is
  // not set, and the cases vary its letter case and the white space around it. Blank text and a
  // failed call count the same. The flag says whether a pair was known before.
  const struct {
    const char* what;
    Result<std::string> idAnswer;
    bool earlierID;
  } cases[] = {
      {"null", std::string("null"), true},         {"NULL", std::string("NULL"), true},
      {"Null", std::string(" Null\r\n"), false},   {"empty", std::string(""), true},
      {"blank", std::string(" \n"), false},        {"adb error", Error{"device offline"}, true},
      {"time-out", Error{"Timeout (10s)"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = test::FakeView{};
    const DeviceIdentity earlier =
        c.earlierID ? DeviceIdentity{"OLD9", "fedcba9876543210"} : DeviceIdentity{};
    // The pair and the last serial start out equal, so the checks below can tell them apart:
    // afterwards the serial must have moved to NEW1 while the pair stays on OLD9, or stays empty.
    setIdentifiedDevice(earlier);
    setDeviceSerial(earlier.serial);
    const test::ScriptedADB adb({std::string(kTwoUnits), c.idAnswer});

    // The default clock costs no time here, because a listing with a ready unit is not settling
    // and causes no pause.
    connectTask(adb.runner());

    Events expected = kIDRejected;
    // The last two buttons depend on a pair being known, not on this Connect having succeeded.
    // With OLD9 still identified they stay enabled, and without it only the first one comes back.
    expected.push_back(c.earlierID ? "buttons 1 1 1" : "buttons 1 0 0");
    EXPECT_EQ(events(), expected);  // no "id" event: the field keeps the old ID
    EXPECT_EQ(deviceSerial(), "NEW1");
    EXPECT_EQ(identifiedDevice().serial, earlier.serial);
    EXPECT_EQ(identifiedDevice().androidID, earlier.androidID);
  }
}

TEST_F(ConnectTask, StatusIsComposedInTheLanguageOfTheMomentAndLogLinesFollowLaterSwitches) {
  curLang.store(&langs[2]);  // Deutsch
  // The listing has no header line. readDevicesList accepts it, since any line with exactly two
  // tab-separated fields counts as a unit.
  test::ScriptedADB first({std::string("UNIT-A\tdevice"), std::string("1111222233334444")});
  connectTask(first.runner());
  // Posted work has to run before the language changes back, or the lines would first be rendered
  // in English and the test would not cover lines added under another language.
  ui::runPosted();  // the window adds the lines while German is shown
  curLang.store(&langs[0]);
  test::ScriptedADB second({std::string("UNIT-B\tdevice"), std::string("null")});
  // The answer "null" makes this Connect fail, yet the buttons end as "1 1 1" because the pair
  // read from UNIT-A is still identified.
  connectTask(second.runner());
  EXPECT_EQ(
      events(),
      (Events{"log Gerät: UNIT-A", "id 1111-2222-3333-4444", "status 0,160,0 Verbunden: UNIT-A",
              "log Android ID: 1111-2222-3333-4444", "buttons 1 1 1", "log Device: UNIT-B",
              "status 200,0,0 Connection error", "log Failed to get Android ID", "buttons 1 1 1"}));

  // Each Device line keeps the serial it was logged with; literal lines never change.
  curLang.store(&langs[2]);
  // Renders the stored lines again in the current language and shows them as a single "replace"
  // event, which is why the last event holds the whole log.
  rebuildLog();
  ASSERT_FALSE(view.events.empty());
  const std::string& all = view.events.back();
  // rfind with position 0 can match only at the start, so this checks the prefix without searching
  // the rest of the log.
  ASSERT_EQ(all.rfind("replace ", 0), 0u);
  // The "] " before and the line break after the text pin it to a complete log line, so a serial
  // cut short or text added behind it would not match.
  EXPECT_NE(all.find("] Gerät: UNIT-A\r\n"), std::string::npos);
  EXPECT_NE(all.find("] Gerät: UNIT-B\r\n"), std::string::npos);
  EXPECT_NE(all.find("] Android ID: 1111-2222-3333-4444\r\n"), std::string::npos);
  EXPECT_NE(all.find("] Android-ID konnte nicht abgerufen werden\r\n"), std::string::npos);
  // Finds a line that kept its English wording. The German lines contain "Gerät: UNIT-" instead,
  // so they cannot match by accident.
  EXPECT_EQ(all.find("Device: UNIT-"), std::string::npos);
  EXPECT_EQ(view.statusText, "Connection error");  // status texts are not re-rendered
}

const char* const kNotFound =
    "log Device not found. Check the cable and enable USB debugging in the head unit.";
const std::string kUnauthorizedHint = "log " + std::string(langs[0].DevUnauthorized);
const char* const kOfflineHint =
    "log The head unit is connected but does not answer: unplug the cable, plug it in again and "
    "click “Connect”.";

// The argument holds complete "SERIAL<tab>state" lines, each with its own line break. An empty
// argument gives the bare header, which is a listing without any unit.
std::string listing(const std::string& units) { return "List of devices attached\n" + units; }

// A unit on its way to being ready is given a moment: adb is asked again every 0.5 s, for at
// most about 3 s, before Connect judges. A list the user must act on is judged at once.
TEST_F(ConnectTask, SettlesWhileAUnitIsInAPassingStateThenJudgesTheLastList) {
  using namespace std::chrono_literals;
  const Events success{"log Device: R58M", "id abcd", "status 0,160,0 Connected: R58M",
                       "log Android ID: abcd", "buttons 1 1 1"};
  const Events failure{"status 200,0,0 Connection error", kNotFound};
  // Builds the events of a failed Connect with no earlier pair. The hint stands between the "not
  // found" line and the buttons; an empty hint adds no event, as when nothing is attached.
  const auto withHint = [&](const std::string& hint) {
    Events e = failure;
    if (!hint.empty()) e.push_back(hint);
    e.push_back("buttons 1 0 0");
    return e;
  };
  // Twenty answers are more than the bound lets Connect use, so the clock and not the end of the
  // script decides when the asking stops.
  std::vector<Result<std::string>> offlineForGood(20, listing("R58M\toffline\n"));
  std::vector<Result<std::string>> authorizingForGood(20, listing("R58M\tauthorizing\n"));
  const struct {
    const char* what;
    std::vector<Result<std::string>> answers;
    Events shown;
    size_t devicesCalls;         // how often adb was asked for its units
    // Cases that end without a ready unit leave this null, and then no ID query is expected after
    // the listings.
    const char* idOf = nullptr;  // the unit whose Android ID was then asked for
  } cases[] = {
      {"offline, then ready: goes on",
       {listing("R58M\toffline\n"), listing("R58M\tdevice\n"), std::string("abcd")},
       success,
       2,
       "R58M"},
      {"connecting, authorizing, then ready",
       {listing("R58M\tconnecting\n"), listing("R58M\tauthorizing\n"), listing("R58M\tdevice\n"),
        std::string("abcd")},
       success,
       3,
       "R58M"},
      {"adb's cold-start notices in the answer (older adb printed them on standard output)",
       {std::string("* daemon not running; starting now at tcp:5037\n"
                    "* daemon started successfully\nList of devices attached\nR58M\toffline\n"),
        listing("R58M\tdevice\n"), std::string("abcd")},
       success,
       2,
       "R58M"},
      {"authorizing, then unauthorized: the permission hint, no further asking",
       {listing("R58M\tauthorizing\n"), listing("R58M\tunauthorized\n")},
       withHint(kUnauthorizedHint),
       2},
      {"authorizing for good: the permission hint after the bound", authorizingForGood,
       withHint(kUnauthorizedHint), 5},
      {"offline for good: the offline hint after the bound", offlineForGood, withHint(kOfflineHint),
       5},
      {"a waiting unit beside one in a passing state is waited for too",
       {listing("A\tunauthorized\nB\toffline\n"), listing("A\tunauthorized\nB\tdevice\n"),
        std::string("abcd")},
       {"log Device: B", "id abcd", "status 0,160,0 Connected: B", "log Android ID: abcd",
        "buttons 1 1 1"},
       2,
       "B"},
      {"only unauthorized: asked once",
       {listing("R58M\tunauthorized\n")},
       withHint(kUnauthorizedHint),
       1},
      {"nothing attached: asked once", {listing("")}, withHint(""), 1},
      {"a ready unit beside an offline one: no waiting",
       {listing("R58M\tdevice\nX\toffline\n"), std::string("abcd")},
       success,
       1,
       "R58M"},
      {"adb fails while settling",
       {listing("R58M\toffline\n"), Error{"Timeout (10s)"}},
       {"status 200,0,0 Connection error", "log ADB: Timeout (10s)", "buttons 1 0 0"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh();
    const test::ScriptedADB adb(c.answers);
    const ManualClock clock;

    // With 0.3 s per answer the first listing arrives at 0.3 s and the next ones at 1.1, 1.9 and
    // 2.7 s. A further pause ends at 3.2 s, 2.9 s after the first answer, so a fifth listing is
    // asked for. The pause after that would end 3.7 s after the first answer, past the bound,
    // hence five listings for a unit that never settles.
    connectTask(clock.timed(adb.runner()), clock.clock());

    EXPECT_EQ(events(), c.shown);
    std::vector<Args> asked(c.devicesCalls, kDevices);
    if (c.idOf) asked.push_back(idQuery(c.idOf));
    EXPECT_EQ(adb.argLists(), asked);
    for (const auto& call : adb.calls()) EXPECT_EQ(call.limit, std::chrono::seconds(10));
    // There is one pause between two listings, and none before the first or after the last.
    // devicesCalls must be at least 1, because 0 - 1 would wrap around in size_t.
    EXPECT_EQ(clock.pauses(), std::vector(c.devicesCalls - 1, kSettleInterval));
    // From the first answer to the verdict: the bound, and at most one more adb answer.
    const auto listingTime =
        clock.elapsed() - (adb.calls().size() - c.devicesCalls + 1) * ManualClock::kADBAnswerTime;
    // Taken off are the first listing's answer and, if there was one, the ID query's. For a unit
    // offline for good the clock ends at 5 x 0.3 + 4 x 0.5 = 3.5 s, so 3.2 s remain, within the 3
    // s bound plus one 0.3 s answer. That last answer may overrun because the bound is checked
    // before asking, not during the call.
    EXPECT_LE(listingTime, kSettleBound + ManualClock::kADBAnswerTime);
  }
}

// The program's own clock really pauses, and Connect gives up on a unit that stays offline
// after about 3 s (2.5 s measured).
TEST_F(ConnectTask, GivesUpOnAUnitThatStaysOfflineAfterAboutThreeSeconds) {
  using namespace std::chrono_literals;
  // The listing never changes, so only elapsed real time can end the loop. The script is again
  // longer than the number of asks the bound permits.
  const test::ScriptedADB adb(std::vector<Result<std::string>>(20, listing("R58M\toffline\n")));
  const auto start = std::chrono::steady_clock::now();
  connectTask(adb.runner());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(events(),
            (Events{"status 200,0,0 Connection error", kNotFound, kOfflineHint, "buttons 1 0 0"}));
  // At once, then every 0.5 s while a pause still ends within 3 s of the first answer: 6 asks on a
  // quiet machine, fewer when adb's answers are slow.
  const size_t asked = adb.calls().size();
  // At least two asks prove that Connect tried again. Seven is the most that fits, at 0 to 3 s in
  // steps of 0.5 s, and needs pauses that do not overrun at all.
  EXPECT_GE(asked, 2u);
  EXPECT_LE(asked, 7u);
  // A lower limit that adapts to the count: six asks mean five pauses, so at least 2.5 s must have
  // passed. It would fail if the default clock merely reported time without sleeping.
  EXPECT_GE(took, (asked - 1) * kSettleInterval);
  EXPECT_LT(took, 12s);  // four times the quiet figure, on a busy machine
}

// The line naming the other units follows a language switch like every line, with its serials.
TEST_F(ConnectTask, OtherReadyUnitsLineIsRenderedAgainInTheNewLanguage) {
  const test::ScriptedADB adb({std::string(kTwoUnits), std::string("abcd")});
  connectTask(adb.runner());
  // Lets the window add the lines in English first, so that the rebuild below really has to
  // translate them.
  ui::runPosted();
  curLang.store(&langs[2]);  // Deutsch
  rebuildLog();
  ASSERT_FALSE(view.events.empty());
  const std::string& all = view.events.back();
  EXPECT_NE(all.find("] Android ID: abcd\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("] Weitere betriebsbereite Geräte sind angeschlossen: NEW2. Ist das oben "
                     "genannte Gerät nicht die Haupteinheit, ziehen Sie alle Geräte außer der "
                     "Haupteinheit ab und klicken Sie erneut auf „Verbinden“.\r\n"),
            std::string::npos)
      << all;
}

// What the system look shows of a unit without a driver, and the line Connect logs for it.
const SystemLook kDriverlessUnit{{{"2207", "0006", kADBProtocol, false}}, {}};
// The two IDs in the text are the first two fields of kDriverlessUnit, "2207" and "0006", so the
// constants must be changed together.
const char* const kNoDriverLine =
    "log Windows sees a USB debugging interface (VID_2207 PID_0006) but has no working driver for "
    "it: in Device Manager, install the head unit maker's USB driver (or Google's USB driver) for "
    "this device, then click “Connect” again.";

// A look that counts how often it was taken.
struct CountingLook {
  SystemLook shows;
  // Shared with the callable from look(), so the count can still be read here after Connect has
  // run its own copy.
  std::shared_ptr<int> taken = std::make_shared<int>(0);
  // Which holders of adb's port each look was asked about, in the order the looks were taken.
  std::shared_ptr<std::vector<PortHolders>> asked = std::make_shared<std::vector<PortHolders>>();
  // The callable captures copies and shared pointers, not this object. It therefore stays valid
  // when made from a temporary CountingLook, as one test below does.
  LookAtSystem look() const {
    return [shows = shows, taken = taken, asked = asked](PortHolders holders) {
      ++*taken;
      asked->push_back(holders);
      return shows;
    };
  }
};

// Only when adb lists no unit at all, or cannot be asked, does Connect look at the system, and
// the causes it shows follow the "not found" line or adb's own; a unit adb lists in any state
// keeps exactly its own lines.
TEST_F(ConnectTask, LooksAtTheSystemWhenADBListsNoUnitAtAllOrFails) {
  const Events success{"log Device: R58M", "id abcd", "status 0,160,0 Connected: R58M",
                       "log Android ID: abcd", "buttons 1 1 1"};
  const struct {
    const char* what;
    std::vector<Result<std::string>> answers;
    // Filled in even for most cases that expect no look, so a look taken by mistake shows up
    // twice: in the count and as an extra cause line.
    SystemLook shows;
    Events shown;
    // 1 when adb answered without listing a unit, or was run and failed or timed out. 0 when a
    // unit is listed in whatever state, and also when the download, the archive or the start of
    // adb itself failed, since a driver or another adb does not explain those.
    int looks;
  } cases[] = {
      {"nothing listed: the driver line",
       {listing("")},
       kDriverlessUnit,
       {"status 200,0,0 Connection error", kNotFound, kNoDriverLine, "buttons 1 0 0"},
       1},
      {"only adb's notices: the driver line",
       {std::string("* daemon not running; starting now at tcp:5037\n"
                    "* daemon started successfully\nList of devices attached\n\n")},
       kDriverlessUnit,
       {"status 200,0,0 Connection error", kNotFound, kNoDriverLine, "buttons 1 0 0"},
       1},
      {"nothing listed, nothing shown: no line",
       {listing("")},
       {},
       {"status 200,0,0 Connection error", kNotFound, "buttons 1 0 0"},
       1},
      {"unauthorized: its hint alone",
       {listing("R58M\tunauthorized\n")},
       kDriverlessUnit,
       {"status 200,0,0 Connection error", kNotFound, kUnauthorizedHint, "buttons 1 0 0"},
       0},
      {"a unit in another state (recovery)",
       {listing("R58M\trecovery\n")},
       kDriverlessUnit,
       {"status 200,0,0 Connection error", kNotFound, "buttons 1 0 0"},
       0},
      {"a ready unit",
       {listing("R58M\tdevice\n"), std::string("abcd")},
       kDriverlessUnit,
       success,
       0},
      {"adb runs past its limit: the causes follow its line",
       {Error{"Timeout (10s)"}},
       kDriverlessUnit,
       {"status 200,0,0 Connection error", "log ADB: Timeout (10s)", kNoDriverLine,
        "buttons 1 0 0"},
       1},
      {"adb fails (a foreign server on its port): the rival holding the port is named",
       {Error{"adb server version (36) doesn't match this client (41); killing...\n"
              "* failed to start daemon\nerror: cannot connect to daemon"}},
       {{}, {{4100, "adb.exe", "C:\\Suite\\adb.exe", false, true}}},
       {"status 200,0,0 Connection error",
        "log ADB: adb server version (36) doesn't match this client (41); killing...\n"
        "* failed to start daemon\nerror: cannot connect to daemon",
        "log Another adb is running (C:\\Suite\\adb.exe) and may be holding the head unit: close "
        "the program that started it, then click “Connect” again.",
        "buttons 1 0 0"},
       1},
      {"Google's download refused: adb never worked, no look and no rival named",
       {Error{"HTTP 404", Fault::HttpStatus, 404, "dl.google.com"}},
       {{}, {{4100, "adb.exe", "C:\\Suite\\adb.exe"}}},
       {"status 200,0,0 Connection error", "log ADB: HTTP 404",
        "log The download of Google's adb from dl.google.com failed. Start the activator again: "
        "it retries the download only when it starts.",
        "buttons 1 0 0"},
       0},
      {"the archive is no ZIP: no look",
       {Error{"not a ZIP archive", Fault::ZipNotZip}},
       kDriverlessUnit,
       {"status 200,0,0 Connection error", "log ADB: not a ZIP archive", "buttons 1 0 0"},
       0},
      {"adb.exe gone: the antivirus hint alone, no look",
       {Error{"The system cannot find the file specified.", Fault::ProgramNotStarted, 2,
              "C:\\T\\adb.exe"}},
       {kDriverlessUnit.interfaces, {{4100, "adb.exe", "C:\\Suite\\adb.exe"}}},
       {"status 200,0,0 Connection error", "log ADB: The system cannot find the file specified.",
        "log C:\\T\\adb.exe can no longer be started: most likely an antivirus removed or blocked "
        "it. Allow it in the antivirus (restore it from quarantine), then start the activator "
        "again.",
        "buttons 1 0 0"},
       0},
      {"adb ended at once, a library of its own missing: no look",
       {Error{"a file adb needs is missing or damaged (exit status 0xC0000135)",
              Fault::ADBFileMissing, 0xC0000135, "C:\\T\\adb.exe"}},
       {{}, {{4100, "adb.exe", "C:\\Suite\\adb.exe"}}},
       {"status 200,0,0 Connection error",
        "log ADB: a file adb needs is missing or damaged (exit status 0xC0000135)",
        "log C:\\T\\adb.exe can no longer be started: most likely an antivirus removed or blocked "
        "it. Allow it in the antivirus (restore it from quarantine), then start the activator "
        "again.",
        "buttons 1 0 0"},
       0},
      {"adb ran and failed (with its fault): the rival is named",
       {Error{"error: cannot connect to daemon", Fault::ADBFailed, 1}},
       {{}, {{4100, "adb.exe", "C:\\Suite\\adb.exe"}}},
       {"status 200,0,0 Connection error", "log ADB: error: cannot connect to daemon",
        "log Another adb is running (C:\\Suite\\adb.exe) and may be holding the head unit: close "
        "the program that started it, then click “Connect” again.",
        "buttons 1 0 0"},
       1},
      {"adb fails, nothing shown: its line alone",
       {Error{"Timeout (10s)"}},
       {},
       {"status 200,0,0 Connection error", "log ADB: Timeout (10s)", "buttons 1 0 0"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startAfresh();
    const test::ScriptedADB adb(c.answers);
    const CountingLook look{c.shows};
    // No case here is in a passing state, so no pause is expected; the manual clock keeps the
    // table independent of real time in any event.
    const ManualClock clock;

    connectTask(adb.runner(), clock.clock(), look.look());

    EXPECT_EQ(events(), c.shown);
    EXPECT_EQ(*look.taken, c.looks);
  }
}

// After adb answered, only which adb.exe serves it matters on adb's port; after adb could not be
// asked, a program of any name holding the port (a phone suite's renamed adb) may be the reason.
TEST_F(ConnectTask, AfterADBFailedTheLookAlsoAsksForAPortHolderOfAnyName) {
  // Both runs below share this one look, so its list collects their requests in order. It shows no
  // cause, because only the question asked matters here.
  const CountingLook look{{}};
  connectTask(test::ScriptedADB({listing("")}).runner(), steadySettleClock(), look.look());
  // An Error without a particular fault counts as adb having failed to answer, which widens the
  // question from adb programs to any program on the port.
  connectTask(test::ScriptedADB({Error{"Timeout (10s)"}}).runner(), steadySettleClock(),
              look.look());
  EXPECT_EQ(*look.asked,
            (std::vector<PortHolders>{PortHolders::AmongADBs, PortHolders::AnyProgram}));
}

// The cause lines are log lines like any other: a language switch renders them anew.
TEST_F(ConnectTask, CauseLinesAreRenderedAgainInTheNewLanguage) {
  // Shows both causes at once, a unit without a driver and another adb, so that one rebuild covers
  // both kinds of line.
  const SystemLook every{kDriverlessUnit.interfaces, {{4100, "adb.exe", "C:\\Suite\\adb.exe"}}};
  const test::ScriptedADB adb({listing("")});
  connectTask(adb.runner(), steadySettleClock(), CountingLook{every}.look());
  ui::runPosted();
  curLang.store(&langs[8]);  // Русский
  rebuildLog();
  ASSERT_FALSE(view.events.empty());
  const std::string& all = view.events.back();
  // The "[" after the line break belongs to the next line's prefix, so this also checks that the
  // cause lines follow the "not found" line.
  EXPECT_NE(all.find("] Устройство не найдено. Проверьте кабель и включите USB-отладку в ГУ.\r\n["),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("] Windows видит интерфейс USB-отладки (VID_2207 PID_0006), но рабочего "
                     "драйвера для него нет: "),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("] Запущен другой adb (C:\\Suite\\adb.exe), он может занимать ГУ: "),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("Windows sees"), std::string::npos) << all;
}

class ConnectConcurrency : public test::UiTest {};

TEST_F(ConnectConcurrency, HandlerDisablesShowsConnectingLogsSearchThenRunsTheTaskInBackground) {
  const test::ScriptedADB adb({std::string("R58M\tdevice\n"), std::string("0123456789abcdef")});
  // Returns after starting the task, so the first three events come from the click and the others
  // from the background thread. Reading events before waitForTaskEnd would race with it.
  onConnect(adb.runner());
  waitForTaskEnd();
  EXPECT_EQ(events(), (Events{"buttons 0 0 0", "status 255,165,0 Connecting...",
                              "log Searching for devices...", "log Device: R58M",
                              "id 0123-4567-89ab-cdef", "status 0,160,0 Connected: R58M",
                              "log Android ID: 0123-4567-89ab-cdef", "buttons 1 1 1"}));
  // The field shows the ID in groups of four characters, while the adb answer and the stored
  // identity have no dashes.
  EXPECT_EQ(view.idField, "0123-4567-89ab-cdef");
}

// The look is taken on the Connect task, never on the thread that clicked.
TEST_F(ConnectConcurrency, TheLookRunsOnTheConnectTask) {
  const test::ScriptedADB adb({std::string("List of devices attached\n")});
  // Held by shared pointer because the look runs on another thread and keeps its own reference.
  // The value is read only after waitForTaskEnd, when the task has finished writing.
  auto lookedOn = std::make_shared<std::thread::id>();
  onConnect(adb.runner(), steadySettleClock(), [lookedOn](PortHolders) {
    *lookedOn = std::this_thread::get_id();
    return kDriverlessUnit;
  });
  waitForTaskEnd();
  EXPECT_EQ(events(), (Events{"buttons 0 0 0", "status 255,165,0 Connecting...",
                              "log Searching for devices...", "status 200,0,0 Connection error",
                              kNotFound, kNoDriverLine, "buttons 1 0 0"}));
  // A default-constructed thread ID stands for no thread, so this proves that the look was taken
  // at all. Without it the next check would also pass if the look had been skipped.
  EXPECT_NE(*lookedOn, std::thread::id());
  EXPECT_NE(*lookedOn, std::this_thread::get_id());
}

// No thread for the task: the click ends as a Connect that failed, with the status red, the
// reason in the log and the buttons as the task's end leaves them; nothing runs on the UI thread.
TEST_F(ConnectConcurrency, ATaskThatCannotStartIsAConnectionErrorWithTheButtonsBack) {
  // Must outlive the loop: thread starts fail while this object exists, and both cases depend on
  // that.
  const test::FailingThreadStarts failing;
  for (const DeviceIdentity& earlier : {DeviceIdentity{}, DeviceIdentity{"OLD9", "fedcba98"}}) {
    SCOPED_TRACE(earlier.serial);
    setIdentifiedDevice(earlier);
    view = test::FakeView{};
    const test::ScriptedADB adb({std::string("R58M\tdevice\n"), std::string("0123456789abcdef")});
    onConnect(adb.runner());
    // Same rule as at the end of a task that ran: the last two buttons come back only if an
    // Android ID is known from before.
    const std::string buttonsBack = earlier.androidID.empty() ? "buttons 1 0 0" : "buttons 1 1 1";
    // There is no wait for the task here, because the failure is reported before onConnect
    // returns.
    EXPECT_EQ(events(),
              (Events{"buttons 0 0 0", "status 255,165,0 Connecting...",
                      "log Searching for devices...", "status 200,0,0 Connection error",
                      "log " + test::FailingThreadStarts::logLine(langs[0]), buttonsBack}));
    // The script holds a ready unit and a valid ID, so running the task on this thread instead
    // would have used adb and succeeded. An empty call list rules that out.
    EXPECT_TRUE(adb.argLists().empty());
    EXPECT_EQ(identifiedDevice().serial, earlier.serial);
  }
}

}  // namespace
}  // namespace ta
