// Install and Remove: fetch the identified unit's manifest and run its install or removal steps.
#pragma once

#include <functional>
#include <string>

#include "activation/manifest.h"
#include "activation/step_runner.h"
#include "platform/result.h"

namespace ta {

// Fetches the manifest for one Android ID.
using FetchManifest = std::function<Result<Manifest>(const std::string& androidID)>;

struct FlowDeps {
  FetchManifest fetchManifest;
  StepDeps steps;
};

enum class FlowKind { Install, Remove };

// The flow task, synchronous: fetch the manifest for the identified unit, run its Steps
// (Install) or UninstallSteps (Remove), and enable all three buttons at the end, whatever
// happened. A failed fetch is logged and runs no step.
void runFlow(const FlowDeps& deps, FlowKind kind);

// The Install and Remove buttons' click handlers (UI thread): disable the three buttons,
// reset the progress bar's position and run the flow on a background thread.
void onActivate(FlowDeps deps);
void onUninstall(FlowDeps deps);

}  // namespace ta
