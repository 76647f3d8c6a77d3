// The manifest service's document: the install and removal steps for one head unit.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "platform/result.h"

namespace ta {

struct Step {
  std::string ADB;   // "adb": the command's words, without "-s SERIAL"; "{apk}" marks the file
  std::string URL;   // "url": the step's component (an APK), or empty
  std::string Name;  // "name": display name, or empty for "step N"
};

struct Manifest {
  std::vector<Step> Steps;           // "steps": run by Install
  std::vector<Step> UninstallSteps;  // "uninstall_steps": run by Remove
};

// Decodes the first JSON value read from `in`; whatever follows it is not read.
// Keys match exactly, else ignoring ASCII letter case; unknown keys are ignored; a missing or
// null list is empty; a null element is an empty step; a null document is an empty manifest;
// a value of the wrong kind anywhere fails the whole document. Error texts are short.
Result<Manifest> decodeManifest(std::istream& in);

}  // namespace ta
